// What report-tool leaves on disk when a command cannot do what it was asked:
// an output that is one of its inputs, a run without pages. Layouts are
// written by hand, as a user writes them; databases are made with sqlite3.

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <unistd.h>

using namespace test_support;

namespace {

std::string outputs_tool() { return shell_quote(tool_path("report-tool")); }

SplitResult run_outputs_tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR LC_ALL=C " + outputs_tool() + " " + args);
}

// The orders of a shop on landscape A4; `extra` goes among the report's
// properties (e.g. "\"PrintIfEmpty\": false,").
std::string orders_layout(const std::string& extra = "") {
    return R"({
  "class": "TBandReport",
  "name": "OrdersReport",
  "properties": {
    "ReportTitle": "Orders", )" + extra + R"(
    "DataSet": "Orders",
    "Page": {"PaperSize": "A4", "Orientation": "poLandscape", "Columns": 1,
             "Values": ["100", "2100", "100", "2970", "100", "100", "0"]}
  },
  "children": [
    {"class": "TBRBand", "name": "PageHeaderBand1",
     "properties": {"BandType": "rbPageHeader", "Size": {"Values": ["150", "2770"]},
                    "Frame": {"DrawBottom": true}}},
    {"class": "TBRBand", "name": "DetailBand1",
     "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "2770"]}}},
    {"class": "TQuery", "name": "Orders",
     "properties": {"SQL": ["select id, customer, total from orders order by id"]}}
  ]
})";
}

// The orders layout whose query names its database and opens as the layout
// is read, as a layout saved open in the designer does.
std::string active_orders_layout(const std::string& db) {
    std::string text = orders_layout();
    const std::string query = R"("properties": {"SQL")";
    text.replace(text.find(query), query.size(),
                 R"("properties": {"Active": true, "DatabaseName": ")" + db + R"(", "SQL")");
    return text;
}

void make_shop(const std::string& db, int rows) {
    std::string sql = "create table orders(id integer primary key, customer text, total real);";
    for (int i = 0; i < rows; ++i) sql += "insert into orders(customer, total) values ('Ana', 12.5);";
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) + " " + shell_quote(sql)), 0);
}

// The inputs of a run and of the page commands in `dir`: orders.json,
// shop.db with 3 orders and pages.brp with 2 pages.
void make_run_inputs(ScratchDir& dir) {
    write_file(dir / "orders.json", orders_layout());
    make_shop(dir / "shop.db", 3);
    ASSERT_EQ(run_outputs_tool("pages synth --pages 2 " + shell_quote(dir / "pages.brp")).status, 0);
}

}  // namespace

// Every command that reads files and writes one refuses to write over one it
// reads, whatever name reaches it (the name itself, a symbolic or hard link,
// /dev/stdout sent to it, a descriptor's name given before the input is
// opened), whatever read it (a layout's own dataset too), and over the files
// SQLite keeps beside a database it reads; the file stays as it was.
TEST(ToolOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    ScratchDir dir("report-same");
    const std::string layout = dir / "orders.json", other = dir / "other.json", db = dir / "shop.db",
                      brp = dir / "pages.brp", active = dir / "active.json";
    write_file(layout, orders_layout());
    write_file(other, orders_layout());
    make_shop(db, 3);
    write_file(active, active_orders_layout(db));
    ASSERT_EQ(run_outputs_tool("pages synth --pages 2 " + shell_quote(brp)).status, 0);
    ASSERT_EQ(symlink("shop.db", (dir / "shop-link.db").c_str()), 0);
    ASSERT_EQ(link(db.c_str(), (dir / "shop-hard.db").c_str()), 0);
    const std::string L = shell_quote(layout), D = shell_quote(db), B = shell_quote(brp), A = shell_quote(active);
    const std::string kFree = " 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-";
    struct Case {
        std::string args;
        std::string kept;  // the input that must stay as it was
        std::string absent = {};  // a file that must not be made
    };
    const Case cases[] = {
        {"run " + L + " --db " + D + " --pdf " + D, db},
        {"run " + L + " --db " + D + " --brp " + L, layout},
        {"run " + L + " --db " + D + " --pdf " + shell_quote(dir / "shop-link.db"), db},
        {"run " + L + " --db " + D + " --pdf " + shell_quote(dir / "shop-hard.db"), db},
        {"run " + L + " " + shell_quote(other) + " --db " + D + " --brp " + shell_quote(other), other},
        {"run " + L + " --db " + D + " --pdf /dev/stdout >> " + D, db},
        {"print " + B + " --pdf " + B, brp},
        {"pages extract " + B + " 1 " + B, brp},
        {"pages render " + B + " 1 " + B, brp},
        {"design " + L + " " + L, layout},
        {"bands run " + L + " " + L, layout},
        // The database a layout's own dataset reads, and its companions.
        {"design " + A + " " + D, db},
        {"design " + A + " " + shell_quote(db + "-wal"), db, db + "-wal"},
        {"design " + A + " " + shell_quote(db + "-journal"), db, db + "-journal"},
        {"bands run " + A + " " + D + " 1", db},
        {"bands run " + A + " " + shell_quote(db + "-wal") + " 1", db, db + "-wal"},
        {"run " + A + " --pdf " + D, db},
        // An output named by the descriptor the command then opens its
        // input on: nothing stands at that name as the command starts (the
        // descriptors a test runner may pass on are closed).
        {"pages extract " + B + " 1 /dev/fd/3" + kFree, brp},
        {"pages render " + B + " 1 /dev/fd/4" + kFree, brp},
        {"print " + B + " --pdf /proc/self/fd/4" + kFree, brp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string before = read_file(c.kept);
        ASSERT_FALSE(before.empty());
        const SplitResult r = run_outputs_tool(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("It is the input"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(c.kept), before);
        if (!c.absent.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.absent));
        }
    }
    EXPECT_EQ(capture("sqlite3 " + D + " 'select count(*) from orders'"), "3\n");
    // Outputs that are not inputs are written as ever.
    EXPECT_EQ(run_outputs_tool("print " + B + " --pdf " + shell_quote(dir / "pages.pdf")).status, 0);
}

// The files a library opened for a command are its inputs like any other:
// the driver manager's settings files (the system's, the user's and those
// the environment names) and the font files the text drawn and measured
// was resolved to (a private font folder here, through FONTCONFIG_FILE). No
// output of the command replaces one of them.
TEST(ToolOutputs, FilesALibraryReadAreInputsToo) {
    ScratchDir dir("report-library-files");
    make_run_inputs(dir);
    const std::string db = dir / "shop.db", odbc = "DRIVER=SQLite3;Database=" + db;
    ASSERT_EQ(run_status("mkdir " + shell_quote(dir / "sys") + " " + shell_quote(dir / "home") + " " +
                         shell_quote(dir / "fonts") + " " + shell_quote(dir / "cache")),
              0);
    const std::string registry = read_file("/etc/odbcinst.ini");
    for (const char* name : {"sys/odbcinst.ini", "sys/drivers.ini", "sys/odbc.ini", "home/.odbcinst.ini",
                             "home/.odbc.ini", "user.ini"})
        write_file(dir / name, registry);
    write_file(dir / "active.json", active_orders_layout(odbc));
    write_file(dir / "texts.json", read_file(source_path("examples/orders.json")));
    write_file(dir / "fonts/Sans.ttf",
               read_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    write_file(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                   "<fontconfig><dir>" + dir / "fonts" + "</dir><cachedir>" + dir / "cache" +
                                   "</cachedir></fontconfig>\n");
    const std::string run_odbc = "run orders.json --db " + shell_quote(odbc);
    const std::string fonts = "FONTCONFIG_FILE=" + shell_quote(dir / "fonts.conf");
    // fontconfig's cache of the font folder, which it reads and closes (a
    // cache this small is read, not mapped).
    ASSERT_EQ(run_status(fonts + " fc-cache"), 0);
    std::string cache = "cache/" + capture("ls " + shell_quote(dir / "cache") + " | grep -m1 '\\.cache-'");
    while (!cache.empty() && cache.back() == '\n') cache.pop_back();
    ASSERT_NE(cache, "cache/");
    struct Case {
        std::string env, args, kept;
    };
    const Case cases[] = {
        {"ODBCSYSINI=sys", run_odbc + " --pdf sys/odbcinst.ini", "sys/odbcinst.ini"},
        {"ODBCSYSINI=sys", run_odbc + " --brp sys/odbc.ini", "sys/odbc.ini"},
        {"ODBCSYSINI=sys", "design active.json sys/odbcinst.ini", "sys/odbcinst.ini"},
        {"ODBCSYSINI=sys ODBCINSTINI=drivers.ini", run_odbc + " --pdf sys/drivers.ini", "sys/drivers.ini"},
        {"ODBCINI=" + shell_quote(dir / "user.ini"), run_odbc + " --pdf user.ini", "user.ini"},
        {"HOME=home", run_odbc + " --pdf home/.odbc.ini", "home/.odbc.ini"},
        {"HOME=home", "bands run active.json home/.odbcinst.ini 1", "home/.odbcinst.ini"},
        {fonts, "run texts.json --db shop.db --pdf fonts/Sans.ttf", "fonts/Sans.ttf"},
        {fonts, "design texts.json fonts/Sans.ttf", "fonts/Sans.ttf"},
        {fonts, "bands run texts.json fonts/Sans.ttf 1", "fonts/Sans.ttf"},
        {fonts, "pages render pages.brp 1 fonts/Sans.ttf", "fonts/Sans.ttf"},
        {fonts, "print pages.brp --pdf fonts/Sans.ttf", "fonts/Sans.ttf"},
        // The configuration fontconfig read, and its caches.
        {fonts, "run texts.json --db shop.db --pdf fonts.conf", "fonts.conf"},
        {fonts, "design texts.json fonts.conf", "fonts.conf"},
        {fonts, "pages render pages.brp 1 fonts.conf", "fonts.conf"},
        {fonts, "run texts.json --db shop.db --pdf " + cache, cache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.args);
        const std::string before = read_file(dir / c.kept);
        const SplitResult r = run_split("cd " + shell_quote(dir.path()) + " && env -u XDG_RUNTIME_DIR LC_ALL=C " +
                                        c.env + " " + outputs_tool() + " " + c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("It is the input"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / c.kept), before);
    }
    // The same commands write other files as ever.
    const SplitResult ok = run_split("cd " + shell_quote(dir.path()) + " && env -u XDG_RUNTIME_DIR LC_ALL=C " + fonts +
                                     " ODBCSYSINI=sys " + outputs_tool() + " " + run_odbc + " --pdf out.pdf");
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// A run that prints no page (no rows and PrintIfEmpty off) fails with a
// message and writes nothing: yesterday's output is left as it was, never
// passed off as today's, whatever the target.
TEST(ToolOutputs, ARunWithoutPagesFailsAndWritesNothing) {
    ScratchDir dir("report-empty");
    const std::string layout = dir / "daily.json", db = dir / "shop.db";
    write_file(layout, orders_layout("\"PrintIfEmpty\": false,"));
    make_shop(db, 0);
    for (const char* option : {"--pdf", "--brp"}) {
        SCOPED_TRACE(option);
        const std::string out = dir / "daily.out";
        write_file(out, "yesterday");
        const SplitResult r =
            run_outputs_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " " + option + " " + shell_quote(out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("printed no page: nothing was written to"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(out), "yesterday");
    }
    // With rows the same layout writes its pages.
    make_shop(dir / "full.db", 5);
    const std::string pdf = dir / "daily.pdf";
    const SplitResult r = run_outputs_tool("run " + shell_quote(layout) + " --db " + shell_quote(dir / "full.db") + " --pdf " +
                                   shell_quote(pdf));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pdf_pages(pdf), 1);
}

// A run into a PDF writes the pages of the layout's page range and says how
// many it wrote; a range the report does not reach writes nothing and fails,
// as print refuses it, leaving yesterday's file as it was.
TEST(ToolOutputs, APdfHoldsThePagesOfTheLayoutsRange) {
    ScratchDir dir("report-range");
    const std::string db = dir / "shop.db", pdf = dir / "report.pdf", layout = dir / "ranged.json";
    make_shop(db, 150);
    write_file(layout, orders_layout());
    ASSERT_EQ(run_outputs_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(pdf)).status, 0);
    const int all = pdf_pages(pdf);
    ASSERT_GE(all, 4);
    const struct {
        int first, last;
        int pages;  // written; 0: refused
    } cases[] = {{2, 3, 2}, {3, 0, all - 2}, {100, 200, 0}, {2, all + 1, 0}, {3, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
        write_file(layout, orders_layout(R"("PrinterSettings": {"FirstPage": )" + std::to_string(c.first) +
                                         R"(, "LastPage": )" + std::to_string(c.last) + "},"));
        write_file(pdf, "yesterday");
        const SplitResult r =
            run_outputs_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(pdf));
        if (c.pages == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("are not within the " + std::to_string(all) + " pages"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(pdf), "yesterday");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(pdf_pages(pdf), c.pages);
            EXPECT_NE(r.out.find("pages\t" + std::to_string(c.pages) + "\n"), std::string::npos) << r.out;
        }
    }
}

// An output that is standard output ("-", /dev/stdout, sent to a pipe or
// a file) holds the output's bytes alone: the tool's own lines (the page
// count, the bands printed) go to standard error, and no file named "-"
// is made.
TEST(ToolOutputs, AnOutputOnStandardOutputHoldsOnlyItsBytes) {
    ScratchDir dir("report-stdout");
    const std::string layout = dir / "orders.json", db = dir / "shop.db", brp = dir / "pages.brp";
    make_run_inputs(dir);
    const std::string L = shell_quote(layout), D = shell_quote(db);
    struct Case {
        std::string args;
        const char* to;      // how standard output leaves the tool
        const char* format;  // what the output is
    };
    const Case cases[] = {
        {"run " + L + " --db " + D + " --brp /dev/stdout", " | cat", "brp"},
        {"run " + L + " --db " + D + " --pdf /dev/stdout", " | cat", "pdf"},
        {"run " + L + " --db " + D + " --pdf -", " | cat", "pdf"},
        {"run " + L + " --db " + D + " --brp -", "", "brp"},
        {"run " + L + " --db " + D + " --pdf /dev/stdout", "", "pdf"},
        {"bands run " + L + " -", " | cat", "brp"},
        {"print " + shell_quote(brp) + " --pdf -", " | cat", "pdf"},
    };
    const std::string out = dir / "out.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + c.to);
        const int status = run_status("cd " + shell_quote(dir.path()) + " && env -u XDG_RUNTIME_DIR LC_ALL=C " +
                                      outputs_tool() + " " + c.args + " 2>" + shell_quote(dir / "err.txt") + c.to + " >" +
                                      shell_quote(out));
        const std::string err = read_file(dir / "err.txt");
        EXPECT_EQ(status, 0) << err;
        if (std::string(c.format) == "pdf") {
            EXPECT_EQ(run_status("qpdf --check " + shell_quote(out) + " >/dev/null"), 0);
        } else {
            const SplitResult info = run_outputs_tool("pages info " + shell_quote(out));
            EXPECT_EQ(info.status, 0) << info.err;
        }
        if (c.args.rfind("print", 0) != 0) {
            EXPECT_NE(err.find("pages\t"), std::string::npos) << err;
        }
        EXPECT_FALSE(FileExists(dir / "-"));
        DeleteFile(out);
    }
}

namespace {

// A layout whose page stream goes to a temporary file from its first page
// on (a memory limit of 1000 bytes), over `rows` orders.
void make_spilling_run(const ScratchDir& dir, int rows) {
    write_file(dir / "spill.json", orders_layout("\"PrinterSettings\": {\"MemoryLimit\": 1000},"));
    ASSERT_EQ(run_status(std::string(kPython3) + " -c " +
                         shell_quote("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "c.execute('create table orders(id integer primary key, customer text, total real)')\n"
                                     "c.executemany('insert into orders(customer, total) values (?, ?)',"
                                     " (('C%d' % i, i * 1.5) for i in range(int(sys.argv[2]))))\n"
                                     "c.commit()\n") +
                         " " + shell_quote(dir / "big.db") + " " + std::to_string(rows)),
              0);
    ASSERT_EQ(run_status("mkdir " + shell_quote(dir / "tmp")), 0);
}

// The files report-tool left in the temporary folder (Qt's runtime folder
// aside) and the hidden temporary files it left beside the outputs.
std::string left_behind(const ScratchDir& dir) {
    return capture("ls " + shell_quote(dir / "tmp") + " | grep -v '^runtime-'; ls -A " + shell_quote(dir.path()) +
                   " | grep '^[.].*[.]tmp$'");
}

std::string spilling_tool(const ScratchDir& dir) {
    return "env -u XDG_RUNTIME_DIR TMPDIR=" + shell_quote(dir / "tmp") + " " + outputs_tool() + " run " +
           shell_quote(dir / "spill.json") + " --db " + shell_quote(dir / "big.db");
}

}  // namespace

// "-" is standard output itself, written through its descriptor where it
// stands: appended after what a `>>` redirect holds and before what the
// shell writes next, the file keeping its name and its links. Never a file
// resolved from it and replaced.
TEST(ToolOutputs, ADashOutputIsWrittenWhereStandardOutputStands) {
    ScratchDir dir("report-dash");
    const std::string layout = dir / "orders.json", db = dir / "shop.db", brp = dir / "pages.brp";
    make_run_inputs(dir);
    const std::string L = shell_quote(layout), D = shell_quote(db), B = shell_quote(brp);
    struct Case {
        std::string args;
        std::string starts;  // how the output's bytes start
    };
    const Case cases[] = {
        {"pages render " + B + " 1 -", "\x89PNG"},
        {"pages extract " + B + " 1 -", std::string("\x01\0\0\0", 4)},
        {"pages synth --pages 1 -", ""},
        {"print " + B + " --pdf -", "%PDF"},
        {"run " + L + " --db " + D + " --pdf -", "%PDF"},
        {"run " + L + " --db " + D + " --brp -", ""},
        {"design " + L + " -", "\x89PNG"},
        {"bands run " + L + " - 1", ""},
    };
    const std::string out = dir / "log.bin", linked = dir / "log-link.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        write_file(out, "before\n");
        DeleteFile(linked);
        ASSERT_EQ(link(out.c_str(), linked.c_str()), 0);
        const int status = run_status("{ echo header; env -u XDG_RUNTIME_DIR -u DISPLAY LC_ALL=C " + outputs_tool() + " " +
                                      c.args + "; echo footer; } >> " + shell_quote(out) + " 2>/dev/null");
        EXPECT_EQ(status, 0);
        const std::string text = read_file(out);
        ASSERT_EQ(text.rfind("before\nheader\n" + c.starts, 0), 0u) << text.substr(0, 40);
        EXPECT_GT(text.size(), std::string("before\nheader\nfooter\n").size() + 100);
        EXPECT_EQ(text.substr(text.size() - 7), "footer\n");
        EXPECT_EQ(read_file(linked), text);
    }
}

// A reader that stops early ends the tool with SIGPIPE; the page stream it
// kept in the temporary folder goes with it.
TEST(ToolOutputs, AReaderThatStopsEarlyLeavesNoTemporaryPages) {
    ScratchDir dir("report-pipe");
    make_spilling_run(dir, 60000);
    const SplitResult r = run_split(
        "bash -c " + shell_quote("set -o pipefail; " + spilling_tool(dir) + " --pdf /dev/stdout | head -c 100 | wc -c"));
    EXPECT_EQ(r.out, "100\n") << r.err;
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(left_behind(dir), "");
}

// A failure names the file at fault and never an internal one: an empty
// report run for the preview says the report is empty; a damaged page
// stream, a damaged layout of a chain and a full disk under a spilling page
// stream name their files.
TEST(ToolOutputs, FailuresNameTheFileAtFault) {
    ScratchDir dir("report-messages");
    make_spilling_run(dir, 20000);
    const std::string empty = dir / "empty.json", none = dir / "none.db", good = dir / "good.brp",
                      damaged = dir / "damaged.brp", broken = dir / "broken.json", out = dir / "out.brp";
    write_file(empty, orders_layout("\"PrintIfEmpty\": false,"));
    make_shop(none, 0);
    ASSERT_EQ(run_outputs_tool("pages synth --pages 3 " + shell_quote(good)).status, 0);
    write_file(damaged, read_file(good).substr(0, 200));
    write_file(broken, "{\"class\": \"TBandReport\", \"name\": 5}");
    // A display that no X server serves: the run goes on to its preview.
    std::string display = ":7391";
    for (int n = 7391; std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++n)
        display = ":" + std::to_string(n + 1);
    struct Case {
        std::string command;
        std::string says;
    };
    const Case cases[] = {
        {"env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + display + " " + outputs_tool() + " run " + shell_quote(empty) +
             " --db " + shell_quote(none) + " --preview",
         "report-tool: " + empty + ": The report is empty"},
        {outputs_tool() + " preview " + shell_quote(damaged), "report-tool: " + damaged + ": Stream read error"},
        {outputs_tool() + " run " + shell_quote(dir / "spill.json") + " " + shell_quote(broken) + " --db " +
             shell_quote(dir / "big.db") + " --brp " + shell_quote(out),
         "report-tool: " + broken + ": Invalid stream format"},
        {"ulimit -f 100; " + spilling_tool(dir) + " --brp " + shell_quote(out),
         "report-tool: " + out + ": Disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const SplitResult r = run_split("env -u XDG_RUNTIME_DIR LC_ALL=C TMPDIR=" + shell_quote(dir / "tmp") + " sh -c " +
                                        shell_quote(c.command));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("report-run-"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
        EXPECT_EQ(left_behind(dir), "");
    }
}

// Timers and user signals end the tool as they would, without leaving the
// run's temporary page stream or a half-written output behind.
TEST(ToolOutputs, SignalsThatEndARunLeaveNoTemporaryFiles) {
    ScratchDir dir("report-signal");
    make_spilling_run(dir, 300000);
    for (const char* sig : {"USR1", "ALRM", "TERM"}) {
        SCOPED_TRACE(sig);
        // Signalled once the page stream has gone to its file, kept beside
        // the output until the run ends.
        const SplitResult r = run_split(spilling_tool(dir) + " --brp " + shell_quote(dir / "out.brp") +
                                        " & pid=$!\n"
                                        "while ! ls -A " + shell_quote(dir.path()) + " | grep -q '^[.]out[.]brp[.].*[.]tmp$'; do\n"
                                        "  kill -0 $pid 2>/dev/null || break; sleep 0.01\n"
                                        "done\n"
                                        "kill -" + sig + " $pid; wait $pid; echo \"status $?\"");
        EXPECT_EQ(r.out, "status " + std::to_string(128 + (std::string(sig) == "USR1"   ? SIGUSR1
                                                           : std::string(sig) == "ALRM" ? SIGALRM
                                                                                        : SIGTERM)) + "\n")
            << r.err;
        EXPECT_EQ(left_behind(dir), "");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.brp"));
    }
}

// Ending `run --preview` ends the preview it shows, and removes the page
// stream the preview was showing.
TEST(ToolOutputs, EndingARunWithPreviewEndsThePreview) {
    ScratchDir dir("report-preview-end");
    write_file(dir / "orders.json", orders_layout());
    make_shop(dir / "shop.db", 3);
    ASSERT_EQ(run_status("mkdir " + shell_quote(dir / "tmp")), 0);
    const std::string script =
        "env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM TMPDIR=" + shell_quote(dir / "tmp") + " " + outputs_tool() + " run " +
        shell_quote(dir / "orders.json") + " --db " + shell_quote(dir / "shop.db") +
        " --preview >/dev/null 2>&1 & pid=$!\n"
        "for i in $(seq 600); do child=$(pgrep -P $pid report-preview) && break; sleep 0.1; done\n"
        "[ -n \"$child\" ] || { echo 'no preview'; exit 1; }\n"
        // Ended once its window is up.
        "timeout 60 xdotool search --sync --onlyvisible --limit 1 --name '^Print Preview$' >/dev/null ||\n"
        "  { echo 'no window'; kill $child $pid; exit 0; }\n"
        "kill -TERM $pid; wait $pid; echo \"status $?\"\n"
        "for i in $(seq 100); do case $(ps -o stat= -p $child) in Z*|'') break;; esac; sleep 0.1; done\n"
        "case $(ps -o stat= -p $child) in Z*|'') echo 'preview ended';; *) echo 'preview left'; kill $child;; esac\n";
    write_file(dir / "end.sh", script);
    const SplitResult r = run_split("timeout 300 xvfb-run -a bash " + shell_quote(dir / "end.sh"));
    if (r.out == "no window\n") GTEST_SKIP() << "the preview window did not come up";
    EXPECT_EQ(r.out, "status " + std::to_string(128 + SIGTERM) + "\npreview ended\n") << r.err;
    EXPECT_EQ(left_behind(dir), "");
}

// A layout whose numbers cannot be what they say is refused when it is read,
// naming the property, instead of printing a blank or different page.
TEST(ToolOutputs, ALayoutWithImpossibleNumbersIsRefused) {
    ScratchDir dir("report-numbers");
    make_shop(dir / "shop.db", 3);
    const std::string page = R"("Values": ["100", "2100", "100", "2970", "100", "100", "0"])";
    struct Case {
        const char* what;
        std::string from, to;  // the change to the layout
        std::string message;
    };
    const Case cases[] = {
        {"negative left margin", page, R"("Values": ["100", "2100", "100", "2970", "-3000", "100", "0"])",
         "OrdersReport.Page.LeftMargin: a length cannot be negative"},
        {"negative top margin", page, R"("Values": ["100", "2100", "-5", "2970", "100", "100", "0"])",
         "OrdersReport.Page.TopMargin: a length cannot be negative"},
        {"negative column space", page, R"("Values": ["100", "2100", "100", "2970", "100", "100", "-1"])",
         "OrdersReport.Page.ColumnSpace: a length cannot be negative"},
        {"columns past 32 bits", R"("Columns": 1)", R"("Columns": 4294967299)",
         "Page.Columns: 4294967299 is out of range (1 to 1000)"},
        {"columns below 32 bits", R"("Columns": 1)", R"("Columns": -4294967295)",
         "Page.Columns: -4294967295 is out of range (1 to 1000)"},
        {"font height past 32 bits' least", R"("DataSet": "Orders",)",
         R"("DataSet": "Orders", "Font": {"Name": "Arial", "Height": -2147483648},)",
         "OrdersReport.Font.Height: a font cannot be higher than a page (4096 pixels)"},
        {"font cell past a page", R"("DataSet": "Orders",)",
         R"("DataSet": "Orders", "Font": {"Name": "Arial", "Height": 4097},)",
         "OrdersReport.Font.Height: a font cannot be higher than a page (4096 pixels)"},
        {"font size past a page", R"("Size": {"Values": ["60", "2770"]}})",
         R"("Size": {"Values": ["60", "2770"]}}, "children": [{"class": "TBRLabel", "name": "Big",
             "properties": {"Caption": "x", "FontSize": 2147483647, "Font": {"Name": "Arial"}}}])",
         "Big.FontSize: a font cannot be higher than a page (3072 points)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string layout = orders_layout();
        const auto at = layout.find(c.from);
        ASSERT_NE(at, std::string::npos);
        layout.replace(at, c.from.size(), c.to);
        write_file(dir / "odd.json", layout);
        write_file(dir / "out.pdf", "yesterday");
        const SplitResult r = run_outputs_tool("run " + shell_quote(dir / "odd.json") + " --db " + shell_quote(dir / "shop.db") +
                                       " --pdf " + shell_quote(dir / "out.pdf"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "out.pdf"), "yesterday");
    }
}
