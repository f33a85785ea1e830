#pragma once
// The archive tool's packing commands:
//   compress [options] ARCHIVE MASK...   a ZIP archive of the files the masks name (new or updated);
//                                        options may also follow the archive's name, as zip takes them
//   list ARCHIVE                         the entries of a ZIP archive
//   delete ARCHIVE MASK...               entries deleted by name masks
//   comment ARCHIVE [...]                entry comments and the archive comment
//   recycle [--final] FILE...            files moved to the trash

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace archive {
// Runs one of the commands above; -1 when Args[0] names none of them,
// otherwise the exit status (0 when entries were written).
int RunCompressCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
// The positions of the files to pack in a compress command line (Args[0]
// the command): its arguments that are neither options, their values, nor
// the archive's name. None for any other command.
std::vector<std::size_t> CompressFileArguments(const std::vector<std::string>& Args);
// Usage lines of these commands.
const char* CompressCommandsUsage();
// Whether Path names something other than a regular file or a folder (a
// FIFO, a device, a socket), which a read would wait on or never finish;
// says so on Err ("archive-tool: F: not a regular file"). Looked at through
// a descriptor opened without waiting.
bool RefusedAsNotRegular(const std::string& Path, std::ostream& Err);
}  // namespace archive
