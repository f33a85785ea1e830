#pragma once
// The desktop's trash (the freedesktop.org trash rules): a file goes to the
// home trash when it lies on the home trash's own mount, else to the trash
// at the top of the mount it lies on ($topdir/.Trash/$uid when an
// administrator made $topdir/.Trash, else $topdir/.Trash-$uid). The mount
// is the one /proc/self/mountinfo says holds the file's folder, so a folder
// bound from another file system's folder (a container volume, a service's
// BindPaths=) has its trash at the top of that bind mount. A file is only
// ever renamed into a trash, never copied, so a file that no trash on its
// own mount can take stays where it is.
//
// Nothing in a trash is reached through a link: each trash folder is opened
// without following one and must be a folder of this user (the shared
// .Trash a sticky one), and the .trashinfo file and the file's new name are
// made in those folders' descriptors, never replacing what stands there.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/RemoveAsRead.h"

namespace os {

// Why a file did not go to the trash: the file or folder where it failed
// (the file itself, a trash folder, the .trashinfo file, the file's name in
// files/) and the system's reason (an errno).
struct TrashFailure {
    std::string path;
    int error = 0;
    // For a file moved only as it was read: what stood in the way when it is
    // not `same` (error is then 0). The file stays at its name, or, where a
    // file put there meanwhile was moved and could not be put back, in the
    // trash at `path`.
    AsRead found = AsRead::same;
    // The account's home, when the failure lies in it or is it (the home
    // trash, or the folders above it, could not be made): the home is then
    // what cannot be written.
    std::string home;
};

// Moves the file (or folder, or link itself) at path into the trash and
// records where it came from; false when it cannot, and then nothing has
// changed and `why`, when given, says where and why. A .trashinfo file is
// removed again when the move fails, and also when a signal ends the process
// between writing it and the move (for a program that called
// remove_temp_files_on_signals()); it is held (flock) from the moment it is
// made until its file is in the trash or it is removed again.
bool move_to_trash(const std::string& path, TrashFailure* why = nullptr);
// The same for a file that was read, given as it was read: it is moved only
// while its name still stands for that file, unchanged (RemoveAsRead.h); what
// moved is looked at in the trash and put back when it is not that file.
bool move_to_trash(const std::string& path, const FileAsRead& as_read, TrashFailure* why = nullptr);

// Records a process killed where no clean-up runs (SIGKILL, a power cut)
// left between making a .trashinfo file and moving its file: in the trash
// that would take a file of `folder`, each .trashinfo of this user whose
// file is not in files/, that no process holds (a live move holds its
// record), and whose recorded path is a file of `folder` whose name
// `leftover` accepts is removed; so is such a record that records no path
// (its writer was killed before it was written whole) when `leftover`
// accepts the name it gives its file (less a number added to it, "NAME.2").
// Answers how many were.
int remove_orphan_trash_records(const std::string& folder,
                                const std::function<bool(std::string_view name)>& leftover);

// A file of a folder in the trash: its name in files/, the room it takes on
// the disk (allocated bytes), and when its record was written (nanoseconds
// since the epoch), which is when it was moved there.
struct TrashedFile {
    std::string name;
    std::uint64_t bytes = 0;
    std::int64_t moved = 0;
};

// What the trash a file of `folder` goes to holds of that folder's files
// whose names `accept` takes: this user's regular files in files/, each with
// its record in info/ (a regular file of this user) whose recorded path is
// that file of `folder`. Oldest first (by the time of the record, then by
// name). Nothing else of the trash is ever counted.
std::vector<TrashedFile> trashed_files_of(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& accept);

// How much of a folder's files a trash keeps (trim_trashed_files).
struct TrashBound {
    // They take at most this many bytes, `incoming` included.
    std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Bytes about to join them (a file about to be moved in).
    std::uint64_t incoming = 0;
    // At least this many bytes stay free (for this user) on the folder's
    // file system.
    std::uint64_t free_at_least = 0;
};

// Removes for good, oldest first, the files trashed_files_of(folder, accept)
// finds while they (and `bound.incoming`) take more than `bound.most` bytes
// or less than `bound.free_at_least` bytes are free on the folder's file
// system; never the newest of them, and never a file whose record a process
// holds (a move into the trash under way). Each goes with its record (the
// file first: a process killed between the two leaves a record without its
// file, which remove_orphan_trash_records takes). Answers how many went.
int trim_trashed_files(const std::string& folder, const std::function<bool(std::string_view name)>& accept,
                       const TrashBound& bound);

// The home trash: $XDG_DATA_HOME/Trash (when it is an absolute path), else
// .local/share/Trash in the account's home, the home taken from the
// password database (never from $HOME, which a program started with an
// empty environment lacks); "" when the account has no home there.
std::string home_trash_dir();

}  // namespace os
