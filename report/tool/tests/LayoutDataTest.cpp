// What a report layout's datasets may do to their databases and how they
// take their values, driven as a user drives them: layouts written by hand
// in JSON, report-tool run and builder from outside, databases made with
// sqlite3.

#include "platform/core/SysUtils.h"
#include "tests/recording_driver/RecordingDrivers.h"
#include "tests/sqlserver_standin/StandIn.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;

namespace {

std::string layout_tool() { return shell_quote(tool_path("report-tool")); }

SplitResult run_layout_tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " + layout_tool() + " " + args);
}

void make_orders(const std::string& db) {
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " \"create table orders(id integer primary key, customer text, total real, paid boolean);"
                         " insert into orders(customer, total, paid) values ('Ana', 12.5, 1), ('Bruno', 7, 0),"
                         " ('Carla', 30, 1);\""),
              0);
}

std::string sha(const std::string& file) { return capture("sha256sum " + shell_quote(file) + " | cut -c1-64"); }

// A report over one dataset, as the README writes a layout: the dataset's
// class and its own properties as JSON text.
std::string layout(const std::string& dataset_class, const std::string& dataset_properties,
                   const std::string& extra_children = "") {
    return R"({"class": "TBandReport", "name": "R",
 "properties": {"DataSet": "Data", "Page": {"PaperSize": "A4", "Columns": 1}},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}}},
  )" + extra_children +
           R"({"class": ")" + dataset_class + R"(", "name": "Data", "properties": {)" + dataset_properties + R"(}}
 ]})";
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// However a layout reaches a database (a query or a table over --db, an
// ADO query over the shared connection, a query naming its own file or an
// ODBC string, a query that opens as it is read), a statement that would
// change it is refused before it runs, naming the dataset, and the file's
// bytes stay as they were.
TEST(LayoutData, ADatasetNeverChangesItsDatabase) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", out = dir / "out.brp";
    make_orders(db);
    const std::string own = dir / "own.db";
    make_orders(own);
    struct Case {
        const char* what;
        std::string cls, properties, extra;
        std::string file;  // the database that must stay as it was
    };
    const std::string del = R"("SQL": ["delete from orders returning id"])";
    const Case cases[] = {
        {"TQuery over --db", "TQuery", del, "", db},
        {"TADOQuery over --db", "TADOQuery", R"("SQL": ["delete from orders"])", "", db},
        {"TADOQuery, delete returning", "TADOQuery", del, "", db},
        {"TADOQuery, two statements", "TADOQuery", R"("SQL": ["select 1;", "delete from orders"])", "", db},
        {"TQuery naming its file", "TQuery", del + R"(, "DatabaseName": )" + json_text(own), "", own},
        {"TQuery naming its file, pragma", "TQuery",
         R"("SQL": ["pragma journal_mode=wal"], "DatabaseName": )" + json_text(own), "", own},
        {"TQuery active as it is read", "TQuery", del + R"(, "Active": true, "DatabaseName": )" + json_text(own), "",
         own},
        {"TQuery over an ODBC string", "TQuery",
         del + R"(, "DatabaseName": )" + json_text("DRIVER=SQLite3;Database=" + own), "", own},
        {"TQuery over an ODBC string, pragmas that write", "TQuery",
         R"("SQL": ["pragma journal_mode=wal"], "DatabaseName": )" + json_text("DRIVER=SQLite3;Database=" + own), "", own},
        {"TADOQuery, a pragma that sets a number", "TADOQuery", R"("SQL": ["pragma user_version = 5"])", "", db},
        {"TADOQuery on its own connection", "TADOQuery", del + R"(, "Connection": "Conn")",
         R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionString": )" +
             json_text("DRIVER=SQLite3;Database=" + own) + R"(}},)",
         own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFile(own);
        make_orders(own);
        const std::string file = dir / "layout.json";
        write_file(file, layout(c.cls, c.properties, c.extra));
        const std::string before = sha(c.file);
        const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --brp " +
                                       shell_quote(out));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Data: "), std::string::npos) << r.err;
        EXPECT_EQ(sha(c.file), before);
        EXPECT_EQ(capture("sqlite3 " + shell_quote(c.file) + " 'select count(*) from orders; pragma journal_mode;'"),
                  "3\ndelete\n");
    }
    // The expression builder opens the same datasets.
    write_file(dir / "layout.json", layout("TADOQuery", R"("SQL": ["delete from orders"])"));
    const std::string before = sha(db);
    const SplitResult r = run_layout_tool("builder --layout " + shell_quote(dir / "layout.json") + " --db " +
                                   shell_quote(db) + " --validate '1 + 1'");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(sha(db), before);
    // Reading still works through every path.
    for (const auto& [cls, props] : std::vector<std::pair<std::string, std::string>>{
             {"TQuery", R"("SQL": ["select * from orders"])"},
             {"TQuery", R"("SQL": ["with o as (select * from orders) select * from o"])"},
             {"TTable", R"("TableName": "orders")"},
             {"TADOQuery", R"("SQL": ["select * from orders"])"},
             {"TQuery", R"("SQL": ["select * from orders"], "DatabaseName": )" +
                            json_text("DRIVER=SQLite3;Database=" + own)}}) {
        SCOPED_TRACE(cls + " " + props);
        write_file(dir / "layout.json", layout(cls, props));
        const SplitResult ok =
            run_layout_tool("run " + shell_quote(dir / "layout.json") + " --db " + shell_quote(db) + " --brp " + shell_quote(out));
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_EQ(ok.out, "pages\t1\n");
    }
    // So do SQLite's table-valued functions and the pragmas that only read,
    // read directly and through the driver alike: SQLite says they read.
    for (const std::string sql : {"select key, value from json_each('[1, 2]')", "select * from pragma_integrity_check",
                                   "select name from pragma_table_info('orders')", "pragma integrity_check"})
        for (const auto& [cls, database] : std::vector<std::pair<std::string, std::string>>{
                 {"TQuery", db}, {"TADOQuery", db}, {"TQuery", "DRIVER=SQLite3;Database=" + db}}) {
            SCOPED_TRACE(cls + " " + sql + " " + database);
            write_file(dir / "layout.json", layout(cls, R"("SQL": [)" + json_text(sql) + "]"));
            const SplitResult ok = run_layout_tool("run " + shell_quote(dir / "layout.json") + " --db " +
                                                   shell_quote(database) + " --brp " + shell_quote(out));
            EXPECT_EQ(ok.status, 0) << ok.err;
            EXPECT_EQ(ok.out, "pages\t1\n");
        }
}

// Every database a run reads is one of its inputs, however it is named:
// an output that is that file (by its name or a link) is refused before the
// run, and the database stays as it was.
TEST(LayoutData, AnOutputIsNeverADatabaseTheRunReads) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", own = dir / "own.db", link = dir / "own-link.db";
    make_orders(db);
    make_orders(own);
    ASSERT_EQ(symlink("own.db", link.c_str()), 0);
    const std::string select = R"("SQL": ["select * from orders"])";
    const std::string odbc = "DRIVER=SQLite3;Database=" + own;
    const std::string chained = dir / "chained.json", plain = dir / "plain.json";
    write_file(plain, layout("TQuery", select));
    write_file(chained, layout("TQuery", select + R"(, "DatabaseName": )" + json_text(own)));
    struct Case {
        const char* what;
        std::string layout;  // the first layout's text ("" for plain.json)
        std::string db;      // the --db value
        bool chain = false;  // chained.json runs after the first layout
    };
    const Case cases[] = {
        {"TQuery naming its file", layout("TQuery", select + R"(, "DatabaseName": )" + json_text(own)), db},
        {"TTable naming its file", layout("TTable", R"("TableName": "orders", "DatabaseName": )" + json_text(own)),
         db},
        {"TQuery naming an ODBC string", layout("TQuery", select + R"(, "DatabaseName": )" + json_text(odbc)), db},
        {"TQuery naming a file: URI",
         layout("TQuery", select + R"(, "DatabaseName": )" + json_text("DRIVER=SQLite3;Database=file:" + own + "?mode=ro")),
         db},
        {"TADOQuery on its own connection",
         layout("TADOQuery", select + R"(, "Connection": "Conn")",
                R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionString": )" + json_text(odbc) +
                    R"(}},)"),
         db},
        {"--db as an ODBC string", "", odbc},
        {"a chained layout naming its file", "", db, true},
    };
    for (const Case& c : cases) {
        const std::string file = c.layout.empty() ? plain : dir / "layout.json";
        if (!c.layout.empty()) write_file(file, c.layout);
        const std::string layouts = shell_quote(file) + (c.chain ? " " + shell_quote(chained) : "");
        for (const std::string& output : {own, link}) {
            for (const char* option : {" --pdf ", " --brp "}) {
                SCOPED_TRACE(std::string(c.what) + option + output);
                const std::string before = sha(own);
                const SplitResult r = run_layout_tool("run " + layouts + " --db " + shell_quote(c.db) + option + shell_quote(output));
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.err.find("It is the input"), std::string::npos) << r.err;
                EXPECT_EQ(sha(own), before);
            }
        }
    }
}

// The files a run opens to read are its inputs whatever led to them: a data
// source in odbc.ini, the first of two Database keys (the one the driver
// opens), and the files SQLite keeps beside a database (its write-ahead log,
// rollback journal and shared memory, there or not). Such an output is
// refused before anything is written, and the database reads as it did.
TEST(LayoutData, AnOutputIsNeverAFileTheRunOpensToRead) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", victim = dir / "victim.db", wal = dir / "w.db", fifo = dir / "pipe.db";
    make_orders(db);
    make_orders(victim);
    ASSERT_EQ(run_status("mkfifo " + shell_quote(fifo)), 0);
    // A database in WAL mode whose last row is still in its log only.
    ASSERT_EQ(run_status("python3 -c " + shell_quote("import sqlite3, os\n"
                                                     "c = sqlite3.connect('" + wal + "')\n"
                                                     "c.execute('pragma journal_mode=wal')\n"
                                                     "c.execute('pragma wal_autocheckpoint=0')\n"
                                                     "c.execute('create table orders(id integer primary key, customer text)')\n"
                                                     "c.execute(\"insert into orders(customer) values ('Ana'), ('Bruno')\")\n"
                                                     "c.commit()\n"
                                                     "os._exit(0)\n")),
              0);
    ASSERT_TRUE(FileExists(wal + "-wal"));
    const std::string ini = dir / "odbc.ini";
    write_file(ini, "[victim]\nDriver=SQLite3\nDatabase=" + victim + "\n");
    const std::string file = dir / "layout.json";
    struct Case {
        const char* what;
        std::string db;      // --db
        std::string output;  // written over
        std::string read;    // the database that must read as it did
        std::string rows;
    };
    const Case cases[] = {
        {"a data source naming the file", "DSN=victim", victim, victim, "3"},
        {"the first of two Database keys", "DRIVER=SQLite3;Database=" + victim + ";Database=" + db, victim, victim, "3"},
        // (Read, the FIFO would hold the run for ever.)
        {"a FIFO as the first Database key", "DRIVER=SQLite3;Database=" + fifo + ";Database=" + db, dir / "out",
         db, "3"},
        {"the write-ahead log", wal, wal + "-wal", wal, "2"},
        {"the shared memory", wal, wal + "-shm", wal, "2"},
        {"the rollback journal, not there", wal, wal + "-journal", wal, "2"},
        {"the write-ahead log, over ODBC", "DRIVER=SQLite3;Database=" + wal, wal + "-wal", wal, "2"},
    };
    for (const char* cls : {"TQuery", "TADOQuery"}) {
        write_file(file, layout(cls, R"("SQL": ["select * from orders"])"));
        for (const Case& c : cases) {
            for (const char* option : {" --pdf ", " --brp "}) {
                SCOPED_TRACE(std::string(cls) + ", " + c.what + option);
                const bool existed = FileExists(c.output);
                const std::string before = existed ? sha(c.output) : "";
                const SplitResult r = run_split("env -u DISPLAY LC_ALL=C ODBCINI=" + shell_quote(ini) + " timeout 20 " +
                                                layout_tool() + " run " + shell_quote(file) + " --db " +
                                                shell_quote(c.db) + option + shell_quote(c.output));
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_TRUE(r.err.find("It is the input") != std::string::npos ||
                            r.err.find("is not a database file") != std::string::npos ||
                            r.err.find("twice") != std::string::npos)
                    << r.err;
                EXPECT_EQ(FileExists(c.output), existed);
                if (existed && c.output != wal + "-shm") {
                    EXPECT_EQ(sha(c.output), before);
                }
                EXPECT_EQ(capture("sqlite3 " + shell_quote(c.read) + " 'select count(*) from orders'"), c.rows + "\n");
            }
        }
    }
}

// A layout's query reads and nothing else, however it reaches an SQLite
// file: the SQLite engine refuses, before the query runs, a function that is
// not SQLite's own (the ODBC driver's blob_export writes any file) and
// load_extension; a connection that would load code or write a file
// (LoadExt, TraceFile, in the string or its data source) is refused before
// it connects; and a text the driver would rewrite ('{', its escapes) past
// what SQLite checked is refused. Every refusal names the dataset.
TEST(LayoutData, AQueryLoadsNoCodeAndWritesNoFile) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", victim = dir / "victim.txt", trace = dir / "trace.txt";
    make_orders(db);
    const std::string odbc = "DRIVER=SQLite3;Database=" + db;
    const std::string ini = dir / "odbc.ini";
    // SQLite's char() spells the victim's name without a quote.
    std::string name_chars;
    for (unsigned char ch : victim) name_chars += (name_chars.empty() ? "" : ",") + std::to_string(ch);
    const std::string export_call = "blob_export(char(0), char(" + name_chars + "))";
    const std::string select_export = R"("SQL": ["select id, )" + export_call + R"( as v from orders"])";
    // '{d ... }' hides the call from SQLite in a literal; the driver's
    // rewrite would take the literal apart.
    const std::string escaped = R"("SQL": ["select id from orders /*{d */ '*/ , )" + export_call +
                                R"( as v /*' /*}*/"])";
    // A library that leaves a mark when it is loaded.
    const std::string lib = dir / "lib.so", marker = dir / "loaded";
    ASSERT_TRUE(build_marking_library(lib, marker));
    const std::string load = R"("SQL": ["select id, load_extension(')" + lib + R"(') as v from orders"])";
    write_file(ini, "[loads]\nDriver=SQLite3\nDatabase=" + db + "\nLoadExt=" + lib + "\n");
    const std::string plain = R"("SQL": ["select * from orders"])";
    struct Case {
        const char* what;
        std::string cls, properties, db;
        std::string message;  // what the refusal says after "Data: "
    };
    const Case cases[] = {
        {"blob_export over an ODBC string", "TQuery", select_export + R"(, "DatabaseName": )" + json_text(odbc), db,
         "function blob_export is not allowed"},
        {"blob_export over --db", "TADOQuery", select_export, db, "function blob_export is not allowed"},
        {"blob_export over --db as a string", "TQuery", select_export, odbc, "function blob_export is not allowed"},
        {"blob_export behind an escape", "TQuery", escaped, odbc, "'{' is not allowed"},
        {"load_extension over ODBC", "TADOQuery", load, db, "function load_extension is not allowed"},
        {"load_extension on the file", "TQuery", load, db, "function load_extension is not allowed"},
        {"LoadExt in --db", "TQuery", plain, odbc + ";LoadExt=" + lib, "the connection sets LoadExt, which is none"},
        {"a driver that is no installed driver", "TQuery", plain, "DRIVER=" + lib + ";Database=" + db,
         "the connection names a driver library that is not installed"},
        {"LoadExt in a data source", "TADOQuery", plain, "DSN=loads", "the connection sets LoadExt, which is none"},
        {"TraceFile in the dataset's string", "TQuery",
         plain + R"(, "DatabaseName": )" + json_text(odbc + ";TraceFile=" + trace), db,
         "the connection sets TraceFile, which is none"},
    };
    const std::string file = dir / "layout.json", out = dir / "out.brp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(victim, "precious\n");
        DeleteFile(marker);
        write_file(file, layout(c.cls, c.properties));
        const std::string before = sha(db);
        const SplitResult r = run_split("env -u DISPLAY LC_ALL=C ODBCINI=" + shell_quote(ini) + " " + layout_tool() +
                                        " run " + shell_quote(file) + " --db " + shell_quote(c.db) + " --brp " +
                                        shell_quote(out));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Data: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(FileExists(trace));
        EXPECT_FALSE(FileExists(marker)) << "a library was loaded";
        EXPECT_FALSE(FileExists(out));
        EXPECT_EQ(sha(db), before);
    }
    // SQLite's own functions, quotes holding '{', and the driver's harmless
    // options still work.
    write_file(file, layout("TQuery", R"("SQL": ["select upper(customer) as c, '{x}' as b, json_object('a', id) as j,)"
                                      R"( round(total) as t from orders"])"));
    for (const std::string& database : {db, odbc, odbc + ";StepAPI=1;Timeout=2000"}) {
        SCOPED_TRACE(database);
        const SplitResult ok = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(database) +
                                               " --brp " + shell_quote(out));
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_EQ(ok.out, "pages\t1\n");
    }
}

// A layout's connection takes only the keys that choose a driver, a
// server, a database and a user, and how it reads, in a query's
// DatabaseName, a connection's ConnectionString, --db and the file data
// source any of them names, whichever command opens the datasets (run,
// design with a dataset stored active): the driver manager's own keys
// (DMEnvAttr sets the process's environment, so that a later driver named
// without a '/' would load from a folder of the layout's choice), the
// driver's log (DumpFile, which would overwrite any file), an unregistered
// driver are refused naming the key; nothing is loaded, written or made.
TEST(LayoutData, AConnectionTakesOnlyTheKeysThatChooseWhatItReads) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", notes = dir / "notes.txt";
    make_orders(db);
    ASSERT_EQ(::mkdir((dir / "lib").c_str(), 0755), 0);
    ASSERT_TRUE(build_marking_library(dir / "lib/libmark.so", dir / "loaded"));
    const std::string odbc = "DRIVER=SQLite3;Database=" + db;
    const std::string plain = R"("SQL": ["select * from orders"])";
    auto query = [&](const std::string& name, const std::string& database, bool active = false) {
        return R"({"class": "TQuery", "name": ")" + name + R"(", "properties": {"SQL": ["select * from orders"], )" +
               (active ? R"("Active": true, )" : "") + R"("DatabaseName": )" + json_text(database) + "}},";
    };
    const std::string env_attr = odbc + ";DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={LTDL_LIBRARY_PATH=lib}";
    const std::string dump = "DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=a;PWD=S3cret!;DumpFile=" + notes;
    const std::string dsn = dir / "conn.dsn";
    write_file(dsn, "[ODBC]\nDRIVER=SQLite3\nDatabase=" + db + "\nDumpFile=" + notes + "\n");
    struct Case {
        const char* what;
        std::string command;  // report-tool's command up to the layout
        std::string layout;
        std::string key;  // what the refusal names
    };
    const Case cases[] = {
        {"the environment, then a driver by name", "run",
         layout("TQuery", plain + R"(, "DatabaseName": "DRIVER=libmark.so")", query("First", env_attr)), "DMEnvAttr"},
        {"a driver by name", "run", layout("TQuery", plain + R"(, "DatabaseName": "DRIVER=libmark.so")"), "DRIVER"},
        {"the driver's log", "run", layout("TQuery", plain + R"(, "DatabaseName": )" + json_text(dump)), "DumpFile"},
        {"a connection's string", "run",
         layout("TADOQuery", plain + R"(, "Connection": "Conn")",
                R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionString": )" +
                    json_text(env_attr) + R"(}},)"),
         "DMEnvAttr"},
        {"a file data source", "run", layout("TQuery", plain + R"(, "DatabaseName": )" + json_text("FILEDSN=" + dsn)),
         "DumpFile"},
        {"a dataset stored active, in design", "design",
         layout("TQuery", plain + R"(, "Active": true, "DatabaseName": )" + json_text(dump)), "DumpFile"},
        {"the environment in design", "design",
         layout("TQuery", plain + R"(, "Active": true, "DatabaseName": "DRIVER=libmark.so")",
                query("First", env_attr, true)),
         "DMEnvAttr"},
    };
    const std::string file = dir / "layout.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(notes, "precious\n");
        DeleteFile(dir / "loaded");
        const std::string out = dir / (c.command == "run" ? "out.pdf" : "out.png");
        DeleteFile(out);
        write_file(file, c.layout);
        const std::string before = sha(db);
        const std::string output = c.command == "run" ? " --pdf " + shell_quote(out) : " " + shell_quote(out);
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) +
                                        " && env -u DISPLAY LC_ALL=C timeout 30 " + layout_tool() + " " + c.command +
                                        " " + shell_quote(file) + output);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(notes), "precious\n");
        EXPECT_FALSE(FileExists(dir / "loaded")) << "a library was loaded";
        EXPECT_FALSE(FileExists(out));
        EXPECT_EQ(sha(db), before);
    }
}

// However a connection string reaches the driver manager (a query's
// DatabaseName, a connection's ConnectionString, --db of run, eval and
// builder, a dataset stored active in design), the driver receives
// exactly the pairs checked, through the narrow entry point, connected
// through the real driver manager to the recording driver registered for
// the test. A wide text the driver manager narrowed a UTF-16 unit at a
// time for its own reading: U+013B became ';', U+013D '=', U+017B '{' and
// U+017D '}', so a value of a layout loaded a second driver and set the
// process's environment (DMEnvAttr).
TEST(LayoutData, AConnectionStringReachesTheDriverAsChecked) {
    ScratchDir dir("report-data");
    ASSERT_EQ(::mkdir((dir / "odbc").c_str(), 0755), 0);
    const RecordingDrivers drivers(dir / "odbc");
    const std::string dump = dir / "dump";
    const std::string smuggled = "x\u013bDRIVER\u013dRecorder\u013bDMEnvAttr\u013dSQL_ATTR_UNIXODBC_ENVATTR\u013d"
                                 "\u017bTDSDUMP\u013d" + dump + "\u017d";
    const std::string plain = R"("SQL": ["/* echo owned", "*/ select 1 as one"])";
    const std::string file = dir / "layout.json";
    // The command's arguments and layout for a connection string.
    struct Route {
        const char* what;
        std::string (*command)(const std::string& file, const std::string& connect);
        std::string (*layout)(const std::string& plain, const std::string& connect);
    };
    const Route routes[] = {
        {"a query's DatabaseName",
         [](const std::string& f, const std::string&) { return "run " + shell_quote(f) + " --brp /dev/null"; },
         [](const std::string& sql, const std::string& c) {
             return layout("TQuery", sql + R"(, "DatabaseName": )" + json_text(c));
         }},
        {"a connection's string",
         [](const std::string& f, const std::string&) { return "run " + shell_quote(f) + " --brp /dev/null"; },
         [](const std::string& sql, const std::string& c) {
             return layout("TADOQuery", sql + R"(, "Connection": "Conn")",
                           R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionString": )" +
                               json_text(c) + R"(}},)");
         }},
        {"run --db",
         [](const std::string& f, const std::string& c) {
             return "run " + shell_quote(f) + " --db " + shell_quote(c) + " --brp /dev/null";
         },
         [](const std::string& sql, const std::string&) { return layout("TADOQuery", sql); }},
        {"eval --db",
         [](const std::string&, const std::string& c) {
             return "eval --db " + shell_quote(c) + " --sql 'select 1 as one' 'one'";
         },
         nullptr},
        {"builder --db",
         [](const std::string& f, const std::string& c) {
             return "builder --layout " + shell_quote(f) + " --db " + shell_quote(c) + " --validate '1 + 1'";
         },
         [](const std::string& sql, const std::string&) { return layout("TADOQuery", sql); }},
        {"design, a query stored active",
         [](const std::string& f, const std::string&) {
             return "design " + shell_quote(f) + " " + shell_quote(f + ".png");
         },
         [](const std::string& sql, const std::string& c) {
             return layout("TQuery", sql + R"(, "Active": true, "DatabaseName": )" + json_text(c));
         }},
    };
    // What a route's run hands the driver: every connect's text, and the
    // environment the process had.
    auto connects = [&](const Route& route, const std::string& connect) {
        drivers.clear();
        if (route.layout) write_file(file, route.layout(plain, connect));
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && env -u DISPLAY -u LD_LIBRARY_PATH " +
                                        drivers.shell_environment() + " LC_ALL=C timeout 60 " + layout_tool() + " " +
                                        route.command(file, connect) + " </dev/null");
        const auto got = drivers.connects();
        EXPECT_FALSE(got.empty()) << r.out << r.err;
        return got;
    };
    const std::string wide = RecordingDrivers::library("recording_wide_odbc");
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        const auto usual = connects(route, "DRIVER=Recorder Wide;Database=x");
        const auto got = connects(route, "DRIVER=Recorder Wide;Database=" + smuggled);
        ASSERT_FALSE(usual.empty());
        for (const auto& connect : got) {
            EXPECT_FALSE(connect.wide) << "through the wide entry point";
            EXPECT_EQ(connect.text, "DRIVER=" + wide + ";Database=" + smuggled + ";");
            EXPECT_EQ(connect.environment, usual.front().environment) << "the environment changed";
            for (const std::string& mapped : connect.mapped)
                EXPECT_EQ(mapped.find("/librecording_odbc.so"), std::string::npos) << "a second driver was loaded";
        }
        EXPECT_FALSE(FileExists(dump));
    }
}

// A file data source a layout names is read as a small settings file: up
// to its bound every size works (4,072 to 4,096 bytes ended the run with
// "buffer overflow detected"); a FIFO or a link to /dev/zero is an error
// at once, never a wait, for a query's DatabaseName and for --db alike.
TEST(LayoutData, AFileDataSourceIsReadAsASmallSettingsFile) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", dsn = dir / "shop.dsn", out = dir / "out.brp";
    make_orders(db);
    const std::string plain = R"("SQL": ["select * from orders"])";
    const std::string file = dir / "layout.json";
    std::string text = "[ODBC]\nDRIVER=SQLite3\nDatabase=" + db + "\n";
    while (text.size() < 4096) text += ";" + std::string(std::min<std::size_t>(98, 4096 - text.size() - 1), 'c') + "\n";
    text.resize(4096);
    for (std::size_t size : {std::size_t(4072), std::size_t(4090), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        std::string t = text.substr(0, size);
        t.back() = '\n';
        write_file(dsn, t);
        write_file(file, layout("TQuery", plain + R"(, "DatabaseName": )" + json_text("FILEDSN=" + dsn)));
        SplitResult r = run_layout_tool("run " + shell_quote(file) + " --brp " + shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
        write_file(file, layout("TQuery", plain));
        r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote("FILEDSN=" + dsn) + " --brp " +
                            shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const std::string fifo = dir / "pipe.dsn", zero = dir / "zero.dsn";
    ASSERT_EQ(run_status("mkfifo " + shell_quote(fifo)), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& source : {fifo, zero}) {
        SCOPED_TRACE(source);
        write_file(file, layout("TQuery", plain + R"(, "DatabaseName": )" + json_text("FILEDSN=" + source)));
        SplitResult r = run_split("env -u DISPLAY LC_ALL=C timeout 20 " + layout_tool() + " run " + shell_quote(file) +
                                  " --brp " + shell_quote(out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
        write_file(file, layout("TQuery", plain));
        r = run_split("env -u DISPLAY LC_ALL=C timeout 20 " + layout_tool() + " run " + shell_quote(file) + " --db " +
                      shell_quote("FILEDSN=" + source) + " --brp " + shell_quote(out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
    }
}

// A database the run may not read is told of by its file and the system's
// reason, whichever way the dataset reaches it.
TEST(LayoutData, AnUnreadableDatabaseIsToldByItsFile) {
    ScratchDir dir("report-data");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string db = dir / "shop.db";
    make_orders(db);
    ASSERT_EQ(chmod(db.c_str(), 0), 0);
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string file = dir / "layout.json";
    for (const auto& [cls, database] : std::vector<std::pair<std::string, std::string>>{
             {"TQuery", db}, {"TADOQuery", db}, {"TQuery", "DRIVER=SQLite3;Database=" + db}}) {
        SCOPED_TRACE(cls + " " + database);
        write_file(file, layout(cls, R"("SQL": ["select * from orders"])"));
        const SplitResult r = run_split(as_user + "env -u DISPLAY LC_ALL=C " + layout_tool() + " run " +
                                        shell_quote(file) + " --db " + shell_quote(database) + " --brp /dev/null");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(db + ": Permission denied"), std::string::npos) << r.err;
    }
}

// An empty database file beside a write-ahead log or a journal (the log of a
// database whose main file was emptied) is refused before SQLite opens it:
// SQLite, even read-only, would delete the log and the rows it holds.
TEST(LayoutData, AnEmptyDatabaseKeepsTheLogBesideIt) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db";
    const std::string file = dir / "layout.json";
    for (const std::string companion : {"-wal", "-journal"}) {
        for (const auto& [cls, database] : std::vector<std::pair<std::string, std::string>>{
                 {"TQuery", db}, {"TADOQuery", db}, {"TQuery", "DRIVER=SQLite3;Database=" + db}}) {
            SCOPED_TRACE(companion + " " + cls + " " + database);
            write_file(db, "");
            write_file(db + companion, "the rows of the log");
            write_file(file, layout(cls, R"("SQL": ["select * from orders"])"));
            const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(database) +
                                                  " --brp /dev/null");
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find(db + " is not a database file: it is empty"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(db + companion), "the rows of the log");
            DeleteFile(db + companion);
        }
    }
    // Without a log beside it, an empty file is an empty database.
    write_file(db, "");
    write_file(file, layout("TQuery", R"("SQL": ["select * from orders"])"));
    const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --brp /dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such table: orders"), std::string::npos) << r.err;
}

namespace {

// A command that never ends and sends no row while it runs.
const char* const kEndlessCount =
    R"("SQL": ["WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"])";

// Runs report-tool in the background as a shell started from a terminal
// would (SIGINT not ignored), with its CPU time bounded from outside, and
// sends it SIGINT once it has spent a second of CPU time (in the query
// then): answers the tool's status and what it said on standard error.
SplitResult interrupted_run(const std::string& args, const std::string& dir) {
    const std::string err = dir + "/err.txt";
    const std::string script =
        "( ulimit -t 60; exec env -u DISPLAY --default-signal=INT " + layout_tool() + " " + args + " 2>" +
        shell_quote(err) + " ) & pid=$!\n"
        "while kill -0 $pid 2>/dev/null; do\n"
        "  t=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null)\n"
        "  [ \"${t:-0}\" -ge 100 ] && break\n"
        "  sleep 0.1\n"
        "done\n"
        "kill -INT $pid; wait $pid; echo $?\n";
    write_file(dir + "/interrupt.sh", script);
    SplitResult r;
    r.status = std::stoi(capture("sh " + shell_quote(dir + "/interrupt.sh")));
    r.err = read_file(err);
    return r;
}

}  // namespace

// Every dataset's command has a time limit, a TADOQuery's CommandTimeout or
// a query's own, counted while the database works on it; Ctrl-C stops a
// command at once, however the dataset reaches its database: the run is
// cancelled and the old output left as it was.
TEST(LayoutData, ACommandStopsAtItsTimeOutOrOnCtrlC) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", file = dir / "layout.json", out = dir / "out.brp";
    make_orders(db);
    write_file(file, layout("TADOQuery", std::string(R"("CommandTimeout": 2, )") + kEndlessCount));
    SplitResult r = run_split("ulimit -t 60; env -u DISPLAY LC_ALL=C " + layout_tool() + " run " + shell_quote(file) + " --db " +
                  shell_quote(db) + " --brp " + shell_quote(out));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "report-tool: Data: the command ran past its time-out (2 s)\n");
    for (const auto& [cls, database] : std::vector<std::pair<std::string, std::string>>{
             {"TQuery", db}, {"TQuery", "DRIVER=SQLite3;Database=" + db}, {"TADOQuery", db}}) {
        SCOPED_TRACE(cls + " " + database);
        write_file(out, "yesterday's pages");
        write_file(file, layout(cls, kEndlessCount));
        r = interrupted_run("run " + shell_quote(file) + " --db " + shell_quote(database) + " --brp " + shell_quote(out),
                            dir.path());
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("the run was cancelled"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(out), "yesterday's pages");
    }
}

// What the SQLite driver reads is what was checked, however a layout or
// --db names the connection: the driver splits at every ';' and knows
// neither quotes nor braces, so a quoted Database holding ';' handed it a
// Tracefile (appending the layout's SQL, a comment of the layout's choosing
// in it, to any file the user can write) or a LoadExt, and left a file named
// after the value's first piece; and under a C locale the driver manager
// narrowed a wide text a character at a time, so that U+0127 became an
// apostrophe and the driver ran another command than the one checked
// (blob_export writes any file). Nothing is loaded, written or made.
TEST(LayoutData, TheDriverReadsOnlyTheKeysThatWereChecked) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", victim = dir / "victim.txt", marker = dir / "loaded";
    make_orders(db);
    const std::string lib = dir / "lib.so";
    ASSERT_TRUE(build_marking_library(lib, marker));
    const std::string traced = "DRIVER=SQLite3;Database=\"file:x?mode=memory;Tracefile=" + victim + ";\"";
    const std::string loads = "DRIVER=SQLite3;Database=\"file:" + db + "?;LoadExt=" + lib + ";\"";
    const std::string comment = R"("SQL": ["select * from orders /* echo owned */"])";
    // U+0127 narrowed is an apostrophe: the literal hid a call from SQLite.
    const std::string narrowed = "\"SQL\": [\"select id, '\u0127, blob_export(x\u012741\u0127, \u0127" + victim +
                                 "\u0127) --' as v from orders\"]";
    struct Case {
        const char* what;
        std::string properties, db;
        int status;
        std::string says;  // the start of what it says
    };
    const Case cases[] = {
        {"a Tracefile in the query's quoted Database", comment + R"(, "DatabaseName": )" + json_text(traced), db, 1,
         "report-tool: Data: the value of Database holds ';'"},
        {"a LoadExt in the query's quoted Database", comment + R"(, "DatabaseName": )" + json_text(loads), db, 1,
         "report-tool: Data: the value of Database holds ';'"},
        {"a Tracefile in --db", comment, traced, 1, "report-tool: Data: the value of Database holds ';'"},
        {"a command narrowed by the driver manager", narrowed + R"(, "DatabaseName": )" +
                                                         json_text("DRIVER=SQLite3;Database=" + db), db, 0, "pages\t1"},
        {"a key narrowed into NoTXN", comment + R"(, "DatabaseName": )" +
                                          json_text("DRIVER=SQLite3;Database=" + db + ";NoTXN=1\u013bTracefile\u013d" +
                                                    victim), db, 0, "pages\t1"},
    };
    const std::string file = dir / "layout.json", out = dir / "out.brp";
    write_file(victim, "precious\n");
    write_file(file, "{}");
    const std::string listing = capture("ls -A " + shell_quote(dir.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, layout("TQuery", c.properties));
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && env -u XDG_RUNTIME_DIR -u DISPLAY LC_ALL=C " + layout_tool() +
                                        " run " + shell_quote(file) + " --db " + shell_quote(c.db) + " --brp " +
                                        shell_quote(out));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(FileExists(marker)) << "a library was loaded";
        DeleteFile(out);
        EXPECT_EQ(capture("ls -A " + shell_quote(dir.path())), listing);
    }
}

namespace {

// Shell lines that wait until the background tool $pid holds a socket: it
// has started and is connecting, its Ctrl-C handling in place (a machine
// under load may take longer than any fixed pause to get there).
const std::string kUntilConnected =
    "until ls -l /proc/$pid/fd 2>/dev/null | grep -q 'socket:'; do\n"
    "  kill -0 $pid 2>/dev/null || break; sleep 0.05\n"
    "done\n";

}  // namespace

// A login to a server that accepts and never answers ends at the login
// time-out, whatever the connection string says (FreeTDS without a protocol
// version waited without end, its own time-outs too), and Ctrl-C ends it at
// once, the run cancelled: a TADOQuery's connection has its
// ConnectionTimeout, a TQuery's 15 s.
TEST(LayoutData, ALoginThatNeverGetsAnAnswerEnds) {
    ScratchDir dir("report-data");
    const SilentListener silent;
    const std::string server = "DRIVER=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(silent.port()) +
                               ";UID=sa;PWD=x;Database=Loja;Timeout=2;ConnectTimeout=2";
    const std::string file = dir / "layout.json", out = dir / "out.pdf";
    write_file(file, layout("TADOQuery", R"("SQL": ["select 1 as one"], "Connection": "Conn")",
                            R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionTimeout": 2, )"
                            R"("ConnectionString": )" + json_text(server) + R"(}},)"));
    write_file(out, "yesterday's pages");
    SplitResult r = run_split("env -u DISPLAY LC_ALL=C timeout -s KILL 100 " + layout_tool() + " run " +
                              shell_quote(file) + " --pdf " + shell_quote(out));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "report-tool: Data: Timeout expired\n");
    // Ctrl-C a second into a query's login (15 s).
    write_file(file, layout("TQuery", R"("SQL": ["select 1 as one"], "DatabaseName": )" + json_text(server)));
    const std::string err = dir / "err.txt";
    const std::string script = "( exec env --default-signal=INT -u DISPLAY LC_ALL=C " + layout_tool() + " run " +
                               shell_quote(file) + " --pdf " + shell_quote(out) + " 2>" + shell_quote(err) +
                               " ) & pid=$!\n"
                               // Bounded from outside (timeout(1) would pass the signal on twice).
                               "( sleep 100; kill -KILL $pid ) >/dev/null 2>&1 & guard=$!\n"
                               + kUntilConnected +
                               "sleep 1; start=$(date +%s); kill -INT $pid; wait $pid; status=$?; kill $guard\n"
                               "echo $status $(( $(date +%s) - start ))\n";
    write_file(dir / "interrupt.sh", script);
    const std::string said = capture("sh " + shell_quote(dir / "interrupt.sh"));
    const int status = std::stoi(said), seconds = std::stoi(said.substr(said.find(' ') + 1));
    EXPECT_EQ(status, 3) << read_file(err);
    EXPECT_LE(seconds, 3);
    EXPECT_NE(read_file(err).find("the run was cancelled"), std::string::npos) << read_file(err);
    EXPECT_EQ(read_file(out), "yesterday's pages");
}

namespace {

// A report that prints one expression of its dataset's rows, the dataset's
// class and properties given as JSON text.
std::string printing_layout(const std::string& expression, const std::string& dataset_class,
                            const std::string& dataset_properties, const std::string& extra_children = "") {
    return R"({"class": "TBandReport", "name": "R",
 "properties": {"DataSet": "Data", "Page": {"PaperSize": "A4", "Columns": 1}},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "V", "properties": {"Expression": )" +
           json_text(expression) + R"(, "AutoSize": false, "FontSize": 10, "Font": {"Name": "Arial"},
                 "Size": {"Values": ["50", "0", "5", "1200"]}}}]},
  )" + extra_children +
           R"({"class": ")" + dataset_class + R"(", "name": "Data", "properties": {)" + dataset_properties + R"(}}
 ]})";
}

std::string server_string(int port) {
    return "Data Source=127.0.0.1," + std::to_string(port) + ";Initial Catalog=Loja;User ID=BKP;Password=" +
           standin::kBackupPassword;
}

}  // namespace

// A query over SQL Server is judged by its statements, not its words:
// REPLACE is an everyday function and a column may be named release,
// backup or set (all were refused as "the command would change the
// database"); a write is still refused before anything reaches the server,
// where it hides behind a query too (T-SQL needs no ';' between
// statements) or in the driver's {call ...}, which the driver turns into
// EXEC.
TEST(LayoutData, AQueryOverSqlServerIsJudgedByItsStatements) {
    ScratchDir dir("report-data");
    const std::string record = dir / "batch.txt", file = dir / "layout.json", out = dir / "out.pdf";
    const standin::SqlServerStandIn server({"--record", record});
    const std::string database = json_text(server_string(server.port()));
    struct Case {
        std::string sql, field, shows;
    };
    const Case reads[] = {
        {"select replace('a b c', ' ', '') as release", "release", "abc"},
        {"select 'kept' as backup", "backup", "kept"},
        {"select replace('x-y', '-', '+') as set", "set", "x+y"},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.sql);
        write_file(file, printing_layout("Data." + c.field, "TQuery",
                                         R"("SQL": [)" + json_text(c.sql) + R"(], "DatabaseName": )" + database));
        const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --pdf " + shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(record), c.sql + "\r\n");  // a query's lines end with CR LF
        EXPECT_NE(capture("pdftotext " + shell_quote(out) + " -").find(c.shows), std::string::npos);
    }
    for (const std::string& sql : {std::string("select 'x' as y backup database Loja to disk = 'x'"),
                                   std::string("select 'x' as y {call dbo.wipe}"),
                                   std::string("select 'x' as y; exec ('delete from orders')"),
                                   std::string("select * into copy from orders")}) {
        SCOPED_TRACE(sql);
        DeleteFile(record);
        write_file(file, printing_layout("Data.y", "TQuery",
                                         R"("SQL": [)" + json_text(sql) + R"(], "DatabaseName": )" + database));
        const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --pdf " + shell_quote(out));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("report-tool: Data: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("the command would change the database"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(record)) << "the server was sent: " << read_file(record);
    }
}

// A command over the network ends at its time-out whatever the server
// sends (a reply that trickled in a byte at a time held the run for ever,
// and only killing it ended it), and Ctrl-C cancels the run at once, its
// old output kept.
TEST(LayoutData, ACommandOverTheNetworkEndsWhateverTheServerSends) {
    ScratchDir dir("report-data");
    const standin::SqlServerStandIn server;
    const standin::SlowReplyProxy trickle(server.port(), "trickle", "SLOW", 2);
    const std::string file = dir / "layout.json", out = dir / "out.pdf", err = dir / "err.txt";
    const std::string sql = R"("SQL": ["select 'x' as SLOW"])";
    write_file(file, printing_layout("Data.SLOW", "TADOQuery", std::string(R"("CommandTimeout": 2, "Connection": "Conn", )") + sql,
                                     R"({"class": "TADOConnection", "name": "Conn", "properties": {"ConnectionString": )" +
                                         json_text(server_string(trickle.port())) + R"(}},)"));
    write_file(out, "yesterday's pages");
    // Bounded from outside.
    const SplitResult r = run_split("env -u DISPLAY LC_ALL=C timeout -s KILL 60 " + layout_tool() + " run " +
                                    shell_quote(file) + " --pdf " + shell_quote(out));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "report-tool: Data: the command ran past its time-out (2 s)\n");
    EXPECT_EQ(read_file(out), "yesterday's pages");
    // Ctrl-C two seconds into a query's wait (its own 30 s).
    write_file(file, printing_layout("Data.SLOW", "TQuery",
                                     sql + R"(, "DatabaseName": )" + json_text(server_string(trickle.port()))));
    const std::string script = "( exec env --default-signal=INT -u DISPLAY LC_ALL=C " + layout_tool() + " run " +
                               shell_quote(file) + " --pdf " + shell_quote(out) + " 2>" + shell_quote(err) +
                               " ) & pid=$!\n"
                               // Bounded from outside (timeout(1) would pass the signal on twice).
                               "( sleep 100; kill -KILL $pid ) >/dev/null 2>&1 & guard=$!\n"
                               + kUntilConnected +
                               "sleep 2; kill -INT $pid; wait $pid; status=$?; kill $guard\n"
                               "echo $status\n";
    write_file(dir / "interrupt.sh", script);
    EXPECT_EQ(std::stoi(capture("sh " + shell_quote(dir / "interrupt.sh"))), 3) << read_file(err);
    EXPECT_NE(read_file(err).find("the run was cancelled"), std::string::npos) << read_file(err);
    EXPECT_EQ(read_file(out), "yesterday's pages");
}

// No message shows a --db that is not an existing file's name, nor a
// password ("Password:..." mistyped for "Password=...").
TEST(LayoutData, ADatabaseArgumentIsShownOnlyWhenItIsAFile) {
    ScratchDir dir("report-data");
    const std::string file = dir / "layout.json";
    write_file(file, layout("TQuery", R"("SQL": ["select 1 as one"])"));
    for (const std::string& db : {std::string("Password:S3cr3tZ"), std::string("DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;PWD=S3cr3tZ"),
                                  std::string("Data Source=127.0.0.1,1;User ID=sa;Password=S3cr3tZ"), dir / "missing.db"}) {
        SCOPED_TRACE(db);
        const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --brp " +
                                              shell_quote(dir / "out.brp"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("report-tool: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("S3cr3tZ"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("missing.db"), std::string::npos) << r.err;
    }
}

// A run whose rows never end stops before its pages fill the disk they are
// written to, in the temporary folder or beside the output, as a page
// stream or as a PDF (its new file beside the output, or standard output
// sent to a file on that disk): the disk keeps its last twentieth free, the
// old output stays and no temporary file is left.
TEST(LayoutData, ARunWithoutEndStopsBeforeTheDiskIsFull) {
    if (geteuid() != 0) GTEST_SKIP() << "mounts a small file system";
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", file = dir / "layout.json", disk = dir / "disk";
    make_orders(db);
    write_file(file, layout("TQuery", R"("SQL": ["WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n"])"));
    ASSERT_EQ(run_status("mkdir " + shell_quote(disk) + " && mount -t tmpfs -o size=16m tmpfs " + shell_quote(disk)), 0);
    // Beside the output, and in the temporary folder (a device as the output).
    const struct {
        std::string option, out, redirect;
    } outputs[] = {
        {"--brp", disk + "/out.brp", ""},
        {"--brp", "/dev/null", ""},
        {"--pdf", disk + "/out.pdf", ""},
        {"--pdf", "-", " > " + shell_quote(disk + "/piped.pdf")},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.option + " " + o.out + o.redirect);
        const bool file_out = o.out.rfind(disk, 0) == 0;
        if (file_out) write_file(o.out, "yesterday's pages");
        const SplitResult r = run_split("ulimit -t 60; env -u DISPLAY LC_ALL=C TMPDIR=" + shell_quote(disk) + " " +
                                        layout_tool() + " run " + shell_quote(file) + " --db " + shell_quote(db) + " " +
                                        o.option + " " + shell_quote(o.out) + o.redirect);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("the disk is nearly full"), std::string::npos) << r.err;
        if (file_out) {
            EXPECT_EQ(read_file(o.out), "yesterday's pages");
        }
        EXPECT_EQ(capture("find " + shell_quote(disk) + " -name '*.tmp'"), "");
        EXPECT_GE(std::stoll(capture("df -B1 --output=avail " + shell_quote(disk) + " | tail -1")), 16 << 20 >> 5);
        std::filesystem::remove(disk + "/piped.pdf");
    }
    run_status("umount " + shell_quote(disk));
}

// --db names a file whatever characters its name holds; a connection string
// starts with DRIVER= (or another key of one). Something that is no regular
// file is refused at once, and no name makes the driver create a file.
TEST(LayoutData, DbNamesAFileUnlessItIsAConnectionString) {
    ScratchDir dir("report-data");
    const std::string out = dir / "out.brp";
    for (const char* cls : {"TQuery", "TADOQuery"}) {
        SCOPED_TRACE(cls);
        const std::string file = dir / "layout.json";
        write_file(file, layout(cls, R"("SQL": ["select * from orders"])"));
        for (const char* name : {"a=b.db", "Server=x.db", "semi;colon}brace.db", "x;Database=other.db"}) {
            SCOPED_TRACE(name);
            const std::string db = dir / name;
            make_orders(db);
            const SplitResult r =
                run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --brp " + shell_quote(out));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "pages\t1\n");
            DeleteFile(db);
        }
        // A missing file with such a name is never made.
        const SplitResult missing = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(dir / "x;y}.db") +
                                             " --brp " + shell_quote(out));
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, "report-tool: no such database: no file has the name given\n");
        EXPECT_EQ(capture("ls -A " + shell_quote(dir.path())), "layout.json\nout.brp\n");
        // A FIFO would block the open for ever; a folder is no database.
        // Named by a path or by an SQLite connection string, either is
        // refused before a driver opens it.
        const std::string fifo = dir / "pipe.db";
        ASSERT_EQ(run_status("mkfifo " + shell_quote(fifo)), 0);
        for (const std::string& path : {fifo, dir.path()}) {
            for (const std::string& db : {path, "DRIVER=SQLite3;Database=" + path,
                                          "DRIVER=SQLite3;Database=file:" + path + "?mode=ro"}) {
                SCOPED_TRACE(db);
                const SplitResult r = run_split("timeout 20 " + layout_tool() + " run " + shell_quote(file) + " --db " +
                                                shell_quote(db) + " --brp " + shell_quote(out));
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.err.find(path + " is not a database file"), std::string::npos) << r.err;
            }
        }
        DeleteFile(fifo);
        // A connection string goes to the driver, still read-only.
        const std::string db = dir / "shop.db";
        make_orders(db);
        const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " +
                                       shell_quote("DRIVER=SQLite3;Database=" + db) + " --brp " + shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
        DeleteFile(db);
    }
}

namespace {

// A report listing the customers of `select customer from orders where id
// <= :MAXID`, its parameter declared as `params` gives (nothing: untyped)
// and its own environment entries `functions` (NAME, EXPR pairs).
std::string customer_list(const std::string& params, const std::string& functions_names = "",
                          const std::string& functions_data = "") {
    std::string report_properties = R"("DataSet": "Data", "Page": {"PaperSize": "A4", "Columns": 1})";
    if (!functions_names.empty())
        report_properties += R"(, "Functions": {"Strings": [)" + functions_names + R"(], "DATA": [)" +
                             functions_data + "]}";
    return R"({"class": "TBandReport", "name": "R", "properties": {)" + report_properties + R"(},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "Customer",
                 "properties": {"Left": 0, "Top": 0, "Width": 300, "Height": 16, "Expression": "Data.customer"}}]},
  {"class": "TQuery", "name": "Data", "properties": {"SQL": ["select customer from orders where id <= :MAXID order by id"])" +
           (params.empty() ? "" : ", \"Params\": " + params) + R"(}}
 ]})";
}

}  // namespace

// --env fills what the user names: the command line wins over the layout's
// own entry, the last of a name given twice wins, and a parameter takes the
// value converted to its type, typed or not. A parameter left without a
// value, or one that the value cannot fill, ends the run naming it.
TEST(LayoutData, EnvFillsTheParametersItNames) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", file = dir / "layout.json", pdf = dir / "out.pdf";
    make_orders(db);
    const std::string typed_large = R"([{"Name": "MAXID", "DataType": "ftLargeint"}])";
    const std::string typed_float = R"([{"Name": "MAXID", "DataType": "ftFloat"}])";
    const std::string typed_int = R"([{"Name": "MAXID", "DataType": "ftInteger"}])";
    const std::string typed_text = R"([{"Name": "MAXID", "DataType": "ftString"}])";
    struct Case {
        const char* what;
        std::string layout, env;
        std::string printed;  // the customers in the PDF's text, or the error
        int status = 0;
    };
    const Case cases[] = {
        {"untyped", customer_list(""), "--env MAXID=2", "Ana Bruno"},
        {"untyped, float", customer_list(""), "--env MAXID=1.5", "Ana"},
        {"ftLargeint", customer_list(typed_large), "--env MAXID=1", "Ana"},
        {"ftFloat from an integer", customer_list(typed_float), "--env MAXID=2", "Ana Bruno"},
        {"ftInteger from a text", customer_list(typed_int), "--env \"MAXID='3'\"", "Ana Bruno Carla"},
        {"ftInteger from a whole float", customer_list(typed_int), "--env MAXID=2.0", "Ana Bruno"},
        {"ftString from an integer", customer_list(typed_text), "--env MAXID=2", "Ana Bruno"},
        {"the command line wins", customer_list("", "\"MAXID\"", "\"1\""), "--env MAXID=3", "Ana Bruno Carla"},
        {"the layout's entry", customer_list("", "\"MAXID\"", "\"1\""), "", "Ana"},
        {"the last wins", customer_list(""), "--env MAXID=1 --env maxid=2", "Ana Bruno"},
        {"no value", customer_list(""), "", "Data: parameter MAXID has no value", 1},
        {"no value, typed", customer_list(typed_int), "", "Data: parameter MAXID has no value", 1},
        {"a text for an integer", customer_list(typed_int), "--env \"MAXID='two'\"",
         "Data: parameter MAXID: 'two' is not an integer", 1},
        {"a fraction for an integer", customer_list(typed_int), "--env MAXID=1.5",
         "Data: parameter MAXID: '1.5' is not an integer", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.layout);
        DeleteFile(pdf);
        const SplitResult r =
            run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " " + c.env + " --pdf " + shell_quote(pdf));
        ASSERT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.printed), std::string::npos) << r.err;
            continue;
        }
        std::string text = capture("pdftotext -layout " + shell_quote(pdf) + " - | tr -s ' \\n\\f' '  '");
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        EXPECT_EQ(text, c.printed);
    }
}

// A value its column's type cannot read ends the run naming the dataset,
// the field and the row.
TEST(LayoutData, AnUnreadableValueNamesItsFieldAndRow) {
    ScratchDir dir("report-data");
    const std::string db = dir / "shop.db", file = dir / "layout.json", out = dir / "out.brp";
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " \"create table orders(id integer primary key, paid boolean);"
                         " insert into orders(paid) values (1), ('no'), ('maybe'), (1);\""),
              0);
    write_file(file, R"({"class": "TBandReport", "name": "R", "properties": {"DataSet": "Data"},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "Paid",
                 "properties": {"Left": 0, "Top": 0, "Width": 300, "Height": 16, "Expression": "Data.paid"}}]},
  {"class": "TQuery", "name": "Data", "properties": {"SQL": ["select id, paid from orders order by id"]}}
 ]})");
    const SplitResult r = run_layout_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --brp " + shell_quote(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Data: field paid, row 3: 'maybe' is not a truth value"), std::string::npos) << r.err;
}

// The README's report example, run as the README says in a folder holding
// the repository's examples/orders.json: it prints the orders, with a
// title, column heads, masked numbers, a page number and the total.
TEST(ReadmeExample, PrintsTheOrders) {
    ScratchDir dir("report-readme");
    ASSERT_EQ(run_status("mkdir -p " + shell_quote(dir / "examples") + " && cp " +
                         shell_quote(source_path("examples/orders.json")) + " " + shell_quote(dir / "examples")),
              0);
    // The commands of the README, from its sqlite3 line to its report-tool run line.
    const std::string readme = read_file(source_path("README.md"));
    const std::size_t from = readme.find("    sqlite3 shop.db");
    ASSERT_NE(from, std::string::npos);
    const std::size_t run_at = readme.find("    report-tool run examples/orders.json", from);
    ASSERT_NE(run_at, std::string::npos);
    const std::string commands = readme.substr(from, readme.find('\n', run_at) - from);
    write_file(dir / "commands.sh", commands + "\n");
    const std::string bin = tool_path("report-tool").substr(0, tool_path("report-tool").rfind('/'));
    const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && env -u DISPLAY LC_ALL=C PATH=" +
                                    shell_quote(bin) + ":$PATH bash -e commands.sh");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pages\t1\n");
    const std::vector<std::string> lines =
        output_lines(capture("pdftotext -layout " + shell_quote(dir / "orders.pdf") + " - | tr -d '\\f' | sed 's/  */ /g; s/^ //' | grep ."));
    const std::vector<std::string> want = {"Orders",          "Order Customer Total", "0001 Ana 12.50",
                                           "0002 Bruno 7.00", "Total of all orders 19.50", "Page 1"};
    EXPECT_EQ(lines, want);
    // The same layout lists its bands through report-tool bands run.
    const SplitResult bands =
        run_layout_tool("bands run " + shell_quote(dir / "examples/orders.json") + " " + shell_quote(dir / "out.brp") + " 3");
    EXPECT_EQ(bands.status, 0) << bands.err;
    EXPECT_NE(bands.out.find("band\tDetailBand1\t1\t"), std::string::npos) << bands.out;
}
