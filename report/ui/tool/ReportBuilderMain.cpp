// report-builder: the expression builder and the control editors from the
// command line; report-tool builder and report-tool edit run this program.
//
//   builder [--layout LAYOUT.json [--db FILE]] [--validate EXPR]
//       --validate prints the validation text of EXPR against the layout's
//       datasets and exits (no window); otherwise the builder is shown and
//       the confirmed expression printed (status 1 when cancelled)
//   edit LAYOUT.json CONTROL [--db FILE]
//       shows CONTROL's editor; OK saves the changed layout
//
// A window needs a display: without one the program exits with status 1 and
// a message, since no one could close the window.

#include "platform/data/ToolArguments.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"
#include "report/ui/tool/BuilderTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A password in --db is not left for the process list to show.
    data::hide_passwords_in_arguments(argc, argv);
    // An interrupted edit leaves no temporary file behind.
    os::remove_temp_files_on_signals();
    // No output of the run goes into a file it reads.
    os::protect_read_files();
    std::vector<std::string> args(argv + 1, argv + argc);
    // report-tool's builder and edit commands run this program under report-tool's name.
    const std::string invoked = argc > 0 ? argv[0] : "";
    const std::string tool = invoked == "report-tool" ? "report-tool" : "report-builder";
    const std::string usage =
        report::builder_usage(tool) + "(report-tool builder and report-tool edit run report-builder)\n";
    if (auto answered = os::answer_help_or_version(tool, args, usage, std::cout))
        return os::finish_standard_output(tool, *answered);
    // The builder's options alone: the builder.
    if (!args.empty() && args[0].rfind("--", 0) == 0) args.insert(args.begin(), "builder");
    // The layout and the files a database name or connection string makes
    // the command read are known as inputs before anything is said, a
    // refusal of the command line included (edit's LAYOUT is its first
    // plain argument after the command).
    const os::CommandLine line(args, {{"--layout", true}, {"--db", true}, {"--validate", true}});
    std::vector<std::string> inputs = line.values("--layout");
    for (const std::string& db : line.values("--db"))
        for (std::string& file : data::connection_string_files(db)) inputs.push_back(std::move(file));
    if (!line.plain().empty() && line.plain()[0] == "edit")
        for (std::string& file : line.plain_at({1})) inputs.push_back(std::move(file));
    os::note_named_inputs(inputs);
    const int status = report::builder_tool(args, std::cout, std::cerr, tool);
    return os::finish_standard_output(tool, status);
}
