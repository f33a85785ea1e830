#include "platform/ui/Startup.h"

#include "platform/graphics/qt/QtCanvas.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Headless.h"
#include "platform/ui/InputRules.h"
#include "platform/print/Printers.h"
#include "platform/ui/UiHost.h"
#include "platform/os/SignalCleanup.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWindow>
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
// A window of the program that another program destroyed outright (the X
// request, not a close the window could answer): nothing is left to show
// or to wait on, and the program could wait for ever behind a window no
// one sees. It ends with status 1 and a line naming the window, its
// temporary files removed, as when the display goes.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        // A window the program destroys itself has left its QWindow by
        // the time the notice comes; one still held was destroyed by
        // another program.
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && window->winId() == gone) end_with_window_destroyed(window->title().toStdString());
        return false;
    }

private:
    [[noreturn]] static void end_with_window_destroyed(const std::string& title) {
        const std::string line = std::string(program_invocation_short_name) + ": the window \"" + title +
                                 "\" was destroyed by another program\n";
        std::fflush(nullptr);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        os::remove_temp_files_now();
        std::_Exit(1);
    }
};

DestroyedWindowWatch destroyed_window_watch;
} // namespace

void unit_startup() {
    prepare_platform();
    if (QCoreApplication::instance() == nullptr) {
        graphics::qt::PlatformStart starting;
        qt_app = new QApplication(qt_argc, qt_argv);
        static const bool watching = std::atexit(end_when_display_lost) == 0;
        (void)watching;
        qt_app->installNativeEventFilter(&destroyed_window_watch);
    }
    graphics::qt::install_message_filter();
    // Windows need the widgets application; a window-less one made earlier
    // for measuring cannot become one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception("The windowing layer must start before any text is measured or drawn");
    if (Application == nullptr) Application = new TApplication(nullptr);
    // The rules of the mouse and the keys, for every window alike.
    install_input_rules();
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
    remove_input_rules();
    graphics::qt::unit_shutdown();
    delete qt_app;
    qt_app = nullptr;
}

} // namespace ui
