// archive-tool: drives the archive writer from the command line.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "archive/Startup.h"
#include "archive/tool/CompressCommands.h"
#include "archive/tool/DriveCommands.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

int main(int argc, char** argv) {
    // An interrupted pass leaves no temporary archive behind.
    os::remove_temp_files_on_signals();
    // No output of the run goes into a file it reads.
    os::protect_read_files();
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string usage = std::string("usage: archive-tool COMMAND ...\n") + archive::CompressCommandsUsage() +
                              archive::DriveCommandsUsage();
    if (auto answered = os::answer_help_or_version("archive-tool", args, usage, std::cout))
        return os::finish_standard_output("archive-tool", *answered);
    // Standard output is an output of every command: it may not go into a
    // file the command names (an archive read or updated, a file packed).
    // A file to pack that is itself this command's standard output or error
    // (a log in the folder packed, named by the shell's `*`) is no input: the
    // pass leaves it out and says so there.
    try {
        std::vector<std::string> inputs;
        const std::vector<std::size_t> files = archive::CompressFileArguments(args);
        for (std::size_t i = 1; i < args.size(); ++i) {
            const bool file = std::find(files.begin(), files.end(), i) != files.end();
            if (!file || !os::standard_stream_of(args[i])) inputs.push_back(args[i]);
        }
        if (!args.empty()) os::refuse_output_over_inputs("-", inputs);
    } catch (const std::exception& e) {
        std::cerr << os::error_line("archive-tool", e.what()) << "\n";
        return os::finish_standard_output("archive-tool", 1);
    }
    archive::unit_startup();
    int rc = archive::RunCompressCommand(args, std::cout, std::cerr);
    if (rc < 0) rc = archive::RunDriveCommand(args, std::cout, std::cerr);
    archive::unit_shutdown();
    if (rc >= 0) return os::finish_standard_output("archive-tool", rc);
    return os::usage_error("archive-tool", usage, std::cerr, args.empty() ? "" : "unknown command " + args[0]);
}
