// The window programs when their display goes away while a window is open
// (a session that ends, a forwarded display that drops), or when another
// program destroys their window outright: each window is opened on an X
// server of the test's own, the server is killed or the window destroyed,
// and the program must end with status 1 and one line naming the display
// or the window (the preview's is report-preview's), no crash, its files as
// they were and no temporary file left.

#include "tests/support/TestSupport.h"

#include "report/ui/tests/SalesLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {

const std::string kLayout = report_ui_test::sales_layout("LIMITE", "10", "STR(LIMITE)");

struct Case {
    const char* what;
    std::string command;           // report-tool's arguments
    std::string window;            // the title of the window waited for, as a pattern
    const char* program;           // the program that shows it
    std::vector<const char*> keys;  // typed once it is shown, before the display goes
};

}  // namespace

namespace {

// How the window goes: with its display, or destroyed by another program.
enum class Gone { Display, Window };

void every_window_ends(Gone gone) {
    ScratchDir dir("lost-display");
    const std::string layout = dir / "sales.json", db = dir / "sales.db", brp = dir / "sales.brp";
    const std::string tmp = dir / "tmp", runtime = dir / "runtime";
    write_file(layout, kLayout);
    ASSERT_EQ(run_status(python_script("report/engine/tests/make_sales_db.py") + " " + shell_quote(db) + " 20"), 0);
    const std::string tool = shell_quote(tool_path("report-tool"));
    ASSERT_EQ(run_status(tool + " run " + shell_quote(layout) + " --db " + shell_quote(db) + " --brp " +
                         shell_quote(brp) + " >/dev/null"),
              0);
    const std::string with_data = shell_quote(layout) + " --db " + shell_quote(db);
    const Case cases[] = {
        {"edit", "edit " + with_data + " Total", "^Expression settings$", "report-tool", {}},
        {"builder", "builder --layout " + with_data, "^Expression Builder$", "report-tool", {}},
        // A picker page's own loop, inside the builder's.
        {"builder, variable page", "builder --layout " + with_data, "^Expression Builder$", "report-tool", {"alt+v"}},
        {"preview", "preview " + shell_quote(brp), "^Print Preview$", "report-preview", {}},
        // The run's page stream is a temporary file of report-tool's.
        {"run --preview", "run " + with_data + " --preview", "^Print Preview$", "report-preview", {}},
    };
    const std::string layout_text = read_file(layout);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("rm -rf " + shell_quote(tmp) + " " + shell_quote(runtime) + " && mkdir -p " + shell_quote(tmp) +
            " && mkdir -m 700 " + shell_quote(runtime) + " && rm -f " + shell_quote(dir / "status"));
        PrivateDisplay display;
        std::string keys;
        for (const char* key : c.keys) keys += " xdotool key " + std::string(key) + "; sleep 0.3;";
        // The window is waited for and given the keys, the server killed
        // or the window destroyed, the program waited for (a minute at
        // most: it is ended after that).
        const std::string end = gone == Gone::Display ? " kill -KILL " + std::to_string(display.pid()) + ";"
                                                      : " xdotool windowclose $wid;";
        const std::string script =
            "cd " + shell_quote(dir.path()) + "; " + tool + " " + c.command +
            " >out 2>err & pid=$!; wid=$(timeout 60 xdotool search --sync --onlyvisible --limit 1 --name " +
            shell_quote(c.window) + ") || echo no window >&2; sleep 0.5; xdotool windowfocus --sync $wid;" + keys +
            end + " for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
            " kill $pid 2>/dev/null; wait $pid; echo $? >status";
        const SplitResult r = run_split("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=" + display.name() +
                                        " TMPDIR=" + shell_quote(tmp) + " XDG_RUNTIME_DIR=" + shell_quote(runtime) +
                                        " timeout 120 sh -c " + shell_quote(script));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "status"), "1\n") << "139 is a crash, 143 a program still waiting";
        const std::string said = gone == Gone::Display
                                     ? "lost the connection to the display " + display.name()
                                     : "the window \"" + c.window.substr(1, c.window.size() - 2) +
                                           "\" was destroyed by another program";
        EXPECT_EQ(read_file(dir / "err"), std::string(c.program) + ": " + said + "\n");
        EXPECT_EQ(read_file(dir / "out"), c.command.rfind("run ", 0) == 0 ? "pages\t1\n" : "");
        EXPECT_EQ(capture("find " + shell_quote(tmp) + " -mindepth 1"), "") << "temporary files left";
        EXPECT_EQ(capture("find " + shell_quote(dir.path()) + " -maxdepth 1 -name 'core*'"), "");
        EXPECT_EQ(read_file(layout), layout_text);
    }
}

}  // namespace

TEST(LostDisplay, EveryWindowEndsWithStatusOneAndSaysWhichDisplay) { every_window_ends(Gone::Display); }

TEST(DestroyedWindow, EveryWindowEndsWithStatusOneAndSaysWhichWindow) { every_window_ends(Gone::Window); }
