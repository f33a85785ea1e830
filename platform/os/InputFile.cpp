/*
 * Opens a named file, or standard input for "-", as a std::istream that reads through a 64 KiB
 * buffer over the descriptor. The constructor refuses a folder or a write-only standard input with
 * EFOpenError and passes the descriptor to note_input. Only a descriptor opened from a path
 * belongs to the buffer and is closed with it.
 */
#include "platform/os/InputFile.h"

#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

class InputFile::Buffer : public std::streambuf {
public:
    Buffer(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~Buffer() override {
        if (owned_) ::close(fd_);
    }

protected:
    // Refills only when the get area is used up. Each read is retried after EINTR, and a read of 0
    // bytes ends the stream.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t r;
        do {
            r = ::read(fd_, data_, sizeof data_);
        } while (r < 0 && errno == EINTR);
        if (r < 0) throw EReadError(Format("Stream read error: %s", {SysErrorMessage(errno)}));
        if (r == 0) return traits_type::eof();
        setg(data_, data_, data_ + r);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    bool owned_;
    char data_[65536];
};

// Accepts the descriptor unless its access mode is write-only. A failing fcntl, as for a closed
// descriptor, is also refused with EBADF as the reason.
int standard_input(ToolLanguage language) {
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) return STDIN_FILENO;
    throw EFOpenError(Format("Cannot open file \"%s\". %s",
                             {std::string(language == ToolLanguage::portuguese ? "entrada padrão" : "standard input"),
                              SysErrorMessage(EBADF)}));
}

InputFile::InputFile(const std::string& path, ToolLanguage language) {
    if (path == "-") {
        standard_input(language);
        core::detail::note_input(STDIN_FILENO, "standard input");
        // Not owned, so standard input stays open after the buffer is destroyed.
        buffer_ = std::make_unique<Buffer>(STDIN_FILENO, false);
    } else {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        auto fail = [&](int err) {
            throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SysErrorMessage(err)}));
        };
        if (fd < 0) fail(errno);
        struct stat st {};
        // A failing fstat is not treated as an error here; only a folder is refused, after its
        // descriptor is closed.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fail(EISDIR);
        }
        // note_input may throw, so the descriptor is closed before rethrowing to keep it from
        // leaking.
        try {
            core::detail::note_input(fd, path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        buffer_ = std::make_unique<Buffer>(fd, true);
    }
    stream_ = std::make_unique<std::istream>(buffer_.get());
    // A read error reaches the reader as the EReadError the buffer raised.
    stream_->exceptions(std::ios::badbit);
}

InputFile::~InputFile() = default;

std::istream& InputFile::stream() { return *stream_; }

}  // namespace os
