#pragma once
// Files and folders as the system needs them from the operating system: the
// executable's own path, the temporary folder and unique temporary files,
// file times, the class library's attribute bits mapped from POSIX. A file
// the program makes is written through ReplacingFile (ReplacingFile.h).

#include "platform/core/DateUtils.h"
#include "platform/core/ServiceSlot.h"
#include "platform/os/SignalCleanup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Absolute path of the running executable (/proc/self/exe); EOSError when unreadable.
std::string executable_path();
// Its folder, with a trailing '/' (settings files live there).
std::string executable_dir();

// The temporary-files folder with a trailing '/': $TMPDIR when it names an
// existing folder, else /tmp.
std::string temp_dir();
// Creates a new empty file `<dir>/<prefix><random>.tmp` exclusively (O_EXCL,
// mode 0600) and answers its path; `dir` empty means temp_dir().
// EOSError when the folder cannot take it.
std::string create_temp_file(std::string_view prefix, std::string_view dir = {});
// The same, answering the open descriptor (read-write; the caller closes it)
// and the path in `path`; -1 and the errno in *error when the folder cannot
// take it.
int open_temp_file(const std::string& dir, std::string_view prefix, std::string& path, int* error = nullptr);

// Modification time of a file or folder as a local date-time; nullopt when absent.
std::optional<TDateTime> file_modified(const std::string& path);
// Sets the modification time (local date-time, to the millisecond); EOSError on failure.
void set_file_modified(const std::string& path, TDateTime when);

// Attribute bits (faReadOnly, faHidden, faDirectory, faArchive) of a path, or -1
// when absent: read-only = the owner may not write, hidden = the name starts with
// '.', directory = a folder, archive = a regular file.
int file_attributes(const std::string& path);
// Adds or removes write permission (for everyone who had it / the owner);
// false when the path does not exist or cannot be changed.
bool set_read_only(const std::string& path, bool read_only);

// Reads a whole file; EFOpenError ("Cannot open file ...") when it cannot.
std::string read_file(const std::string& path);
// The most bytes a settings file read whole may hold (a connection's file
// data source, the backup job's settings file).
inline constexpr std::size_t kMaxSettingsFile = 65536;
// Reads a whole small settings file: a regular file of at most `max_bytes`
// bytes, opened without waiting (a FIFO, a device or a folder is refused,
// never waited on or read without end), read in one pass from one open
// file. EFOpenError ("Cannot open file ...") naming the file and the reason
// when it is not such a file; EFCreateError when it is the file standard
// output goes into.
std::string read_small_file(const std::string& path, std::size_t max_bytes);
// A small file of the system's own (/proc, /sys), whose size it gives as 0,
// read to its end; "" when it cannot be read. Not noted as read.
std::string read_system_file(const std::string& path);
// The same, answering why instead of raising: `error` is 0 (`bytes` read),
// the system's error number (ENOENT, EACCES, EISDIR, EIO), EINVAL with
// `not_regular` for a FIFO, device or socket, or EFBIG when the file is
// larger than `max_bytes` (`size` is its size).
struct SmallFile {
    std::string bytes;
    int error = 0;
    bool not_regular = false;
    std::uint64_t size = 0;
};
SmallFile load_small_file(const std::string& path, std::size_t max_bytes);

enum class Renamed { yes, taken, no };
// Renames `from` to `to` only when `to` is free: never replaces, never copies
// (a move across file systems fails). On a file system without
// RENAME_NOREPLACE it looks first.
Renamed rename_no_replace(const std::string& from, const std::string& to);
// The same with each name taken in an open folder (a descriptor, O_PATH
// allowed; AT_FDCWD for the current folder), so that the folders checked are
// the folders renamed in. errno tells why when the answer is no.
Renamed rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// ---- Identity, status and permissions -----------------------------------

// Which file a path or descriptor names: equal identities are the same file.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class FileKind { regular, directory, link, other };

// What the file system says of a file.
struct FileStatus {
    FileKind kind = FileKind::other;
    std::int64_t size = 0;
    std::int64_t mtime = 0;      // modification time, seconds since the Unix epoch
    std::int64_t mtime_ns = 0;   // the same in nanoseconds
    std::uint32_t mode = 0;      // permission bits (07777)
    std::uint32_t group = 0;     // the group that owns it
    FileIdentity id;
    bool is_regular() const { return kind == FileKind::regular; }
    bool is_directory() const { return kind == FileKind::directory; }
    bool is_link() const { return kind == FileKind::link; }
    bool owner_may_write() const { return (mode & 0200) != 0; }
};

// Status of a path, links followed; nullopt when absent or unreadable.
std::optional<FileStatus> file_status(const std::string& path);
// Status of the path itself (a link is reported as a link).
std::optional<FileStatus> link_status(const std::string& path);
// Status of an open descriptor.
std::optional<FileStatus> handle_status(int handle);

// A file as a reader found it: which file, how long, when its bytes were last
// written and when its status last changed (nanoseconds). Two equal states
// are one file that nothing wrote, truncated or changed in between, as far as
// the file system can tell (a write within one tick of its clock that keeps
// the size is the one change it cannot show).
struct FileAsRead {
    FileIdentity id;
    std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileAsRead&) const = default;
};
// The state of the file behind an open descriptor.
std::optional<FileAsRead> handle_as_read(int handle);

enum class FileTime { created, modified, accessed };
// One time of an open file in seconds since the Unix epoch. "created" is the
// birth time where the file system keeps one, else the last status change.
std::optional<std::int64_t> handle_time(int handle, FileTime which);

// Permissions a new file gets: 0666 less the process's umask.
std::uint32_t new_file_mode();
// While it lives, new files get no permission bit that `mode` lacks (the
// process's umask widened to that); the umask is put back when it goes.
class NewFilesAtMost {
public:
    explicit NewFilesAtMost(std::uint32_t mode);
    ~NewFilesAtMost();
    NewFilesAtMost(const NewFilesAtMost&) = delete;
    NewFilesAtMost& operator=(const NewFilesAtMost&) = delete;

private:
    std::uint32_t before_;
};
// Sets the permission bits; false on failure.
bool set_file_mode(const std::string& path, std::uint32_t mode);
bool set_handle_mode(int handle, std::uint32_t mode);
// Gives the file at path (a link itself, never what it leads to) to the
// group; false when this process may not.
bool set_file_group(const std::string& path, std::uint32_t group);
// Whether this process may write into path (a folder: create entries in it).
bool may_write(const std::string& path);
// Why path cannot be opened as a file to read: the system's error number
// (EISDIR for a folder), 0 when it can.
int read_open_error(const std::string& path);
// Why the open file cannot be read to its end: the system's error number of
// the first read that fails (EIO for a bad disk), 0 when every read succeeds.
int handle_read_error(int handle);

// ---- Folders and files -------------------------------------------------

// The current folder with a trailing '/'; "./" when it cannot be read.
std::string current_dir();
// A path's folder ("." for a bare name, "/" for a name at the root) and its
// last name; nullopt when that name is "", "." or "..", which name no file
// in the folder.
struct FolderAndName {
    std::string folder, name;
};
std::optional<FolderAndName> folder_and_name(const std::string& path);
// Opens the folder `name` of the open folder `parent` to read, without
// following a link: its descriptor, or -1 with errno set (ELOOP when the
// name is a link, ENOTDIR when it is another kind of file).
int open_folder_at(int parent, const std::string& name);
// Makes one folder (mode 0777 less the umask); true when it exists afterwards
// as a folder.
bool make_dir(const std::string& path);
// Removes a file or link (never a folder); false when it could not.
bool remove_file(const std::string& path);
// Removes an empty folder; false when it could not.
bool remove_dir(const std::string& path);
// Makes a new folder `<dir>/<prefix><random>` of this user alone (0700) and
// answers its path (no trailing '/'); "" and the errno in *error when `dir`
// cannot take it.
std::string create_temp_dir(const std::string& dir, std::string_view prefix, int* error = nullptr);
// A folder that a run killed where no clean-up runs (SIGKILL, a power cut)
// left in `dir`: `name`, a real folder (never a link) of this user that no
// process holds (FolderLock), is emptied of the regular files whose names
// `leftover` accepts and then removed. Nothing is reached through a link: the
// folder is opened without following one and held while it is emptied, and
// its files are removed from that descriptor. False, and the folder stays,
// when it is held, is not this user's, or still holds anything else.
bool remove_abandoned_folder(const std::string& dir, const std::string& name,
                             const std::function<bool(std::string_view name)>& leftover);

// Files a process killed where no clean-up runs (SIGKILL, a power cut) left
// in `dir`: each regular file of this user whose name `leftover` accepts and
// that no process holds (a writer holds its file with flock while it
// writes, as os::ReplacingFile does, until it is renamed) is removed.
// Nothing is reached through a link; a file is removed only while this
// process holds it and it still stands at its name. Answers how many were
// removed.
int remove_abandoned_files(const std::string& dir, const std::function<bool(std::string_view name)>& leftover);

// An entry of a folder: its name and the status of the entry itself (a link
// is reported as a link; file_status of its path follows it).
struct DirEntry {
    std::string name;
    FileStatus status;
};
// The entries of a folder other than "." and "..", in the folder's own
// order; empty when it cannot be read. Entries whose status cannot be read
// are left out. `error`, when given, gets the errno of the first thing that
// could not be read (the folder, or an entry's status: a folder that may be
// read but not searched), or 0.
std::vector<DirEntry> list_dir(const std::string& dir, int* error = nullptr);

// Flushes a folder's entries (after a rename into it) to its device. False,
// with errno set, when the sync failed: what was renamed into it may not be
// on the disk. A folder this process may not read cannot be synced and
// answers true, as does a file system that cannot sync a folder (EINVAL).
bool sync_dir(const std::string& dir);
// The same for an open folder (a descriptor, O_PATH allowed).
bool sync_dir_handle(int dir);
// The call sync_dir makes on the folder it opened (fsync when empty):
// answers 0, or -1 with errno set. Tests install one that fails.
inline core::ServiceSlot<int (*)(int)> sync_dir_call;
// Flushes an open file's data to its device; false on failure.
bool sync_handle(int handle);

// Syncs a growing file's data to its device on a thread of its own, a few
// megabytes behind its writer, so that the sync that makes the file durable
// at the end has little left to wait for. A device with a write cache is
// told to empty it at every sync, and what it holds then is what that sync
// waits for: starting the write-back alone leaves all of it to the last
// one. The owner still syncs at the end. The kernel reports a write-back
// error once per open file, to the first sync that asks: the first error a
// sync behind met is kept, and the owner takes it from settle() (its own
// final sync may answer success after it). The handle stays open while the
// object lives; the thread starts with the first sync and ends with
// settle() or the object (either waits for a sync under way).
class SyncBehind {
public:
    static constexpr std::int64_t kEvery = 4 << 20;
    explicit SyncBehind(int handle, std::int64_t every = kEvery);
    ~SyncBehind();
    SyncBehind(const SyncBehind&) = delete;
    SyncBehind& operator=(const SyncBehind&) = delete;
    // `bytes` more were written to the file (through any handle).
    void wrote(std::int64_t bytes);
    // How many syncs have been asked for so far.
    int syncs() const { return asked_; }
    // Ends the syncs (waiting for one under way) and answers the first error
    // one of them met (an errno), 0 when none did. No sync starts after it.
    int settle();

private:
    struct Thread;
    int handle_;
    std::int64_t every_, unsynced_ = 0;
    int asked_ = 0;
    int error_ = 0;
    bool settled_ = false;
    std::unique_ptr<Thread> thread_;
};

// The call a SyncBehind makes to sync a file's data (fdatasync when empty):
// answers 0, or -1 with errno set. Tests install one that fails.
inline core::ServiceSlot<int (*)(int)> sync_behind_call;

// Makes a file with prefix and a unique suffix in folder and removes it again.
// The file is made and removed with signals held (SignalsHeld), so a signal
// never leaves it behind, and held (flock) while it exists, so that what a
// process killed outright meanwhile left is known from a live one's
// (remove_abandoned_probes).
struct Probe {
    int create_error = 0;   // errno when the file could not be made (EROFS: read-only file system)
    bool removed = false;   // the file was made and removed again
    int remove_error = 0;   // errno when it was made but could not be removed
    std::string path;       // the file made (still there when remove_error is set)
};
Probe probe_create(const std::string& folder, std::string_view prefix);
// Probes a process killed outright (SIGKILL, a power cut) between making and
// removing them left in `folder`, or could not remove (EIO): the empty
// regular files of this user named `<prefix><10 hexadecimal digits>.tmp`
// that no process holds, as remove_abandoned_files removes them. Answers
// how many were removed.
int remove_abandoned_probes(const std::string& folder, std::string_view prefix);

// ---- Random bytes ------------------------------------------------------

// Fills out with bytes from the kernel's random source; EOSError when none.
void random_bytes(void* out, std::size_t count);

// ---- Exclusive file lock ----------------------------------------------

// An existing file held for one pass: an exclusive advisory lock that
// another holder, in this process or another, cannot take meanwhile, and the
// file's identity, size and modification time when it was locked. The lock
// is a write lock of the open file description (fcntl F_OFD_SETLK) on the
// file opened for writing: only an account that may write the file holds
// it. A reader's lock never stands in its way: a flock is of another kind,
// and where readers hold read locks (fcntl) the file is held with a read
// lock instead, another update that goes on meanwhile found by unchanged().
class FileLock {
public:
    enum class Result { locked, busy, missing, failed };
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Opens and locks a regular file without waiting; busy when another holds it.
    Result acquire(const std::string& path);
    // Why the last acquire failed (an errno; 0 when unknown).
    int error() const { return error_; }
    // Whether the path still names the locked file, as it was when locked.
    bool unchanged() const;
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
    FileIdentity id_;
    std::int64_t size_ = 0, mtime_ns_ = 0;
};

// A folder held by one process at a time (one run of a job per folder): an
// exclusive advisory lock (flock) on the folder itself, so nothing is made in
// it, and a holder that dies, even by SIGKILL, leaves no lock behind. Held
// shared, it has any number of shared holders and keeps an exclusive one out
// (and is kept out by one).
class FolderLock {
public:
    // locked; busy: another holds it; missing: no such folder; failed: the
    // folder cannot be opened or its file system keeps no such locks.
    enum class Result { locked, busy, missing, failed };
    enum class Share { exclusive, shared };
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Takes the lock without waiting.
    Result acquire(const std::string& folder, Share share = Share::exclusive);
    void release();
    // The system's error number of the last missing or failed acquire (ENOLCK:
    // a file system without locks), 0 otherwise.
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// The account's home as the password database gives it (never $HOME, which
// a session sets and a program started with an empty environment lacks): the
// same for every run of the account. "" when it gives none.
std::string account_home();

// One name of a folder held by one process of this account at a time: an
// exclusive advisory lock (flock) on a file in the account's own lock
// folder, named after `name` and the folder's device and inode, so that the
// folder needs no file of its own (it may be one the program may only read)
// and the same name of another folder is another lock. Only this account
// (and the administrator) can open, make or remove anything there, so no
// other account can hold a lock, plant a file at its name or keep a run out.
//
// The lock folder is `<home>/.cache/PROGRAM` (the account's home as the
// password database gives it, never $HOME) when the home and its .cache are
// closed to other accounts (owned by this account or root, writable by no one
// else), else `PROGRAM-UID` in the system's shared lock folder (/run/lock, else
// /var/lock, else /tmp: root's and sticky, so only its maker removes or
// renames it). The folder itself must be this account's and private
// (0700: made so when missing, refused otherwise) and take new files (a
// home on a read-only disk that already holds the folder does not: the
// shared lock folder serves then), and is not reached
// through a link. The choice depends on the account alone, never on a
// session's environment (a run from cron and one from a login meet). A
// holder that dies leaves no lock behind; its file is taken over by the
// next.
class NameLock {
public:
    // locked; busy: another process of this account holds it; missing: no
    // such folder; failed: no lock folder of this account's own, or its file
    // system keeps no locks (error() and failed_at() say why and where).
    enum class Result { locked, busy, missing, failed };
    // `program` names the lock folder (a file name, no '/').
    explicit NameLock(std::string program);
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    // Takes the lock on `name` (a file name's beginning, no '/') of `folder`
    // without waiting.
    Result acquire(const std::string& folder, const std::string& name);
    // Lets go, removing the lock file. A signal that ends the process while
    // the lock is held removes it too (SignalCleanup.h).
    void release();
    // The system's error number of the last missing or failed acquire, 0
    // otherwise, and the folder or file where it failed.
    int error() const { return error_; }
    const std::string& failed_at() const { return failed_at_; }
    // The lock folder of this account for `program` (made when missing);
    // empty when none can be used.
    static std::string lock_folder(const std::string& program);
    // The name of the file that holds `name` of the folder `folder_id`.
    static std::string file_name(const FileIdentity& folder_id, const std::string& name);

private:
    std::string program_;
    int dir_ = -1;
    int fd_ = -1;
    std::string name_;
    int error_ = 0;
    std::string failed_at_;
    SignalCleanupPath on_signal_;
};

// ---- A file's bytes --------------------------------------------------

// The bytes of a regular file, mapped read-only rather than copied when the
// system lets it (a copy otherwise). EFOpenError when the file cannot be read;
// EFCreateError when it is the file standard output goes into
// (core::detail::note_input, as for every reader).
class FileBytes {
public:
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    const std::uint8_t* data() const { return map_ ? static_cast<const std::uint8_t*>(map_) : copy_.data(); }
    std::size_t size() const { return map_ ? size_ : copy_.size(); }

private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> copy_;
};

}  // namespace os
