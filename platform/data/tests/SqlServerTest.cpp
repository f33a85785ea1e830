// The connection and query components against the SQL Server stand-in, over FreeTDS.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "platform/data/ADODB.h"
#include "platform/data/DBTables.h"
#include "tests/sqlserver_standin/StandIn.h"

namespace fs = std::filesystem;
using standin::SqlServerStandIn;

#if defined(TAMBLERO_SANITIZE)
// FreeTDS reads a length out of an unreadable reply and asks malloc for that
// much (exabytes), then copes with the NULL it gets back; the sanitizer's
// allocator aborts instead unless told to return NULL as malloc does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

const std::string kClock = "2024-01-31T23:59:59";

// The backup job's connection string for a server, a database and a password.
std::string job_string(int port, const std::string& banco = "Loja",
                       const std::string& password = standin::kBackupPassword) {
    // Host and port are joined with a comma in Data Source. The password is pasted in as given, so
    // a caller whose password holds ';' must quote it, as the non-ASCII test does with "\"p;wd
    // é\"".
    return "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1," + std::to_string(port) +
           ";Initial Catalog=" + banco + ";User ID = BKP;Password=" + password;
}

// The components as the backup window sets them up.
struct Job {
    // Both components get a null owner, so the Job holds them itself. The connection is declared
    // first, so it is built before the query points at it and destroyed after the query.
    TADOConnection connection{nullptr};
    TADOQuery query{nullptr};
    explicit Job(const std::string& connection_string) {
        connection.SetName("ADOConnection1");
        connection.SetProvider("SQLOLEDB.1");
        connection.SetCommandTimeout(120);
        // The Job starts with this large login wait. The no-reply test lowers it to 2 after
        // construction so that its timeout can be measured.
        connection.SetConnectionTimeout(5000000);
        connection.SetLoginPrompt(false);
        connection.SetConnectionString(connection_string);
        query.SetName("qBackup");
        // The query only gets a pointer to the connection; nothing opens the connection here.
        // Several tests call query.Open without opening it first and expect the query to connect
        // it.
        query.SetConnection(&connection);
        query.SetLockType(ltReadOnly);
        query.SetCommandTimeout(5000000);
    }
    // The query is closed first so its SQL can be replaced even if it is still open. The old lines
    // are then cleared and each line that backup_batch_lines gives for this database and path is
    // appended.
    void batch(const std::string& banco, const std::string& caminho) {
        query.Close();
        query.SQL()->Clear();
        for (const auto& line : standin::backup_batch_lines(banco, caminho)) query.SQL()->Add(line);
    }
};

// A port on loopback that nothing listens on.
int closed_port() {
    // sin_port is left zero by value-initialisation, so bind takes a free port from the kernel,
    // and getsockname reads which one. After close nothing is bound there, so a connect to it
    // should be refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Elapsed wall time on the monotonic clock, in fractional seconds.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of this process in MiB, from /proc.
long resident_mib() {
    // The second field of statm is the resident page count. For example, 32768 pages at a
    // 4096-byte page size give 134217728 bytes, which is 128 MiB.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs `check` in a child process (a death test) that a watchdog ends with
// status 3 when it outgrows `mib` of memory or `seconds` of time, so that a
// regression to an endless walk fails the test instead of eating the machine.
// The child ends with status 0 when `check` found everything as it should be;
// `check` prints what it found wrong on stderr and returns false otherwise.
template <class Check>
void in_guarded_child(Check check, long mib = 512, double seconds = 30) {
    // EXPECT_EXIT runs the block in a child process and passes only on exit code 0; the empty
    // pattern accepts any stderr. _exit skips stdio flushing, which is why stderr is flushed by
    // hand before each exit.
    EXPECT_EXIT(
        {
            const auto start = std::chrono::steady_clock::now();
            std::thread([=] {
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    // The detached watchdog polls every 50 ms. Exceeding either limit ends the
                    // child with status 3, which ExitedWithCode(0) rejects.
                    if (resident_mib() > mib || seconds_since(start) > seconds) {
                        std::fprintf(stderr, "runaway: %ld MiB after %.1f s\n", resident_mib(), seconds_since(start));
                        std::fflush(stderr);
                        _exit(3);
                    }
                }
            }).detach();
            std::fflush(stderr);
            _exit(check() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// Happy path through the full batch: the connection is opened explicitly, then the query returns
// exactly one row naming the written backup file.
TEST(SqlServerQuery, TheBackupBatchOpensOnTheFileName) {
    standin::TempDir tmp;
    fs::create_directory(tmp.path() + "/Copias");
    std::string record = tmp.path() + "/batch.txt";
    SqlServerStandIn server({"--clock", kClock, "--size", "200000", "--map", "D:\\=" + tmp.path() + "/",
                             "--record", record});
    Job job(job_string(server.port()));
    job.connection.Open();
    ASSERT_TRUE(job.connection.Connected());
    job.batch("Loja", "D:\\Copias");
    job.query.Open();
    ASSERT_TRUE(job.query.Active());
    EXPECT_EQ(job.query.RecordCount(), 1);
    // The file name is Backup_, the database, then the --clock date and time with separators
    // dropped, then .bak.
    EXPECT_EQ(job.query.FieldByName("NomeArquivo").AsString(), "Backup_Loja_20240131_235959.bak");
    // The batch keeps the name in an NVARCHAR variable: a Unicode column.
    EXPECT_EQ(job.query.FieldByName("nomearquivo").DataType(), ftWideString);
    // The recorded text must equal CommandText, so the SQL lines reached the server as one batch
    // with nothing changed.
    EXPECT_EQ(standin::read_file(record), job.query.CommandText());
    EXPECT_EQ(fs::file_size(tmp.path() + "/Copias/Backup_Loja_20240131_235959.bak"), 200000u);
    bool completed = false;
    // The loop ORs over every kept message, so it is enough for 3014 to appear once anywhere among
    // them.
    for (const auto& m : job.query.Messages()) completed |= m.native == 3014;
    EXPECT_TRUE(completed) << "the server's messages are kept";
    job.query.Close();
}

// The connection is never opened before the query here. query.Open has to connect it itself and
// then run the batch.
TEST(SqlServerQuery, TheQueryOpensItsConnectionWhenTheFirstOpenFailed) {
    standin::TempDir tmp;
    SqlServerStandIn server({"--clock", kClock, "--map", "D:\\=" + tmp.path() + "/"});
    Job job(job_string(server.port()));
    // A path of bare "D:" maps to the temp root, which is why the file is expected directly under
    // tmp.
    job.batch("Loja", "D:");
    job.query.Open();
    EXPECT_TRUE(job.connection.Connected());
    EXPECT_EQ(job.query.FieldByName("NomeArquivo").AsString(), "Backup_Loja_20240131_235959.bak");
    EXPECT_TRUE(fs::exists(tmp.path() + "/Backup_Loja_20240131_235959.bak"));
}

TEST(SqlServerQuery, TextOutsideAsciiSurvivesTheRoundTrip) {
    standin::TempDir tmp;
    SqlServerStandIn server({"--clock", kClock, "--map", "D:\\=" + tmp.path() + "/", "--database", "Padaria_São_João",
                             "--password", "p;wd é"});
    // The password holds ';' and a space, so it is wrapped in double quotes inside the connection
    // string, while the server is given it bare through --password.
    Job job(job_string(server.port(), "Padaria_São_João", "\"p;wd é\""));
    job.batch("Padaria_São_João", "D:");
    job.query.Open();
    EXPECT_EQ(job.query.FieldByName("NomeArquivo").AsString(), "Backup_Padaria_São_João_20240131_235959.bak");
    EXPECT_TRUE(fs::exists(tmp.path() + "/Backup_Padaria_São_João_20240131_235959.bak"));
}

// Errors anywhere in the batch make Open raise with the server's text, rows or not.
TEST(SqlServerQuery, ServerErrorsRaiseWithTheServersText) {
    // Each case holds the fault to inject (empty for none), the backup path, the expected start of
    // the message, and the native numbers of the error diagnostics in order.
    struct Case {
        std::string fault;
        std::string caminho;
        std::string message_start;
        std::vector<long> numbers;
    };
    // The fault case fails even though Copias exists. The no-fault case fails because only Copias
    // is created, so D:\Nowhere maps to a folder that is not there.
    const Case cases[] = {
        {"backup-refused", "D:\\Copias",
         "Cannot open backup device 'D:\\Copias\\Backup_Loja_20240131_235959.bak'. Operating system error 5",
         {3201, 3013}},
        {"", "D:\\Nowhere", "Cannot open backup device 'D:\\Nowhere\\Backup_Loja_20240131_235959.bak'. "
                            "Operating system error 3", {3201, 3013}},
        {"no-fformatdate", "D:\\Copias", "Cannot find either column \"dbo\" or the user-defined function", {4121}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault + " " + c.caminho);
        standin::TempDir tmp;
        fs::create_directory(tmp.path() + "/Copias");
        std::vector<std::string> args = {"--clock", kClock, "--map", "D:\\=" + tmp.path() + "/"};
        // --fault is only added when a fault is named.
        if (!c.fault.empty()) args.insert(args.end(), {"--fault", c.fault});
        SqlServerStandIn server(args);
        Job job(job_string(server.port()));
        job.batch("Loja", c.caminho);
        try {
            job.query.Open();
            FAIL() << "Open did not raise";
        } catch (const data::OdbcError& e) {
            // rfind with position 0 only matches at the start, so this is a starts-with check.
            EXPECT_EQ(e.Message().rfind(c.message_start, 0), 0u) << e.Message();
            std::vector<long> numbers;
            // Only diagnostics flagged as errors are collected, so informational messages stay out
            // of the comparison, which also checks order.
            for (const auto& d : e.Diagnostics())
                if (d.error) numbers.push_back(d.native);
            EXPECT_EQ(numbers, c.numbers);
        }
        // A failed Open must leave the query inactive and no backup file behind.
        EXPECT_FALSE(job.query.Active());
        EXPECT_FALSE(fs::exists(tmp.path() + "/Copias/Backup_Loja_20240131_235959.bak"));
    }
}

TEST(SqlServerConnection, LoginFailuresRaiseWithoutShowingTheConnectionString) {
    struct Case {
        std::vector<std::string> args;
        std::string banco, password, message;
    };
    // The cases are a wrong password, an injected login refusal, a database the server does not
    // have, and an injected unknown-database fault for an existing name.
    const Case cases[] = {
        {{}, "Loja", "wrong-pass", "Login failed for user 'BKP'."},
        {{"--fault", "login-refused"}, "Loja", standin::kBackupPassword, "Login failed for user 'BKP'."},
        {{}, "Nada", standin::kBackupPassword,
         "Cannot open database \"Nada\" requested by the login. The login failed."},
        {{"--fault", "unknown-database"}, "Loja", standin::kBackupPassword,
         "Cannot open database \"Loja\" requested by the login. The login failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SqlServerStandIn server(c.args);
        Job job(job_string(server.port(), c.banco, c.password));
        try {
            job.connection.Open();
            FAIL() << "no error";
        } catch (const data::OdbcError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
            // Neither the message nor any diagnostic text may contain the password, so the
            // connection string must not be echoed into errors.
            EXPECT_EQ(e.Message().find(c.password), std::string::npos);
            for (const auto& d : e.Diagnostics()) EXPECT_EQ(d.text.find(c.password), std::string::npos);
        }
        EXPECT_FALSE(job.connection.Connected());
    }
}

TEST(SqlServerConnection, AClosedPortFailsInSeconds) {
    // The Job keeps its large login wait, so the 30 s bound checks that a refused connect is
    // reported at once rather than after that wait.
    Job job(job_string(closed_port()));
    auto start = std::chrono::steady_clock::now();
    try {
        job.connection.Open();
        FAIL() << "no error";
    } catch (const data::OdbcError& e) {
        EXPECT_NE(e.Message().find("Unable to connect"), std::string::npos) << e.Message();
    }
    EXPECT_LT(seconds_since(start), 30.0);
}

TEST(SqlServerConnection, AServerThatNeverAnswersFailsAfterTheLoginTimeout) {
    SqlServerStandIn server({"--fault", "no-reply"});
    Job job(job_string(server.port()));
    job.connection.SetConnectionTimeout(2);
    auto start = std::chrono::steady_clock::now();
    try {
        job.connection.Open();
        FAIL() << "no error";
    } catch (const data::OdbcError& e) {
        EXPECT_NE(e.Message().find("Timeout expired"), std::string::npos) << e.Message();
    }
    double took = seconds_since(start);
    // The lower bound, just under the 2 s set above, shows the timeout was actually waited out;
    // the upper bound shows it did end.
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 30.0);
}

TEST(SqlServerConnection, ADroppedConnectionIsAnError) {
    SqlServerStandIn server({"--fault", "drop-connection"});
    Job job(job_string(server.port()));
    job.batch("Loja", "D:\\Copias");
    EXPECT_THROW(job.query.Open(), data::OdbcError);
    EXPECT_FALSE(job.query.Active());
    // After the dropped link the connection reports closed, so the second Open below reconnects
    // and meets the same fault again.
    EXPECT_FALSE(job.connection.Connected()) << "a broken link is closed; the next Open connects afresh";
    EXPECT_THROW(job.query.Open(), data::OdbcError);
}

// A reply the driver cannot read (a varchar(max) value not sent in PLP
// chunks) leaves it failing on every further call on a dead link: the walk
// over the batch's results ends, the failure is told once, and the link is
// closed so that the next open connects afresh.
TEST(SqlServerConnection, AnUnreadableReplyEndsTheBatchOnceAndClosesTheLink) {
    standin::TempDir tmp;
    fs::create_directory(tmp.path() + "/Copias");
    SqlServerStandIn server({"--clock", kClock, "--map", "D:\\=" + tmp.path() + "/", "--fault",
                             "malformed-varchar-max"});
    // The port is copied out so that the lambda run in the child captures a plain int.
    const int port = server.port();
    in_guarded_child([port] {
        Job job(job_string(port));
        job.batch("Loja", "D:\\Copias");
        try {
            job.query.Open();
            std::fprintf(stderr, "Open did not raise\n");
            return false;
        } catch (const data::OdbcError& e) {
            bool ok = true;
            if (e.Message().find("The connection to the server was lost.") == std::string::npos) {
                std::fprintf(stderr, "the message does not say the link is lost: %s\n", e.Message().c_str());
                ok = false;
            }
            // Diagnostics are keyed on state, native number and text. The check for a count of
            // exactly 2 reports each repeated entry once, however many times it recurs.
            std::map<std::tuple<std::string, long, std::string>, int> seen;
            for (const auto& d : e.Diagnostics()) {
                if (++seen[{d.state, d.native, d.text}] == 2) {
                    std::fprintf(stderr, "told more than once: %s\n", d.text.c_str());
                    ok = false;
                }
            }
            // Either flag still set means the dead link was not closed.
            if (job.query.Active() || job.connection.Connected()) {
                std::fprintf(stderr, "the dead link is still taken for open\n");
                ok = false;
            }
            return ok;
        }
    });
}

TEST(SqlServerConnection, AnEmptyServerNameFails) {
    // No server is started; the empty Data Source alone must make the connection's Open and then
    // the query's Open raise.
    Job job("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=;Initial Catalog=;User ID = BKP;"
            "Papyosxy=Hr0Np8Mv5z555");
    EXPECT_THROW(job.connection.Open(), EDatabaseError);
    job.batch("", "");
    EXPECT_THROW(job.query.Open(), EDatabaseError);
}

TEST(SqlServerQuery, AReportQueryReadsItsRowsOverTheServerLink) {
    standin::TempDir tmp;
    SqlServerStandIn server({"--clock", kClock, "--map", "D:\\=" + tmp.path() + "/"});
    // The same checks run with a scrollable cursor and with a forward-only one.
    for (bool forward : {false, true}) {
        TQuery query(nullptr);
        query.SetName("Remote");
        // TQuery takes the whole connection string as its database name instead of a separate
        // connection component.
        query.SetDatabaseName(job_string(server.port()));
        query.SetUniDirectional(forward);
        query.SQL()->Add("SELECT 'Padaria São João' AS Nome");
        query.Open();
        EXPECT_EQ(query.FieldByName("nome").AsString(), "Padaria São João");
        EXPECT_EQ(query.RecordCount(), 1);
        // Moving past the only row sets Eof, and the field still reads that last row's value.
        query.Next();
        EXPECT_TRUE(query.Eof());
        EXPECT_EQ(query.FieldByName("nome").AsString(), "Padaria São João");
        query.Close();
        // SetText replaces the SQL as a whole, unlike Add, which appends.
        query.SQL()->SetText("SELECT nonsense FROM nowhere");
        try {
            query.Open();
            ADD_FAILURE();
        } catch (const EDatabaseError& e) {
            // The error message must begin with the component's name and a colon.
            EXPECT_EQ(e.Message().rfind("Remote: ", 0), 0u) << e.Message();
        }
    }
}
