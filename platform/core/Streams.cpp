/*
 * Implements the byte streams: TStream's generic helpers built on the virtual Read, Write and
 * Seek, a stream over a descriptor, a file stream that opens its own descriptor, and a growable
 * stream in memory. THandleStream retries interrupted calls and keeps the failing errno in
 * last_error_. core::raise_write_error and the unsized branch of CopyFrom read that value back to
 * tell a full disk or a read failure from a normal end. TMemoryStream keeps its bytes in data_ and
 * lets pos_ stand past the end. Writes grow data_ through SetSize, which turns every allocation
 * failure into EOutOfMemory.
 */
#include "platform/core/Streams.h"
#include "platform/core/detail/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// ------------------------------------------------------------------ TStream

std::int64_t TStream::Size() {
    // Saves the position, seeks to the end to learn the size, then returns to where it was; a
    // stream that cannot seek reports the -1 its Seek returns.
    std::int64_t pos = Seek(0, soCurrent);
    std::int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

// Writes the parts one Write each, skipping empty ones, and stops at the first short write; the
// result is the total taken, so the caller can compare it with the sum of the sizes.
std::int64_t TStream::WriteParts(std::span<const std::span<const std::uint8_t>> parts) {
    std::int64_t done = 0;
    for (std::span<const std::uint8_t> part : parts) {
        if (part.empty()) continue;
        const std::int64_t n = Write(part.data(), std::int64_t(part.size()));
        done += n;
        if (n != std::int64_t(part.size())) break;
    }
    return done;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A zero count succeeds without calling Read; a negative count or a short read throws.
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

namespace core {

void write_all(TStream& stream, const void* buffer, std::int64_t count) {
    if (count == 0) return;
    if (count < 0 || stream.Write(buffer, count) != count) raise_write_error(stream);
}

void raise_write_error(const TStream& stream) {
    const int err = stream.LastError();
    // These errno values, left by THandleStream when the device or quota is exhausted, become
    // "Disk full"; any other failure, or none recorded, gives the generic message.
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) throw EWriteError("Disk full");
    throw EWriteError("Stream write error");
}

}  // namespace core

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A zero count means the whole source, from its first byte.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
        if (count < 0) {
            // A pipe, a terminal or a socket has no size: all it gives up to its end.
            // The failed seeks above left their error: a read error is a new one.
            const int seek_error = source.LastError();
            std::vector<char> buf(0x10000);
            std::int64_t total = 0;
            for (;;) {
                const std::int64_t n = source.Read(buf.data(), std::int64_t(buf.size()));
                // ReadFrom returns the bytes it got and records an error, so a zero read is the
                // end only while LastError still holds the value the seeks left.
                if (n < 0 || (n == 0 && source.LastError() != seek_error)) throw EReadError("Stream read error");
                if (n == 0) return total;
                WriteBuffer(buf.data(), n);
                total += n;
            }
        }
    }
    std::int64_t result = count;
    // Copies in chunks of at most 0xF000 bytes: a count of 100000 moves 61440 and then 38560
    // bytes, and ReadBuffer throws if the source ends early.
    std::vector<char> buf(std::size_t(std::min<std::int64_t>(count > 0 ? count : 1, 0xF000)));
    while (count > 0) {
        std::int64_t n = std::min<std::int64_t>(count, std::int64_t(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return result;
}

// ------------------------------------------------------------ THandleStream

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) { return ReadFrom(-1, buffer, count); }

// pread leaves the descriptor's own position where it was; a negative offset reads from the start.
std::int64_t THandleStream::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) {
    return ReadFrom(offset < 0 ? 0 : offset, buffer, count);
}

// A negative offset selects read(), which moves the file position. The loop goes on until count
// bytes arrive or the file ends, retries EINTR, and on another error returns what it already has,
// with errno kept.
std::int64_t THandleStream::ReadFrom(std::int64_t offset, void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t r = offset < 0 ? ::read(handle_, p + done, std::size_t(count - done))
                               : ::pread(handle_, p + done, std::size_t(count - done), off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            last_error_ = errno;
            return done;
        }
        if (r == 0) break;
        done += r;
    }
    return done;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    iovec one{const_cast<void*>(buffer), std::size_t(count)};
    return write_all_of(&one, 1);
}

std::int64_t THandleStream::WriteParts(std::span<const std::span<const std::uint8_t>> parts) {
    constexpr std::size_t kMaxParts = 16;
    // More than 16 parts fall back to one Write per part; otherwise the non-empty parts go to
    // writev together, and all parts empty writes nothing and returns 0.
    if (parts.size() > kMaxParts) return TStream::WriteParts(parts);
    iovec io[kMaxParts];
    std::size_t n = 0;
    for (std::span<const std::uint8_t> part : parts)
        if (!part.empty()) io[n++] = iovec{const_cast<std::uint8_t*>(part.data()), part.size()};
    return write_all_of(io, n);
}

// Advances the caller's iovec array in place as writev takes bytes. With parts of 10 and 20 bytes
// and 15 taken, the first part is dropped and the second starts 5 bytes in, with 15 left.
std::int64_t THandleStream::write_all_of(iovec* next, std::size_t n) {
    std::int64_t done = 0;
    while (n > 0) {
        ssize_t w = ::writev(handle_, next, int(n));
        if (w < 0) {
            if (errno == EINTR) continue;
            last_error_ = errno;
            return done;
        }
        if (w == 0) {
            // A zero result with parts still pending would loop for ever, so it ends the write and
            // records ENOSPC for raise_write_error.
            last_error_ = ENOSPC;  // nothing taken: the device is full
            break;
        }
        done += w;
        // Past what was taken: whole parts, then into the next one.
        while (n > 0 && std::size_t(w) >= next->iov_len) {
            w -= ssize_t(next->iov_len);
            ++next;
            --n;
        }
        if (n > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + w;
            next->iov_len -= std::size_t(w);
        }
    }
    return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    // Each origin maps to its lseek whence; on failure -1 is returned and errno kept.
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(handle_, off_t(offset), whence);
    if (r < 0) {
        last_error_ = errno;
        return -1;
    }
    return r;
}

bool THandleStream::Flush() {
    // fsync pushes the file's data to the device; its errno is kept on failure.
    if (::fsync(handle_) == 0) return true;
    last_error_ = errno;
    return false;
}

void THandleStream::SetSize(std::int64_t size) {
    std::int64_t pos = Position();
    if (::ftruncate(handle_, off_t(size)) != 0) {
        last_error_ = errno;
        throw EStreamError("Stream size cannot be changed: " + SysErrorMessage(errno));
    }
    // ftruncate leaves the offset alone, so a position past the new end is moved back to it.
    if (pos > size) Seek(size, soBeginning);
}

// -------------------------------------------------------------- TFileStream

namespace {

// Opens as TFileStream does: a descriptor, or -1 with the errno in err.
int open_file(const std::string& file_name, unsigned mode, bool regular_only, int& err) {
    // With fmCreate the file is opened read and write and truncated; otherwise the low two bits of
    // mode choose read, write or both.
    bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create) flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite) flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite) flags |= O_RDWR;
    else flags |= O_RDONLY;
    // A FIFO or a device is refused, not waited on: opened without blocking,
    // looked at, and only a regular file reads as usual.
    const bool look_first = regular_only && !create;
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    if (look_first) flags |= O_NONBLOCK | O_NOCTTY;
    int fd;
    do {
        fd = ::open(file_name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st;
        // A directory is always refused with EISDIR; with regular_only, anything but a regular
        // file is refused with EINVAL. When fstat fails the descriptor is kept.
        if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || (regular_only && !create && !S_ISREG(st.st_mode)))) {
            ::close(fd);
            fd = -1;
            err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        } else if (look_first) {
            // The file is regular, so blocking mode comes back for the reads that follow.
            const int now = ::fcntl(fd, F_GETFL);
            if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
        }
    }
    // A file opened to be read must not be the one standard output goes into.
    if (fd >= 0 && !create && (mode & 3) != fmOpenWrite) {
        try {
            if ((mode & 3) == fmOpenRead) core::detail::note_input(fd, file_name);
            else core::detail::refuse_standard_streams(fd, file_name);
        } catch (...) {
            ::close(fd);
            // The descriptor is closed before the check's exception goes on, so it is not left
            // open.
            throw;
        }
    }
    return fd;
}

}  // namespace

// Returns nullptr instead of throwing; *error, when given, gets the errno, or 0 on success.
std::unique_ptr<TFileStream> TFileStream::TryOpen(const std::string& file_name, unsigned mode, int* error,
                                                  bool regular_only) {
    int err = 0;
    const int fd = open_file(file_name, mode, regular_only, err);
    if (error) *error = err;
    if (fd < 0) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(Opened{}, file_name, fd));
}

TFileStream::TFileStream(const std::string& file_name, unsigned mode) : THandleStream(-1), file_name_(file_name) {
    bool create = (mode & fmCreate) == fmCreate;
    int err = 0;
    // Opened without regular_only, so a FIFO or device opens as usual.
    int fd = open_file(file_name, mode, false, err);
    if (fd < 0) {
        // A failed create reports the system message for errno; a failed open asks
        // open_failure_reason for its explanation.
        if (create) throw EFCreateError(Format("Cannot create file \"%s\". %s", {file_name, SysErrorMessage(err)}));
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {file_name, core::detail::open_failure_reason(file_name, err)}));
    }
    handle_ = fd;
}

TFileStream::~TFileStream() {
    if (handle_ >= 0) ::close(handle_);
}

// ------------------------------------------------------------ TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // A position at or past the end reads nothing.
    if (count <= 0 || pos_ >= std::int64_t(data_.size())) return 0;
    std::int64_t n = std::min<std::int64_t>(count, std::int64_t(data_.size()) - pos_);
    std::memcpy(buffer, data_.data() + pos_, std::size_t(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    std::int64_t end = pos_ + count;
    // Grows data_ to the write's end first so the copy stays inside it; pos_ may lie past the old
    // end after Seek.
    if (end > std::int64_t(data_.size())) SetSize(end);
    std::memcpy(data_.data() + pos_, buffer, std::size_t(count));
    pos_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : std::int64_t(data_.size());
    std::int64_t p = base + offset;
    // A negative target is refused with -1 and pos_ unchanged; a target past the end is allowed.
    if (p < 0) return -1;
    pos_ = p;
    return pos_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Stream size cannot be changed");
    try {
        // more than the machine's memory can never succeed: answer at once
        static const std::uint64_t physical =
            std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGESIZE));
        // A size above max_size or the machine's physical memory is refused at once as bad_alloc.
        if (std::uint64_t(size) > data_.max_size() || (physical > 0 && std::uint64_t(size) > physical))
            throw std::bad_alloc();
        // Reserves at least double the capacity, so a run of small writes grows the storage only
        // now and then: capacity 1000 and size 1001 reserve 2000.
        if (size > std::int64_t(data_.capacity())) data_.reserve(std::max<std::size_t>(std::size_t(size), data_.capacity() * 2));
        data_.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    } catch (const std::length_error&) {
        throw EOutOfMemory("Out of memory");
    }
    // Shrinking moves a position beyond the new end back to it.
    if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
    data_.clear();
    // Asks the vector to give back its storage, not only to forget its bytes.
    data_.shrink_to_fit();
    pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    std::int64_t n = stream.Size();
    if (n < 0) {
        // Unsized (a pipe): read to its end.
        SetSize(0);
        // SetSize(0) also put pos_ at 0, so CopyFrom's writes fill data_ from its start.
        CopyFrom(stream, 0);
    } else {
        SetSize(n);
        // ReadBuffer throws if the source gives fewer than n bytes.
        if (n > 0) stream.ReadBuffer(data_.data(), n);
    }
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
    TFileStream f(file_name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& stream) {
    if (!data_.empty()) stream.WriteBuffer(data_.data(), std::int64_t(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& file_name) {
    core::detail::save_file(file_name, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}

TStringStream::TStringStream(std::string_view data) {
    if (!data.empty()) {
        Write(data.data(), std::int64_t(data.size()));
        // Rewinds so the first read starts at the first byte.
        SetPosition(0);
    }
}

std::string TStringStream::DataString() const {
    // The whole content, whatever the current position.
    return std::string(reinterpret_cast<const char*>(Bytes().data()), Bytes().size());
}
