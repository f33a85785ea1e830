#include "platform/os/StandardOutput.h"

#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace os {

bool is_standard_output(const std::string& path) {
    const auto out = handle_status(1);
    const auto named = file_status(path);
    return out && named && out->id == named->id;
}

namespace {
int g_noted_error = 0;  // the first noted failure's errno
}  // namespace

void note_standard_output_error(int error) {
    if (g_noted_error == 0) g_noted_error = error;
}

int flush_standard_output() {
    errno = 0;
    std::cout.flush();
    int err = std::cout.bad() ? errno : 0;
    const bool failed_before = std::cout.bad() || std::ferror(stdout);
    errno = 0;
    if (std::fflush(stdout) != 0 && errno != 0 && err == 0) err = errno;
    if (err == 0 && (failed_before || std::ferror(stdout))) err = g_noted_error > 0 ? g_noted_error : -1;
    return err;
}

int finish_standard_output(std::string_view tool, int status, ToolLanguage language) {
    const int err = flush_standard_output();
    if (err == 0) return status;
    std::string line = std::string(tool) + (language == ToolLanguage::portuguese
                                                ? ": não foi possível escrever na saída padrão"
                                                : ": cannot write standard output");
    if (err > 0) line += ": " + SysErrorMessage(err);
    std::cerr << line << '\n';
    std::cerr.flush();
    return status != 0 ? status : 1;
}

}  // namespace os
