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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Folder folder(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.open()) {
        // A link is said to be one (O_DIRECTORY answers ENOTDIR first).
        int err = errno;
        struct stat st {};
        if (err == ENOTDIR && ::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            err = ELOOP;
        failed(why, path, err);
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
};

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

    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? source.name : source.name + "." + std::to_string(n);
        const std::string info_name = name + ".trashinfo";
        const std::string info_file = join(info_path, info_name);
        // A new regular file made in info/ itself (O_EXCL never follows a
        // link), removed again by a signal from the moment it is there.
        SignalCleanupPath cleanup;
        int fd, err;
        {
            SignalsHeld held;
            fd = ::openat(info.fd(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            err = fd < 0 ? errno : 0;
            if (fd >= 0) cleanup.assign(info_file);
        }
        if (fd < 0) {
            if (err == EEXIST) continue;
            return failed(why, info_file, err);
        }
        err = write_durably(fd, text);
        if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
        if (err != 0) {
            ::unlinkat(info.fd(), info_name.c_str(), 0);
            return failed(why, info_file, err);
        }
        // A signal finds either the file where it was and no .trashinfo, or
        // both in the trash.
        Renamed renamed;
        {
            SignalsHeld held;
            renamed = rename_no_replace_at(source.folder.fd(), source.name, files.fd(), name);
            err = errno;
            if (renamed == Renamed::yes) cleanup.reset();
        }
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

}  // namespace

std::string home_trash_dir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return join(x, "Trash");
    const char* home = std::getenv("HOME");
    return join(home && *home ? home : "/", ".local/share/Trash");
}

bool move_to_trash(const std::string& path, TrashFailure* why_out) {
    TrashFailure local;
    TrashFailure& why = why_out ? *why_out : local;
    why = {};
    if (path.empty()) return failed(why, path, ENOENT);
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return failed(why, path, EINVAL);

    // The folder resolved, the file itself not (a link goes, not its target).
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return failed(why, folder, errno);
    Source source;
    source.name = base;
    source.absolute = join(resolved, base);
    source.folder = Folder(::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!source.folder.open()) return failed(why, resolved, errno);
    struct stat st {};
    if (::fstatat(source.folder.fd(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(why, source.absolute, errno);

    // A rename reaches only within one mount: the file's mount, from the
    // mount table (a bind mount is a mount of its own, on the same device).
    const std::vector<MountEntry> mounts = read_mounts();
    const auto file_mount = mount_of(resolved, mounts);
    if (!file_mount) return failed(why, "/proc/self/mountinfo", mounts.empty() ? ENOENT : ENODEV);
    const std::string home = home_trash_dir();
    const auto home_mount = mount_of(home, mounts);
    if (home_mount && home_mount->mount_id == file_mount->mount_id) {
        const std::string data = parent_of(home);
        if (!make_dirs(data, why)) return false;
        const Folder parent(::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.open()) return failed(why, data, errno);
        const std::string trash_name = home.substr(home.find_last_of('/') + 1);
        const Folder trash = own_folder(parent, data, trash_name, true, why);
        return trash.open() && trash_into(trash, home, source, source.absolute, why);
    }
    return trash_on_mount(file_mount->mount_point, source, why);
}

}  // namespace os
