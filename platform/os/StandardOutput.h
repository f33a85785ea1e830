#pragma once
// The end of a tool's run: what it printed on standard output must have
// reached its file, pipe or device, or the run failed.

#include "platform/os/ToolOptions.h"

#include <string>
#include <string_view>

namespace os {

// Whether `path` names what standard output writes to (the same file,
// pipe or device: device and inode, links followed, so `/dev/stdout` and
// the file the output was sent to alike). A command whose output file is
// standard output prints its own report on standard error instead.
bool is_standard_output(const std::string& path);

// Keeps the errno of a write to standard output that failed on the spot (a
// large text written past the stream's buffer), for flush_standard_output,
// which can no longer learn it once later calls have reset errno.
void note_standard_output_error(int error);

// Flushes standard output (std::cout and the C stream beneath it). Answers 0
// when everything written to it got through, else the errno of the failed
// write when it is known, or -1 when only the failure is.
int flush_standard_output();

// A tool's last step: flushes standard output and answers `status` when that
// worked; otherwise prints "<tool>: cannot write standard output[: <reason>]"
// (in the tool's language) on stderr and answers 1 (or `status`, when that
// already tells of a failure).
int finish_standard_output(std::string_view tool, int status, ToolLanguage language = ToolLanguage::english);

}  // namespace os
