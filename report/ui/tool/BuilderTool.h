#pragma once
// The commands of report-builder (see ReportBuilderMain.cpp), callable in
// process by tests.

#include <optional>
#include <ostream>
#include <string>
#include <vector>


namespace report {

// The usage of the commands as `tool` ("report-builder", or "report-tool",
// whose builder and edit commands run report-builder) names them.
std::string builder_usage(const std::string& tool);

// The builder and edit commands (args[0]); usage and errors are worded as `tool`'s.
int builder_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& tool = "report-tool");

// Saved: something was written; Unchanged: OK without a change;
// Cancelled: nothing written.
enum class EditOutcome { Cancelled, Unchanged, Saved };

// The word report-tool edit prints for an outcome.
const char* edit_outcome_text(EditOutcome outcome);

// The edit command: reads the layout and shows the control's editor; at
// its OK, writes what the editor changed into the layout; every other value
// stays as the file has it, and OK with nothing changed leaves the file
// untouched. OK is refused, the editor left open with a message, when the
// layout reader would refuse the new text or the file changed since it was
// read. Raises on a missing control or a bad layout.
EditOutcome edit_layout_control(const std::string& layout, const std::string& control, const std::string& database);

// The builder command: shows the builder over the layout's datasets and
// its report's variables (none without a layout), and gives the confirmed
// expression, or nothing when cancelled. The report's variables changed
// under Modify variables are written into the layout with the builder's
// OK (refused as the edit command's is); its Cancel drops them.
std::optional<std::string> build_expression(const std::string& layout, const std::string& database);

}  // namespace report
