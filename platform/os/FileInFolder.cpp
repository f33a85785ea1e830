/*
 * Opens a file by its name relative to an opened folder and records what regular_in_folder later
 * compares: the folder's device and inode, the mount id of the folder and the mount id of the
 * file. open splits the path with folder_and_name, opens and stats the folder, then opens the name
 * with openat and takes the status from the opened descriptor, never from the path. Moves hand the
 * descriptor over and leave -1 behind, so only one object ever closes it.
 */
#include "platform/os/FileInFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace os {

namespace {

// The id of the mount an open file was reached through; 0 when the system
// does not tell.
std::uint64_t mount_id_of(int fd) {
    struct statx sx {};
    // statx with AT_EMPTY_PATH and an empty path describes fd itself; when stx_mask lacks
    // STATX_MNT_ID the result is 0.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return 0;
    return sx.stx_mnt_id;
}

}  // namespace

FileInFolder::FileInFolder(FileInFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), error_(other.error_), status_(other.status_),
      folder_(other.folder_), folder_mount_(other.folder_mount_), file_mount_(other.file_mount_) {}

FileInFolder& FileInFolder::operator=(FileInFolder&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first, so assigning over an opened object does not
        // leak it.
        close();
        handle_ = std::exchange(other.handle_, -1);
        error_ = other.error_;
        status_ = other.status_;
        folder_ = other.folder_;
        folder_mount_ = other.folder_mount_;
        file_mount_ = other.file_mount_;
    }
    return *this;
}

FileInFolder FileInFolder::open(const std::string& path) {
    FileInFolder file;
    const auto split = folder_and_name(path);
    if (!split) {
        // A path whose last component is empty, "." or "..", such as "dir/", names no file and
        // fails as a folder would.
        file.error_ = EISDIR;
        return file;
    }
    const std::string& folder = split->folder;
    const std::string& name = split->name;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        file.error_ = errno;
        return file;
    }
    struct stat folder_st {};
    if (::fstat(dir, &folder_st) != 0) {
        file.error_ = errno;
        ::close(dir);
        return file;
    }
    file.folder_ = {static_cast<std::uint64_t>(folder_st.st_dev), static_cast<std::uint64_t>(folder_st.st_ino)};
    file.folder_mount_ = mount_id_of(dir);
    // O_NOFOLLOW makes a final symbolic link fail with ELOOP, and O_NONBLOCK keeps a FIFO with no
    // writer from blocking the open.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    file.error_ = fd < 0 ? errno : 0;
    ::close(dir);
    if (fd < 0) return file;
    const auto status = handle_status(fd);
    if (!status) {
        file.error_ = errno;
        ::close(fd);
        return file;
    }
    // Reads of a regular file wait as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.handle_ = fd;
    file.status_ = *status;
    file.file_mount_ = mount_id_of(fd);
    return file;
}

void FileInFolder::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

}  // namespace os
