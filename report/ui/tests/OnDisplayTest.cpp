// The window programs on an X server of the test's own, driven as a person
// drives them (xdotool's keys and clicks, real X events): their windows
// show at once whatever the print server does, and a click that closes a
// window never acts on the window it uncovers.

#include "tests/support/TestSupport.h"

#include "report/ui/tests/SalesLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace test_support;

namespace {

// A layout with a variable of its own, EMPRESA, read by the expression
// control Total, over the sales file.
const std::string kLayout = report_ui_test::sales_layout("EMPRESA", "'ACME'", "EMPRESA");

// A window program started in the background on a display of the test's
// own, its output and exit status kept in files of the scratch folder.
class OnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(layout_, kLayout);
        ASSERT_EQ(run_status(python_script("report/engine/tests/make_sales_db.py") + " " + shell_quote(db_) + " 20"),
                  0);
    }
    // Starts report-tool with `args` (and `env`) on a display of its own
    // (a program of a case before ends with its display), and answers the
    // window titled `title` once it shows ("" when none showed within a
    // minute).
    std::string start(const std::string& args, const std::string& title, const std::string& env = "") {
        display_.reset();
        display_ = std::make_unique<PrivateDisplay>();
        run("rm -f " + shell_quote(dir_ / "out") + " " + shell_quote(dir_ / "err") + " " +
            shell_quote(dir_ / "status"));
        // Under the sanitizers: the X11 keyboard library reads a bounded
        // string past its end the strict check flags, and the desktop
        // libraries keep some memory to the end; neither is ours.
        const std::string sanitizers = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:strict_string_checks=0\" "
                                       "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                                       shell_quote(source_path("app/tests/lsan-desktop.supp"));
        run_status("cd " + shell_quote(dir_.path()) + " && (env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " + sanitizers +
                   " DISPLAY=" + display_->name() + " " + env + " " + shell_quote(tool_path("report-tool")) + " " +
                   args + " >out 2>err; echo $? >status) >/dev/null 2>&1 &");
        return window(title);
    }
    // The window titled `title` once it shows ("" when none does within a minute).
    std::string window(const std::string& title) {
        std::string id = capture(xdo("search --sync --onlyvisible --limit 1 --name " + shell_quote("^" + title + "$"),
                                     60));
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    bool shown(const std::string& title) {
        return run_status(xdo("search --onlyvisible --limit 1 --name " + shell_quote("^" + title + "$"), 10) +
                          " >/dev/null") == 0;
    }
    // An xdotool command on the display, then a pause for the windows to
    // answer it.
    void act(const std::string& args) {
        EXPECT_EQ(run_status(xdo(args, 30)), 0) << args;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    std::string xdo(const std::string& args, int seconds) const {
        return "DISPLAY=" + display_->name() + " timeout " + std::to_string(seconds) + " xdotool " + args;
    }
    // The program's exit status once it ends (-1: still running a minute on).
    int status() {
        for (int i = 0; i < 600; ++i) {
            const std::string s = read_file(dir_ / "status");
            if (!s.empty()) return std::stoi(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    ScratchDir dir_{"on-display"};
    std::string layout_ = dir_ / "sales.json", db_ = dir_ / "sales.db";
    std::unique_ptr<PrivateDisplay> display_;
};

}  // namespace

// Against a print server that takes the connection and never answers: the
// builder and the control editor ask no print server at all (they print
// nothing), and the preview shows while the printer list is still being
// read; each ends as soon as its window is closed.
TEST_F(OnDisplay, WindowsShowAtOnceWhateverThePrintServerDoes) {
    const std::string brp = dir_ / "sales.brp";
    ASSERT_EQ(run_status(shell_quote(tool_path("report-tool")) + " run " + shell_quote(layout_) + " --db " +
                         shell_quote(db_) + " --brp " + shell_quote(brp) + " >/dev/null"),
              0);
    const std::string with_data = shell_quote(layout_) + " --db " + shell_quote(db_);
    struct Case {
        const char* what;
        std::string args;
        const char* title;
        bool reads_printers;
        int status;   // once closed with Escape
    };
    const Case cases[] = {
        {"builder", "builder --layout " + with_data, "Expression Builder", false, 1},
        {"edit", "edit " + shell_quote(layout_) + " Total --db " + shell_quote(db_), "Expression settings", false, 1},
        {"preview", "preview " + shell_quote(brp), "Print Preview", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SilentListener server;
        const std::string wid =
            start(c.args, c.title, "CUPS_SERVER=127.0.0.1:" + std::to_string(server.port()));
        ASSERT_FALSE(wid.empty()) << "no window within a minute; " << read_file(dir_ / "err");
        if (c.reads_printers) {
            // The list is read beside the window: the connection is held
            // while the window shows.
            SilentListener::Connections made;
            for (int i = 0; i < 300 && made.taken == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                made = server.connections();
            }
            EXPECT_GE(made.taken, 1);
            EXPECT_EQ(made.open, 1) << "the list was read before the window showed";
        } else {
            EXPECT_EQ(server.connections().taken, 0) << "a window that prints nothing asked the print server";
        }
        act("windowfocus --sync " + wid);
        act("key Escape");
        EXPECT_EQ(status(), c.status) << read_file(dir_ / "err");
        EXPECT_EQ(read_file(dir_ / "err"), "");
    }
}

namespace {

// Places in the builder's window (378 x 317, client pixels): the middle of
// the main page's Cancel, where a builder put inside a window has it too;
// and the middle of the variables editor's OK when it lies over a builder.
constexpr const char* kBuilderCancel = "323 293";
constexpr const char* kEditorOk = "267 296";

}  // namespace

// A double-click whose first click closes a window (a builder inside the
// variables editor or over a function's argument page, or the variables
// editor over the builder's Variable page): its second click acts on
// nothing under it. What the person did in the window behind is kept, and
// the builder's OK saves it.
TEST_F(OnDisplay, AClickThatClosesAWindowNeverActsOnTheWindowItUncovers) {
    const std::string editor = "User Defined Functions Edtor";
    struct Case {
        const char* what;
        std::function<void(const std::string& builder)> steps;
        const char* printed;   // the builder's expression
        bool taxa_saved;       // the entry added in the variables editor
    };
    const auto add_taxa = [&] {
        act("key alt+a");
        act("type TAXA");
        act("key Tab");
        act("type 5");
        act("key Return");
    };
    const Case cases[] = {
        {"Cancel of a builder inside the variables editor",
         [&](const std::string&) {
             act("key alt+v");
             act("key alt+m");
             const std::string wid = window(editor);
             ASSERT_FALSE(wid.empty());
             add_taxa();
             act("key ctrl+Home");
             act("key alt+e");   // EMPRESA's builder, inside the editor
             act("mousemove --window " + wid + " " + kBuilderCancel + " click --repeat 2 --delay 150 1");
             EXPECT_TRUE(shown(editor)) << "the variables editor was cancelled";
             act("mousemove --window " + wid + " " + kEditorOk + " click 1");
             act("key Escape");   // leaves the Variable page
         },
         "", true},
        {"OK of the variables editor over the Variable page",
         [&](const std::string&) {
             act("key alt+v");
             act("key alt+m");
             const std::string wid = window(editor);
             ASSERT_FALSE(wid.empty());
             add_taxa();
             act("mousemove --window " + wid + " " + kEditorOk + " click --repeat 2 --delay 150 1");
             EXPECT_FALSE(shown(editor));
             act("key Escape");   // leaves the Variable page, where no variable was taken
         },
         "", true},
        {"Cancel of a builder over a function's argument page",
         [&](const std::string& builder) {
             act("key alt+f");
             act("key Return");   // IF, the first function: its arguments
             act("type 1");
             act("key Tab");
             act("key space");    // the first argument's "...": a builder over the page
             act("mousemove --window " + builder + " " + kBuilderCancel + " click --repeat 2 --delay 150 1");
             act("key Return");   // the argument page's OK
         },
         "IF(1,,)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(layout_, kLayout);
        const std::string builder = start("builder --layout " + shell_quote(layout_) + " --db " + shell_quote(db_),
                                          "Expression Builder");
        ASSERT_FALSE(builder.empty()) << read_file(dir_ / "err");
        act("windowfocus --sync " + builder);
        c.steps(builder);
        act("key Return");   // the builder's OK
        EXPECT_EQ(status(), 0) << read_file(dir_ / "err");
        EXPECT_EQ(read_file(dir_ / "out"), std::string(c.printed) + "\n");
        const std::string saved = read_file(layout_);
        EXPECT_EQ(saved.find("\"TAXA\"") != std::string::npos, c.taxa_saved) << saved;
        EXPECT_NE(saved.find("\"'ACME'\""), std::string::npos) << saved;
    }
}
