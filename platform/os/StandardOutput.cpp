#include "platform/os/StandardOutput.h"

#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"
#include "platform/os/ToolOptions.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace os {

int standard_stream_of(const FileIdentity& id) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
        if (const auto status = handle_status(stream); status && status->id == id) return stream;
    return 0;
}

int standard_stream_of(const std::string& path) {
    if (path == "-") return STDOUT_FILENO;
    const auto named = file_status(path);
    return named ? standard_stream_of(named->id) : 0;
}

bool is_standard_output(const std::string& path) { return standard_stream_of(path) == STDOUT_FILENO; }

void hold_closed_standard_handles() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one; standard input is opened to
        // be written, the others to be read.
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

namespace {

int g_noted_error = 0;  // the first noted failure's errno
std::atomic<bool> g_protected{false};

// A standard stream's descriptor, written only while it reaches no file the
// process has read. Its own buffer (by lines on a terminal, none for
// standard error) is held under a lock and no put area is given to the
// stream, so writers on several threads are as safe as with the C streams.
class GuardedStream : public std::streambuf {
public:
    GuardedStream(int fd, std::size_t size) : fd_(fd), size_(size), lines_(size > 0 && ::isatty(fd) == 1) {
        pending_.reserve(size);
    }
    // The file read that the descriptor goes into; empty while none.
    std::string refused() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return refused_;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        if (n <= 0) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.size() + std::size_t(n) > size_) {
            if (!drain()) return 0;
            if (std::size_t(n) > size_) return put(text, std::size_t(n)) ? n : 0;
        }
        pending_.append(text, std::size_t(n));
        if (lines_ && std::memchr(text, '\n', std::size_t(n)) && !drain()) return 0;
        return n;
    }
    int sync() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return drain() ? 0 : -1;
    }

private:
    bool drain() {
        if (pending_.empty()) return true;
        const bool ok = put(pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }
    // Whether the descriptor may be written: never once it goes into a file
    // read; looked at again whenever another file has been noted.
    bool allowed() {
        if (!refused_.empty()) return false;
        if (!g_protected || !regular_) return true;
        const std::uint64_t generation = core::detail::read_files_generation();
        if (generation == seen_) return true;
        seen_ = generation;
        if (!looked_) {
            looked_ = true;
            const auto status = handle_status(fd_);
            regular_ = status && status->is_regular();
            if (!regular_) return true;
        }
        refused_ = read_file_behind(fd_);
        return refused_.empty();
    }
    bool put(const char* text, std::size_t n) {
        if (!allowed()) {
            errno = EBADF;
            return false;
        }
        while (n > 0) {
            const ssize_t w = ::write(fd_, text, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                // The reason, kept for the run's last line: later calls reset errno.
                if (fd_ == STDOUT_FILENO) note_standard_output_error(errno);
                return false;
            }
            text += w;
            n -= std::size_t(w);
        }
        return true;
    }

    const int fd_;
    const std::size_t size_;
    const bool lines_;
    mutable std::mutex mutex_;
    std::string pending_;
    bool looked_ = false, regular_ = true;
    std::uint64_t seen_ = ~std::uint64_t(0);
    std::string refused_;
};

GuardedStream* g_out = nullptr;  // std::cout's, once guarded (never freed: the streams outlive main)
GuardedStream* g_err = nullptr;

}  // namespace

void protect_read_files() {
    if (g_protected.exchange(true)) return;
    hold_closed_standard_handles();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    g_out = new GuardedStream(STDOUT_FILENO, 1 << 16);
    g_err = new GuardedStream(STDERR_FILENO, 0);
    std::cout.rdbuf(g_out);
    std::cerr.rdbuf(g_err);
}

bool read_files_protected() { return g_protected; }

void note_standard_output_error(int error) {
    if (g_noted_error == 0) g_noted_error = error;
}

int flush_standard_output() {
    errno = 0;
    std::cout.flush();
    int err = std::cout.bad() ? errno : 0;
    const bool failed_before = std::cout.bad() || std::ferror(stdout);
    errno = 0;
    if (std::fflush(stdout) != 0 && errno != 0 && err == 0) err = errno;
    if (err == 0 && (failed_before || std::ferror(stdout))) err = g_noted_error > 0 ? g_noted_error : -1;
    return err;
}

int finish_standard_output(std::string_view tool, int status, ToolLanguage language) {
    const int err = flush_standard_output();
    // Standard error into a file read: nothing more may be said there.
    if (g_err && !g_err->refused().empty()) return status != 0 ? status : 1;
    if (const std::string input = g_out ? g_out->refused() : std::string(); !input.empty()) {
        // A tool that failed has said why already (the input opened is
        // refused as it is noted).
        if (status == 0) {
            const std::string out = language == ToolLanguage::portuguese ? "saída padrão" : "standard output";
            std::cerr << error_line(tool, Format("Cannot create file \"%s\". %s \"%s\"",
                                                 {out,
                                                  language == ToolLanguage::portuguese ? "É o arquivo de entrada"
                                                                                       : "It is the input",
                                                  input}))
                      << '\n';
            std::cerr.flush();
        }
        return status != 0 ? status : 1;
    }
    if (err == 0) return status;
    std::string line = std::string(tool) + (language == ToolLanguage::portuguese
                                                ? ": não foi possível escrever na saída padrão"
                                                : ": cannot write standard output");
    if (err > 0) line += ": " + SysErrorMessage(err);
    std::cerr << line << '\n';
    std::cerr.flush();
    return status != 0 ? status : 1;
}

}  // namespace os
