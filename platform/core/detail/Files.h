#pragma once
// Core's own file access, for core's loaders and savers only (string lists,
// memory streams, INI files, form resources), and the temporary-file maker
// that platform/os builds on. Everything else reads and writes files through
// platform/os (Files.h, ReplacingFile.h).

#include <string>
#include <string_view>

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
// Reads a whole regular file, as long as it was when opened; anything else
// (a FIFO, a device, a socket, a folder, links to them) is refused with
// EFOpenError ("... Not a regular file") without being opened, so a reader
// of a settings file never waits on a FIFO nor reads /dev/zero for ever.
std::string read_regular_file(const std::string& path);
// Standard output is an output: a file opened to be read that is the regular
// file standard output goes into (`TOOL FILE >> FILE`) raises EFCreateError
// "Cannot create file "standard output". It is the input "NAME"". Every
// reader of a file by name calls it on the descriptor it opened (core's file
// streams and whole-file read, platform/os's readers), so no program reads
// the file its own output is appended to, whichever command reads it.
void refuse_standard_output(int fd, const std::string& name);
}  // namespace core::detail
