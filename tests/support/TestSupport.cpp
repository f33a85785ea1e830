/*
 * Test helpers: temporary folders that are removed with everything in them, an Xvfb server on a
 * display of its own, shell command runners that capture output and exit status, whole-file reads
 * and writes, pdfinfo queries, python3 oracle commands, a loopback port that never answers, and
 * the paths of built programs. Every runner hands its text to /bin/sh through popen or system, so
 * any path or argument built into a command must first go through shell_quote. process_dir keeps
 * one ScratchDir for the whole process in a function-local static.
 */
#include "tests/support/TestSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

// A failed wait (-1) and a child ended by a signal both give -1. For example, a command killed by
// SIGKILL fails WIFEXITED and yields -1, never 137.
int exit_status(int raw) { return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Reads until fread returns 0, so end of stream and a read error look the same; whatever was read
// before either is kept.
std::string read_pipe(FILE* pipe) {
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    return out;
}

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp rewrites the trailing XXXXXX in place, which is why
    // the string's own writable buffer is passed.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
}

// Every filesystem call reports into ec instead of throwing, so the destructor never throws and a
// failure leaves files behind quietly.
ScratchDir::~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Folders a test made read-only are opened up first, so everything goes.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so the is_symlink test stops a link from having its target's
        // permissions changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The root is opened up as well, so remove_all can delete the entries directly inside it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// The pipe is close-on-exec, so the child's copy of the read end closes at exec and end of file
// reaches the parent once Xvfb dies.
PrivateDisplay::PrivateDisplay() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Formatted before fork so the child only clears a flag and execs.
    const std::string fd = std::to_string(ready[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server writes its display number into the pipe once it takes
        // connections; its own messages are of no interest.
        ::fcntl(ready[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    // Each byte may wait up to 30 s. End of file, a timeout or the newline ends the loop; for
    // "5\n" the number is "5" and the name becomes ":5".
    pollfd in{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&in, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    // Covers both a failed fork and a server that never wrote its number. Only a real child is
    // killed and reaped.
    if (pid_ < 0 || number.empty()) {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

// Only reached after the constructor succeeded, so pid_ is a real child unless a test already
// killed it; waitpid then reaps it.
PrivateDisplay::~PrivateDisplay() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

const std::string& process_dir(const std::string& prefix) {
    // Built once, by the first call, with that call's prefix; later prefixes are ignored. Removed
    // when static objects are destroyed at exit.
    static const ScratchDir dir(prefix);
    return dir.path();
}

CommandResult run(const std::string& command) {
    CommandResult result;
    // The appended 2>&1 merges stderr into the pipe. If popen fails, status stays -1 and output
    // stays empty.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    result.output = read_pipe(pipe);
    result.status = exit_status(::pclose(pipe));
    return result;
}

std::string capture(const std::string& command, int* status) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return {};
    }
    std::string out = read_pipe(pipe);
    const int rc = exit_status(::pclose(pipe));
    if (status) *status = rc;
    return out;
}

// stderr goes to a fresh file made by mkstemp and named on the shell line. It is read after
// pclose, once the command has finished writing, then unlinked. If mkstemp fails, status is -1 and
// both strings are empty.
SplitResult run_split(const std::string& command) {
    SplitResult result;
    const char* base = std::getenv("TMPDIR");
    std::string err = std::string(base && *base ? base : "/tmp") + "/stderr-XXXXXX";
    const int fd = ::mkstemp(err.data());
    if (fd < 0) return result;
    ::close(fd);
    result.out = capture(command + " 2>" + shell_quote(err), &result.status);
    result.err = read_file(err);
    ::unlink(err.c_str());
    return result;
}

int run_status(const std::string& command) { return exit_status(std::system(command.c_str())); }

OutputModes output_modes(const std::string& command, const std::string& path) {
    namespace fs = std::filesystem;
    auto mode_after = [&]() {
        // Setting umask inside the same shell makes the result independent of the test's own
        // umask: a command that creates with 0666 gives 0644.
        if (run_status("umask 022; " + command) != 0) return -1;
        struct stat st {};
        // lstat does not follow links, so a symlink or folder left at path counts as a failure
        // (-1), not a mode.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return int(st.st_mode & 07777);
    };
    OutputModes m;
    std::error_code ec;
    fs::remove(path, ec);
    m.made = mode_after();
    if (m.made < 0) return m;
    ::chmod(path.c_str(), 0664);
    m.replaced = mode_after();
    return m;
}

// Each ' closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'. Empty
// text becomes ''.
std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int pdf_pages(const std::string& pdf) {
    const std::string info = capture("pdfinfo " + shell_quote(pdf) + " 2>/dev/null");
    const auto at = info.find("Pages:");
    // The 6 skips "Pages:", and atoi skips the blanks before the number, so "Pages:   3" gives 3.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::pair<double, double> pdf_page_size(const std::string& pdf, int n) {
    const std::string page = std::to_string(n);
    // -f and -l limit pdfinfo to page n. The first "size:" is that page's size line, and "612 x
    // 792 pts" gives {612, 792}. If sscanf matches nothing, the zeros stay.
    const std::string info = capture("pdfinfo -f " + page + " -l " + page + " " + shell_quote(pdf) + " 2>/dev/null");
    const auto at = info.find("size:");
    if (at == std::string::npos) return {0, 0};
    double w = 0, h = 0;
    std::sscanf(info.c_str() + at + 5, " %lf x %lf", &w, &h);
    return {w, h};
}

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A last line without a newline is still kept, and a final newline adds no empty line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, before write_file
    // returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void make_file(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A folder that cannot be made is ignored here; write_file then writes nothing.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    write_file(path, bytes);
}

std::string source_path(const std::string& relative) { return std::string(TAMBLERO_SOURCE_DIR) + "/" + relative; }

std::string oracle(const std::string& name) { return source_path("tests/oracles/" + name); }

std::string python_script(const std::string& relative) { return std::string(kPython3) + " " + source_path(relative); }

std::string oracle_command(const std::string& name) { return python_script("tests/oracles/" + name); }

std::vector<ColourBox> colour_boxes(const std::string& png, unsigned colour) {
    std::ostringstream cmd;
    // The low byte is red: 0x0000FF passes "255 0 0" as red, green, blue.
    cmd << oracle_command("colour_boxes.py") << ' ' << shell_quote(png) << ' ' << (colour & 0xFF) << ' '
        << ((colour >> 8) & 0xFF) << ' ' << ((colour >> 16) & 0xFF);
    int status = -1;
    std::istringstream in(capture(cmd.str(), &status));
    if (status != 0) throw std::runtime_error("the colour box oracle failed: " + cmd.str());
    std::string word;  // "size"
    int width = 0, height = 0;
    in >> word >> width >> height;
    std::vector<ColourBox> boxes;
    ColourBox b;
    while (in >> b.left >> b.top >> b.right >> b.bottom) boxes.push_back(b);
    return boxes;
}

SilentListener::SilentListener() {
    // Non-blocking, so accept4 in connections returns at once when no connection is waiting.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) throw std::runtime_error("no socket for a silent listener");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address leaves port 0, so the kernel picks a free port, and getsockname reads
    // back which one.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        throw std::runtime_error("no loopback port for a silent listener");
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    for (int held : held_) ::close(held);
    ::close(fd_);
}

SilentListener::Connections SilentListener::connections() {
    // Drains the accept queue. Every descriptor stays in held_ until the destructor, so taken
    // counts every connection since construction.
    for (int taken; (taken = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        held_.push_back(taken);
    Connections c;
    c.taken = int(held_.size());
    for (int held : held_) {
        // What was sent is read and dropped; the end of it says the other
        // side closed.
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(held, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        // recv returning 0 means the peer closed, and EAGAIN means it is still open with nothing
        // to read; any other error is counted as not open.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++c.open;
    }
    return c;
}

std::string tool_path(const std::string& name) {
    std::string variable = "TAMBLERO_PROGRAM_";
    // "archive-tool" becomes TAMBLERO_PROGRAM_ARCHIVE_TOOL. The cast to unsigned char keeps
    // isalnum defined for bytes above 127.
    for (const unsigned char c : name) variable += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    if (const char* program = std::getenv(variable.c_str()); program && *program) return program;
    // Under ctest a program the executable does not list may be missing or stale: say so.
    if (const char* bin = std::getenv("TAMBLERO_BIN_DIR"); bin && *bin)
        throw std::logic_error(name + " is not among the PROGRAMS of this test executable (tamblero_tests)");
    return std::string(TAMBLERO_BINARY_DIR) + "/bin/" + name;
}

std::string build_path(const std::string& relative) { return std::string(TAMBLERO_BINARY_DIR) + "/" + relative; }

bool build_marking_library(const std::string& lib, const std::string& mark) {
    // The constructor attribute runs loaded() when the library is loaded; open with O_CREAT
    // followed by close leaves an empty file at mark.
    write_file(lib + ".c", "#include <fcntl.h>\n#include <unistd.h>\n"
                           "__attribute__((constructor)) static void loaded(void) { close(open(\"" +
                               mark + "\", O_CREAT | O_WRONLY, 0644)); }\n");
    return run_status("cc -shared -fPIC -o " + shell_quote(lib) + " " + shell_quote(lib + ".c")) == 0;
}

}  // namespace test_support
