#include "platform/os/Trash.h"

#include "platform/os/Files.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/Volumes.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

namespace {

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// An open folder, closed with the object.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Folder& operator=(Folder&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Records a failure: false, and where and why in `why`.
bool failed(TrashFailure& why, const std::string& path, int error) {
    why.path = path;
    why.error = error ? error : EIO;
    return false;
}

// Opens the folder `name` of the open folder `parent` (made first, 0700,
// when `make`) without following a link; it must be a folder of this user.
Folder own_folder(const Folder& parent, const std::string& parent_path, const std::string& name, bool make,
                  TrashFailure& why) {
    const std::string path = join(parent_path, name);
    if (make && ::mkdirat(parent.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        failed(why, path, errno);
        return {};
    }
    Folder folder(open_folder_at(parent.fd(), name));
    if (!folder.open()) {
        failed(why, path, errno);
        return {};
    }
    struct stat st {};
    if (::fstat(folder.fd(), &st) != 0) {
        failed(why, path, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        failed(why, path, S_ISDIR(st.st_mode) ? EPERM : ENOTDIR);
        return {};
    }
    return folder;
}

// mkdir -p with mode 0700 for the folders it makes (the home trash and the
// data folder above it, which may not exist yet on a fresh account).
bool make_dirs(const std::string& dir, TrashFailure& why) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || failed(why, dir, ENOTDIR);
    if (errno != ENOENT || dir == "/" || dir == ".") return failed(why, dir, errno);
    if (!make_dirs(parent_of(dir), why)) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST || failed(why, dir, errno);
}

std::string url_escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The file to move: `name` in the open folder `folder`, `absolute` its path.
struct Source {
    Folder folder;
    std::string name, absolute;
    const NameAsRead* checked = nullptr;  // moved only as it was read
};

// Records that the file is not the one read: false, and what was found.
bool not_as_read(TrashFailure& why, const std::string& path, AsRead found) {
    why.path = path;
    why.error = 0;
    why.found = found;
    return false;
}

// Writes the whole of `text` to fd and makes it durable; 0 or the errno.
int write_durably(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Records and moves the source into the open trash folder `trash` (files/
// and info/ made as needed); `shown` is the path written into the info file.
bool trash_into(const Folder& trash, const std::string& trash_path, const Source& source, const std::string& shown,
                TrashFailure& why) {
    const std::string files_path = join(trash_path, "files"), info_path = join(trash_path, "info");
    const Folder files = own_folder(trash, trash_path, "files", true, why);
    if (!files.open()) return false;
    const Folder info = own_folder(trash, trash_path, "info", true, why);
    if (!info.open()) return false;
    char stamp[32];
    const time_t now = ::time(nullptr);
    struct tm lt {};
    ::localtime_r(&now, &lt);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &lt);
    const std::string text = "[Trash Info]\nPath=" + url_escape(shown) + "\nDeletionDate=" + stamp + "\n";

    int retaken = 0;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? source.name : source.name + "." + std::to_string(n);
        const std::string info_name = name + ".trashinfo";
        const std::string info_file = join(info_path, info_name);
        // A new regular file made in info/ itself (O_EXCL never follows a
        // link), removed again by a signal from the moment it is there, and
        // held (flock) until its file is in files/ or it is removed again:
        // a record no one holds whose file is not in files/ is what a
        // process killed outright left (remove_orphan_trash_records).
        SignalCleanupPath cleanup;
        int fd, err;
        bool lost = false;
        {
            SignalsHeld held;
            fd = ::openat(info.fd(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            err = fd < 0 ? errno : 0;
            if (fd >= 0) {
                ::flock(fd, LOCK_EX | LOCK_NB);
                // Taken for a killed process's in the instant before it was
                // held, and removed: made again.
                struct stat by_fd {}, by_name {};
                lost = ::fstat(fd, &by_fd) == 0 &&
                       (::fstatat(info.fd(), info_name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0 ||
                        by_name.st_dev != by_fd.st_dev || by_name.st_ino != by_fd.st_ino);
                if (!lost) cleanup.assign(info_file);
            }
        }
        if (fd < 0) {
            if (err == EEXIST) continue;
            return failed(why, info_file, err);
        }
        if (lost) {
            ::close(fd);
            if (++retaken < 8) --n;
            continue;
        }
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } close_record{fd};
        err = write_durably(fd, text);
        if (err != 0) {
            ::unlinkat(info.fd(), info_name.c_str(), 0);
            return failed(why, info_file, err);
        }
        // A signal finds either the file where it was and no .trashinfo, or
        // both in the trash.
        Renamed renamed;
        AsRead moved = AsRead::same;
        {
            SignalsHeld held;
            if (source.checked)
                if (const auto hook = before_rename_call.get()) hook(source.folder.fd(), source.name.c_str());
            renamed = rename_no_replace_at(source.folder.fd(), source.name, files.fd(), name);
            err = errno;
            if (renamed == Renamed::yes) {
                cleanup.reset();
                // What moved must be the file read: another one goes back.
                if (source.checked) moved = source.checked->moved(files.fd(), name);
                if (moved != AsRead::same) {
                    if (rename_no_replace_at(files.fd(), name, source.folder.fd(), source.name) != Renamed::yes)
                        return not_as_read(why, join(files_path, name), moved);
                    ::unlinkat(info.fd(), info_name.c_str(), 0);
                }
            }
        }
        if (moved != AsRead::same) return not_as_read(why, source.absolute, moved);
        if (renamed == Renamed::yes) return true;
        ::unlinkat(info.fd(), info_name.c_str(), 0);
        if (renamed == Renamed::taken) continue;  // files/ holds a stray of that name
        return failed(why, join(files_path, name), err);
    }
    return failed(why, files_path, EEXIST);
}

// The trash at the top of a mount: the administrator's $topdir/.Trash (a
// real, sticky folder) with a folder per user, else $topdir/.Trash-$uid.
bool trash_on_mount(const std::string& top, const Source& source, TrashFailure& why) {
    const std::string uid = std::to_string(::getuid());
    const std::string prefix = top == "/" ? top : top + "/";
    const std::string relative =
        top != "/" && source.absolute.rfind(prefix, 0) == 0 ? source.absolute.substr(prefix.size()) : source.absolute;
    const Folder topdir(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topdir.open()) return failed(why, top, errno);
    const std::string shared_path = join(top, ".Trash");
    const Folder shared(::openat(topdir.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared.open() && ::fstat(shared.fd(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const Folder mine = own_folder(shared, shared_path, uid, true, why);
        if (mine.open() && trash_into(mine, join(shared_path, uid), source, relative, why)) return true;
    }
    const std::string own = ".Trash-" + uid;
    const Folder trash = own_folder(topdir, top, own, true, why);
    return trash.open() && trash_into(trash, join(top, own), source, relative, why);
}

std::string url_unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The recorded path of an open .trashinfo file (at most a few kilobytes
// read); empty when it holds none.
std::string recorded_path(int fd) {
    std::string text(8192, '\0');
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
        if (got == text.size()) break;
    }
    text.resize(got);
    const std::size_t at = text.find("\nPath=");
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at + 6);
    if (end == std::string::npos) return {};
    return url_unescape(std::string_view(text).substr(at + 6, end - at - 6));
}

// The name a record in info/ gives its file in files/, without the
// number added where the name was taken ("NAME.2" for a second NAME).
std::string_view unnumbered(std::string_view trashed) {
    const std::size_t dot = trashed.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == trashed.size()) return trashed;
    for (std::size_t i = dot + 1; i < trashed.size(); ++i)
        if (trashed[i] < '0' || trashed[i] > '9') return trashed;
    return trashed.substr(0, dot);
}

// Removes from the open trash folder `trash` the orphan records of files of
// `shown` (the folder as the trash records it) whose names `leftover` accepts:
// this user's records whose file is not in files/ and that no process holds
// (a live move holds its record until its file is there). A record that
// records no path (one whose writer was killed before it was written
// whole) is known by its own name.
int remove_orphans_in(const Folder& trash, const std::string& shown,
                      const std::function<bool(std::string_view name)>& leftover) {
    TrashFailure ignored;
    const Folder info = own_folder(trash, "", "info", false, ignored);
    const Folder files = own_folder(trash, "", "files", false, ignored);
    if (!info.open() || !files.open()) return 0;
    const std::string prefix = shown.empty() || shown.back() == '/' ? shown : shown + "/";
    static constexpr std::string_view kEnd = ".trashinfo";
    int removed = 0;
    const int listing = ::dup(info.fd());
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    const auto in_files = [&](const std::string& trashed) {
        struct stat st {};
        return ::fstatat(files.fd(), trashed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    };
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= kEnd.size() || !name.ends_with(kEnd)) continue;
        const std::string trashed = name.substr(0, name.size() - kEnd.size());
        if (in_files(trashed)) continue;
        const int fd = ::openat(info.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } close_record{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Held now: its move is over, one way or the other. Still the record
        // at that name, and still without its file?
        struct stat now {};
        if (::fstatat(info.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev || in_files(trashed))
            continue;
        const std::string path = recorded_path(fd);
        if (path.empty()) {
            if (!leftover(unnumbered(trashed))) continue;
        } else {
            if (!path.starts_with(prefix)) continue;
            const std::string base = path.substr(prefix.size());
            if (base.empty() || base.find('/') != std::string::npos || !leftover(base)) continue;
        }
        if (::unlinkat(info.fd(), name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

}  // namespace

namespace {

// Calls `visit` with each trash there is for a file of `folder` (the home
// trash when the folder lies on its mount, else this user's trashes at the
// top of the folder's mount), opened, and the folder as that trash's
// records give it (the full path in the home trash, relative to the mount's
// top in a trash there). Nothing is made.
void for_each_trash_of(const std::string& folder,
                       const std::function<void(const Folder& trash, const std::string& shown)>& visit) {
    char resolved[PATH_MAX];
    if (folder.empty() || !::realpath(folder.c_str(), resolved)) return;
    const std::vector<MountEntry> mounts = read_mounts();
    const auto folder_mount = mount_of(resolved, mounts);
    if (!folder_mount) return;
    TrashFailure ignored;
    const std::string home = home_trash_dir();
    const auto home_mount = home.empty() ? std::nullopt : mount_of(home, mounts);
    if (home_mount && home_mount->mount_id == folder_mount->mount_id) {
        const Folder trash(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (trash.open()) visit(trash, resolved);
        return;
    }
    // The trashes at the top of the mount record paths relative to it.
    const std::string top = folder_mount->mount_point;
    const std::string shown = top == "/"                  ? std::string(resolved)
                              : std::string(resolved) == top ? std::string()
                                                             : std::string(resolved).substr(top.size() + 1);
    const Folder topdir(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topdir.open()) return;
    const std::string uid = std::to_string(::getuid());
    const Folder shared(::openat(topdir.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared.open() && ::fstat(shared.fd(), &st) == 0 && (st.st_mode & S_ISVTX)) {
        const Folder mine = own_folder(shared, "", uid, false, ignored);
        if (mine.open()) visit(mine, shown);
    }
    const Folder own = own_folder(topdir, "", ".Trash-" + uid, false, ignored);
    if (own.open()) visit(own, shown);
}

// Whether `path`, a path a record gives, is a file of the folder `shown`
// whose name `accept` takes.
bool recorded_in(const std::string& path, const std::string& shown,
                 const std::function<bool(std::string_view name)>& accept) {
    const std::string prefix = shown.empty() || shown.back() == '/' ? shown : shown + "/";
    if (!path.starts_with(prefix)) return false;
    const std::string base = path.substr(prefix.size());
    return !base.empty() && base.find('/') == std::string::npos && accept(base);
}

// A file of the folder in one trash, as it was found: its record's name in
// info/, and both entries' identities, so only what was looked at goes.
struct Found {
    TrashedFile file;
    dev_t file_dev = 0, record_dev = 0;
    ino_t file_ino = 0, record_ino = 0;
};

// The files of the folder `shown` in the open trash `trash` whose names
// `accept` takes (see trashed_files_of).
std::vector<Found> files_in(const Folder& trash, const std::string& shown,
                            const std::function<bool(std::string_view name)>& accept) {
    std::vector<Found> found;
    TrashFailure ignored;
    const Folder info = own_folder(trash, "", "info", false, ignored);
    const Folder files = own_folder(trash, "", "files", false, ignored);
    if (!info.open() || !files.open()) return found;
    static constexpr std::string_view kEnd = ".trashinfo";
    const int listing = ::dup(info.fd());
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        return found;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= kEnd.size() || !name.ends_with(kEnd)) continue;
        const std::string trashed = name.substr(0, name.size() - kEnd.size());
        struct stat file {};
        if (::fstatat(files.fd(), trashed.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
            file.st_uid != ::getuid())
            continue;
        const int fd = ::openat(info.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat record {};
        const bool mine = ::fstat(fd, &record) == 0 && S_ISREG(record.st_mode) && record.st_uid == ::getuid();
        const std::string path = mine ? recorded_path(fd) : std::string();
        ::close(fd);
        if (path.empty() || !recorded_in(path, shown, accept)) continue;
        Found f;
        f.file.name = trashed;
        f.file.bytes = std::uint64_t(file.st_blocks) * 512;
        f.file.moved = std::int64_t(record.st_mtim.tv_sec) * 1000000000 + record.st_mtim.tv_nsec;
        f.file_dev = file.st_dev;
        f.file_ino = file.st_ino;
        f.record_dev = record.st_dev;
        f.record_ino = record.st_ino;
        found.push_back(std::move(f));
    }
    ::closedir(d);
    return found;
}

bool older(const TrashedFile& a, const TrashedFile& b) {
    return a.moved != b.moved ? a.moved < b.moved : a.name < b.name;
}

// Removes a file found in the open trash `trash` and then its record, only
// while both are still what was found and no process holds the record.
bool remove_found(const Folder& trash, const Found& f) {
    TrashFailure ignored;
    const Folder info = own_folder(trash, "", "info", false, ignored);
    const Folder files = own_folder(trash, "", "files", false, ignored);
    if (!info.open() || !files.open()) return false;
    const std::string record_name = f.file.name + ".trashinfo";
    const int fd = ::openat(info.fd(), record_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_record{fd};
    struct stat record {}, file {};
    if (::fstat(fd, &record) != 0 || record.st_dev != f.record_dev || record.st_ino != f.record_ino ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (::fstatat(files.fd(), f.file.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || file.st_dev != f.file_dev ||
        file.st_ino != f.file_ino || ::unlinkat(files.fd(), f.file.name.c_str(), 0) != 0)
        return false;
    ::unlinkat(info.fd(), record_name.c_str(), 0);
    return true;
}

}  // namespace

int remove_orphan_trash_records(const std::string& folder,
                                const std::function<bool(std::string_view name)>& leftover) {
    int removed = 0;
    for_each_trash_of(folder, [&](const Folder& trash, const std::string& shown) {
        removed += remove_orphans_in(trash, shown, leftover);
    });
    return removed;
}

std::vector<TrashedFile> trashed_files_of(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& accept) {
    std::vector<TrashedFile> all;
    for_each_trash_of(folder, [&](const Folder& trash, const std::string& shown) {
        for (Found& f : files_in(trash, shown, accept)) all.push_back(std::move(f.file));
    });
    std::sort(all.begin(), all.end(), older);
    return all;
}

int trim_trashed_files(const std::string& folder, const std::function<bool(std::string_view name)>& accept,
                       const TrashBound& bound) {
    // Every trash of the folder's files, held open while its files go.
    std::vector<Folder> trashes;
    std::vector<std::pair<std::size_t, Found>> found;  // (trash, file)
    for_each_trash_of(folder, [&](const Folder& trash, const std::string& shown) {
        const int fd = ::dup(trash.fd());
        if (fd < 0) return;
        trashes.emplace_back(fd);
        for (Found& f : files_in(trash, shown, accept)) found.emplace_back(trashes.size() - 1, std::move(f));
    });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return older(a.second.file, b.second.file); });
    std::uint64_t kept = bound.incoming;
    for (const auto& f : found) kept += f.second.file.bytes;
    const auto free_now = [&]() -> std::uint64_t {
        const auto space = space_of(folder);
        return space && space->free > 0 ? std::uint64_t(space->free) : 0;
    };
    int removed = 0;
    // The newest stays whatever the bound.
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        if (kept <= bound.most && (bound.free_at_least == 0 || free_now() >= bound.free_at_least)) break;
        if (!remove_found(trashes[found[i].first], found[i].second)) continue;
        kept -= found[i].second.file.bytes;
        ++removed;
    }
    return removed;
}

std::string home_trash_dir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return join(x, "Trash");
    const std::string home = account_home();
    return home.empty() ? std::string() : join(home, ".local/share/Trash");
}

namespace {

bool trash_file(const std::string& path, const FileAsRead* as_read, TrashFailure* why_out) {
    TrashFailure local;
    TrashFailure& why = why_out ? *why_out : local;
    why = {};
    if (path.empty()) return failed(why, path, ENOENT);
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const auto split = folder_and_name(name);
    if (!split) return failed(why, path, EINVAL);
    const std::string& folder = split->folder;
    const std::string& base = split->name;

    // The folder resolved, the file itself not (a link goes, not its target).
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return failed(why, folder, errno);
    Source source;
    source.name = base;
    source.absolute = join(resolved, base);
    source.folder = Folder(::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!source.folder.open()) return failed(why, resolved, errno);
    std::optional<NameAsRead> checked;
    if (as_read) {
        checked.emplace(source.folder.fd(), base, *as_read);
        if (checked->result() == AsRead::failed) return failed(why, source.absolute, checked->error());
        if (checked->result() != AsRead::same) return not_as_read(why, source.absolute, checked->result());
        source.checked = &*checked;
    }
    struct stat st {};
    if (::fstatat(source.folder.fd(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(why, source.absolute, errno);

    // A rename reaches only within one mount: the file's mount, from the
    // mount table (a bind mount is a mount of its own, on the same device).
    const std::vector<MountEntry> mounts = read_mounts();
    const auto file_mount = mount_of(resolved, mounts);
    if (!file_mount) return failed(why, "/proc/self/mountinfo", mounts.empty() ? ENOENT : ENODEV);
    const std::string home = home_trash_dir();
    const auto home_mount = home.empty() ? std::nullopt : mount_of(home, mounts);
    if (home_mount && home_mount->mount_id == file_mount->mount_id) {
        // The account's home is never made, only the folders in it down to
        // the trash; a failure on the way there is the home's.
        const std::string account = account_home();
        const bool in_account = !account.empty() && home.starts_with(account == "/" ? account : account + "/");
        const auto home_failed = [&] {
            if (in_account) why.home = account;
            return false;
        };
        if (in_account) {
            struct stat st {};
            const int got = ::stat(account.c_str(), &st);
            if (got != 0 || !S_ISDIR(st.st_mode)) {
                failed(why, account, got != 0 ? errno : ENOTDIR);
                return home_failed();
            }
        }
        const std::string data = parent_of(home);
        if (!make_dirs(data, why)) return home_failed();
        const Folder parent(::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.open()) {
            failed(why, data, errno);
            return home_failed();
        }
        const std::string trash_name = home.substr(home.find_last_of('/') + 1);
        const Folder trash = own_folder(parent, data, trash_name, true, why);
        if (!trash.open()) return home_failed();
        return trash_into(trash, home, source, source.absolute, why);
    }
    return trash_on_mount(file_mount->mount_point, source, why);
}

}  // namespace

bool move_to_trash(const std::string& path, TrashFailure* why_out) { return trash_file(path, nullptr, why_out); }

bool move_to_trash(const std::string& path, const FileAsRead& as_read, TrashFailure* why_out) {
    return trash_file(path, &as_read, why_out);
}

}  // namespace os
