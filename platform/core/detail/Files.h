#pragma once
// Core's own file access, for core's loaders and savers only (string lists,
// memory streams, INI files, form resources), and the temporary-file maker
// that platform/os builds on. Everything else reads and writes files through
// platform/os (Files.h, ReplacingFile.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::detail {
// Writes `data` to `path` through a temporary file in the same folder, flushed
// and renamed over the target: on failure the old file is left whole. The new
// file keeps the replaced one's permissions, or gets 0666 less the umask.
// Raises EFCreateError with the reason.
void save_file(const std::string& path, std::string_view data);
// Makes `<folder><prefix><10 hex digits>.tmp` exclusively with mode 0600 and
// answers its descriptor (path in `path`), or -1 with the reason in `*error`.
// Shared with platform/os's temporary files, which are made the same way.
int make_temp_file(const std::string& folder, std::string_view prefix, std::string& path, int* error);
// Reads a whole file; raises EFOpenError ("Cannot open file ...") when it cannot.
std::string read_file(const std::string& path);
// The reason a file that could not be opened to be read is refused: the
// system's, except for "-" where no such file exists: readers by name take
// no standard input, and the tools' "-" means standard output or standard
// input only where their usage says so.
std::string open_failure_reason(const std::string& path, int error);
// The files this process has read, in one registry: every reader of a file
// by name notes the file it opened (core's file streams and whole-file read,
// platform/os's readers), platform/data its databases, the archive's folder
// scan the files it takes. An output is then refused over any of them
// (platform/os: ReadFiles.h).
struct ReadFile {
    std::uint64_t device = 0, inode = 0;
    std::string name;       // as it was read
    bool database = false;  // a database, whose companion files are its too
};
// Notes the regular file behind `fd`, read by the name `name`. Standard
// output and standard error are outputs: a file that is the regular file
// either goes into (`TOOL FILE >> FILE`, `2>> FILE`) raises EFCreateError
// "Cannot create file "standard output". It is the input "NAME"" (or
// "standard error"), so no program reads the file its own output is
// appended to, whichever command reads it.
void note_input(int fd, const std::string& name);
// The same for a file known by its identity (a folder scan's entry, a
// database a driver opens itself).
void note_input(std::uint64_t device, std::uint64_t inode, const std::string& name, bool database = false);
// Only the noting of note_input, without the refusal, for a file named or
// mapped before anything reads it: a standard stream into it is refused
// where the file is opened.
void remember_input(std::uint64_t device, std::uint64_t inode, const std::string& name);
// Only the refusal of note_input, for a file opened to be read and written
// (a spill file, a file updated in place), which is no input of the command.
void refuse_standard_streams(int fd, const std::string& name);
// The files noted so far, in the order they were first noted.
std::vector<ReadFile> read_files();
// The file noted with this identity, if any.
std::optional<ReadFile> read_file_of(std::uint64_t device, std::uint64_t inode);
// The files noted as databases (their companions are checked too).
std::vector<ReadFile> read_databases();
// Changes whenever a file is noted, so a writer checks again only then.
std::uint64_t read_files_generation();
// What reading a whole regular file gave: its bytes, or why they were not
// read. `error` is 0, the system's error number (ENOENT, EACCES, EISDIR for
// a folder, EIO), EFBIG when the file is larger than allowed (`size` says
// how large), or EINVAL with `not_regular` when it is no regular file (a
// FIFO, a device, a socket, links to them).
struct RegularFile {
    std::string bytes;
    int error = 0;
    bool not_regular = false;
    std::uint64_t size = 0;
};
// Reads a whole regular file of at most `max_bytes` in one pass from one
// open file, as long as it was when opened (a file replaced meanwhile is
// read whole as it was, never mixed with its successor); anything else is
// refused without being read, so a reader of a settings file never waits on
// a FIFO nor reads /dev/zero or a huge sparse file for ever.
RegularFile load_regular_file(const std::string& path, std::size_t max_bytes = std::size_t(-1));
// The same, raising EFOpenError ("... Not a regular file", "... Is a
// directory", "... Larger than N bytes") when the file is refused.
std::string read_regular_file(const std::string& path, std::size_t max_bytes = std::size_t(-1));
}  // namespace core::detail
