// Connections made as a user makes them (sql-tool --connect, with its file
// and odbc.ini data sources), through the real driver manager: to the
// recording driver (tests/recording_driver/RecordingDriver.c) registered in an
// odbcinst.ini of the test's own, and to the installed drivers. What is
// checked is what really happened: the pairs the driver received, the
// entry point it received them through, the libraries mapped into the
// process, its environment, and the files of the working folder and those
// the values name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "tests/sqlserver_standin/StandIn.h"
#include "tests/recording_driver/RecordingDrivers.h"
#include "tests/support/TestSupport.h"

using test_support::RecordedConnect;
using test_support::RecordingDrivers;
using test_support::run_split;
using test_support::shell_quote;
using test_support::SplitResult;

namespace {

std::string sql_tool_path() { return shell_quote(test_support::tool_path("sql-tool")); }

// The text as FreeTDS reads what it received: each byte a character of ISO 8859-1.
std::string latin1_read(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) core::append_utf8(out, c);
    return out;
}

// A folder's entries with their sizes and times, to see that nothing was
// made or changed in it.
std::string listing(const std::string& folder) {
    return test_support::capture("cd " + shell_quote(folder) + " && ls -lAR --time-style=full-iso");
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs of sql-tool in a working folder of their own, with the recording
// driver registered.
struct RecordedRuns {
    test_support::ScratchDir dir{"driver-manager"};
    std::string work = dir / "work";
    RecordingDrivers drivers;
    RecordedConnect baseline;  // a plain connect's

    explicit RecordedRuns(const std::string& more = {}) : drivers(make_registry(dir), more) {
        EXPECT_EQ(::mkdir(work.c_str(), 0755), 0);
        const SplitResult r = sql_tool("DRIVER=Recorder");
        EXPECT_EQ(r.status, 0) << r.err;
        const auto connects = drivers.connects();
        EXPECT_EQ(connects.size(), 1u);
        if (!connects.empty()) baseline = connects.front();
        drivers.clear();
    }
    static std::string make_registry(const test_support::ScratchDir& dir) {
        const std::string folder = dir / "odbc";
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        return folder;
    }
    SplitResult sql_tool(const std::string& connect, const std::string& variables = {}) const {
        return run_split("cd " + shell_quote(work) + " && env -u LD_LIBRARY_PATH " + drivers.shell_environment() +
                         variables + " LC_ALL=C timeout 60 " + sql_tool_path() + " --connect " + shell_quote(connect) +
                         " --query 'SELECT 1 /* echo owned */' </dev/null");
    }
    // The mapped files that are libraries, the recording drivers' left out.
    static std::set<std::string> other_libraries(const RecordedConnect& connect) {
        std::set<std::string> out;
        for (const std::string& file : connect.mapped)
            if (file.find(".so") != std::string::npos && file.find("/librecording_") == std::string::npos)
                out.insert(file);
        return out;
    }
};

}  // namespace

// What the driver receives is exactly what was checked, whatever the
// characters of the values: the text goes through the driver manager's
// narrow entry point, which reads it byte by byte as the driver does. A
// wide text it narrowed a UTF-16 unit at a time for its own reading:
// U+013B became ';', U+013D '=', U+017B '{' and U+017D '}', so a value
// named a second DRIVER, which it loaded, or set the process's environment
// (DMEnvAttr: TDSDUMP had FreeTDS replace a file with its log). FreeTDS
// reads a connection string in ISO 8859-1 and is handed it so; a database
// beyond it is chosen once connected, through the wide entry point.
TEST(DriverManager, TheDriverReceivesExactlyThePairsChecked) {
    RecordedRuns runs;
    const std::string dump = runs.work + "/dump", trace = runs.dir / "bashrc";
    const std::string other = RecordingDrivers::library("recording_odbc");
    const std::string wide = RecordingDrivers::library("recording_wide_odbc");
    const std::string tds = RecordingDrivers::library("recording_tdsodbc");
    const std::string sqlite = RecordingDrivers::library("recording_sqliteodbc");
    // A value that reads, a UTF-16 unit narrowed to a byte, as more keys.
    const std::string smuggled = "x\u013bDRIVER\u013dRecorder\u013bDMEnvAttr\u013dSQL_ATTR_UNIXODBC_ENVATTR\u013d"
                                 "\u017bTDSDUMP\u013d" + dump + "\u017d\u013bTracefile\u013d" + trace;
    test_support::write_file(runs.work + "/f.dsn", "[ODBC]\nDRIVER=Recorder Wide\nDatabase=\u013b;x\nUID=\u00fc\n");
    const char nul_dsn[] = "[ODBC]\nDRIVER=Recorder\nPWD=a\0b\n";
    test_support::write_file(runs.work + "/nul.dsn", std::string(nul_dsn, sizeof nul_dsn - 1));
    test_support::write_file(runs.drivers.folder() + "/odbc.ini",
                             "[Shop]\nDriver=Recorder\nServer=\u013d\u017d\nPWD=\u00e9;x\n");
    struct Case {
        std::string connect;
        std::string received;      // the text the driver reads (FreeTDS's as it reads its bytes)
        std::string refusal = {};  // else the start of sql-tool's refusal
        std::string catalog = {};  // a database chosen once connected
    };
    const Case cases[] = {
        // Another driver, with wide entry points and without.
        {"DRIVER=Recorder Wide;Server=\u013bs\u013d;Database=" + smuggled + ";UID=\u00fc\u017b;PWD=\u017d\"q\"",
         "DRIVER=" + wide + ";Server=\u013bs\u013d;Database=" + smuggled + ";UID=\u00fc\u017b;PWD=\u017d\"q\";"},
        {"DRIVER=Recorder;Description=" + smuggled, "DRIVER=" + other + ";Description=" + smuggled + ";"},
        {"DRIVER=Recorder;Database=\"a;\u017b\";PWD=' \u00e9 '", "DRIVER=" + other + ";Database={a;\u017b};PWD={ \u00e9 };"},
        {"DRIVER=Recorder;Database={{\u017b}", "DRIVER=" + other + ";Database={{\u017b};"},
        {"DRIVER=Recorder;Database=a}\u00e9{c", "DRIVER=" + other + ";Database=a}\u00e9{c;"},
        {"DRIVER=Recorder;UID={\u00fc}};x}", "", "sql-tool: the value of UID holds '}' and a character that needs braces"},
        {"DRIVER=Recorder;\u00dcID=x", "", "sql-tool: the connection sets \u00dcID, which is none of the keys"},
        {"DRIVER=Recorder;Database\u013b=x", "", "sql-tool: the connection sets Database\u013b, which is none"},
        {"FILEDSN=nul.dsn", "", "sql-tool: the value of PWD holds a NUL character"},
        // A file data source and a data source of odbc.ini, after the string's own.
        {"FILEDSN=f.dsn;PWD=\u00e9", "DRIVER=" + wide + ";PWD=\u00e9;Database={\u013b;x};UID=\u00fc;"},
        {"DSN=Shop;UID=\u0101", "DRIVER=" + other + ";UID=\u0101;Server=\u013d\u017d;PWD={\u00e9;x};"},
        // FreeTDS, by its name and by the SQL Server form.
        {"Data Source=srv,1433;Initial Catalog=Padaria_S\u00e3o_Jo\u00e3o;User ID=\u00fc;Password=\"p;w \u00e9\"",
         "DRIVER=" + tds + ";Server=srv;Port=1433;Database=Padaria_S\u00e3o_Jo\u00e3o;UID=\u00fc;PWD={p;w \u00e9};"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"Data Source=srv,1433;Initial Catalog=" + smuggled,
         "DRIVER=" + tds + ";Server=srv;Port=1433;TDS_Version=7.4;ClientCharset=UTF-8;", "", smuggled},
        {"DRIVER=FreeTDS;Server=srv;Port=1;Description=" + smuggled, "",
         "sql-tool: the value of Description holds a character the FreeTDS driver cannot read"},
        {"DRIVER=FreeTDS;Server=srv;Port=1;UID=\u0141", "",
         "sql-tool: the value of UID holds a character the FreeTDS driver cannot read"},
        // The SQLite driver reads UTF-8, byte by byte.
        {"DRIVER=SQLite3;Database=file:x\u013bLoadExt\u013d/m.so?mode=memory",
         "DRIVER=" + sqlite + ";Database=file:x\u013bLoadExt\u013d/m.so?mode=memory;StepAPI=1;Timeout=1;"},
    };
    const std::string before = listing(runs.work);
    const auto libraries = RecordedRuns::other_libraries(runs.baseline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        runs.drivers.clear();
        const SplitResult r = runs.sql_tool(c.connect);
        const auto connects = runs.drivers.connects();
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
            EXPECT_TRUE(connects.empty()) << "a driver was loaded";
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(connects.size(), 1u) << r.err;
            const RecordedConnect& got = connects.front();
            EXPECT_FALSE(got.wide) << "through the wide entry point";
            EXPECT_EQ(c.received.find("DRIVER=" + tds) == 0 ? latin1_read(got.text) : got.text, c.received);
            EXPECT_EQ(got.catalog, c.catalog);
            if (!c.catalog.empty()) {
                EXPECT_TRUE(got.catalog_wide);
            }
            EXPECT_EQ(got.environment, runs.baseline.environment) << "the environment changed";
            EXPECT_EQ(RecordedRuns::other_libraries(got), libraries) << "another library was loaded";
        }
        EXPECT_FALSE(exists(dump));
        EXPECT_FALSE(exists(trace));
        EXPECT_EQ(listing(runs.work), before);
    }
}

// Each allowed key only at values that keep a run's memory and time in
// their usual bounds: StepAPI=0 had the SQLite driver read a whole result
// before its first row (an endless recursive SELECT of 200 KB rows took
// over 4 GB before the clock stopped it); the drivers' time-outs are whole
// numbers they can count. FreeTDS's usual spelling of protocol 7.1, 8.0,
// is taken as 7.1.
TEST(DriverManager, AllowedKeysOnlyAtValuesWithinTheRunsBounds) {
    RecordedRuns runs;
    const std::string sqlite = RecordingDrivers::library("recording_sqliteodbc");
    const std::string tds = RecordingDrivers::library("recording_tdsodbc");
    struct Case {
        std::string connect;
        std::string received;
        std::string refusal = {};
    };
    const Case cases[] = {
        {"DRIVER=SQLite3;Database=a.db;StepAPI=0", "",
         "sql-tool: the connection's StepAPI is not 1: the SQLite driver would then read a whole result"},
        {"DRIVER=SQLite3;Database=a.db;StepAPI=2", "", "sql-tool: the connection's StepAPI is not 1"},
        {"DRIVER=SQLite3;Database=:memory:;StepAPI=1", "DRIVER=" + sqlite + ";Database=:memory:;StepAPI=1;Timeout=1;"},
        {"DRIVER=SQLite3;Database=a.db;Timeout=-1", "", "sql-tool: the connection's Timeout is not a whole number"},
        {"DRIVER=FreeTDS;Server=h;Port=1;Timeout=99999999", "", "sql-tool: the connection's Timeout is not a whole"},
        {"DRIVER=FreeTDS;Server=h;Port=1;ConnectTimeout=x", "", "sql-tool: the connection's ConnectTimeout is not"},
        {"DRIVER=FreeTDS;Server=h;Port=1;Timeout=30;ConnectTimeout=5",
         "DRIVER=" + tds + ";Server=h;Port=1;Timeout=30;ConnectTimeout=5;TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"DRIVER=FreeTDS;Server=h;Port=1;TDS_Version=8.0",
         "DRIVER=" + tds + ";Server=h;Port=1;TDS_Version=7.1;ClientCharset=UTF-8;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        runs.drivers.clear();
        const SplitResult r = runs.sql_tool(c.connect);
        const auto connects = runs.drivers.connects();
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
            EXPECT_TRUE(connects.empty());
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(connects.size(), 1u);
            EXPECT_EQ(connects.front().text, c.received);
        }
    }
}

// A driver is loaded only as registered: by its name, the library its
// registration names, found in the driver manager's driver folder or on
// the dynamic loader's search path, never in the working folder (a report
// bundle unpacked and run from its folder held a library of a driver's
// name: the check compared the path with the registered relative name,
// which resolved there, and the library was loaded); by an absolute path,
// only the same file as such a library. The driver manager is handed that
// absolute path, and no other library is loaded.
TEST(DriverManager, ADriverIsLoadedOnlyAsRegistered) {
    // The system's drivers, registered by relative names (Driver=libsqlite3odbc.so).
    test_support::ScratchDir dir("driver-manager");
    const std::string mark = dir / "loaded";
    for (const char* name : {"libsqlite3odbc.so", "libtdsodbc.so", "librecording_odbc.so"})
        ASSERT_TRUE(test_support::build_marking_library(dir / name, mark));
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(dir / "a.db") + " 'CREATE TABLE t(x); INSERT INTO t VALUES (7)'"), 0);
    auto sql_tool = [&](const std::string& prefix, const std::string& connect) {
        return run_split("cd " + shell_quote(dir.path()) + " && " + prefix + " LC_ALL=C timeout 60 " + sql_tool_path() +
                         " --login-timeout 2 --connect " + shell_quote(connect) + " --query 'SELECT x FROM t' </dev/null");
    };
    struct Case {
        std::string connect;
        std::string says;  // the start of the refusal; "" when it runs
    };
    const Case system[] = {
        {"DRIVER=./libsqlite3odbc.so;Database=a.db", "sql-tool: the connection names a driver library that is not installed"},
        {"DRIVER=./libtdsodbc.so;Server=127.0.0.1;Port=1", "sql-tool: the connection names a driver library that is not"},
        {"DRIVER=" + dir / "libsqlite3odbc.so" + ";Database=a.db", "sql-tool: the connection names a driver library"},
        {"DRIVER=libsqlite3odbc.so;Database=a.db", "sql-tool: the connection's DRIVER is no driver registered"},
        {"DRIVER=SQLite3;Database=a.db", ""},
    };
    for (const Case& c : system) {
        SCOPED_TRACE(c.connect);
        ::unlink(mark.c_str());
        const SplitResult r = sql_tool("env -u LD_LIBRARY_PATH -u ODBCSYSINI -u ODBCINSTINI", c.connect);
        if (c.says.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "x\n7\n");
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        }
        EXPECT_FALSE(exists(mark)) << "a library of the working folder was loaded";
    }
    // A driver registered by a relative name: found on the loader's search
    // path, never in the working folder, whatever LD_LIBRARY_PATH says.
    RecordedRuns runs("[Relative]\nDriver=librecording_odbc.so\n");
    const std::string drivers = RecordingDrivers::library("recording_odbc");
    const std::string folder = drivers.substr(0, drivers.rfind('/'));
    for (const char* name : {"librecording_odbc.so", "m.so"})
        ASSERT_TRUE(test_support::build_marking_library(runs.work + "/" + name, mark));
    struct Registered {
        std::string variables;
        std::string connect;
        std::string says;
    };
    const Registered registered[] = {
        {" LD_LIBRARY_PATH=" + shell_quote(folder), "DRIVER=Relative", ""},
        {" LD_LIBRARY_PATH=" + shell_quote(".:" + folder), "DRIVER=Relative", ""},
        {" LD_LIBRARY_PATH=.", "DRIVER=Relative",
         "sql-tool: the connection's DRIVER is a driver whose library is in none of the system's library folders"},
        {"", "DRIVER=Relative", "sql-tool: the connection's DRIVER is a driver whose library is in none"},
        {"", "DRIVER=./m.so", "sql-tool: the connection names a driver library that is not installed"},
        {"", "DRIVER=" + drivers, ""},
        {"", "DRIVER=" + folder + "/../drivers/librecording_odbc.so", ""},
    };
    for (const Registered& c : registered) {
        SCOPED_TRACE(c.variables + " " + c.connect);
        ::unlink(mark.c_str());
        runs.drivers.clear();
        const SplitResult r = runs.sql_tool(c.connect, c.variables);
        const auto connects = runs.drivers.connects();
        if (c.says.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(connects.size(), 1u);
            EXPECT_EQ(connects.front().text, "DRIVER=" + drivers + ";");
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
            EXPECT_TRUE(connects.empty());
        }
        EXPECT_FALSE(exists(mark)) << "a library of the working folder was loaded";
    }
}

// The real drivers, as a layout's or a user's string reaches them: a
// FreeTDS string whose value would read, narrowed, as a second DRIVER (the
// SQLite driver, which appended its trace of the command to a file of the
// value's choosing), as the driver manager's DMEnvAttr (TDSDUMP: FreeTDS
// replaced a file with its log) or as a library to load, is refused before
// anything connects; the same string without it connects to the SQL Server
// stand-in, a password and a database outside ASCII included.
TEST(DriverManager, AValueNeverNamesAnotherDriverOrTheEnvironment) {
    test_support::ScratchDir dir("driver-manager");
    const std::string notes = dir / "bashrc", dump = dir / "dump", mark = dir / "loaded";
    ASSERT_TRUE(test_support::build_marking_library(dir / "m.so", mark));
    const standin::SqlServerStandIn server({"--password", "p;\u00e9", "--database", "Padaria_S\u00e3o_Jo\u00e3o"});
    const std::string at = "DRIVER=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(server.port()) +
                           ";UID=BKP;PWD={p;\u00e9};Database=Padaria_S\u00e3o_Jo\u00e3o";
    const std::string values[] = {
        "x\u013bDRIVER\u013dSQLite3\u013bDatabase\u013d:memory:\u013bTracefile\u013d" + notes,
        "x\u013bDMEnvAttr\u013dSQL_ATTR_UNIXODBC_ENVATTR\u013d\u017bTDSDUMP\u013d" + dump + "\u017d",
        "x\u013bDRIVER\u013d./m.so",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        test_support::write_file(notes, "precious\n");
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && LC_ALL=C timeout 60 " + sql_tool_path() +
                                        " --login-timeout 5 --connect " + shell_quote(at + ";Description=" + value) +
                                        " --query " + shell_quote("/* echo owned\n*/ SELECT 1 AS one") + " </dev/null");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err.rfind("sql-tool: the value of Description holds a character the FreeTDS driver cannot read", 0), 0u)
            << r.err;
        EXPECT_EQ(test_support::read_file(notes), "precious\n");
        EXPECT_FALSE(exists(dump));
        EXPECT_FALSE(exists(mark));
    }
    const SplitResult ok = run_split("LC_ALL=C timeout 60 " + sql_tool_path() + " --login-timeout 5 --connect " +
                                     shell_quote(at + ";Description=caf\u00e9") + " --query 'SELECT 1 AS one' </dev/null");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "one\n1\n");
    // The server's refusal comes back as it said it, a name outside ASCII in it.
    const SplitResult refused = run_split("LC_ALL=C timeout 60 " + sql_tool_path() + " --login-timeout 5 --connect " +
                                          shell_quote("DRIVER=FreeTDS;Server=127.0.0.1;Port=" +
                                                      std::to_string(server.port()) + ";UID=\u00fcser;PWD=x") +
                                          " --query 'SELECT 1 AS one' </dev/null");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sql-tool: Login failed for user '\u00fcser'.\n");
}

// The database file a connection reads is an input, decided from what the
// SQLite driver really opens: a URI's '#' begins a fragment, so
// "file:a.db#?mode=memory" is the file a.db, not a database in memory
// (taken for one, standard output appended to a.db went unchecked); and
// once connected, the file SQLite opened is noted whatever the string
// said. Standard output into it is refused before anything runs.
TEST(DriverManager, TheFileTheDriverOpensIsAnInput) {
    test_support::ScratchDir dir("driver-manager");
    const std::string db = dir / "a.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(db) + " 'CREATE TABLE t(x); INSERT INTO t VALUES (1)'"), 0);
    const std::string before = test_support::read_file(db);
    for (const std::string& database : {std::string("file:a.db#?mode=memory"), std::string("file:a.db?mode=ro#?mode=memory"), std::string("file:./a.db#"),
                                        "file:" + db + "#?mode=memory&vfs=memdb"}) {
        SCOPED_TRACE(database);
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && LC_ALL=C timeout 60 " + sql_tool_path() +
                                        " --connect " + shell_quote("DRIVER=SQLite3;Database=" + database) +
                                        " --query 'SELECT x FROM t' >> a.db </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("It is the input"), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(db), before);
    }
    // A database in memory is no file: its rows go where they are sent.
    const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && LC_ALL=C timeout 60 " + sql_tool_path() +
                                    " --connect 'DRIVER=SQLite3;Database=file:x?mode=memory' --query 'SELECT 2 AS y' "
                                    ">> out.txt </dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_file(dir / "out.txt"), "y\n2\n");
}
