#pragma once
// The end of a tool's run: what it printed on standard output must have
// reached its file, pipe or device, or the run failed.

#include "platform/os/Files.h"
#include "platform/os/ToolOptions.h"

#include <string>
#include <string_view>

namespace os {

// The standard stream an output named `path` is: 1 for standard output, 2
// for standard error, 0 for neither. "-" is standard output; any other name
// is decided by what it opens to, never by its spelling: the file, pipe,
// socket or device behind descriptor 1 (or 2), device and inode, links
// followed, so `/dev/stdout`, `/dev/fd/2`, `/proc/self/fd/1` and a hard or
// symbolic link to the file a stream was sent to are that stream alike.
// When both streams go to one file, it is standard output. Such an output
// is written through the stream's descriptor, where it stands (appended to
// what a `>>` redirect holds), never replaced (os::ReplacingFile).
int standard_stream_of(const std::string& path);
// The same for what stands at `id` (a file looked at without following a link).
int standard_stream_of(const FileIdentity& id);

// Whether `path` is standard output (standard_stream_of(path) == 1). A
// command whose output file is standard output prints its own report on
// standard error instead.
bool is_standard_output(const std::string& path);

// A tool's very first step: a standard descriptor (0, 1, 2) that is closed
// (`2>&-`) is taken by /dev/null, opened for the other direction only, so
// that using it still fails as on a closed descriptor (EBADF) and no file
// the tool opens gets its number: an input opened as descriptor 2 would
// take the tool's messages.
void hold_closed_standard_handles();

// The rule every output of a tool keeps: an output is never a file the
// process has read (core::detail::note_input, os::note_read_file). A tool's
// first step turns it on: from then on os::ReplacingFile refuses to make or
// commit such an output, and standard output and standard error (std::cout,
// std::cerr) are written through guards that look at the files read before
// each write reaches the descriptor. A write that would reach one is not
// made: standard output's pending text is dropped (finish_standard_output
// then says so and fails), and standard error, whose message could only go
// into the input, stays silent (the status fails). Off, as in a library's
// tests, files are only noted. Standard descriptors found closed are held
// first (hold_closed_standard_handles).
void protect_read_files();
bool read_files_protected();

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
// already tells of a failure). Standard output refused over a file read is
// said "<tool>: standard output: It is the input "FILE"" when the tool
// reported no failure of its own; standard error refused fails the status.
int finish_standard_output(std::string_view tool, int status, ToolLanguage language = ToolLanguage::english);

}  // namespace os
