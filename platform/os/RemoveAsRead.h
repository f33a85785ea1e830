#pragma once
// Removing a file that was read (a source packed into an archive and then
// moved into it, a backup handed to the trash): only while its name still
// stands for that very file, unchanged since it was read (FileAsRead).
//
// The name is opened in its folder's descriptor (a link followed, as the
// reader followed it) and the opened file is compared with the state read.
// The entry is then renamed away (into the trash, or aside in its own folder
// under a hidden name, where it is deleted), and what was renamed is looked
// at again: it must be the entry that was checked, and its file must still
// have the size and write time read (the rename itself changes its status
// time). Otherwise it is put back under its name. So a file put at the name
// meanwhile (a log rotated: the old one renamed, a new one made) is never
// the one removed, nor is a file written after it was read.
//
// What no call of the system closes: a program that already holds the file
// open may write to it in the moment between the last look and the rename
// (into the trash: those bytes are in the trashed file) or the deletion (they
// go with it). A process killed outright (SIGKILL) between the rename aside
// and the deletion leaves the file under its hidden name
// (".NAME.<10 hex digits>.del" beside it); other signals wait for the step to
// end.

#include <string>

#include "platform/core/ServiceSlot.h"
#include "platform/os/Files.h"

namespace os {

// What a look at a read file's name found.
enum class AsRead {
    same,      // the name stands for the file read, unchanged
    gone,      // nothing has the name any more
    replaced,  // another file has the name now; it is left as it is
    changed,   // the file was written, truncated or changed since it was read
    failed,    // it could not be opened, renamed or deleted (an errno says why)
};

// A name in an open folder (a descriptor, O_PATH allowed) checked against the
// state read: the file opened through the name and held while it is renamed.
class NameAsRead {
public:
    NameAsRead(int dir, const std::string& name, const FileAsRead& as_read);
    ~NameAsRead();
    NameAsRead(const NameAsRead&) = delete;
    NameAsRead& operator=(const NameAsRead&) = delete;
    // same when the name stands for the file read, unchanged.
    AsRead result() const { return result_; }
    // The errno of a failed look.
    int error() const { return error_; }
    // After the name was renamed to `to` in `to_dir`: same when what moved is
    // the entry checked and its file still has the size and write time read.
    AsRead moved(int to_dir, const std::string& to) const;

private:
    int handle_ = -1;
    FileAsRead as_read_;
    FileIdentity entry_;  // the name's own entry (a link's, not its file's)
    AsRead result_ = AsRead::failed;
    int error_ = 0;
};

// Deletes the file at `path` only while it is the file `as_read` describes,
// unchanged (above): same when it was deleted; otherwise the file stays at
// its name, and for failed `error` (when given) gets the errno.
AsRead remove_file_as_read(const std::string& path, const FileAsRead& as_read, int* error = nullptr);

// Called between the look at a read file's name and its rename, with the
// folder and the name (empty: nothing). Tests put another file at the name
// there.
inline core::ServiceSlot<void (*)(int dir, const char* name)> before_rename_call;

}  // namespace os
