// sql-tool run as a user runs it: over a SQLite file, and over the SQL Server
// stand-in on loopback.
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "tests/sqlserver_standin/StandIn.h"
#include "tests/support/TestSupport.h"

using test_support::run_split;
using test_support::shell_quote;
using test_support::SplitResult;

namespace {

std::string tool() { return shell_quote(test_support::tool_path("sql-tool")); }

SplitResult sql_tool(const std::string& args) { return run_split("LC_ALL=C " + tool() + " " + args + " </dev/null"); }

std::string sqlite(const std::string& file) { return shell_quote("DRIVER=SQLite3;Database=" + file); }

// A query that never ends: 1, 2, 3, ... for ever.
const char* const kEndless = "'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n'";

// A UDP socket bound to port 1434 (the SQL Server Browser's) of a loopback
// address of its own, so that tests do not meet each other there.
struct BrowserSocket {
    int fd = -1;
    std::string address;
    explicit BrowserSocket(const std::string& wanted = {}) {
        for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
            address = !wanted.empty() ? wanted
                                      : "127.77." + std::to_string((::getpid() + attempt) % 250 + 1) + "." +
                                            std::to_string(attempt % 250 + 2);
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(1434);
            ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                fd = -1;
            }
            if (!wanted.empty()) break;
        }
    }
    ~BrowserSocket() {
        if (fd >= 0) ::close(fd);
    }
};

std::string instance_string(const std::string& host, const std::string& extra = {}) {
    return shell_quote("Data Source=" + host + "\\INST;Initial Catalog=Loja;User ID=BKP;Password=" +
                       std::string(standin::kBackupPassword) + extra);
}

}  // namespace

// A statement that returns no rows and succeeds is a success: it says how
// many rows it changed, and a script that retries on failure runs it once.
TEST(SqlTool, ACommandWithoutRowsSucceedsAndSaysWhatItChanged) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db", c = sqlite(db);
    test_support::write_file(db, "");
    SplitResult r = sql_tool("--connect " + c + " --query 'CREATE TABLE t(id INTEGER)'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = sql_tool("--connect " + c + " --query 'INSERT INTO t VALUES (1), (2), (3)'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "3 rows changed\n");
    r = sql_tool("--connect " + c + " --query 'DELETE FROM t WHERE id > 1'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "2 rows changed\n");
    r = sql_tool("--connect " + c + " --query 'DELETE FROM t WHERE id > 100'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "0 rows changed\n");
    r = sql_tool("--connect " + c + " --query 'UPDATE t SET id = 7'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "1 row changed\n");
    r = sql_tool("--connect " + c + " --query 'SELECT id, NULL AS n FROM t'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id\tn\n7\tNULL\n");
    EXPECT_EQ(r.err, "");
    // A statement that fails is still a failure, and changes nothing.
    r = sql_tool("--connect " + c + " --query 'INSERT INTO missing VALUES (1)'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such table"), std::string::npos) << r.err;
}

// Rows are printed as they are fetched: the first rows of a query that never
// ends reach a reader at once, and memory does not grow with the result.
TEST(SqlTool, RowsArePrintedAsTheyAreFetched) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    // Bounded from outside: held rows would never reach head.
    const SplitResult r = run_split("timeout -s KILL 120 " + tool() + " --connect " + sqlite(db) +
                                    " --timeout 0 --query " + kEndless + " </dev/null | head -n 3");
    EXPECT_EQ(r.out, "i\n1\n2\n");
}

// --timeout bounds the database's work on the command, the fetching of its
// rows included: a query that never ends is stopped, its rows so far printed.
TEST(SqlTool, TheTimeOutEndsAQueryThatNeverEnds) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    SplitResult r = run_split("timeout -s KILL 120 " + tool() + " --connect " + sqlite(db) + " --timeout 2 --query " +
                              kEndless + " </dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: the command ran past its time-out (--timeout 2)\n");
    EXPECT_EQ(r.out.rfind("i\n1\n2\n3\n", 0), 0u) << r.out.substr(0, 100);
    EXPECT_EQ(r.out.back(), '\n');
}

// A command that sends no row while it runs (a count over an endless
// recursion, an INSERT of one) is ended by the time-out too, by the
// database, which rolls back what it was changing: no hot journal is left
// behind, and a reader that may not write reads the file at once.
TEST(SqlTool, TheTimeOutEndsACommandThatSendsNoRows) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(i); INSERT INTO t VALUES (7)'"),
              0);
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    struct Case {
        std::string sql;
        const char* out;
    };
    for (const Case& c : {Case{endless + "SELECT count(*) FROM n", "count(*)\n"},
                          Case{"INSERT INTO t " + endless + "SELECT i FROM n", ""}}) {
        SCOPED_TRACE(c.sql);
        const SplitResult r = run_split("timeout -s KILL 120 " + tool() + " --connect " + sqlite(db) +
                                        " --timeout 2 --query " + shell_quote(c.sql) + " </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sql-tool: the command ran past its time-out (--timeout 2)\n");
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(::access((db + "-journal").c_str(), F_OK), 0);
        const SplitResult read = run_split("sqlite3 -readonly " + shell_quote(db) + " 'SELECT count(*) FROM t'");
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, "1\n");
    }
}

// A mistyped number is refused (status 2), never read as 0, which would
// mean no time limit.
TEST(SqlTool, MistypedSecondsAreRefused) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    for (const char* option : {"--login-timeout", "--timeout"})
        for (const char* number : {"ten", "abc", "-5", "+3", " 3", "2s", "0x3", "99999999999999999999", "2147484", ""}) {
            SCOPED_TRACE(std::string(option) + " '" + number + "'");
            const SplitResult r =
                sql_tool("--connect " + sqlite(db) + " --query 'SELECT 1' " + option + " " + shell_quote(number));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(std::string("sql-tool: ") + option + " takes whole seconds", 0), 0u) << r.err;
        }
    // A login always has a time limit; a command may have none.
    EXPECT_EQ(sql_tool("--connect " + sqlite(db) + " --query 'SELECT 1' --login-timeout 0").status, 2);
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query 'SELECT 1 AS one' --timeout 0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\n1\n");
    // The login time-out holds against a server that never answers.
    const standin::SqlServerStandIn server({"--fault", "no-reply"});
    const SplitResult slow = sql_tool("--connect " +
                                      shell_quote("Data Source=127.0.0.1," + std::to_string(server.port()) +
                                                  ";Initial Catalog=Loja;User ID=BKP;Password=x") +
                                      " --query 'SELECT 1' --login-timeout 1");
    EXPECT_EQ(slow.status, 1);
    EXPECT_EQ(slow.err, "sql-tool: Timeout expired\n");
}

// Every value is measured before the driver manager sees it (unixODBC
// copies a DRIVER value into a buffer of 1,000 bytes without a check): a
// value longer than a connection takes is refused naming its key and
// length, never the value.
TEST(SqlTool, AValueTooLongIsRefusedNamingItsKey) {
    const std::string x1000(1000, 'x'), x1001(1001, 'x');
    std::string e501;
    for (int i = 0; i < 501; ++i) e501 += "\xc3\xa9";  // 1,002 bytes of UTF-8
    // A string of 32,760 characters (the driver manager takes 32,767, but
    // the driver's path and options are added to it).
    const std::string head = "Data Source=127.0.0.1,1;User ID=u;Password=";
    const std::string long_password(32760 - head.size(), 'p');
    struct Case {
        std::string connect;
        std::string says;
    };
    const Case refused[] = {
        {"DRIVER=" + x1001, "the value of DRIVER in the connection string is longer than a connection takes "
                            "(1001 bytes, at most 1000)"},
        {"driver=" + x1001, "the value of driver"},
        {"DRIVER={" + x1001 + "}", "the value of DRIVER"},
        {"DRIVER=" + e501, "(1002 bytes, at most 1000)"},
        {"DRIVER=SQLite3;Database=:memory:;DRIVER=" + x1001, "the value of DRIVER"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1;Initial Catalog=Loja;DRIVER=" + x1001, "the value of DRIVER"},
        {"DSN=" + std::string(33, 'd'), "the value of DSN in the connection string is longer than a connection "
                                        "takes (33 bytes, at most 32)"},
        {"Data Source=127.0.0.1,1;Initial Catalog=Loja;User ID=u;Password=" + std::string(40000, 'p'),
         "the value of Password in the connection string is longer than a connection takes (40000 bytes, at most 1024)"},
        {head + long_password, "the value of Password in the connection string is longer than a connection takes (" +
                                   std::to_string(long_password.size()) + " bytes, at most 1024)"},
        // Up to the driver manager's limit: no driver by that name.
        {"DRIVER=" + x1000, "the connection's DRIVER is no driver registered on this system"},
        {"DRIVER={" + x1000 + "}", "the connection's DRIVER is no driver registered on this system"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.connect.substr(0, 80));
        const SplitResult r = sql_tool("--connect " + shell_quote(c.connect) + " --query 'SELECT 1'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("sql-tool: ", 0), 0u) << r.err.substr(0, 200);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 200);
        EXPECT_EQ(r.err.find("overflow"), std::string::npos);
        EXPECT_EQ(r.err.find("32767"), std::string::npos) << r.err.substr(0, 200);
        // The value itself is never shown.
        EXPECT_EQ(r.err.find("xxxxxxxx"), std::string::npos);
        EXPECT_EQ(r.err.find("pppppppp"), std::string::npos);
    }
}

// A library that leaves a mark when it is loaded, built in `dir` as
// `name`; the mark is dir/loaded.
std::string marking_library(const test_support::ScratchDir& dir, const std::string& name) {
    const std::string lib = dir / name;
    EXPECT_TRUE(test_support::build_marking_library(lib, dir / "loaded"));
    return lib;
}

// A connection takes only the keys that choose its driver, server,
// database and user and how it reads: a key that loads a library, sets the
// process's environment or makes the driver write a file is refused before
// anything connects, naming the key and never a password; so is a driver
// that is not registered (one named without a '/' is otherwise loaded from
// the library search path).
TEST(SqlTool, AConnectionTakesOnlyTheKeysThatChooseWhatItReads) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "shop.db", notes = dir / "notes.txt";
    test_support::write_file(db, "");
    ASSERT_EQ(sql_tool("--connect " + sqlite(db) + " --query 'CREATE TABLE t(x); INSERT INTO t VALUES (1)'").status, 0);
    ASSERT_EQ(::mkdir((dir / "lib").c_str(), 0755), 0);
    const std::string lib = marking_library(dir, "lib/libmark.so");
    const std::string odbc = "DRIVER=SQLite3;Database=" + db;
    const std::string tds = "DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=a;PWD=S3cret!";
    struct Case {
        std::string connect;
        std::string key;  // the key the refusal names
    };
    const Case cases[] = {
        {odbc + ";DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={LTDL_LIBRARY_PATH=" + dir / "lib" + "}", "DMEnvAttr"},
        {odbc + ";DMConnAttr=[1041]=\\\\x01", "DMConnAttr"},
        {odbc + ";LoadExt=" + lib, "LoadExt"},
        {odbc + ";TraceFile=" + notes, "TraceFile"},
        {odbc + ";JournalMode=wal", "JournalMode"},
        {odbc + ";SaveFile=" + notes, "SaveFile"},
        {tds + ";DumpFile=" + notes, "DumpFile"},
        {tds + ";Servername=x", "Servername"},
        {"DumpFile=" + notes + ";" + tds, "DumpFile"},
        {"DRIVER=libmark.so;Database=" + db, "DRIVER"},
        {"DRIVER=" + lib + ";Database=" + db, "driver library that is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        test_support::write_file(notes, "precious\n");
        ::unlink((dir / "loaded").c_str());
        const std::string before = test_support::read_file(db);
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && LC_ALL=C LD_LIBRARY_PATH=" +
                                        shell_quote(dir / "lib") + " LTDL_LIBRARY_PATH=" + shell_quote(dir / "lib") +
                                        " timeout 20 " + tool() + " --connect " + shell_quote(c.connect) +
                                        " --query 'SELECT x FROM t' --login-timeout 2 </dev/null");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(notes), "precious\n");
        EXPECT_FALSE((::access((dir / "loaded").c_str(), F_OK) == 0)) << "a library was loaded";
        EXPECT_EQ(test_support::read_file(db), before);
    }
    // The keys a connection uses still work.
    for (const std::string& connect : {odbc, odbc + ";StepAPI=1;Timeout=2000;NoCreat=1", "Driver={SQLite3};" +
                                                                                            std::string("database=") + db}) {
        SCOPED_TRACE(connect);
        const SplitResult ok = sql_tool("--connect " + shell_quote(connect) + " --query 'SELECT x FROM t'");
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_EQ(ok.out, "x\n1\n");
    }
}

// What the SQLite driver reads is what was checked. It splits at every ';'
// and knows neither quotes nor braces, so a value holding ';' handed it keys
// of the text's choosing: a trace appended to any file (the command in it),
// a library loaded, a file named after the value's first piece made; and the
// driver manager narrowed a wide text a character at a time for it, U+013B
// becoming ';'. Each is refused, naming the key, and nothing is loaded,
// written or made.
TEST(SqlTool, TheDriverReadsOnlyTheKeysThatWereChecked) {
    test_support::ScratchDir dir("sql-tool");
    const std::string notes = dir / "notes.txt", lib = marking_library(dir, "m.so");
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(dir / "a.db") + " 'CREATE TABLE t(x)'"), 0);
    // Files named as the pieces of the values below, so that every file the
    // values name is there.
    ASSERT_EQ(::mkdir((dir / "x;LoadExt=.").c_str(), 0755), 0);
    for (const char* name : {"x;LoadExt=./m.so", "x;LoadExt=./m.so}"}) test_support::write_file(dir / name, "");
    ASSERT_EQ(test_support::run_status("cp " + shell_quote(lib) + " " + shell_quote(dir / "m.so}")), 0);
    test_support::write_file(dir / "f.dsn", "[ODBC]\nDRIVER=SQLite3\nDatabase=x;LoadExt=./m.so}\n");
    test_support::write_file(notes, "precious\n");
    const std::string listing = test_support::capture("ls -A " + shell_quote(dir.path()));
    struct Case {
        std::string connect;
        bool refused;  // else it connects, to what it says
    };
    const Case cases[] = {
        {"DRIVER=SQLite3;Database=\"file:x?mode=memory;Tracefile=" + notes + ";\"", true},
        {"DRIVER=SQLite3;Database=\"file:a.db?;LoadExt=" + lib + ";\"", true},
        {"DRIVER=SQLite3;Database={x;LoadExt=./m.so}", true},
        {"FILEDSN=f.dsn", true},
        // A database in memory named so, and a NoTXN of that text.
        {"DRIVER=SQLite3;Database=file:x\u013bLoadExt\u013d" + lib + "\u013ba=?mode=memory", false},
        {"DRIVER=SQLite3;Database=a.db;NoTXN=1\u013bTracefile\u013d" + notes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        test_support::write_file(notes, "precious\n");
        ::unlink((dir / "loaded").c_str());
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && LC_ALL=C timeout 20 " + tool() +
                                        " --connect " + shell_quote(c.connect) +
                                        " --query 'SELECT 1 AS one /* echo owned */' </dev/null");
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.err.rfind("sql-tool: the value of Database holds ';'", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "one\n1\n");
        }
        EXPECT_EQ(test_support::read_file(notes), "precious\n");
        EXPECT_FALSE((::access((dir / "loaded").c_str(), F_OK) == 0)) << "a library was loaded";
        EXPECT_EQ(test_support::capture("ls -A " + shell_quote(dir.path())), listing);
    }
}

// A file data source is read by the tool itself, as a small settings file:
// its entries pass the same rule as the string's; one of any size up to the
// bound works (4,072 to 4,096 bytes ended the process with "buffer overflow
// detected"); a FIFO, a link to /dev/zero, a folder or a huge file is an
// error at once, never a wait.
TEST(SqlTool, AFileDataSourceIsReadAsASmallSettingsFile) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "shop.db", notes = dir / "notes.txt", dsn = dir / "shop.dsn";
    test_support::write_file(db, "");
    ASSERT_EQ(sql_tool("--connect " + sqlite(db) + " --query 'CREATE TABLE t(x); INSERT INTO t VALUES (1)'").status, 0);
    const std::string entries = "[ODBC]\nDRIVER=SQLite3\nDatabase=" + db + "\n";
    for (std::size_t size : {std::size_t(200), std::size_t(4072), std::size_t(4080), std::size_t(4095),
                             std::size_t(4096), std::size_t(60000)}) {
        SCOPED_TRACE(size);
        // Padded with comment lines of up to 99 characters.
        std::string text = entries;
        while (text.size() < size) {
            const std::size_t line = std::min<std::size_t>(100, size - text.size());
            text += line == 1 ? std::string("\n") : ";" + std::string(line - 2, 'c') + "\n";
        }
        ASSERT_EQ(text.size(), size);
        test_support::write_file(dsn, text);
        const SplitResult r = sql_tool("--connect " + shell_quote("FILEDSN=" + dsn) + " --query 'SELECT x FROM t'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "x\n1\n");
    }
    const std::string fifo = dir / "pipe.dsn", zero = dir / "zero.dsn", big = dir / "big.dsn";
    ASSERT_EQ(test_support::run_status("mkfifo " + shell_quote(fifo)), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    test_support::write_file(big, entries + std::string(70000, '\n'));
    test_support::write_file(dir / "keys.dsn", entries + "DumpFile=" + notes + "\n");
    test_support::write_file(dir / "loads.dsn", entries + "LoadExt=" + notes + "\n");
    struct Case {
        std::string file, says;
    };
    const Case refused[] = {
        {fifo, "Not a regular file"},
        {zero, "Not a regular file"},
        {dir.path(), "Is a directory"},
        {big, "Larger than 65536 bytes"},
        {dir / "none.dsn", "No such file"},
        {dir / "keys.dsn", "DumpFile"},
        {dir / "loads.dsn", "LoadExt"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.file);
        test_support::write_file(notes, "precious\n");
        const SplitResult r = run_split("LC_ALL=C timeout 20 " + tool() + " --connect " +
                                        shell_quote("FILEDSN=" + c.file) + " --query 'SELECT x FROM t' </dev/null");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(notes), "precious\n");
    }
    // The odbc.ini a data source is read from is read so first, and the
    // data source's entries pass the same rule.
    test_support::write_file(dir / "odbc.ini", "[shop]\nDriver=SQLite3\nDatabase=" + db + "\n[logs]\nDriver=FreeTDS\n"
                             "Server=127.0.0.1\nPort=1\nDumpFile=" + notes + "\n");
    const Case sources[] = {
        {fifo, "Not a regular file"},
        {zero, "Not a regular file"},
        {dir / "odbc.ini", "DumpFile"},
    };
    for (const Case& c : sources) {
        SCOPED_TRACE(c.file);
        test_support::write_file(notes, "precious\n");
        const SplitResult r = run_split("LC_ALL=C ODBCINI=" + shell_quote(c.file) + " timeout 20 " + tool() +
                                        " --connect DSN=logs --query 'SELECT 1' --login-timeout 2 </dev/null");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(notes), "precious\n");
    }
    const SplitResult ok = run_split("LC_ALL=C ODBCINI=" + shell_quote(dir / "odbc.ini") + " " + tool() +
                                     " --connect DSN=shop --query 'SELECT x FROM t' </dev/null");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "x\n1\n");
}

namespace {

// Runs sql-tool in the background as a shell started from a terminal would
// (SIGINT and SIGQUIT not ignored), sends it `signal` `seconds` after it
// starts (after the file `once_there` appears, when one is named), and answers its
// status as the shell tells it (128 + N for a process ended by signal N),
// what it said on standard error, and the seconds from the signal to its end.
struct Signalled {
    int status = -1;
    std::string err;
    double after = 0;
};
Signalled signalled_run(const std::string& args, const char* signal, double seconds, const std::string& dir,
                        const std::string& once_there = "") {
    const std::string err = dir + "/err.txt", took = dir + "/took.txt";
    const std::string script =
        "ulimit -c 0\n"
        "( exec env --default-signal=INT,QUIT LC_ALL=C " + tool() + " " + args + " </dev/null 2>" + shell_quote(err) +
        " ) & pid=$!\n"
        // Bounded from outside (timeout(1) would pass the signal on twice).
        "( sleep 100; kill -KILL $pid ) >/dev/null 2>&1 & guard=$!\n" +
        (once_there.empty() ? std::string()
                            : "while [ ! -e " + shell_quote(once_there) + " ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done\n") +
        "sleep " + std::to_string(seconds) + "\n"
        "start=$(date +%s.%N); kill -" + signal + " $pid; wait $pid; status=$?; kill $guard\n"
        "echo \"$(date +%s.%N) - $start\" | bc > " + shell_quote(took) + "\n"
        "echo $status\n";
    test_support::write_file(dir + "/signal.sh", script);
    Signalled r;
    r.status = std::stoi(test_support::capture("sh " + shell_quote(dir + "/signal.sh")));
    r.err = test_support::read_file(err);
    r.after = std::stod(test_support::read_file(took));
    return r;
}

}  // namespace

// The login time-out bounds every connect, however the string is written:
// FreeTDS without a protocol version fell back, when a server accepted and
// never answered, to older protocols whose login waited without end (its
// own Timeout and ConnectTimeout did not bound it), while the Data Source
// form ended in time.
TEST(SqlTool, AServerThatNeverAnswersEndsTheLoginAtItsTimeOut) {
    const standin::SqlServerStandIn server({"--fault", "no-reply"});
    const std::string at = "Server=127.0.0.1;Port=" + std::to_string(server.port()) + ";UID=sa;PWD=x;Database=Loja";
    for (const std::string& connect :
         {"DRIVER=FreeTDS;" + at, "DRIVER=FreeTDS;" + at + ";Timeout=2;ConnectTimeout=2",
          "DRIVER=FreeTDS;" + at + ";TDS_Version=7.4",
          "Data Source=127.0.0.1," + std::to_string(server.port()) + ";User ID=sa;Password=x"}) {
        SCOPED_TRACE(connect);
        const SplitResult r = run_split("LC_ALL=C timeout -s KILL 60 " + tool() + " --login-timeout 2 --connect " +
                                        shell_quote(connect) + " --query 'SELECT 1' </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sql-tool: Timeout expired\n");
    }
}

// FreeTDS is told only what it speaks: a version of SQL Server's protocol
// (4.2 said "C", 99 was taken for "try any") and UTF-8 ("NOSUCH" said
// "Memory allocation failure"); a refusal says so, before anything
// connects.
TEST(SqlTool, FreeTdsIsToldOnlyWhatItSpeaks) {
    const standin::SqlServerStandIn server;
    const std::string at = "DRIVER=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(server.port()) + ";UID=BKP;PWD=" +
                           standin::kBackupPassword + ";Database=Loja;";
    const std::string version = "sql-tool: the connection's TDS_Version is none of the versions of SQL Server's "
                                "protocol the driver speaks (7.0 to 7.4, or 8.0 for 7.1)\n";
    const std::string charset = "sql-tool: the connection's ClientCharset is not UTF-8, the one character set a "
                                "connection reads text in\n";
    const std::pair<std::string, std::string> cases[] = {
        {"TDS_Version=4.2", version}, {"TDS_Version=99", version},         {"TDS_Version=auto", version},
        {"ClientCharset=NOSUCH", charset}, {"ClientCharset=latin1", charset},
    };
    for (const auto& [key, says] : cases) {
        SCOPED_TRACE(key);
        const SplitResult r = run_split("LC_ALL=C timeout -s KILL 60 " + tool() + " --login-timeout 5 --connect " +
                                        shell_quote(at + key) + " --query 'SELECT 1 AS one' </dev/null");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err, says);
    }
    for (const char* key : {"TDS_Version=7.4", "TDS_Version=7.3", "ClientCharset=utf-8", ""}) {
        SCOPED_TRACE(key);
        const SplitResult r = sql_tool("--login-timeout 5 --connect " + shell_quote(at + key) + " --query 'SELECT 1 AS one'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "one\n1\n");
    }
    // 8.0, FreeTDS's usual spelling of 7.1, is 7.1: the driver logs in with
    // it as with 7.1, and the stand-in answers as it answers every login
    // below 7.2.
    const std::string below = "sql-tool: The incoming tabular data stream (TDS) protocol stream is incorrect. The "
                              "stream ended unexpectedly.\n";
    for (const char* key : {"TDS_Version=7.1", "TDS_Version=8.0", "TDS_Version= 8.0"}) {
        SCOPED_TRACE(key);
        const SplitResult r = sql_tool("--login-timeout 5 --connect " + shell_quote(at + key) + " --query 'SELECT 1 AS one'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, below);
    }
}

// Ctrl-C or SIGTERM ends a connect at once, whatever its time-out, and the
// tool then ends as the signal would.
TEST(SqlTool, CtrlCOrSigtermEndsAConnect) {
    test_support::ScratchDir dir("sql-tool");
    const standin::SqlServerStandIn server({"--fault", "no-reply"});
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string connect;
        const char* signal;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"DRIVER=FreeTDS;Server=127.0.0.1;Port=" + port + ";UID=sa;PWD=x", "INT", 130,
         "sql-tool: the connection was stopped (Ctrl-C)\n"},
        {"Data Source=127.0.0.1," + port + ";User ID=sa;Password=x", "TERM", 143,
         "sql-tool: the connection was stopped (SIGTERM)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        const Signalled r = signalled_run("--login-timeout 60 --connect " + shell_quote(c.connect) + " --query 'SELECT 1'",
                                          c.signal, 1, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.says);
        EXPECT_LT(r.after, 10.0);
    }
}

// Every signal that would end the tool stops a command as its time-out
// does: Ctrl-C, SIGTERM (timeout(1), as a cron job is bounded), SIGQUIT,
// a timer's or a user's signal, a real-time one, a reader that stopped
// (SIGPIPE), even a fault's signal another program sends. The database
// rolls back what it was changing, so no hot journal is left behind and a
// reader that may not write reads the file at once ("attempt to write a
// readonly database" before); the tool then ends as the signal would.
TEST(SqlTool, EverySignalThatEndsTheToolRollsTheChangeBack) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "w.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(i); INSERT INTO t VALUES (7)'"),
              0);
    const std::string insert = "--connect " + sqlite(db) + " --timeout 0 --query " +
                               shell_quote("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                           "FROM n WHERE i < 100000000) SELECT i FROM n");
    auto unchanged = [&] {
        EXPECT_NE(::access((db + "-journal").c_str(), F_OK), 0) << "a hot journal was left";
        const SplitResult read = run_split("sqlite3 -readonly " + shell_quote(db) + " 'SELECT count(*) FROM t'");
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, "1\n");
    };
    struct Case {
        std::string signal;  // as kill(1) takes it
        int number;
        std::string says;
    };
    const Case cases[] = {
        {"INT", SIGINT, "sql-tool: the command was stopped (Ctrl-C)\n"},
        {"TERM", SIGTERM, "sql-tool: the command was stopped (SIGTERM)\n"},
        {"HUP", SIGHUP, "sql-tool: the command was stopped (SIGHUP)\n"},
        {"QUIT", SIGQUIT, "sql-tool: the command was stopped (SIGQUIT)\n"},
        {"ALRM", SIGALRM, "sql-tool: the command was stopped (SIGALRM)\n"},
        {"USR1", SIGUSR1, "sql-tool: the command was stopped (SIGUSR1)\n"},
        {"USR2", SIGUSR2, "sql-tool: the command was stopped (SIGUSR2)\n"},
        {"XCPU", SIGXCPU, "sql-tool: the command was stopped (SIGXCPU)\n"},
        {std::to_string(SIGRTMIN + 2), SIGRTMIN + 2, "sql-tool: the command was stopped (SIGRTMIN+2)\n"},
        {"SEGV", SIGSEGV, "sql-tool: the command was stopped (SIGSEGV)\n"},
        // A reader that stopped reading is told nothing.
        {"PIPE", SIGPIPE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        // Signalled while the change is being written (its journal is there).
        const Signalled r = signalled_run(insert, c.signal.c_str(), 0.1, dir.path(), db + "-journal");
        EXPECT_EQ(r.status, 128 + c.number);
        EXPECT_EQ(r.err, c.says);
        unchanged();
    }
    const SplitResult bounded = run_split("LC_ALL=C timeout 2 " + tool() + " " + insert + " </dev/null");
    EXPECT_EQ(bounded.status, 124);
    EXPECT_EQ(bounded.err, "sql-tool: the command was stopped (SIGTERM)\n");
    unchanged();
}

// The time-out ends a command over the network whatever the server sends,
// and Ctrl-C or SIGTERM ends it at once: a reply that trickles in a byte at
// a time never let the driver's own time-out run out (the tool ran on,
// Ctrl-C unanswered), and a server that took the query and said nothing
// held the tool twice its time-out (the driver asked it to cancel, and
// waited as long again for the answer).
TEST(SqlTool, TheTimeOutOrASignalEndsACommandWhateverTheServerSends) {
    test_support::ScratchDir dir("sql-tool");
    const standin::SqlServerStandIn server;
    // At a byte every two seconds the stand-in's answer takes minutes.
    const standin::SlowReplyProxy trickle(server.port(), "trickle", "SLOW", 2);
    const standin::SlowReplyProxy silent(server.port(), "silent", "SLOW");
    auto through = [](const standin::SlowReplyProxy& proxy) {
        return shell_quote("Data Source=127.0.0.1," + std::to_string(proxy.port()) +
                           ";Initial Catalog=Loja;User ID=BKP;Password=" + standin::kBackupPassword);
    };
    const std::string query = " --query \"SELECT 'x' AS SLOW\"";
    for (const standin::SlowReplyProxy* proxy : {&trickle, &silent}) {
        SCOPED_TRACE(proxy == &trickle ? "trickle" : "silent");
        // Bounded from outside.
        const SplitResult r = run_split("LC_ALL=C timeout -s KILL 60 " + tool() + " --connect " + through(*proxy) +
                                        " --timeout 2" + query + " </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sql-tool: the command ran past its time-out (--timeout 2)\n");
        EXPECT_EQ(r.out, "");
    }
    const std::tuple<const standin::SlowReplyProxy*, const char*, int, const char*> signalled[] = {
        {&trickle, "INT", 130, "sql-tool: the command was stopped (Ctrl-C)\n"},
        {&silent, "TERM", 143, "sql-tool: the command was stopped (SIGTERM)\n"},
    };
    for (const auto& [proxy, signal, status, says] : signalled) {
        SCOPED_TRACE(signal);
        const Signalled r = signalled_run("--connect " + through(*proxy) + " --timeout 0" + query, signal, 2, dir.path());
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.err, says);
    }
    // The server itself answers as ever.
    const SplitResult direct = sql_tool("--connect " +
                                        shell_quote("Data Source=127.0.0.1," + std::to_string(server.port()) +
                                                    ";Initial Catalog=Loja;User ID=BKP;Password=" +
                                                    standin::kBackupPassword) +
                                        query);
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out, "SLOW\nx\n");
}

// Whether a text is a connection string is decided by reading it as one,
// wherever its keys come: a database named after another key is still
// checked (standard output appended to it would change it; a misspelled
// one is not made empty), and a connection that fails names no password.
TEST(SqlTool, AConnectionStringIsKnownByItsKeysWhereverTheyCome) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "s.db", typo = dir / "typo.db";
    test_support::write_file(db, "");
    ASSERT_EQ(sql_tool("--connect " + sqlite(db) + " --query 'CREATE TABLE t(x); INSERT INTO t VALUES (1)'").status, 0);
    const std::string before = test_support::read_file(db);
    for (const std::string& connect : {"Database=" + db + ";DRIVER=SQLite3", "StepAPI=1;DRIVER=SQLite3;Database=" + db,
                                       ";;DRIVER=SQLite3;Database=" + db}) {
        SCOPED_TRACE(connect);
        const SplitResult r = run_split("LC_ALL=C " + tool() + " --connect " + shell_quote(connect) +
                                        " --query 'INSERT INTO t VALUES (2)' >> " + shell_quote(db) + " </dev/null");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("It is the input"), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(db), before);
        const std::string misspelt = "Database=" + typo + ";DRIVER=SQLite3";
        const SplitResult m = sql_tool("--connect " + shell_quote(misspelt) + " --query 'CREATE TABLE u(y)'");
        EXPECT_EQ(m.status, 1);
        EXPECT_EQ(m.err, "sql-tool: no such database: no file has the name given\n");
        EXPECT_FALSE((::access(typo.c_str(), F_OK) == 0));
    }
    for (const std::string& connect :
         {std::string("User ID=sa;Password=S3cret!;Data Source=127.0.0.1,1;Initial Catalog=Loja"),
          std::string("Password=S3cret!;User ID=sa;Data Source=127.0.0.1,1"),
          std::string("PWD=S3cret!;UID=sa;Server=127.0.0.1;Port=1;DRIVER=FreeTDS"),
          std::string("pwd={S3cret!;x};DRIVER=FreeTDS;Server=127.0.0.1;Port=1"),
          std::string("oops;Password=S3cret!;Data Source=127.0.0.1,1")}) {
        SCOPED_TRACE(connect);
        const SplitResult r = sql_tool("--connect " + shell_quote(connect) + " --query 'SELECT 1' --login-timeout 2");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("sql-tool: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
    }
}

// A database the tool cannot read is named with the system's reason.
TEST(SqlTool, AnUnreadableDatabaseIsNamedWithItsReason) {
    test_support::ScratchDir dir("sql-tool");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string db = dir / "locked.db";
    test_support::write_file(db, "");
    ASSERT_EQ(sql_tool("--connect " + sqlite(db) + " --query 'CREATE TABLE t(x)'").status, 0);
    ASSERT_EQ(::chmod(db.c_str(), 0), 0);
    // Root reads every file: the tool runs as nobody then.
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    SplitResult r = run_split("LC_ALL=C " + as_user + tool() + " --connect " + sqlite(db) + " --query 'SELECT 1'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: " + db + ": Permission denied\n");
    r = sql_tool("--connect " + sqlite(dir / "none.db") + " --query 'SELECT 1'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: no such database: no file has the name given\n");
}

// host\instance: the instance's port is asked of the SQL Server Browser
// within the login time-out (FreeTDS alone asks for 16 s, whatever it is).
TEST(SqlTool, ANamedInstanceIsLookedUpWithinTheLoginTimeOut) {
    // A browser that never answers.
    const BrowserSocket silent;
    ASSERT_GE(silent.fd, 0);
    SplitResult r = run_split("timeout -s KILL 60 " + tool() + " --connect " + instance_string(silent.address) +
                              " --query 'SELECT 1' --login-timeout 2 </dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: Unable to connect: the SQL Server Browser did not tell the instance's port within 2 "
                     "seconds (the login time-out)\n");
    EXPECT_EQ(r.err.find(silent.address), std::string::npos);
    // No browser at all: said at once.
    std::string nobody = silent.address;
    nobody.back() = nobody.back() == '9' ? '8' : '9';
    r = sql_tool("--connect " + instance_string(nobody) + " --query 'SELECT 1' --login-timeout 30");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: Unable to connect: no SQL Server Browser answers on the server (UDP port 1434): "
                     "Connection refused\n");
}

// A browser that answers gives the port the driver connects to.
TEST(SqlTool, ANamedInstanceConnectsToThePortItsBrowserTells) {
    const standin::SqlServerStandIn server;
    // The stand-in listens on 127.0.0.1 only: its browser must be there.
    const BrowserSocket browser("127.0.0.1");
    if (browser.fd < 0) GTEST_SKIP() << "UDP port 1434 of 127.0.0.1 is taken";
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        char request[512];
        while (!stop) {
            pollfd p{browser.fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(browser.fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 2 || request[0] != 4) continue;
            const std::string text = "ServerName;STANDIN;InstanceName;INST;IsClustered;No;Version;15.0.2000.5;tcp;" +
                                     std::to_string(server.port()) + ";;";
            std::string reply(1, '\x05');
            reply.push_back(char(text.size() & 0xff));
            reply.push_back(char(text.size() >> 8));
            reply += text;
            ::sendto(browser.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    });
    const SplitResult r = sql_tool("--connect " + instance_string("127.0.0.1") + " --query 'SELECT 1 AS um' --login-timeout 10");
    stop = true;
    answer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "um\n1\n");
}

namespace {

// A process holding a write lock on a SQLite file, from its start to its end.
class LockedFile {
public:
    explicit LockedFile(const std::string& db) : ready_(db + ".locked") {
        const std::string script =
            "import sqlite3, sys, time\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('BEGIN EXCLUSIVE')\n"
            "open(sys.argv[2], 'w').close()\n"
            "time.sleep(300)\n";
        pid_ = test_support::capture(std::string(test_support::kPython3) + " -c " + shell_quote(script) + " " +
                                     shell_quote(db) + " " + shell_quote(ready_) + " >/dev/null 2>&1 & echo $!");
        while (::access(ready_.c_str(), F_OK) != 0) ::usleep(20000);
    }
    ~LockedFile() {
        test_support::run_status("kill " + pid_);
        ::unlink(ready_.c_str());
    }

private:
    std::string ready_, pid_;
};

}  // namespace

// The login time-out bounds the SQLite driver's wait on a file another
// process holds locked (it waited 100 s as it connected).
TEST(SqlTool, TheLoginTimeOutBoundsTheWaitOnALockedFile) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(i)'"), 0);
    const LockedFile locked(db);
    SplitResult r = run_split("timeout -s KILL 60 " + tool() + " --connect " + sqlite(db) +
                              " --login-timeout 2 --timeout 0 --query 'SELECT 1 AS one' </dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\n1\n");
    // A command that needs the lock waits its own time-out.
    r = run_split("timeout -s KILL 60 " + tool() + " --connect " + sqlite(db) +
                  " --login-timeout 2 --timeout 2 --query 'SELECT * FROM t' </dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: the command ran past its time-out (--timeout 2)\n");
}

// Ctrl-C or SIGTERM ends a wait on a file another process holds locked at
// once, whatever the login time-out: the SQLite driver slept on through
// its own wait (the login time-out, as it connected and again around the
// command), and SQLite's interrupt does not end a wait on a lock.
TEST(SqlTool, ASignalEndsAWaitOnALockedFile) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(i)'"), 0);
    const LockedFile locked(db);
    struct Case {
        const char* sql;
        const char* signal;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"SELECT * FROM t", "INT", 130, "sql-tool: the command was stopped (Ctrl-C)\n"},
        {"INSERT INTO t VALUES (1)", "TERM", 143, "sql-tool: the command was stopped (SIGTERM)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Signalled r = signalled_run("--connect " + sqlite(db) + " --login-timeout 1000 --timeout 0 --query " +
                                              shell_quote(c.sql),
                                          c.signal, 2, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.says);
    }
}

// A value is printed on its line whatever it holds, and reads back as
// itself: a backslash and control characters as escapes (a NUL too: the
// SQLite driver hands a text only up to its first NUL, the whole text is
// taken from the engine), so that a literal "^I" is never taken for a tab;
// a text that reads NULL in double quotes (one pair more for each it has),
// never as a NULL.
TEST(SqlTool, ValuesAreShownSoThatTheyKeepTheirLinesAndColumns) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    struct Case {
        const char* sql;  // the value, as SQL
        const char* shown;
    };
    const Case cases[] = {
        {"'a' || char(9) || 'b'", "a\\tb"},
        {"'a^Ib'", "a^Ib"},
        {"'line' || char(10) || 'next' || char(13)", "line\\nnext\\r"},
        {"char(27) || '[31mred'", "\\x1b[31mred"},
        {"'del' || char(127)", "del\\x7f"},
        {"'a\\tb'", "a\\\\tb"},
        {"'C:\\Copias\\'", "C:\\\\Copias\\\\"},
        {"'n' || char(0) || 'z'", "n\\x00z"},
        {"char(0)", "\\x00"},
        {"'NULL'", "\"NULL\""},
        {"'\"NULL\"'", "\"\"NULL\"\""},
        {"'null'", "null"},
        {"'NULLS'", "NULLS"},
        {"'\"NULL'", "\"NULL"},
        {"NULL", "NULL"},
        {"'ação ^ 1 €'", "ação ^ 1 €"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " +
                                       shell_quote(std::string("SELECT ") + c.sql + " AS v, 1 AS n"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("v\tn\n") + c.shown + "\t1\n");
    }
    // Texts beyond Latin-1 reach the driver as they are written, in the
    // command and in names alike (a wide text the driver manager narrowed
    // a character at a time: 'Ā' became a NUL, the command cut there).
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " +
                                   shell_quote("SELECT 'Āħ€𝄞' AS \"ñ€\", hex('Ā') AS h"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ñ€\th\nĀħ€𝄞\tC480\n");
}

// What a statement returns is printed, under its columns' whole names: the
// SQLite driver runs an INSERT, UPDATE or DELETE with RETURNING, or a
// VALUES, as a change and drops its rows (only "1 row changed" was said),
// and it names a column by what follows the last '.' of its name ("x.y"
// was "y", printf('%.2f', 1.5) "5)").
TEST(SqlTool, PrintsWhatAStatementReturnsUnderItsWholeNames) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "r.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) +
                                       " 'CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, price REAL)'"),
              0);
    struct Case {
        const char* sql;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"INSERT INTO t(name, price) VALUES ('a', 1.5), ('b', 2) RETURNING id, name || '!' AS \"t.name\"",
         "id\tt.name\n1\ta!\n2\tb!\n", ""},
        {"UPDATE t SET price = price * 2 WHERE id = 2 RETURNING price, printf('%.2f', price)",
         "price\tprintf('%.2f', price)\n4\t4.00\n", ""},
        {"DELETE FROM t WHERE id = 1 RETURNING *", "id\tname\tprice\n1\ta\t1.5\n", ""},
        {"DELETE FROM t WHERE id = 99 RETURNING id", "id\n", ""},
        {"VALUES (1, 'x'), (2, NULL)", "column1\tcolumn2\n1\tx\n2\tNULL\n", ""},
        {"SELECT name AS \"x.y\", t.name, printf('%.2f', 1.5), 1.5 AS \"a.b.c\" FROM t",
         "x.y\tname\tprintf('%.2f', 1.5)\ta.b.c\nb\tb\t1.50\t1.5\n", ""},
        {"UPDATE t SET name = 'c'", "", "1 row changed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " + shell_quote(c.sql));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // What the statement changed is kept; a failing one changes nothing.
    EXPECT_EQ(test_support::capture("sqlite3 " + shell_quote(db) + " 'SELECT id, name, price FROM t'"), "2|c|4.0\n");
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " +
                                   shell_quote("INSERT INTO t(id, name) VALUES (3, 'd'), (2, 'e') RETURNING id"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("UNIQUE constraint failed: t.id"), std::string::npos) << r.err;
    EXPECT_EQ(test_support::capture("sqlite3 " + shell_quote(db) + " 'SELECT count(*) FROM t'"), "1\n");
}

// Every statement that returns no rows is run, and what it changed is said:
// the SQLite driver, stepping through results, took a statement beginning
// with WITH, or a PRAGMA that sets a value, for a query and never ran it
// ("0 rows changed", status 0, the database as it was).
TEST(SqlTool, EveryStatementThatReturnsNoRowsIsRun) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "w.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(x INTEGER)'"), 0);
    struct Case {
        const char* sql;
        const char* says;
        const char* check;  // a query of the sqlite3 shell and what it prints after the statement
        const char* shows;
    };
    const Case cases[] = {
        {"WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 5) INSERT INTO t SELECT i FROM r",
         "5 rows changed\n", "SELECT count(*), sum(x) FROM t", "5|15\n"},
        {"/* the tens */ with d(n) as (select 10) update t set x = x + (select n from d) where x > 3",
         "2 rows changed\n", "SELECT group_concat(x) FROM t", "1,2,3,14,15\n"},
        {"WITH s(v) AS (VALUES (1), (2)) DELETE FROM t WHERE x IN s", "2 rows changed\n",
         "SELECT group_concat(x) FROM t", "3,14,15\n"},
        {"PRAGMA user_version = 7", "0 rows changed\n", "PRAGMA user_version", "7\n"},
        {"CREATE TABLE u AS WITH r(i) AS (SELECT 1) SELECT i FROM r", "0 rows changed\n", "SELECT count(*) FROM u",
         "1\n"},
        {"INSERT INTO t VALUES (4)", "1 row changed\n", "SELECT count(*) FROM t", "4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " + shell_quote(c.sql));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(test_support::capture("sqlite3 " + shell_quote(db) + " " + shell_quote(c.check)), c.shows);
    }
    // A statement that fails changes nothing and says why.
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query " +
                                   shell_quote("WITH r(i) AS (SELECT 1) INSERT INTO nowhere SELECT i FROM r"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such table: nowhere"), std::string::npos) << r.err;
}

// A value is read whole whatever its length, around the room its first
// piece is read into too, and a short one is held at its own size.
TEST(SqlTool, TextsOfEveryLengthAreReadWhole) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "l.db";
    test_support::write_file(db, "");
    for (const int length : {0, 1, 15, 16, 8190, 8191, 8192, 8193, 16384, 100000}) {
        SCOPED_TRACE(length);
        const SplitResult r =
            sql_tool("--connect " + sqlite(db) + " --query " +
                     shell_quote("SELECT v, length(v) AS n FROM (SELECT replace(hex(zeroblob(" + std::to_string(length) +
                                 ")), '00', 'x') AS v), (SELECT 1 UNION ALL SELECT 2)"));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string row = std::string(std::size_t(length), 'x') + "\t" + std::to_string(length) + "\n";
        EXPECT_EQ(r.out, "v\tn\n" + row + row);
    }
}

// An option is given once, and the command text one way: a second
// --query, --connect or --file, or --query with --file, is a usage error
// (the last one given, or the file, ran silently).
TEST(SqlTool, EachOptionIsGivenOnce) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db", file = dir / "q.sql";
    test_support::write_file(db, "");
    test_support::write_file(file, "SELECT 2 AS f");
    const std::string c = "--connect " + sqlite(db);
    const std::pair<std::string, std::string> cases[] = {
        {c + " --query 'SELECT 1' --file " + shell_quote(file), "sql-tool: --query and --file each give the command text: give one\n"},
        {c + " --file " + shell_quote(file) + " --query 'SELECT 1'", "sql-tool: --query and --file each give the command text: give one\n"},
        {c + " --query 'SELECT 1' --query 'SELECT 2'", "sql-tool: --query is given twice\n"},
        {c + " " + c + " --query 'SELECT 1'", "sql-tool: --connect is given twice\n"},
        {c + " --file " + shell_quote(file) + " --file " + shell_quote(file), "sql-tool: --file is given twice\n"},
        {c + " --query 'SELECT 1' --timeout 5 --timeout 0", "sql-tool: --timeout is given twice\n"},
        {"--query 'SELECT 1'", "sql-tool: no --connect\n"},
        {c, "sql-tool: no --query or --file\n"},
    };
    for (const auto& [args, says] : cases) {
        SCOPED_TRACE(args);
        const SplitResult r = sql_tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: sql-tool"), std::string::npos);
    }
}

// A command text holding a NUL character is refused: the driver would run
// the part before it alone and call that a success.
TEST(SqlTool, ACommandTextHoldingANulIsRefused) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(i)'"), 0);
    const std::string file = dir / "q.sql";
    test_support::write_file(file, std::string("INSERT INTO t VALUES (1);\0INSERT INTO t VALUES (2);", 51));
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --file " + shell_quote(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: the command text holds a NUL character (at byte 26): only the text before it would "
                     "run\n");
    EXPECT_EQ(test_support::capture("sqlite3 " + shell_quote(db) + " 'SELECT count(*) FROM t'"), "0\n");
}

// One value may not take the memory: SQLite refuses to make a value longer
// than a value may be, before it is held. Values of megabytes come whole.
TEST(SqlTool, OneValueIsBounded) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    // What it printed is cut short: the value was 1 GB, held twice, printed in hex.
    const std::string status = dir / "status";
    SplitResult r = run_split("( { " + tool() + " --connect " + sqlite(db) +
                              " --query 'SELECT zeroblob(999999999) AS z' </dev/null; echo $? >" + shell_quote(status) +
                              "; } | head -c 100 )");
    EXPECT_EQ(test_support::read_file(status), "1\n");
    EXPECT_EQ(r.err, "sql-tool: string or blob too big (18)\n");
    EXPECT_EQ(r.out, "z\n");
    struct Case {
        const char* sql;
        std::size_t length;  // of the value's line, in bytes
    };
    const Case cases[] = {{"SELECT replace(hex(zeroblob(8388608)), '0', 'x') AS v", 16777216},
                          {"SELECT 'é' || replace(hex(zeroblob(2500000)), '0', 'x') || 'é' AS v", 5000004},
                          {"SELECT randomblob(8388608) AS v", 3 + 2 * 8388608}};  // X'...' 
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        r = run_split(tool() + " --connect " + sqlite(db) + " --query " + shell_quote(c.sql) +
                      " </dev/null | sed 1d | tr -d '\\n' | wc -c");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::to_string(c.length) + "\n");
    }
}

// An empty database file beside its write-ahead log is refused: SQLite would
// delete the log and the rows it holds.
TEST(SqlTool, AnEmptyDatabaseBesideItsLogIsRefused) {
    test_support::ScratchDir dir("sql-tool");
    const std::string db = dir / "o.db";
    test_support::write_file(db, "");
    test_support::write_file(db + "-wal", "the log");
    const SplitResult r = sql_tool("--connect " + sqlite(db) + " --query 'SELECT 1'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sql-tool: " + db + " is not a database file: it is empty, and opening it would delete " + db +
                         "-wal\n");
    EXPECT_EQ(test_support::read_file(db + "-wal"), "the log");
}
