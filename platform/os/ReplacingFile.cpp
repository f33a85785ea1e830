#include "platform/os/ReplacingFile.h"

#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/StandardOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <optional>
#include <pwd.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

bool full_disk(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An entry another account put in a shared folder: a link, FIFO or file
// in a folder all may write that has the sticky bit (/tmp, /var/tmp),
// owned neither by this process's account nor by the folder's owner.
struct Planted {
    std::string path;    // the entry, as the walk reached it
    std::string folder;  // the folder it lies in
    mode_t kind = 0;
    uid_t owner = 0;
};

// Whether an entry owned by `owner` in `folder` is another account's in a
// shared folder. The rule the kernel keeps for open() when the machine asks
// it to (fs.protected_symlinks, fs.protected_fifos, fs.protected_regular),
// kept here whatever the machine's settings: the writer follows links
// itself and opens a FIFO without O_CREAT, where the kernel's rule would
// not apply.
bool planted_in(const struct stat& folder, uid_t owner) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 && owner != ::geteuid() &&
           owner != folder.st_uid;
}

std::optional<Planted> planted_entry(const std::string& path, const std::string& folder, const struct stat& entry) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !planted_in(dir, entry.st_uid)) return std::nullopt;
    return Planted{path, folder, entry.st_mode, entry.st_uid};
}

// The text of a symbolic link; empty when it cannot be read.
std::string link_text(const std::string& path) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || std::size_t(n) >= buf.size()) return {};
    return std::string(buf.data(), std::size_t(n));
}

// The first link on the way to `path` that another account put in a shared
// folder: each component of the path is looked at in turn, as the kernel
// walks it, and so is the way each link found leads (at most `links`
// links in all).
std::optional<Planted> planted_link_on(const std::string& path, int& links) {
    std::string prefix = !path.empty() && path[0] == '/' ? "/" : "";
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        const std::string folder = prefix.empty() ? "." : prefix;
        std::string next = prefix.empty() ? part : prefix.back() == '/' ? prefix + part : prefix + "/" + part;
        struct stat st {};
        if (part != ".." && ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (auto planted = planted_entry(next, folder, st)) return planted;
            if (--links < 0) return std::nullopt;  // a loop: refused where it is opened
            const std::string target = link_text(next);
            if (target.empty()) return std::nullopt;
            if (auto planted = planted_link_on(target[0] == '/' ? target : folder + "/" + target, links))
                return planted;
        }
        prefix = std::move(next);
    }
    return std::nullopt;
}

std::optional<Planted> planted_link_on(const std::string& path) {
    int links = 40;
    return planted_link_on(path, links);
}

// The account a plant belongs to, as the message names it.
std::string account_name(uid_t uid) {
    std::vector<char> buf(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// Why a plant is refused: it names the entry, its account and the folder.
std::string planted_text(const Planted& p) {
    const bool link = S_ISLNK(p.kind);
    const char* kind = link ? "link" : S_ISFIFO(p.kind) ? "FIFO" : S_ISREG(p.kind) ? "file" : "entry";
    return Format("The %s \"%s\" belongs to another account (%s) in the shared folder \"%s\" (sticky, writable by "
                  "all): it is not %s",
                  {std::string(kind), p.path, account_name(p.owner), ExcludeTrailingPathDelimiter(p.folder),
                   std::string(link ? "followed" : "written")});
}

// What stands at a path, links followed to the file they name.
struct Resolved {
    std::string path;      // the file to replace or write
    bool exists = false;   // a regular file stands there
    bool direct = false;   // a device or FIFO
    std::uint32_t mode = 0;
    FileIdentity id;       // of the regular file that stands there (in_folder)
    int error = 0;         // why it is refused
    std::optional<Planted> planted;  // another account's link or file on the way: refused
};

Resolved resolve(const std::string& path) {
    Resolved r;
    r.path = path;
    if (path.empty()) {
        r.error = ENOENT;
        return r;
    }
    if ((r.planted = planted_link_on(path))) return r;
    // A pipe or device, also one reached through a link the kernel resolves
    // itself (/dev/stdout, /proc/self/fd/N), is written where it stands.
    struct stat target {};
    const bool stream = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(r.path.c_str(), &st) != 0) {
            // (A link the kernel resolves itself names no path: pipe:[N].)
            if (stream) {
                r.direct = true;
                r.path = path;
                return r;
            }
            if (errno != ENOENT) r.error = errno;
            return r;  // a new file
        }
        if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && (r.planted = planted_entry(r.path, folder_of(r.path), st)))
            return r;
        if (stream && !S_ISLNK(st.st_mode)) {
            // (The name the walk ends at is no stream: the kernel's own link
            // led elsewhere, and the name given is what is opened.)
            if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) r.path = path;
            r.direct = true;
            return r;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40) {
                r.error = ELOOP;
                return r;
            }
            std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(r.path.c_str(), buf.data(), buf.size());
            if (n < 0 || std::size_t(n) >= buf.size()) {
                r.error = n < 0 ? errno : ENAMETOOLONG;
                return r;
            }
            std::string link(buf.data(), std::size_t(n));
            if (link.empty()) {
                r.error = ENOENT;
                return r;
            }
            if (link[0] != '/' && r.path.find('/') != std::string::npos) link = folder_of(r.path) + link;
            r.path = std::move(link);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            r.error = EISDIR;
            return r;
        }
        if (!S_ISREG(st.st_mode)) {
            r.direct = true;
            return r;
        }
        // A shell's redirect refuses a file the user may not write; so does this.
        if (::access(r.path.c_str(), W_OK) != 0) {
            r.error = errno;
            return r;
        }
        r.exists = true;
        r.mode = st.st_mode & 07777;
        return r;
    }
}

// What stands at the name of `path` in its open folder `dir`, for a writer
// that refuses links: nothing, or a regular file of the folder's own file
// system; looked at without following a link.
Resolved in_folder(int dir, const std::string& path) {
    Resolved r;
    r.path = path;
    const std::string name = name_of(path);
    struct stat folder {}, st {};
    if (::fstat(dir, &folder) != 0) {
        r.error = errno;
        return r;
    }
    const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) r.error = errno;
        return r;  // a new file
    }
    const int got = ::fstat(fd, &st);
    const int err = errno;
    ::close(fd);
    if (got != 0) r.error = err;
    else if (S_ISLNK(st.st_mode)) r.error = ELOOP;
    else if (S_ISDIR(st.st_mode)) r.error = EISDIR;
    else if (!S_ISREG(st.st_mode)) r.error = EINVAL;
    else if (st.st_dev != folder.st_dev) r.error = EXDEV;
    else if (planted_in(folder, st.st_uid)) r.planted = Planted{path, folder_of(path), st.st_mode, st.st_uid};
    else if (::faccessat(dir, name.c_str(), W_OK, 0) != 0) r.error = errno;
    if (r.error || r.planted) return r;
    r.exists = true;
    r.mode = st.st_mode & 07777;
    r.id = FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return r;
}

// Makes `<prefix><10 hex digits>.tmp` in the open folder dir (O_EXCL, never
// through a link, 0600); its descriptor and its name in `name`, or -1 and
// the errno in `err`.
int open_temp_in(int dir, const std::string& prefix, std::string& name, int& err) {
    err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::uint64_t random = 0;
        random_bytes(&random, sizeof random);
        std::string candidate = prefix + IntToHex(std::int64_t(random & 0xFFFFFFFFFFull), 10) + ".tmp";
        const int fd =
            ::openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = std::move(candidate);
            err = 0;
            return fd;
        }
        err = errno;
    }
    return -1;
}

}  // namespace

// The stream over the file being written: a buffer in front of the
// descriptor. A failed write of the buffer sticks: nothing more is taken.
class ReplacingFile::Buffer : public THandleStream {
public:
    // sync_behind: whether the file goes to the disk as it grows (a regular file).
    Buffer(int handle, bool sync_behind) : THandleStream(handle) {
        data_.reserve(kSize);
        if (sync_behind) behind_.emplace(handle);
    }

    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (failed_ || count <= 0) return 0;
        const char* p = static_cast<const char*>(buffer);
        if (data_.size() + std::size_t(count) > kSize) {
            if (!flush()) return 0;
            if (std::size_t(count) >= kSize) {
                const std::int64_t n = THandleStream::Write(p, count);
                if (n != count) failed_ = LastError() ? LastError() : EIO;
                written(n);
                return n;
            }
        }
        data_.insert(data_.end(), p, p + count);
        return count;
    }
    std::int64_t Read(void* buffer, std::int64_t count) override {
        return flush() ? THandleStream::Read(buffer, count) : 0;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (origin == soCurrent && offset == 0) return THandleStream::Seek(0, soCurrent) + std::int64_t(data_.size());
        if (!flush()) throw EWriteError(full_disk(failed_) ? "Disk full" : "Stream write error");
        return THandleStream::Seek(offset, origin);
    }
    void SetSize(std::int64_t size) override {
        if (!flush()) throw EWriteError(full_disk(failed_) ? "Disk full" : "Stream write error");
        THandleStream::SetSize(size);
    }
    int LastError() const override { return failed_ ? failed_ : THandleStream::LastError(); }

    // Writes out what is held; false (the reason in failed()) when it could not.
    bool flush() {
        if (failed_) return false;
        if (data_.empty()) return true;
        const std::int64_t n = THandleStream::Write(data_.data(), std::int64_t(data_.size()));
        written(n);
        if (n != std::int64_t(data_.size())) {
            failed_ = THandleStream::LastError() ? THandleStream::LastError() : EIO;
            return false;
        }
        data_.clear();
        return true;
    }
    int failed() const { return failed_; }

    // See ReplacingFile::append_file.
    bool append_file(int source, std::int64_t size) {
        if (!flush()) return true;  // the failure sticks and commit() reports it
        loff_t at = 0;
        while (at < size) {
            const auto slice = std::size_t(std::min<std::int64_t>(size - at, kCopySlice));
            const ssize_t n = ::copy_file_range(source, &at, handle_, nullptr, slice, 0);
            // EBADF: a target opened to append (a `>>` redirect).
            if (n < 0 && at == 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF))
                return false;
            if (n <= 0) {
                failed_ = n < 0 ? errno : EIO;  // EIO: the source ended early
                return true;
            }
            written(n);
        }
        return true;
    }

    // Ends the syncs behind the writer (waiting for one under way): before
    // the file's own sync, and before its descriptor closes. The first error
    // one of them met sticks like a failed write: the kernel told it to that
    // sync alone, and the file's own sync may then answer success.
    void settle() {
        if (!behind_) return;
        const int err = behind_->settle();
        behind_.reset();
        if (err != 0 && failed_ == 0) failed_ = err;
    }

    // A large file goes to the disk while it is being written, a few
    // megabytes behind, so the sync that commits it has little left to wait
    // for.
    void written(std::int64_t n) {
        if (behind_) behind_->wrote(n);
    }

private:

    static constexpr std::size_t kSize = 1 << 16;
    static constexpr std::int64_t kCopySlice = 8 << 20;
    std::vector<char> data_;
    std::optional<SyncBehind> behind_;
    int failed_ = 0;
};

struct ReplacingFile::Cleanup {
    SignalCleanupPath path;
};

ReplacingFile::ReplacingFile(const std::string& path, Links links, Replaces replaces)
    : path_(path), links_(links), replaces_(replaces) {
    open_for(path);
}

ReplacingFile::ReplacingFile(Adopted, const std::string& finished, const std::string& path, Links links,
                             Replaces replaces)
    : path_(path), links_(links), replaces_(replaces) {
    work_ = finished;
    work_dir_ = AT_FDCWD;
    work_at_ = finished;
    cleanup_ = std::make_unique<Cleanup>();
    cleanup_->path.assign(work_);
    Resolved r;
    if (links_ == Links::follow) {
        r = resolve(path);
        if (r.planted) fail_planted(planted_text(*r.planted));
        target_ = r.path;
        open_folder();
    } else {
        target_ = path;
        open_folder();
        r = in_folder(dir_, path);
        if (r.planted) fail_planted(planted_text(*r.planted));
        if (r.error) fail(r.error);
    }
    mode_ = r.exists ? r.mode : new_file_mode();
    fd_ = ::open(work_.c_str(), O_RDWR | O_CLOEXEC | (links_ == Links::refuse ? O_NOFOLLOW : 0));
    if (fd_ < 0) {
        // The finished file could not be opened again: named, with the reason.
        const int err = errno;
        discard();
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {finished, SysErrorMessage(err)}));
    }
    if (links_ == Links::refuse) {
        const auto st = handle_status(fd_);
        if (!st || !st->is_regular()) fail(st ? EINVAL : errno);
    }
    // Held until it is renamed, as a file the writer makes is.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    ::lseek(fd_, 0, SEEK_END);
    buffer_ = std::make_unique<Buffer>(fd_, !direct_);
    refuse_over_inputs();
}

std::unique_ptr<ReplacingFile> ReplacingFile::adopt(const std::string& finished, const std::string& path,
                                                    Links links, Replaces replaces) {
    // A standard stream is written through its descriptor, never replaced.
    if (links == Links::follow && standard_stream_of(path) != 0) return nullptr;
    const auto refused = [&](int err) {
        return EFCreateError(Format("Cannot create file \"%s\". %s", {path, SysErrorMessage(err)}));
    };
    const auto planted = [&](const Planted& p) {
        return EFCreateError(Format("Cannot create file \"%s\". %s", {path, planted_text(p)}));
    };
    std::optional<FileStatus> folder;
    if (links == Links::follow) {
        const Resolved r = resolve(path);
        if (r.planted) throw planted(*r.planted);
        if (r.error) throw refused(r.error);
        if (r.direct) return nullptr;
        folder = file_status(folder_of(r.path));
    } else {
        if (const auto p = planted_link_on(folder_of(path))) throw planted(*p);
        const int dir = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) throw refused(errno);
        const Resolved r = in_folder(dir, path);
        folder = handle_status(dir);
        ::close(dir);
        if (r.planted) throw planted(*r.planted);
        if (r.error) throw refused(r.error);
        if (r.exists && standard_stream_of(r.id) != 0) return nullptr;
    }
    const auto work = links == Links::follow ? file_status(finished) : link_status(finished);
    if (!work || !work->is_regular() || !folder || work->id.device != folder->id.device) return nullptr;
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(Adopted{}, finished, path, links, replaces));
}

// Opens the target's folder, where the new file is made and renamed; the
// way to it takes no link another account put in a shared folder.
void ReplacingFile::open_folder() {
    name_ = name_of(target_);
    if (const auto planted = planted_link_on(folder_of(target_))) fail_planted(planted_text(*planted));
    dir_ = ::open(folder_of(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) fail(errno);
}

void ReplacingFile::refuse_over_inputs() {
    if (replaces_ == Replaces::its_input) return;
    try {
        refuse_output_over_read_files(path_);
    } catch (...) {
        discard();
        throw;
    }
}

// Standard output or standard error, however it was named: what the stream
// holds goes first, then the contents, through a descriptor of its own on
// the stream's open file.
void ReplacingFile::write_through(int stream) {
    if (stream == STDOUT_FILENO) {
        std::cout.flush();
        std::fflush(stdout);
    } else {
        std::cerr.flush();
    }
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
    direct_ = true;
    target_ = path_;
    work_.clear();
    fd_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) fail(errno);
    buffer_ = std::make_unique<Buffer>(fd_, false);
    refuse_over_inputs();
}

void ReplacingFile::open_for(const std::string& path) {
    Resolved r;
    if (links_ == Links::follow) {
        // Decided by what the name opens to, not by how it is spelt.
        // Another account's link on the way is refused before it leads anywhere.
        if (path != "-")
            if (const auto planted = planted_link_on(path)) fail_planted(planted_text(*planted));
        if (const int stream = standard_stream_of(path)) return write_through(stream);
        r = resolve(path);
        target_ = r.path;
        if (r.planted) fail_planted(planted_text(*r.planted));
        if (r.error) fail(r.error);
    } else {
        target_ = path;
        if (path.empty()) fail(ENOENT);
        open_folder();
        r = in_folder(dir_, path);
        if (r.planted) fail_planted(planted_text(*r.planted));
        if (r.error) fail(r.error);
        if (const int stream = r.exists ? standard_stream_of(r.id) : 0) return write_through(stream);
    }
    if (r.direct) {
        direct_ = true;
        work_ = target_;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        // What was opened is what was looked at: a FIFO put there by
        // another account since is not written either.
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) fail(errno);
        if (const auto planted = planted_entry(target_, folder_of(target_), opened)) fail_planted(planted_text(*planted));
    } else {
        mode_ = r.exists ? r.mode : new_file_mode();
        if (dir_ < 0) open_folder();
        int err = 0;
        // Held from the moment it is there until it is renamed: a later run
        // that finds the file (its writer killed outright) removes it only
        // when no one holds it. One taken for a killed writer's in the
        // instant before it was held is gone from its name: another is made.
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
            // Made and registered for removal on a signal as one step.
            SignalsHeld held;
            fd_ = open_temp_in(dir_, "." + name_ + ".", work_at_, err);
            if (fd_ < 0) break;
            ::flock(fd_, LOCK_EX | LOCK_NB);
            struct stat by_fd {}, by_name {};
            if (::fstat(fd_, &by_fd) == 0 &&
                (::fstatat(dir_, work_at_.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0 ||
                 by_name.st_dev != by_fd.st_dev || by_name.st_ino != by_fd.st_ino)) {
                ::close(fd_);
                fd_ = -1;
                err = ENOENT;
                continue;
            }
            work_dir_ = dir_;
            work_ = folder_of(target_) + work_at_;
            cleanup_ = std::make_unique<Cleanup>();
            cleanup_->path.assign(work_);
        }
        if (fd_ < 0 && r.exists && !full_disk(err)) {
            // The file may be written, but its folder takes no new file:
            // the folder is what failed, and the message names it.
            discard();
            throw EFCreateError(Format("Cannot create a temporary file in \"%s\" to replace \"%s\". %s",
                                       {folder_of(target_), path_, SysErrorMessage(err)}));
        }
        if (fd_ < 0) fail(err);
    }
    buffer_ = std::make_unique<Buffer>(fd_, !direct_);
    refuse_over_inputs();
}

ReplacingFile::~ReplacingFile() {
    discard();
    if (dir_ >= 0) ::close(dir_);
}

TStream& ReplacingFile::stream() { return *buffer_; }

void ReplacingFile::wrote_in_place(std::int64_t bytes) {
    if (buffer_) buffer_->written(bytes);
}

bool ReplacingFile::append_file(int source, std::int64_t size) { return buffer_->append_file(source, size); }

void ReplacingFile::discard() {
    if (done_) return;
    done_ = true;
    buffer_.reset();
    // Removed while still held: no one else ever takes it for a killed
    // writer's file.
    if (!direct_ && !work_at_.empty()) ::unlinkat(work_dir_, work_at_.c_str(), 0);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    cleanup_.reset();
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
}

void ReplacingFile::fail(int err) {
    discard();
    if (full_disk(err)) throw EWriteError("Disk full");
    throw EFCreateError(
        Format("Cannot create file \"%s\". %s", {path_ == "-" ? "standard output" : path_, SysErrorMessage(err)}));
}

void ReplacingFile::fail_planted(const std::string& why) {
    discard();
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {path_, why}));
}

void ReplacingFile::fail_sync(int err, const std::string& what, const char* kind) {
    discard();
    if (full_disk(err)) throw EWriteError("Disk full");
    throw EWriteError(Format("Cannot sync %s \"%s\". %s", {std::string(kind), what, SysErrorMessage(err)}));
}

void ReplacingFile::commit() { finish(true); }

bool ReplacingFile::commit_if_absent() { return finish(false); }

bool ReplacingFile::finish(bool replace) {
    if (done_) throw EFCreateError(Format("Cannot create file \"%s\". %s", {path_, SysErrorMessage(EBADF)}));
    buffer_->flush();
    buffer_->settle();
    if (buffer_->failed()) fail(buffer_->failed());
    // An input opened since the writer was made counts as well.
    refuse_over_inputs();
    if (direct_) {
        // A terminal, pipe or /dev/null cannot be synced; a disk device can.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
        done_ = true;
        buffer_.reset();
        return true;
    }
    // A writer that wrote the file by name may have put another file there:
    // the one at the name is the one to keep (never a link, for a writer
    // that refuses them).
    const bool no_links = links_ == Links::refuse;
    const auto by_fd = handle_status(fd_);
    const auto by_name = no_links ? link_status(work_) : file_status(work_);
    if (by_fd && by_name && by_fd->id != by_name->id) {
        ::close(fd_);
        fd_ = ::openat(work_dir_, work_at_.c_str(), O_RDONLY | O_CLOEXEC | (no_links ? O_NOFOLLOW : 0));
        if (fd_ < 0) fail(errno);
        const auto st = handle_status(fd_);
        if (no_links && (!st || !st->is_regular())) fail(st ? EINVAL : errno);
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    if (::fchmod(fd_, mode_) != 0) fail(errno);
    if (::fsync(fd_) != 0) fail_sync(errno, path_, "file");
    // The file stays open, and so held, until its rename is done: until
    // then it is a writer's file at work, never a killed writer's leftover.
    // Its data are on the disk (the sync above): what a close could still
    // report has been reported.
    if (replace) {
        if (::renameat(work_dir_, work_at_.c_str(), dir_, name_.c_str()) != 0) {
            if (errno != EXDEV) fail(errno);
            copy_over(true);
            return true;
        }
    } else {
        switch (rename_no_replace_at(work_dir_, work_at_, dir_, name_)) {
            case Renamed::yes: break;
            case Renamed::taken: discard(); return false;
            case Renamed::no:
                if (errno != EXDEV) fail(errno ? errno : EIO);
                return copy_over(false);
        }
    }
    done_ = true;
    buffer_.reset();
    cleanup_.reset();
    // The rename is the commit: a folder whose sync fails may never hold the
    // new name on its disk, and the commit fails with it.
    const bool synced = sync_dir_handle(dir_);
    const int err = errno;
    ::close(std::exchange(fd_, -1));
    if (!synced) fail_sync(err ? err : EIO, ExcludeTrailingPathDelimiter(folder_of(target_)), "folder");
    return true;
}

bool ReplacingFile::copy_over(bool replace) {
    // An adopted file on the target's file system but another mount of it (a
    // bind mount: a private /tmp, a container volume) cannot be renamed
    // there: its bytes go into a new file beside the target instead, which
    // then takes the target's place the same way.
    bool committed = false;
    try {
        int source = ::open(work_.c_str(), O_RDONLY | O_CLOEXEC | (links_ == Links::refuse ? O_NOFOLLOW : 0));
        if (source < 0) fail(errno);
        struct stat st {};
        if (::fstat(source, &st) != 0) {
            const int err = errno;
            ::close(source);
            fail(err);
        }
        try {
            ReplacingFile beside(path_, links_, replaces_);
            if (!beside.append_file(source, st.st_size)) {
                std::vector<char> chunk(1 << 20);
                for (;;) {
                    const ssize_t n = ::read(source, chunk.data(), chunk.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) throw EReadError(SysErrorMessage(errno));
                    if (n == 0) break;
                    core::write_all(beside.stream(), chunk.data(), n);
                }
            }
            ::close(std::exchange(source, -1));
            committed = replace ? (beside.commit(), true) : beside.commit_if_absent();
        } catch (...) {
            if (source >= 0) ::close(source);
            throw;
        }
    } catch (...) {
        discard();
        throw;
    }
    discard();  // the adopted file, whose bytes are now the target's
    return committed;
}

void write_file(const std::string& path, std::string_view data, ReplacingFile::Replaces replaces) {
    ReplacingFile out(path, ReplacingFile::Links::follow, replaces);
    core::write_all(out.stream(), data.data(), std::int64_t(data.size()));
    out.commit();
}

}  // namespace os
