#pragma once
// The one way a program writes a file it makes: the new contents go into a
// temporary file beside the target, which replaces the target only when it is
// whole. A failure, or a writer dropped without commit, leaves the old file
// as it was and no temporary file behind (a program that called
// remove_temp_files_on_signals() also loses none to SIGTERM, SIGINT, SIGHUP).
//
// What stands at the path keeps its kind: a symbolic link is followed and the
// file it names is replaced; a device or FIFO is written directly; a folder,
// or a file this process may not write, is refused. The new file gets the
// permissions of the file it replaces, or 0666 less the umask. A writer that
// asks for Links::refuse gets a file in the path's own folder or nothing:
// see Links.

#include "platform/core/Streams.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class ReplacingFile {
public:
    // How the path is taken.
    //   follow: a symbolic link at the path is followed (a relative one from
    //     its folder, at most 40) and the file it names replaced; a device or
    //     FIFO is written directly.
    //   refuse: the path must name nothing, or a regular file on its own
    //     folder's file system, in that folder itself: a link at the name is
    //     never followed (ELOOP), a folder (EISDIR), a device or FIFO
    //     (EINVAL) and a file mounted over the name (EXDEV) are refused. What
    //     is checked is what the folder's descriptor holds: the folder is
    //     opened once, the name looked at in it without following a link,
    //     the new file made in it (O_EXCL, O_NOFOLLOW) and renamed there; an
    //     adopted file is opened without following a link and must be a
    //     regular file.
    // In both, every name lies in the folder opened at the start, and a
    // rename over a name never writes through what stood there.
    enum class Links { follow, refuse };
    // Whether the file replaced may be one the process has read.
    //   output: never (os::refuse_output_over_read_files, when the rule is
    //     on): refused as the writer is made and again at commit, so an
    //     input opened meanwhile counts too.
    //   its_input: the writer updates a file it read (an archive updated,
    //     a layout saved, a record rewritten).
    enum class Replaces { output, its_input };

    // Prepares the new contents of `path`. EFCreateError
    // "Cannot create file \"%s\". %s" when it cannot; "Cannot create a
    // temporary file in \"FOLDER/\" to replace \"%s\". %s" when the file
    // stands and may be written but its folder takes no new file. "-" is
    // standard output, and any name that opens to standard output or
    // standard error is that stream (os::standard_stream_of: `/dev/stdout`,
    // `/dev/fd/2`, a link to the file a stream was sent to): written through
    // the stream's descriptor where it stands (appended to what a `>>`
    // redirect holds, a pipe, a socket), never replaced.
    explicit ReplacingFile(const std::string& path, Links links = Links::follow,
                           Replaces replaces = Replaces::output);
    // Takes `finished`, a complete file on the target's file system, as the
    // new contents of `path` (its bytes are not copied; commit renames it,
    // or copies it beside the target and renames that where the two lie on
    // different mounts of one file system).
    // Null when it cannot serve: another file system, or a target that is
    // written directly; the caller then copies into a ReplacingFile instead.
    // Once taken, `finished` is removed unless committed; one that cannot be
    // opened again raises EFOpenError "Cannot open file \"FINISHED\". REASON".
    static std::unique_ptr<ReplacingFile> adopt(const std::string& finished, const std::string& path,
                                                Links links = Links::follow, Replaces replaces = Replaces::output);
    ~ReplacingFile();   // without commit(): the new file is removed, the target untouched
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream to write the new contents to (buffered). A write that fails
    // is short and LastError() says why (core::write_all raises for it), and
    // commit() then fails too.
    TStream& stream();
    // Appends the first `size` bytes of the open file `source` to the new
    // contents, copied by the kernel without passing through this process;
    // false, with nothing taken, when the kernel cannot copy between the two
    // (the caller then copies through stream()). A failure on the way is
    // reported as a failed write is.
    bool append_file(int source, std::int64_t size);
    // The file being written, for a writer that opens a file by name (write it
    // in place, do not rename over it); the target itself when written
    // directly; empty for standard output, which has no name to open.
    const std::string& work_path() const { return work_; }
    // `bytes` more were written to work_path() through a handle of the
    // caller's own: the new file goes to the disk behind them, as it does
    // behind writes through stream().
    void wrote_in_place(std::int64_t bytes);
    // The file that commit() replaces: the path, links followed.
    const std::string& target() const { return target_; }
    // Whether the target is a device or FIFO (or a standard stream), written directly.
    bool direct() const { return direct_; }

    // Flushes and syncs the new file, gives it its permissions and renames it
    // over the target, then syncs the folder. EWriteError "Disk full" when the
    // file system is full (or the file-size limit reached), EWriteError
    // "Cannot sync file ..." with the reason when the new file's sync fails,
    // EFCreateError with the reason otherwise; the old file is then left
    // whole. A failed sync of the folder after the rename fails the commit
    // too (EWriteError "Cannot sync folder "DIR". REASON"): the new file
    // then stands at the name, but its name may never reach the disk.
    void commit();
    // As commit(), but only while no file stands at the target: false, and the
    // new file removed, when one has appeared since.
    bool commit_if_absent();
    // Drops the new file (the same as destroying the writer without commit).
    void discard();

private:
    struct Adopted {};
    ReplacingFile(Adopted, const std::string& finished, const std::string& path, Links links, Replaces replaces);
    void refuse_over_inputs();
    void open_for(const std::string& path);
    void write_through(int stream);
    void open_folder();
    bool finish(bool replace);
    bool copy_over(bool replace);
    [[noreturn]] void fail(int err);
    // Another account's link or file in a shared folder, on the way to the
    // target or at it: EFCreateError naming it (`why`).
    [[noreturn]] void fail_planted(const std::string& why);
    // A sync that failed is a failed write (EWriteError naming the file or
    // folder and the reason), not a file that could not be made.
    [[noreturn]] void fail_sync(int err, const std::string& what, const char* kind);

    std::string path_;     // as the caller named it (for messages)
    std::string target_;   // links followed
    std::string work_;     // the temporary file, or the target when direct
    Links links_ = Links::follow;
    Replaces replaces_ = Replaces::output;
    int dir_ = -1;         // the target's folder (O_PATH), where it is renamed
    std::string name_;     // the target's name in dir_
    int work_dir_ = -1;    // the folder work_at_ is taken in (dir_, or AT_FDCWD)
    std::string work_at_;  // the temporary file's name there
    std::uint32_t mode_ = 0;
    int fd_ = -1;
    bool direct_ = false;
    bool done_ = false;
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    struct Cleanup;
    std::unique_ptr<Cleanup> cleanup_;
};

// Writes `data` as the whole new contents of `path` through a ReplacingFile.
void write_file(const std::string& path, std::string_view data,
                ReplacingFile::Replaces replaces = ReplacingFile::Replaces::output);

}  // namespace os
