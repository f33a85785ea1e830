#pragma once
// A file read as a std::istream, for readers that parse as they go (JSON
// documents, batch files) without holding the whole file.

#include "platform/os/ToolOptions.h"

#include <istream>
#include <memory>
#include <string>

namespace os {

// Standard input's descriptor (0), for a command that reads it. A standard
// input that cannot be read, closed (`<&-`, which the tool holds with
// /dev/null opened to be written, see hold_closed_standard_handles) or open
// only to be written, is never read as empty: EFOpenError "Cannot open file
// \"standard input\". Bad file descriptor" ("entrada padrão" in
// Portuguese).
int standard_input(ToolLanguage language = ToolLanguage::english);

class InputFile {
public:
    // Opens `path` to read; "-" reads standard input (standard_input: a
    // closed one is refused, named in `language`). EFOpenError
    // "Cannot open file \"%s\". %s" when it cannot (a folder is refused);
    // EFCreateError when the file (or standard input) is the file standard
    // output goes into (core::detail::note_input).
    explicit InputFile(const std::string& path, ToolLanguage language = ToolLanguage::english);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The stream of the file's bytes; a read error raises EReadError
    // "Stream read error: ...".
    std::istream& stream();

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

}  // namespace os
