// A program whose X display goes away while it waits in a window (a box, or
// the application's loop over its main form): it ends with status 1 and one
// line naming the display, without a crash, and its registered temporary
// files are removed. The outer test runs this program again on an X server
// of its own with the inner test selected, and kills the server once the
// window is up.

#include "platform/graphics/Graphics.h"
#include "platform/os/Files.h"
#include "platform/os/SignalCleanup.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Startup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kRouteVariable = "TAMBLERO_LOST_DISPLAY_ROUTE";

}  // namespace

// Runs only on the display the outer test starts; waits in the window named
// "Waiting" until the display goes.
TEST(OnADisplay, WaitsInAWindow) {
    const char* route = std::getenv(kRouteVariable);
    if (!route) GTEST_SKIP() << "run by WindowsOnALostDisplay on an X server of its own";
    graphics::unit_startup();
    ui::unit_startup();
    const os::SignalCleanupPath temporary(os::create_temp_file("lost-display-"));
    Application->Initialize();
    if (std::string(route) == "box") {
        Application->MessageBox("The display goes away now.", "Waiting", ui::MB_OK);
    } else {
        TForm* form = nullptr;
        Application->CreateForm(form);
        form->Caption = "Waiting";
        form->ClientWidth = 300;
        form->ClientHeight = 200;
        Application->Run();
    }
    ADD_FAILURE() << "the window's loop ended";
}

TEST(WindowsOnALostDisplay, EndWithStatusOneAndSayWhichDisplay) {
    if (std::getenv(kRouteVariable)) GTEST_SKIP() << "the inner run";
    using namespace test_support;
    ScratchDir dir("ui-lost-display");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string tmp = dir / "tmp", runtime = dir / "runtime";
    for (const char* route : {"box", "application"}) {
        SCOPED_TRACE(route);
        run("rm -rf " + shell_quote(tmp) + " " + shell_quote(runtime) + " && mkdir -p " + shell_quote(tmp) +
            " && mkdir -m 700 " + shell_quote(runtime));
        PrivateDisplay display;
        const std::string script =
            "cd " + shell_quote(dir.path()) + "; " + shell_quote(self) +
            " --gtest_filter=OnADisplay.* >out 2>err & pid=$!; timeout 60 xdotool search --sync --onlyvisible"
            " --limit 1 --name '^Waiting$' >/dev/null || echo no window >&2; sleep 0.5; kill -KILL " +
            std::to_string(display.pid()) + "; wait $pid; echo $? >status";
        const SplitResult r =
            run_split("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " + std::string(kRouteVariable) + "=" + route +
                      " DISPLAY=" + display.name() + " TMPDIR=" + shell_quote(tmp) +
                      " XDG_RUNTIME_DIR=" + shell_quote(runtime) + " timeout 120 sh -c " + shell_quote(script));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "status"), "1\n") << "139 is a crash; " << read_file(dir / "out");
        const std::string program = std::filesystem::path(self).filename().string();
        EXPECT_EQ(read_file(dir / "err"), program + ": lost the connection to the display " + display.name() + "\n");
        EXPECT_EQ(capture("find " + shell_quote(tmp) + " -mindepth 1"), "") << "temporary files left";
    }
}

// A window that another program destroys outright (XDestroyWindow, not a
// close the window could answer) ends its program the same way: status 1,
// one line naming the window, no temporary file left, where it used to
// wait for ever behind a window no one could see.
TEST(WindowsDestroyedOutright, EndWithStatusOneAndSayWhichWindow) {
    if (std::getenv(kRouteVariable)) GTEST_SKIP() << "the inner run";
    using namespace test_support;
    ScratchDir dir("ui-destroyed-window");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string tmp = dir / "tmp", runtime = dir / "runtime";
    for (const char* route : {"box", "application"}) {
        SCOPED_TRACE(route);
        run("rm -rf " + shell_quote(tmp) + " " + shell_quote(runtime) + " && mkdir -p " + shell_quote(tmp) +
            " && mkdir -m 700 " + shell_quote(runtime) + " && rm -f " + shell_quote(dir / "status"));
        PrivateDisplay display;
        const std::string script =
            "cd " + shell_quote(dir.path()) + "; " + shell_quote(self) +
            " --gtest_filter=OnADisplay.* >out 2>err & pid=$!; wid=$(timeout 60 xdotool search --sync --onlyvisible"
            " --limit 1 --name '^Waiting$') || echo no window >&2; sleep 0.5; xdotool windowclose $wid;"
            " for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
            " kill $pid 2>/dev/null; wait $pid; echo $? >status";
        const SplitResult r =
            run_split("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " + std::string(kRouteVariable) + "=" + route +
                      " DISPLAY=" + display.name() + " TMPDIR=" + shell_quote(tmp) +
                      " XDG_RUNTIME_DIR=" + shell_quote(runtime) + " timeout 120 sh -c " + shell_quote(script));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "status"), "1\n") << "143: still waiting a minute later; " << read_file(dir / "out");
        const std::string program = std::filesystem::path(self).filename().string();
        EXPECT_EQ(read_file(dir / "err"), program + ": the window \"Waiting\" was destroyed by another program\n");
        EXPECT_EQ(capture("find " + shell_quote(tmp) + " -mindepth 1"), "") << "temporary files left";
    }
}
