/*
 * Deletes a read file only while its name still leads to the same unchanged file. NameAsRead opens
 * the name through a folder descriptor and compares both the opened file and the name's own entry
 * with the FileAsRead state. It keeps that descriptor open. remove_file_as_read renames the entry
 * to a hidden name and asks NameAsRead::moved whether the moved entry and its file are still the
 * ones checked. It then either unlinks the entry or renames it back.
 */
#include "platform/os/RemoveAsRead.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/SignalCleanup.h"

namespace os {

namespace {

FileIdentity identity_of(const struct stat& st) { return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }

// A name for the entry while it is deleted: hidden, beside it, unused.
std::string hidden_name(const std::string& name) {
    // 5 random bytes give 10 hex digits. With the name cut to 200 bytes, the result is at most
    // 1+200+1+10+4 = 216 bytes.
    std::uint8_t bytes[5];
    random_bytes(bytes, sizeof bytes);
    char hex[11];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]);
    // Within the longest name a folder takes (255 bytes).
    return "." + name.substr(0, 200) + "." + hex + ".del";
}

}  // namespace

NameAsRead::NameAsRead(int dir, const std::string& name, const FileAsRead& as_read) : as_read_(as_read) {
    // O_NONBLOCK keeps a FIFO found at the name from blocking the open. A link is followed, as the
    // reader followed it.
    handle_ = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle_ < 0) {
        error_ = errno;
        // ENOENT means nothing has the name any more; any other errno is a failure.
        result_ = error_ == ENOENT ? AsRead::gone : AsRead::failed;
        return;
    }
    struct stat file {}, entry {};
    // fstat describes the file opened, while fstatat without following describes the entry itself,
    // which for a link is the link's own inode.
    if (::fstat(handle_, &file) != 0 || ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        result_ = error_ == ENOENT ? AsRead::gone : AsRead::failed;
        return;
    }
    entry_ = identity_of(entry);
    const auto now = handle_as_read(handle_);
    // result_ keeps its initial value, failed, when the opened file's state cannot be read.
    if (!now) {
        error_ = errno;
        return;
    }
    // The entry looked at must be the one opened (a link leads to it), and
    // the file the one read, untouched.
    if (now->id != as_read.id || !S_ISREG(file.st_mode) || (!S_ISLNK(entry.st_mode) && entry_ != now->id))
        result_ = AsRead::replaced;
    else if (!(*now == as_read))
        result_ = AsRead::changed;
    else
        result_ = AsRead::same;
}

NameAsRead::~NameAsRead() {
    if (handle_ >= 0) ::close(handle_);
}

// Compares the entry now at `to` with the entry checked when constructed, so a moved link still
// matches. The file is then judged only by size and write time.
AsRead NameAsRead::moved(int to_dir, const std::string& to) const {
    struct stat entry {};
    if (::fstatat(to_dir, to.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || identity_of(entry) != entry_)
        return AsRead::replaced;
    const auto now = handle_as_read(handle_);
    if (!now || now->size != as_read_.size || now->mtime_ns != as_read_.mtime_ns) return AsRead::changed;
    return AsRead::same;
}

AsRead remove_file_as_read(const std::string& path, const FileAsRead& as_read, int* error) {
    int ignored = 0;
    // why refers either to the caller's errno slot or to a local, so every branch can set it
    // unconditionally.
    int& why = error ? *error : ignored;
    why = 0;
    const auto split = folder_and_name(path);
    if (!split) {
        why = EINVAL;
        return AsRead::failed;
    }
    const std::string& folder = split->folder;
    const std::string& name = split->name;
    // O_PATH is enough, since the folder serves only as the base of the *at calls.
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = errno;
        return why == ENOENT ? AsRead::gone : AsRead::failed;
    }
    AsRead result = AsRead::same;
    {
        // checked holds the file open until the block ends, after the unlink or the rename back.
        const NameAsRead checked(dir, name, as_read);
        result = checked.result();
        why = checked.error();
        if (result == AsRead::same) {
            // Renamed aside, looked at again, then deleted: a signal waits
            // until the name is back or the file is gone.
            const std::string aside = hidden_name(name);
            SignalsHeld held;
            // The hook runs inside the signal hold, between the check and the rename.
            if (const auto hook = before_rename_call.get()) hook(dir, name.c_str());
            const Renamed renamed = rename_no_replace_at(dir, name, dir, aside);
            if (renamed != Renamed::yes) {
                // Renamed::taken means the hidden name already exists. It is reported as EEXIST,
                // since errno need not say so.
                why = renamed == Renamed::taken ? EEXIST : errno;
                result = why == ENOENT ? AsRead::gone : AsRead::failed;
            } else {
                result = checked.moved(dir, aside);
                // The entry is unlinked only when moved found the same entry and file. A failed
                // unlink leaves it at the hidden name, and it is then put back.
                if (result == AsRead::same && ::unlinkat(dir, aside.c_str(), 0) != 0) {
                    why = errno;
                    result = AsRead::failed;
                }
                // Not the file read, or not deleted: back under its name.
                if (result != AsRead::same && rename_no_replace_at(dir, aside, dir, name) != Renamed::yes) {
                    // If putting the file back fails, it stays under its hidden name and failed
                    // replaces the replaced or changed found before.
                    why = errno != 0 ? errno : EEXIST;
                    result = AsRead::failed;
                }
            }
        }
    }
    ::close(dir);
    // The folder is closed only after checked's destructor has closed the file.
    return result;
}

}  // namespace os
