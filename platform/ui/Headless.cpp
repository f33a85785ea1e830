#include "platform/ui/Headless.h"

#include "platform/graphics/qt/QtCanvas.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui {

namespace {

const char* named_in_environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// Whether the X server DISPLAY names takes a connection (its authorisation
// included), as the windowing layer would open it.
bool x_display_answers(const char* display) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
    return answers;
}

// Whether a Wayland compositor listens on the socket WAYLAND_DISPLAY names
// (a path, or a name in XDG_RUNTIME_DIR).
bool wayland_display_answers(const char* display) {
    std::string path = display;
    if (path.front() != '/') {
        const char* runtime = named_in_environment("XDG_RUNTIME_DIR");
        if (runtime == nullptr) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

} // namespace

bool is_headless() { return graphics::qt::is_headless(); }

void prepare_platform() { graphics::qt::prepare_platform(); }

std::string forget_unreachable_display() {
    if (named_in_environment("QT_QPA_PLATFORM") != nullptr) return {};
    const char* x = named_in_environment("DISPLAY");
    const char* wayland = named_in_environment("WAYLAND_DISPLAY");
    if (x == nullptr && wayland == nullptr) return {};
    if ((x != nullptr && x_display_answers(x)) || (wayland != nullptr && wayland_display_answers(wayland))) return {};
    std::string named;
    if (x != nullptr) named = std::string("DISPLAY=") + x;
    if (wayland != nullptr) named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    return named;
}

} // namespace ui
