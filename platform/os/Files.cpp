/*
 * Wraps POSIX and Linux calls for the program's own path, temporary folders, timestamps, modes,
 * reads, no-replace renames, status from a path, a link or a descriptor, folder syncing, random
 * bytes and three kinds of lock. Code that removes or locks a name follows one order: open it,
 * check it through the descriptor, take a nonblocking flock, then stat the name again and act only
 * if it still gives the same device and inode. NameLock keeps its lock files in a per-account
 * folder found by open_account_lock_folder, with the system's shared lock folder as fallback.
 * FileLock pairs acquire with unchanged(), which is checked at commit time. SyncBehind hands
 * fdatasync to a lazily started thread and collects the first error in settle.
 */
#include "platform/os/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <fcntl.h>
#include <dirent.h>
#include <pwd.h>
#include <cctype>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

std::string executable_path() {
    std::vector<char> buf(4096);
    while (true) {
        // readlink writes no terminating NUL and truncates silently, so a result that fills the
        // buffer may be cut; the buffer doubles from 4096 until the length is strictly less than
        // its size.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) RaiseLastOSError(errno);
        if (std::size_t(n) < buf.size()) return std::string(buf.data(), std::size_t(n));
        buf.resize(buf.size() * 2);
    }
}

std::string executable_dir() { return ExtractFilePath(executable_path()); }

std::string temp_dir() {
    const char* env = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set, non-empty and an existing folder; a trailing delimiter
    // is ensured so a caller can append a name.
    if (env && *env && DirectoryExists(env)) return IncludeTrailingPathDelimiter(env);
    return "/tmp/";
}

int open_temp_file(const std::string& dir, std::string_view prefix, std::string& path, int* error) {
    // An empty dir means the current folder, passed on as "./".
    return core::detail::make_temp_file(dir.empty() ? std::string("./") : dir, prefix, path, error);
}

std::string create_temp_file(std::string_view prefix, std::string_view dir) {
    std::string path;
    int err = 0;
    const int fd = open_temp_file(dir.empty() ? temp_dir() : std::string(dir), prefix, path, &err);
    if (fd < 0) RaiseLastOSError(err);
    ::close(fd);
    return path;
}

std::optional<TDateTime> file_modified(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Sub-second time is cut to whole milliseconds by integer division, e.g. 123456789 ns gives
    // 123 ms, added as 123/MSecsPerDay of a day to the local date time of the seconds.
    return core::unix_to_local_datetime(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec / 1000000) / MSecsPerDay;
}

void set_file_modified(const std::string& path, TDateTime when) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(when, y, m, d, h, n, s, ms);
    // Whole seconds go through the local-to-Unix conversion with milliseconds zeroed, and the
    // milliseconds go to tv_nsec: 250 ms becomes 250000000 ns.
    std::time_t t = core::local_datetime_to_unix(EncodeDateTime(y, m, d, h, n, s, 0));
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is, so only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = long(ms) * 1000000;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) RaiseLastOSError(errno);
}

// Gives -1 for an empty path or a failed stat, else a set of fa* flags.
int file_attributes(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    int attr = 0;
    // Read-only means only that the owner's write bit is clear; group and other bits are not
    // consulted.
    if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
    std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
    // A dot-leading name counts as hidden, except "." and ".."; the trailing delimiter is dropped
    // first, so "dir/.git/" yields ".git".
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    else if (S_ISREG(st.st_mode)) attr |= faArchive;
    return attr;
}

bool set_read_only(const std::string& path, bool read_only) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits that chmod
    // does not take.
    mode_t mode = st.st_mode & 07777;
    // Making read-only clears all three write bits; making writable always sets the owner's write
    // bit.
    if (read_only) {
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode |= S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask & ((mode & (S_IRGRP | S_IROTH)) << 1));
    }
    // chmod follows a symbolic link, like the stat above.
    return ::chmod(path.c_str(), mode) == 0;
}

std::string read_file(const std::string& path) { return core::detail::read_file(path); }

std::string read_system_file(const std::string& path) {
    std::string text;
    // The loop stops only at end of file or on an error, so a file whose reported size is 0 is
    // still read in full; an open failure yields an empty string and a read error yields what was
    // read so far.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than ending the text early.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

std::string read_small_file(const std::string& path, std::size_t max_bytes) {
    return core::detail::read_regular_file(path, max_bytes);
}

SmallFile load_small_file(const std::string& path, std::size_t max_bytes) {
    core::detail::RegularFile file = core::detail::load_regular_file(path, max_bytes);
    // The fields go to SmallFile in order: bytes, error, not_regular, size.
    return {std::move(file.bytes), file.error, file.not_regular, file.size};
}

Renamed rename_no_replace(const std::string& from, const std::string& to) {
    return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to);
}

Renamed rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    // RENAME_NOREPLACE makes the existence check and the rename one step; EEXIST means the target
    // is present.
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return Renamed::yes;
    if (errno == EEXIST) return Renamed::taken;
    // Only EINVAL or ENOSYS, for a file system or kernel without the flag, fall back to
    // check-then-rename; any other errno is a plain failure.
    if (errno != EINVAL && errno != ENOSYS) return Renamed::no;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes any entry at the name, even a dangling link, count as taken.
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Renamed::taken;
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? Renamed::yes : Renamed::no;
}

// ---- Identity, status and permissions -----------------------------------

namespace {

FileStatus from_stat(const struct stat& st) {
    FileStatus s;
    // link can only come from link_status, because stat and fstat follow links.
    s.kind = S_ISREG(st.st_mode)   ? FileKind::regular
             : S_ISDIR(st.st_mode) ? FileKind::directory
             : S_ISLNK(st.st_mode) ? FileKind::link
                                   : FileKind::other;
    s.size = st.st_size;
    s.mtime = st.st_mtim.tv_sec;
    // Seconds and nanoseconds join into one count, e.g. 2 s and 5 ns give 2000000005.
    s.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.mode = st.st_mode & 07777;
    s.group = st.st_gid;
    s.id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return s;
}

}  // namespace

std::optional<FileStatus> file_status(const std::string& path) {
    struct stat st {};
    // An empty path gives nullopt without calling stat.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return from_stat(st);
}

std::optional<FileStatus> link_status(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return from_stat(st);
}

std::optional<FileStatus> handle_status(int handle) {
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0) return std::nullopt;
    return from_stat(st);
}

// Identity, size and modification and change times in nanoseconds, all from the open descriptor,
// so two snapshots of the same handle show whether the file changed in between.
std::optional<FileAsRead> handle_as_read(int handle) {
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0) return std::nullopt;
    FileAsRead r;
    r.id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    r.size = st.st_size;
    r.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    r.ctime_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return r;
}

std::optional<std::int64_t> handle_time(int handle, FileTime which) {
    struct statx sx {};
    if (handle < 0 || ::statx(handle, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    switch (which) {
        // Birth time is used only when stx_mask says the file system gave it; otherwise the status
        // change time stands in.
        case FileTime::created: return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
        case FileTime::modified: return sx.stx_mtime.tv_sec;
        case FileTime::accessed: return sx.stx_atime.tv_sec;
    }
    // Reached only for a FileTime value outside the three handled cases.
    return std::nullopt;
}

std::uint32_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can be read only by setting it, so it is set to 0 and put back at once; with umask 022
    // the result is 0644.
    return 0666 & ~mask;
}

// Widens the umask so new files get at most `mode`: bits missing from mode are masked on top of
// the previous mask, e.g. previous 022 and mode 0600 give 0177. The destructor restores the old
// mask; umask is process-wide, so every thread is affected while the object lives.
NewFilesAtMost::NewFilesAtMost(std::uint32_t mode) {
    before_ = ::umask(0);
    ::umask(mode_t(before_ | (~mode & 0777)));
}

NewFilesAtMost::~NewFilesAtMost() { ::umask(mode_t(before_)); }

bool set_file_mode(const std::string& path, std::uint32_t mode) { return ::chmod(path.c_str(), mode & 07777) == 0; }
bool set_handle_mode(int handle, std::uint32_t mode) { return handle >= 0 && ::fchmod(handle, mode & 07777) == 0; }
bool set_file_group(const std::string& path, std::uint32_t group) {
    // lchown changes a link itself, not its target; uid -1 leaves the owner as it is.
    return ::lchown(path.c_str(), uid_t(-1), gid_t(group)) == 0;
}
// access checks against the real user id, not the effective one.
bool may_write(const std::string& path) { return !path.empty() && ::access(path.c_str(), W_OK) == 0; }

int read_open_error(const std::string& path) {
    // Never waits: a FIFO with no writer opens at once this way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    const auto status = handle_status(fd);
    ::close(fd);
    // Opening a folder read-only succeeds, so a folder is reported as EISDIR; 0 means the path
    // could be opened for reading.
    return status && status->is_directory() ? EISDIR : 0;
}

int handle_read_error(int handle) {
    // Reads the whole file in 1 MiB chunks and discards the data, giving 0 at end of file or the
    // first non-EINTR errno; pread leaves the descriptor's file offset where it was.
    std::vector<char> buf(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(handle, buf.data(), buf.size(), at);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        at += n;
    }
}

// ---- Folders and files -------------------------------------------------

std::optional<FolderAndName> folder_and_name(const std::string& path) {
    // E.g. "a/b" gives "a" and "b", "b" gives "." and "b", "/b" gives "/" and "b", and "a/" has an
    // empty name and gives nullopt.
    const std::size_t slash = path.find_last_of('/');
    FolderAndName split{slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash),
                        slash == std::string::npos ? path : path.substr(slash + 1)};
    if (split.name.empty() || split.name == "." || split.name == "..") return std::nullopt;
    return split;
}

int open_folder_at(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    // A link is said to be one (O_DIRECTORY answers ENOTDIR first).
    const int err = errno;
    struct stat st {};
    // ENOTDIR is turned into ELOOP only when lstat shows a link at the name; every other error
    // passes through as it was.
    errno = err == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
                ? ELOOP
                : err;
    return -1;
}

std::string current_dir() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        // Any failure other than ERANGE yields "./" instead of raising.
        if (errno != ERANGE) return "./";
        buf.resize(buf.size() * 2);
    }
    return IncludeTrailingPathDelimiter(std::string(buf.data()));
}

bool make_dir(const std::string& path) {
    // An existing entry is accepted, then file_status, which follows links, must show a folder; so
    // a link to a folder also counts.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    const auto s = file_status(path);
    return s && s->is_directory();
}

bool remove_file(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool remove_dir(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

std::string create_temp_dir(const std::string& dir, std::string_view prefix, int* error) {
    std::string name = IncludeTrailingPathDelimiter(dir.empty() ? std::string(".") : dir);
    // mkdtemp replaces the six X's and creates the folder with mode 0700; the returned path has no
    // trailing delimiter.
    name.append(prefix).append("XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) {
        if (error) *error = errno;
        return {};
    }
    return name;
}

bool remove_abandoned_folder(const std::string& dir, const std::string& name,
                             const std::function<bool(std::string_view name)>& leftover) {
    // name must be a single component, so nothing outside dir can be reached.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    // An O_PATH descriptor is enough as the base for the *at calls below.
    const int base = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return false;
    bool removed = false;
    const int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {}, named {};
    // This user's folder, held by no one, and still the one at the name.
    if (fd >= 0 && ::fstat(fd, &held) == 0 && S_ISDIR(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(base, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        // A duplicate feeds fdopendir because closedir closes the descriptor it was given, while
        // fd must stay open for unlinkat and to keep the flock.
        const int listing = ::dup(fd);
        if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            while (const dirent* e = ::readdir(d)) {
                const std::string entry = e->d_name;
                struct stat st {};
                // Only regular files the predicate accepts are removed; a subfolder or link left
                // inside makes the final rmdir fail with ENOTEMPTY, so the folder stays.
                if (entry == "." || entry == ".." || !leftover(entry)) continue;
                if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    ::unlinkat(fd, entry.c_str(), 0);
            }
            ::closedir(d);
        } else if (listing >= 0) {
            ::close(listing);
        }
        // Only an empty folder goes; a link put at the name meanwhile is not one.
        removed = ::unlinkat(base, name.c_str(), AT_REMOVEDIR) == 0;
    }
    if (fd >= 0) ::close(fd);
    ::close(base);
    return removed;
}

namespace {

// See remove_abandoned_files; `also` is asked of the file as opened and held.
int remove_abandoned(const std::string& dir, const std::function<bool(std::string_view name)>& leftover,
                     bool (*also)(const struct stat&)) {
    // Opened O_RDONLY rather than O_PATH because a duplicate of it must be readable by fdopendir.
    const int folder = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    int removed = 0;
    const int listing = ::dup(folder);
    if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || !leftover(name)) continue;
            struct stat at_name {};
            // The first filter uses lstat: only a regular file owned by the effective user goes on
            // to be opened.
            if (::fstatat(folder, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(at_name.st_mode) ||
                at_name.st_uid != ::geteuid())
                continue;
            // O_NOFOLLOW fails on a link put at the name meanwhile, and O_NONBLOCK keeps a FIFO
            // put there from blocking.
            const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat held {}, now {};
            // Each step must pass in order: the opened file is the one stat'd, a nonblocking flock
            // shows no live holder, `also` agrees, and the name still gives the same inode right
            // before unlinkat.
            if (::fstat(fd, &held) == 0 && held.st_dev == at_name.st_dev && held.st_ino == at_name.st_ino &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 && (also == nullptr || also(held)) &&
                ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
                now.st_ino == held.st_ino && ::unlinkat(folder, name.c_str(), 0) == 0)
                ++removed;
            ::close(fd);
        }
        ::closedir(d);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::close(folder);
    // The count of files actually unlinked; a missing folder gives 0.
    return removed;
}

}  // namespace

int remove_abandoned_files(const std::string& dir, const std::function<bool(std::string_view name)>& leftover) {
    return remove_abandoned(dir, leftover, nullptr);
}

std::vector<DirEntry> list_dir(const std::string& dir, int* error) {
    std::vector<DirEntry> out;
    int ignored = 0;
    // error is optional: without it, failures land in a local that is thrown away.
    int& failed = error ? *error : ignored;
    failed = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        failed = errno;
        return out;
    }
    const std::string base = IncludeTrailingPathDelimiter(dir);
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared first to tell
        // them apart.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            // Only the first error is kept.
            if (errno != 0 && failed == 0) failed = errno;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // link_status lists a link as a link rather than what it points to.
        if (auto s = link_status(base + name)) out.push_back({std::move(name), *s});
        // One removed since it was listed is no failure.
        else if (errno != ENOENT && failed == 0) failed = errno != 0 ? errno : EIO;
    }
    ::closedir(d);
    return out;
}

namespace {

bool sync_open_dir(int fd) {
    // A descriptor below 0 comes from a failed open, and counts as synced.
    if (fd < 0) return true;  // a folder this process may not read cannot be synced
    // sync_dir_call, when set, is called instead of fsync.
    int (*const sync)(int) = sync_dir_call.get() ? sync_dir_call.get() : &::fsync;
    // EINVAL, from a folder whose file system does not sync folders, counts as success.
    const bool synced = sync(fd) == 0 || errno == EINVAL;
    // errno is saved around close so the caller sees the sync's error, not close's.
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

}  // namespace

bool sync_dir(const std::string& dir) {
    return sync_open_dir(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// openat(dir, ".") gives a separate descriptor for the same folder, so sync_open_dir can close it
// without closing the caller's.
bool sync_dir_handle(int dir) { return sync_open_dir(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

bool sync_handle(int handle) { return handle >= 0 && ::fsync(handle) == 0; }

// Shares pending, ending and error with SyncBehind under one mutex; run waits for either flag.
struct SyncBehind::Thread {
    std::mutex mutex;
    std::condition_variable asked;
    bool pending = false, ending = false;
    int error = 0;  // the first error a sync met
    std::thread thread;

    // The thread starts at construction and keeps a copy of the handle for its whole life.
    explicit Thread(int handle) : thread([this, handle] { run(handle); }) {}
    ~Thread() { end(); }
    // Ends the thread (after a sync under way) and answers the first error.
    int end() {
        // Once joined the thread is no longer joinable, so a second end, such as the one in the
        // destructor, only returns error.
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                ending = true;
            }
            asked.notify_one();
            thread.join();
        }
        return error;
    }
    void ask() {
        {
            std::lock_guard lock(mutex);
            pending = true;
        }
        asked.notify_one();
    }
    void run(int handle) {
        // sync_behind_call, when set, is called instead of fdatasync.
        int (*const sync)(int) = sync_behind_call.get() ? sync_behind_call.get() : &::fdatasync;
        std::unique_lock lock(mutex);
        for (;;) {
            asked.wait(lock, [this] { return pending || ending; });
            // When both flags are set, pending wins: one more sync runs, then the next wait sees
            // only ending and returns.
            if (!pending) return;  // ending; a sync asked for still runs
            pending = false;
            // The lock is dropped during the sync so ask() from the writing thread never waits on
            // disk.
            lock.unlock();
            int err = 0;
            while (sync(handle) != 0) {
                if (errno == EINTR) continue;
                // A failure that leaves errno at 0 is recorded as EIO.
                err = errno ? errno : EIO;
                break;
            }
            lock.lock();
            if (err != 0 && error == 0) error = err;
        }
    }
};

// every is clamped to at least 1, so a zero or negative interval syncs after each write.
SyncBehind::SyncBehind(int handle, std::int64_t every) : handle_(handle), every_(std::max<std::int64_t>(every, 1)) {}

SyncBehind::~SyncBehind() = default;

void SyncBehind::wrote(std::int64_t bytes) {
    if (bytes <= 0 || handle_ < 0 || settled_) return;
    unsynced_ += bytes;
    // E.g. with every at 1 MiB and writes of 300 KiB, the fourth write reaches 1200 KiB; the count
    // resets to 0 and one sync is asked, with the 176 KiB over not carried forward.
    if (unsynced_ < every_) return;
    unsynced_ = 0;
    ++asked_;
    try {
        // The thread is made on the first sync asked; a std::system_error from starting it is
        // swallowed.
        if (!thread_) thread_ = std::make_unique<Thread>(handle_);
        thread_->ask();
    } catch (const std::system_error&) {
        // No thread to be had: the final sync does it all.
    }
}

int SyncBehind::settle() {
    // After settle, wrote ignores every further write.
    settled_ = true;
    if (thread_) {
        // end waits for a sync under way, then gives the first error any sync met.
        error_ = thread_->end();
        thread_.reset();
    }
    return error_;
}

Probe probe_create(const std::string& folder, std::string_view prefix) {
    // Made and removed with signals held: a signal never leaves it behind.
    // Held while it exists: what a process killed outright left is told
    // from a live process's probe by that alone.
    SignalsHeld held;
    Probe result;
    const int fd = open_temp_file(folder, prefix, result.path, &result.create_error);
    if (fd < 0) return result;
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Gone already: taken in the instant before it was held for a killed
    // process's, and removed; it was made, and is not there.
    result.removed = ::unlink(result.path.c_str()) == 0 || errno == ENOENT;
    // remove_error is set only when unlink failed for another reason.
    if (!result.removed) result.remove_error = errno;
    ::close(fd);
    return result;
}

int remove_abandoned_probes(const std::string& folder, std::string_view prefix) {
    const std::string start(prefix);
    return remove_abandoned(
        folder,
        [&](std::string_view name) {
            constexpr std::string_view end = ".tmp";
            // A name must be the prefix, exactly 10 hexadecimal digits, then ".tmp"; with prefix
            // "p" that is 15 characters.
            if (!name.starts_with(start) || name.size() != start.size() + 10 + end.size() || !name.ends_with(end))
                return false;
            const std::string_view digits = name.substr(start.size(), 10);
            return std::all_of(digits.begin(), digits.end(),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        },
        [](const struct stat& st) { return st.st_size == 0; });
}

// ---- Random bytes ------------------------------------------------------

void random_bytes(void* out, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(out);
    std::size_t got = 0;
    while (got < count) {
        // getrandom may return fewer bytes than asked; the loop resumes at the offset reached.
        const ssize_t r = ::getrandom(p + got, count - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            RaiseLastOSError(errno);
        }
        got += std::size_t(r);
    }
}

// ---- Exclusive file lock ----------------------------------------------

FileLock::Result FileLock::acquire(const std::string& path) {
    // Any lock held before is dropped first.
    release();
    error_ = 0;
    // The holder before may have renamed a new file over the path meanwhile:
    // the lock must be on the file the path names now.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Opened for writing: a write lock is held only through a descriptor
        // open for writing, so only an account that may write the file can
        // hold it; a reader's lock of another kind (flock) is no obstacle.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // ENOENT gives missing and any other open error gives failed, with errno kept in error_.
        if (fd < 0) {
            error_ = errno;
            return errno == ENOENT ? Result::missing : Result::failed;
        }
        const auto by_fd = handle_status(fd);
        // A non-regular file fails with error_ left at 0.
        if (!by_fd || !by_fd->is_regular()) {
            ::close(fd);
            return Result::failed;
        }
        // A lock of the open file description: another descriptor, in this
        // process or another, cannot take it meanwhile. A file system
        // without locks still gets the check at commit time.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
            // A read lock any account that may read the file can take, so
            // readers' locks stop nothing: with no write lock held, the file
            // is taken with a read lock of its own, and the check at commit
            // time (unchanged()) still finds another update that went on
            // meanwhile. The update writes a new file and renames it over
            // the name, never into the file the readers hold.
            struct flock shared {};
            shared.l_type = F_RDLCK;
            shared.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &shared) != 0) {
                ::close(fd);
                return Result::busy;
            }
        }
        const auto by_path = file_status(path);
        // If the path now names another file, the descriptor is closed and the open retried, up to
        // 8 times in all, after which busy is returned.
        if (by_path && by_path->id == by_fd->id) {
            fd_ = fd;
            path_ = path;
            id_ = by_fd->id;
            size_ = by_fd->size;
            // Identity, size and mtime are kept for unchanged() at commit time.
            mtime_ns_ = by_fd->mtime_ns;
            return Result::locked;
        }
        ::close(fd);
    }
    return Result::busy;
}

bool FileLock::unchanged() const {
    const auto by_fd = handle_status(fd_);
    const auto by_path = fd_ >= 0 ? file_status(path_) : std::nullopt;
    // True only when the path still names the same file and the held descriptor shows the same
    // size and mtime; after release fd_ is -1, so it is false.
    return by_fd && by_path && by_path->id == id_ && by_fd->size == size_ && by_fd->mtime_ns == mtime_ns_;
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FolderLock::Result FolderLock::acquire(const std::string& folder, Share share) {
    release();
    error_ = 0;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        // ENOTDIR counts as missing too.
        return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::failed;
    }
    // EINTR is retried; EWOULDBLOCK means another holder and gives busy with error_ at 0.
    while (::flock(fd, (share == Share::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const Result result = errno == EWOULDBLOCK ? Result::busy : Result::failed;
        if (result == Result::failed) error_ = errno;
        ::close(fd);
        return result;
    }
    // The flock lives as long as fd_; release closes it, which lets go of the lock.
    fd_ = fd;
    return Result::locked;
}

void FolderLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string account_home() {
    std::vector<char> buf(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A home that is not an absolute path gives an empty string, as does any lookup failure.
    if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

namespace {

// The system's shared lock folder: a folder of the administrator's that
// every account may make files in and only their owners remove or rename
// (sticky, writable by all). -1 when there is none.
int open_shared_lock_folder(std::string* path) {
    // The first of the three that qualifies is used.
    for (const char* dir : {"/run/lock", "/var/lock", "/tmp"}) {
        const int fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Must be owned by root, sticky and writable by others.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) &&
            (st.st_mode & S_IWOTH)) {
            if (path) *path = dir;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}


// Where opening a folder for the lock failed, and why.
struct Refusal {
    std::string path;
    int error = 0;
};

// The folder `name` of the open folder `parent` (made 0700 when missing),
// opened without following a link; `fits` must hold of it. -1 (and `why`)
// otherwise.
int open_folder_in(int parent, const std::string& parent_path, const std::string& name,
                   bool (*fits)(const struct stat&), Refusal& why) {
    // A parent of "/" gives "/name" rather than "//name".
    why.path = parent_path == "/" ? "/" + name : parent_path + "/" + name;
    int fd = open_folder_at(parent, name);
    // A missing folder is made with mode 0700 and opened again; EEXIST means another process made
    // it meanwhile.
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
            why.error = errno;
            return -1;
        }
        fd = open_folder_at(parent, name);
    }
    if (fd < 0) {
        why.error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !fits(st)) {
        why.error = EPERM;
        ::close(fd);
        return -1;
    }
    return fd;
}

// No one but this account and the administrator can add, remove or rename
// a name in it.
bool closed_to_others(const struct stat& st) {
    // Mask 022 means neither group nor others may write.
    return S_ISDIR(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
}

// This account's own, and no one else's to open.
bool private_to_account(const struct stat& st) {
    // Mask 077 means group and others have no access at all.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The account's own lock folder for `program` (see NameLock): its
// descriptor and path, or -1 and why the last place tried could not serve.
int open_account_lock_folder(const std::string& program, std::string& path, Refusal& why) {
    // program must be a single name component, or the fallback would leave the lock folder.
    if (program.empty() || program.find('/') != std::string::npos || program == "." || program == "..") {
        why = {program, EINVAL};
        return -1;
    }
    if (const std::string home = account_home(); !home.empty()) {
        const int top = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (top < 0 || ::fstat(top, &st) != 0 || !closed_to_others(st)) {
            // An unusable home records why and falls through to the shared lock folder.
            why = {home, top < 0 ? errno : EPERM};
        } else {
            // A home of "/" gives "/.cache".
            const std::string cache_path = (home == "/" ? "" : home) + "/.cache";
            const int cache = open_folder_in(top, home, ".cache", closed_to_others, why);
            if (cache >= 0) {
                int fd = open_folder_in(cache, cache_path, program, private_to_account, why);
                ::close(cache);
                // A folder that takes no new file (a read-only disk, a
                // folder made read-only) cannot hold a lock file: the
                // shared lock folder serves, as when none could be made.
                if (fd >= 0 && ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
                    why.error = errno;
                    ::close(fd);
                    fd = -1;
                }
                if (fd >= 0) {
                    ::close(top);
                    path = why.path;
                    // why is cleared on success, so an earlier refusal is not reported.
                    why = {};
                    return fd;
                }
            }
        }
        if (top >= 0) ::close(top);
    }
    std::string shared;
    const int base = open_shared_lock_folder(&shared);
    if (base < 0) {
        // If nothing was recorded before, the failure is reported against "/run/lock" with ENOENT.
        if (why.error == 0) why = {"/run/lock", ENOENT};
        return -1;
    }
    // The folder name carries the effective uid, e.g. "tool-1000", so each account gets its own
    // private folder there.
    const int fd = open_folder_in(base, shared, program + "-" + std::to_string(::geteuid()), private_to_account, why);
    ::close(base);
    if (fd < 0) return -1;
    path = why.path;
    why = {};
    return fd;
}

}  // namespace

NameLock::NameLock(std::string program) : program_(std::move(program)) {}

NameLock::~NameLock() { release(); }

std::string NameLock::lock_folder(const std::string& program) {
    std::string path;
    Refusal why;
    const int fd = open_account_lock_folder(program, path, why);
    // An empty string means no lock folder could be had.
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

std::string NameLock::file_name(const FileIdentity& folder_id, const std::string& name) {
    char key[64];
    // Device 0x803 and inode 0x1a2b give ".803-1a2b", so the file is "name.803-1a2b.lock" and the
    // same name in two folders gets two lock files.
    std::snprintf(key, sizeof key, ".%llx-%llx", static_cast<unsigned long long>(folder_id.device),
                  static_cast<unsigned long long>(folder_id.inode));
    return name + key + ".lock";
}

NameLock::Result NameLock::acquire(const std::string& folder, const std::string& name) {
    release();
    error_ = 0;
    failed_at_.clear();
    struct stat folder_st {};
    {
        // O_PATH is enough because only the folder's identity is needed.
        const int target = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (target < 0) {
            error_ = errno;
            failed_at_ = folder;
            return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::failed;
        }
        const bool known = ::fstat(target, &folder_st) == 0;
        // errno is copied before close can change it, and cleared again when fstat succeeded.
        error_ = errno;
        ::close(target);
        if (!known) {
            failed_at_ = folder;
            return Result::failed;
        }
        error_ = 0;
    }
    std::string lock_path;
    Refusal why;
    dir_ = open_account_lock_folder(program_, lock_path, why);
    // Each failure releases the folder and any held file, then records the error and where it
    // happened.
    const auto fail = [&](Result result, int err, const std::string& at) {
        release();
        error_ = err;
        failed_at_ = at;
        return result;
    };
    if (dir_ < 0) return fail(Result::failed, why.error, why.path);
    const std::string file = file_name({folder_st.st_dev, folder_st.st_ino}, name);
    const std::string file_path = lock_path + "/" + file;
    // Only this account makes files here: a file left by a holder killed
    // outright is taken over. One that its holder removed as it let go,
    // between this open and the lock, is taken again by its name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        bool made = true;
        // O_EXCL makes creation exclusive; made records whether this call created the file.
        int fd = ::openat(dir_, file.c_str(), kOpen | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::openat(dir_, file.c_str(), kOpen);
            // A file removed between the two opens is tried again by its name.
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) return fail(Result::failed, errno, file_path);
        struct stat by_fd {};
        // A file that is not regular or not this account's fails with EPERM.
        if (::fstat(fd, &by_fd) != 0 || !S_ISREG(by_fd.st_mode) || by_fd.st_uid != ::geteuid()) {
            ::close(fd);
            return fail(Result::failed, EPERM, file_path);
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (locked != 0) {
            const int err = errno;
            // A file made only to find that this file system keeps no locks
            // is not left behind.
            struct stat by_name {};
            if (made && err != EWOULDBLOCK && ::fstatat(dir_, file.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
                by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino)
                ::unlinkat(dir_, file.c_str(), 0);
            ::close(fd);
            // busy leaves error_ at 0 and failed_at_ empty.
            return err == EWOULDBLOCK ? fail(Result::busy, 0, {}) : fail(Result::failed, err, file_path);
        }
        struct stat by_name {};
        // The lock counts only if the name still gives the locked inode; a file its holder
        // unlinked after this open is passed over and the loop tries again.
        if (::fstatat(dir_, file.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && by_name.st_dev == by_fd.st_dev &&
            by_name.st_ino == by_fd.st_ino) {
            fd_ = fd;
            name_ = file;
            on_signal_.assign(file_path);
            return Result::locked;
        }
        ::close(fd);
    }
    return fail(Result::busy, 0, {});
}

void NameLock::release() {
    if (fd_ >= 0) {
        on_signal_.reset();
        // Removed while still held, so no one takes the lock on a file that
        // is going: a process that opened it meanwhile finds it gone and
        // takes the name again.
        struct stat by_fd {}, by_name {};
        // The file is unlinked only while the name still gives the held inode, so a newer file at
        // the name is left alone.
        if (::fstat(fd_, &by_fd) == 0 && ::fstatat(dir_, name_.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
            by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino)
            ::unlinkat(dir_, name_.c_str(), 0);
        ::close(fd_);
    }
    fd_ = -1;
    name_.clear();
    // The lock folder is closed too; each acquire opens it again.
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
}

FileBytes::FileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        try {
            core::detail::note_input(fd, path);
        } catch (...) {
            ::close(fd);
            // If note_input throws, the descriptor is closed and the exception passes on.
            throw;
        }
    }
    struct stat st {};
    // Only a non-empty regular file is mapped, since a mapping of length 0 fails.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // The read-only MAP_PRIVATE mapping stays valid after the descriptor is closed below.
        void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            map_ = p;
            size_ = std::size_t(st.st_size);
        }
    }
    if (fd >= 0) ::close(fd);
    // When the open, fstat or mmap failed, or the file is empty or not regular, the contents are
    // copied with read_file instead.
    if (!map_) {
        const std::string bytes = read_file(path);
        copy_.assign(bytes.begin(), bytes.end());
    }
}

FileBytes::~FileBytes() {
    // munmap runs only when a mapping was made; otherwise copy_ holds the bytes.
    if (map_) ::munmap(map_, size_);
}

}  // namespace os
