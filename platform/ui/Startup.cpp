#include "platform/ui/Startup.h"

#include "platform/graphics/qt/QtCanvas.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Headless.h"
#include "platform/print/Printers.h"
#include "platform/ui/UiHost.h"
#include "platform/os/SignalCleanup.h"

#include <QApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui {
namespace {
int qt_argc = 1;
char qt_arg0[] = "tamblero";
char* qt_argv[] = {qt_arg0, nullptr};
// Made by unit_startup and deleted by unit_shutdown only: a plain pointer,
// never an object the exit handlers destroy. Qt ends the program with
// exit() when its display goes away, while a window's loop still runs on
// the application.
QApplication* qt_app = nullptr;

// Whether the connection to the X display has ended (the server gone, the
// forwarded display dropped).
bool display_lost() {
    const auto* x11 = qt_app ? qt_app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr && x11->connection() != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

// Run by exit(). When the display went away under the windows, the program
// ends here, with status 1 and a line naming the display: nothing of the
// windows or of what they were doing can be finished or torn down without
// it. Its temporary files go, as they would on a signal.
void end_when_display_lost() {
    if (!display_lost()) return;
    const char* display = std::getenv("DISPLAY");
    const std::string line = std::string(program_invocation_short_name) + ": lost the connection to the display " +
                             (display ? display : "") + "\n";
    std::fflush(nullptr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    os::remove_temp_files_now();
    std::_Exit(1);
}
} // namespace

void unit_startup() {
    prepare_platform();
    if (QCoreApplication::instance() == nullptr) {
        graphics::qt::PlatformStart starting;
        qt_app = new QApplication(qt_argc, qt_argv);
        static const bool watching = std::atexit(end_when_display_lost) == 0;
        (void)watching;
    }
    graphics::qt::install_message_filter();
    // Windows need the widgets application; a window-less one made earlier
    // for measuring cannot become one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception("The windowing layer must start before any text is measured or drawn");
    if (Application == nullptr) Application = new TApplication(nullptr);
    graphics::qt::unit_startup();
    RegisterClasses({TForm::StaticClass(), TLabel::StaticClass(), TImage::StaticClass()});
    // Engines that ask a person get the application's boxes from now on.
    install_ui_host();
    print::install_cups_print_device();
}

void unit_shutdown() {
    print::remove_cups_print_device();
    remove_ui_host();
    for (TClass cls : {TForm::StaticClass(), TLabel::StaticClass(), TImage::StaticClass()}) UnRegisterClass(cls);
    delete Application;
    Application = nullptr;
    graphics::qt::unit_shutdown();
    delete qt_app;
    qt_app = nullptr;
}

} // namespace ui
