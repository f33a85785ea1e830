#pragma once
// The files a process holds open, as the system knows them: what a command
// has opened to read is known from its descriptors, whatever names led to
// them (a data source, a connection string, a database's write-ahead log).

#include <string>
#include <vector>

#include "platform/os/Files.h"
#include "platform/os/ToolOptions.h"

namespace os {

// A regular file behind one of the process's descriptors.
struct OpenFile {
    int handle = -1;
    FileIdentity id;
    std::string path;  // as the system names it (/proc/self/fd/N)
};

// The regular files the process holds open now. Each descriptor is looked
// at (fstat, readlink), never opened: nothing here can block.
std::vector<OpenFile> open_regular_files();

// The files of `now` that `before` did not hold (a descriptor number taken
// again for another file counts as new).
std::vector<OpenFile> opened_since(const std::vector<OpenFile>& before, const std::vector<OpenFile>& now);

// A command never writes over what it reads. Raises EFCreateError "Cannot
// create file "OUT". It is the input "IN"" (in the tool's language) when
// `output` ("-": standard output) is the same regular file as one of
// `inputs`, or is, or would be made as, one of the files SQLite keeps
// beside a database it reads (IN-wal, IN-journal, IN-shm). Looks only at
// names and descriptors: opens nothing.
void refuse_output_over_open_inputs(const std::string& output, const std::vector<OpenFile>& inputs,
                                    ToolLanguage language = ToolLanguage::english);

// The same before the inputs are open: `inputs` are paths.
void refuse_output_over_database_files(const std::string& output, const std::vector<std::string>& databases,
                                       ToolLanguage language = ToolLanguage::english);

}  // namespace os
