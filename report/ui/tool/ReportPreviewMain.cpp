// report-preview FILE.brp [TITLE]: the standard preview of a stored page
// stream, until it is closed; the status bar shows TITLE, by default the
// file's name. Without a display it exits with status 1 and a message, since
// no one could close the window. report-tool preview and report-tool run
// --preview run this program.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

#include "platform/ui/Headless.h"
#include "report/pages/BRPageStream.h"
#include "report/print/BRPreviewFactory.h"
#include "report/print/BRPrntr.h"
#include "report/ui/BRStdPrev.h"
#include "report/ui/Startup.h"

int main(int argc, char** argv) {
    // No output of the run goes into a file it reads.
    os::protect_read_files();
    const char* const usage = "usage: report-preview FILE.brp [TITLE]\n";
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The program takes no option; the page stream is its first plain
    // argument, known as an input before anything is said.
    const os::CommandLine line(args, {});
    os::note_named_inputs(line.plain_at({0}));
    if (auto answered = os::answer_help_or_version("report-preview", args, usage, std::cout))
        return os::finish_standard_output("report-preview", *answered);
    // An option is named; a TITLE may start with one "-", the file not.
    const auto& plain = line.plain();
    if (!line.unknown().empty() || (!plain.empty() && plain[0].size() > 1 && plain[0][0] == '-'))
        return os::usage_error("report-preview", usage, std::cerr,
                               "unknown option " + (line.unknown().empty() ? plain[0] : line.unknown()));
    if (plain.empty() || plain.size() > 2) return os::usage_error("report-preview", usage, std::cerr);
    const std::string& file = plain[0];
    // The file first: one that cannot be read is said so, display or none
    // (a FIFO is refused, not waited on).
    try {
        TBRStream probe(file);
    } catch (const std::exception& e) {
        std::cerr << os::error_line("report-preview", e.what(), file) << '\n';
        return 1;
    }
    if (ui::is_headless()) {
        std::cerr << "report-preview: needs a display (DISPLAY or WAYLAND_DISPLAY)\n";
        return 1;
    }
    try {
        // The same units as report-tool's runs, and the windows.
        const report::ui::WindowProgramUnits units;
        // The window shows at once: the printer list is read meanwhile.
        TBRPrinter printer(nullptr, nullptr, nullptr, TBRPrinter::PrinterList::ReadLater);
        printer.LoadPageStreamFile(file);
        const std::string name = plain.size() == 2 ? plain[1] : file;
        PreviewTitleText = name.substr(name.rfind('/') + 1);
        report::preview_factory().ShowModal(&printer);
    } catch (const std::exception& e) {
        std::cerr << os::error_line("report-preview", e.what(), file) << '\n';
        return 1;
    }
    return 0;
}
