#include "platform/ui/Headless.h"

#include "platform/graphics/qt/QtCanvas.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui {

namespace {

const char* named_in_environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// How long an X server has to answer a connection before it is taken for
// one that does not answer.
constexpr int kAnswerMilliseconds = 5000;

// Whether the X server DISPLAY names takes a connection (its authorisation
// included), as the windowing layer would open it, within
// kAnswerMilliseconds. The X library waits for the server's answer without
// end, so a server that takes the connection and never answers (a hung
// one, a forwarding whose far end hangs) would hold the program for ever:
// the connection is made in a child process, which says over a pipe whether
// it answered and is ended at the limit.
bool x_display_answers(const char* display) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        const char answered = connection != nullptr && xcb_connection_has_error(connection) == 0 ? '1' : '0';
        [[maybe_unused]] const ssize_t told = ::write(ends[1], &answered, 1);
        ::_exit(0);
    }
    ::close(ends[1]);
    char answered = '0';
    pollfd wait {ends[0], POLLIN, 0};
    int ready;
    while ((ready = ::poll(&wait, 1, kAnswerMilliseconds)) < 0 && errno == EINTR) {
    }
    if (ready <= 0 || ::read(ends[0], &answered, 1) != 1) answered = '0';
    ::close(ends[0]);
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered == '1';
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
