#pragma once
// Text helpers shared by report-tool's commands.

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

namespace report::tool {

// The shortest text that reads back as the same number, '.' for decimals.
inline std::string number(double value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Whether an output is named for a format other than those the command
// writes (`written`, lower case, no dot); says so on `err` when it is.
inline bool wrong_output_format(const std::string& path, const std::vector<std::string_view>& written,
                                std::ostream& err) {
    const std::string line = os::refused_output("report-tool", path, written);
    if (line.empty()) return false;
    err << line << '\n';
    return true;
}

// Does `write`, which writes `output`: a write that fails ("Disk full",
// "Stream write error") is told of the file it failed to write, as a run's
// is.
template <class Write>
decltype(auto) writing(const std::string& output, Write&& write) {
    try {
        return write();
    } catch (const EWriteError& e) {
        if (e.Message().find(output) != std::string::npos) throw;
        throw EWriteError(output + ": " + e.Message());
    }
}

// Where a command that writes `output` prints its own report (page counts,
// band lines): standard error when the output is standard output itself,
// so that nothing but the file's bytes reaches it.
inline std::ostream& report_stream(const std::string& output, std::ostream& out, std::ostream& err) {
    return os::is_standard_output(output) ? err : out;
}

}  // namespace report::tool
