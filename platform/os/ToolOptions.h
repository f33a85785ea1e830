#pragma once
// The conventions every command-line tool of the project follows alike,
// whatever its own commands (the tool gives its own usage text, in its own
// language; this piece decides where it goes and with which status):
//
//   TOOL --help, TOOL COMMAND ... --help   the usage on standard output, status 0
//   TOOL --version                         "TOOL (Tamblero) VERSION" on standard output, status 0
//   TOOL alone, a wrong option             the usage on standard error, status 2
//
// and the rest they share: one error line "TOOL: FILE: reason", an output
// named for a format the command does not write refused, an output that is
// the same file as an input refused (same_file, refuse_output_over_inputs),
// the lines of one command's usage, and the one parser of whole-number
// arguments (bounded_integer).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

// The language a tool speaks: the texts this piece writes for it (the
// system's own reasons stay as the system gives them).
enum class ToolLanguage { english, portuguese };

// The project's version, as the build sets it ("1.0.0").
std::string_view project_version();

// Answers --help and --version when they are asked for: --version as the only
// argument, --help anywhere before a "--" (so `TOOL list --help` never takes
// "--help" for a file name). For `TOOL COMMAND --help` it prints the usage
// lines about COMMAND (command_usage), else the whole usage. Answers the
// tool's status (0), or nothing when neither was asked for.
std::optional<int> answer_help_or_version(std::string_view tool, const std::vector<std::string>& args,
                                          std::string_view usage, std::ostream& out);

// A wrong invocation: "TOOL: PROBLEM" when a problem is given, then the
// usage, on `err`; answers 2.
int usage_error(std::string_view tool, std::string_view usage, std::ostream& err, std::string_view problem = {});

// One error line, "TOOL: FILE: REASON" (or "TOOL: REASON" when no file is
// known), for a failure's message. The class library's file messages
// ("Cannot open file \"F\". REASON", "Cannot create file \"F\". REASON")
// give their own file and the system's reason; a bare "Stream read error"
// is said of `input`, the file the command was reading, when the tool gives
// one. Line breaks inside the message become blanks.
std::string error_line(std::string_view tool, std::string_view message, std::string_view input = {});

// "TOOL: FILE: REASON" for a system error number.
std::string file_error_line(std::string_view tool, std::string_view file, int error);

// Whether an output name asks for a format other than those a command
// writes: its extension (any case) is one of the picture, document and
// archive formats the tools know and none of `written` (lower case, no dot).
// Answers the error line ("TOOL: FILE: writes .a or .b files, not .c"), or
// "" when the name is fine (no extension, or one that names no such format).
std::string refused_output(std::string_view tool, std::string_view path, const std::vector<std::string_view>& written);

// Whether two paths name one regular file (device and inode, links
// followed). False when either is absent or no regular file.
bool same_file(const std::string& a, const std::string& b);

// The files a command names to read, known as read (core::detail::note_input)
// before the command writes anything to standard output or standard error,
// its usage and its refusals included: from then on a write of either
// stream that would reach one of them is dropped (os::protect_read_files),
// so `TOOL ... INPUT 2>> INPUT` never appends a message to INPUT and keeps
// the status the command ends with. "-" is standard input; a name of no
// regular file is passed by. Raises nothing: a standard stream that goes
// into an input is refused where the command opens the input. A tool
// calls it with what its CommandLine read, before it says anything.
void note_named_inputs(const std::vector<std::string>& inputs);

// A command's arguments read by the options the command takes: the one
// reading of its line that both the command and the list of its inputs
// (note_named_inputs) are taken from, so the files a line names are known
// before anything about the line is said, a refusal of it included. An
// option is a word of two dashes and more ("-" and words of one dash are
// plain); after "--" every argument is plain; an option may come anywhere.
class CommandLine {
public:
    // An option the command takes, and whether a value follows it.
    struct Option {
        std::string_view name;
        bool value = false;
    };
    CommandLine(const std::vector<std::string>& args, const std::vector<Option>& options);

    // The plain arguments, in order.
    const std::vector<std::string>& plain() const { return plain_; }
    // The plain arguments of the other reading of a line the command
    // refuses: each option it does not take read as taking the argument
    // after it. A file either reading names is an input.
    const std::vector<std::string>& plain_otherwise() const { return otherwise_; }
    // The plain arguments at `positions` (negative: from the end) in both
    // readings, each once: the files a command reads there.
    std::vector<std::string> plain_at(const std::vector<int>& positions) const;

    // Whether `option` was given, and its values in order.
    bool has(std::string_view option) const;
    std::vector<std::string> values(std::string_view option) const;
    // The options given, in order, each with its value ("" for none).
    const std::vector<std::pair<std::string, std::string>>& given() const { return given_; }

    // What the line holds that the command cannot take: the first option it
    // does not take ("" when none), and an option that takes a value given
    // last without one ("" when none).
    const std::string& unknown() const { return unknown_; }
    const std::string& missing_value() const { return missing_value_; }

private:
    std::vector<std::string> plain_, otherwise_;
    std::vector<std::pair<std::string, std::string>> given_;
    std::string unknown_, missing_value_;
};

// A command never writes over what it reads. Raises EFCreateError
// "Cannot create file \"OUT\". It is the input \"IN\"" (in the tool's
// language) when `output` is the same regular file as one of `inputs`: the
// name itself, a hard link, a symbolic link, or /dev/stdout sent to it.
// Standard output is an output of every command: it is compared with the
// inputs as well (`TOOL IN OUT >> IN`). "-" is standard output as the
// output and standard input as an input, named so in the message. Called
// before anything is read or written; the inputs are noted as read first
// (note_named_inputs). Every reader of a file by name makes
// the standard-output check again as it opens the file
// (core::detail::note_input), so a command that names no
// inputs here is covered too.
void refuse_output_over_inputs(const std::string& output, const std::vector<std::string>& inputs,
                               ToolLanguage language = ToolLanguage::english);

// The lines of `usage` about one command: a line whose first word (after
// "usage:" and the tool's name) is COMMAND, with the lines indented deeper
// that continue it, and a block headed "COMMAND options:"; empty when there
// are none.
std::string command_usage(std::string_view usage, std::string_view tool, std::string_view command);

// A whole-number argument: an optional '-' and decimal digits, nothing else
// (no blanks, no '+', no other base), from `min` to `max`. Answers the value,
// or nothing when the text is no such number; the tool words the refusal in
// its own language.
std::optional<std::int64_t> bounded_integer(std::string_view text, std::int64_t min, std::int64_t max);

// A text as a tool prints it inside a line of its own output (a name, a
// value): control characters as unzip shows them, "^[" for an escape, "^J"
// for a line feed, "^I" for a tab, "^?" for DEL, and the C1 controls
// (U+0080 to U+009F in UTF-8, or such a byte outside a UTF-8 character) as
// "M-^[" for U+009B, so that nothing in it reaches the terminal as a
// command or breaks the output's lines and columns.
std::string shown_text(std::string_view text);

}  // namespace os
