#pragma once
// The files a process holds open, as the system knows them: what a command
// has opened to read is known from its descriptors, whatever names led to
// them (a data source, a connection string, a database's write-ahead log).

#include <string>
#include <vector>

#include "platform/core/ServiceSlot.h"
#include "platform/os/Files.h"
#include "platform/os/ToolOptions.h"

namespace os {

// A regular file behind one of the process's descriptors.
struct OpenFile {
    int handle = -1;
    FileIdentity id;
    std::string path;  // as the system names it (/proc/self/fd/N)
};

// The descriptors the process holds open now (the listing's own left out).
std::vector<int> open_handles();

// The regular files the process holds open now. Each descriptor is looked
// at (fstat, readlink), never opened: nothing here can block.
std::vector<OpenFile> open_regular_files();

// The files of `now` that `before` did not hold (a descriptor number taken
// again for another file counts as new).
std::vector<OpenFile> opened_since(const std::vector<OpenFile>& before, const std::vector<OpenFile>& now);

// The files the process has read (core::detail::note_input): every file a
// reader opened by name, every database and its companions, every file a
// folder scan took. Notes the file at `path` (links followed; nothing when
// there is none); a database's companions are its too. The name is kept for
// messages. Raises as note_input does when a standard stream goes into it.
void note_read_file(const std::string& path, bool database = false);
// A file known by identity, not opened (a folder scan's entry).
void note_read_file(const FileIdentity& id, const std::string& name);

// The regular files the process has mapped (/proc/self/maps): what a
// library opened and holds without a descriptor, such as the font files
// FreeType maps for the text a run drew and measured, or the libraries
// themselves. Noted as read, by the names the system gives them.
void note_mapped_files();

// The files a library read and holds neither open nor mapped, known only
// from the library's own account of them: the slot's function notes them as
// read (note_read_file) each time the rule looks, before the files mapped
// are. Empty: none. The Qt graphics units install fontconfig's (the
// configuration files it parsed and the caches of the font folders it
// knows), so `run --pdf ~/.config/fontconfig/fonts.conf` is refused.
inline core::ServiceSlot<void (*)()> library_read_files_call;

// Raises EFCreateError "Cannot create file "OUT". It is the input "IN"" (in
// the tool's language) when `output` ("-": standard output) is, or would be
// made as, a file the process has read or one of a read database's
// companions, when the rule is on (os::protect_read_files). The files the
// process has mapped by then count as read (note_mapped_files), and so do
// those a library accounts for (library_read_files_call).
void refuse_output_over_read_files(const std::string& output, ToolLanguage language = ToolLanguage::english);
// The name of the read file (or database companion) the regular file behind
// descriptor `fd` is; empty when none.
std::string read_file_behind(int fd);

}  // namespace os
