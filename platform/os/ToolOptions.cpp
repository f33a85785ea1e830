/*
 * Handles a tool's command line and messages. --help and --version are answered from a usage text,
 * which is cut down to one command's lines when a command is named. CommandLine sorts the
 * arguments into options and plain ones, and refuse_output_over_inputs notes the inputs and throws
 * when an output is the same regular file as one of them. The rest builds one-line error texts,
 * checks bounded integers and makes raw text printable.
 */
#include "platform/os/ToolOptions.h"

#include "platform/os/StandardOutput.h"

#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <iostream>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

// The build sets the version from the project's; a program compiled from
// the sources alone (the fuzzers) has none.
#ifndef TAMBLERO_VERSION
#define TAMBLERO_VERSION "unknown"
#endif

namespace os {

namespace {

// A blank or all-space line gives its whole length, so callers recognise it by indent == size.
std::size_t indent_of(std::string_view line) {
    const std::size_t n = line.find_first_not_of(' ');
    return n == std::string_view::npos ? line.size() : n;
}

// The first word of a usage line once its indent, "usage:" (or a Portuguese
// tool's "uso:") and the tool's name are taken away.
std::string_view first_word(std::string_view line, std::string_view tool) {
    // Strips spaces, then `word` only when a space or the end follows it: with tool "conv",
    // "usage: conv resize W H" gives "resize", but "converter x" keeps "converter".
    auto skip = [&](std::string_view word) {
        line.remove_prefix(indent_of(line));
        if (line.substr(0, word.size()) == word &&
            (line.size() == word.size() || line[word.size()] == ' '))
            line.remove_prefix(word.size());
    };
    skip("usage:");
    skip("uso:");
    skip(tool);
    line.remove_prefix(indent_of(line));
    return line.substr(0, line.find(' '));
}

// A trailing newline adds no empty last line; inner empty lines stay, so "a\n\nb" gives three
// lines.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string_view project_version() { return TAMBLERO_VERSION; }

// Empty when neither a "<command> options:" header nor a line whose first word is the command is
// found.
std::string command_usage(std::string_view usage, std::string_view tool, std::string_view command) {
    const std::vector<std::string_view> lines = lines_of(usage);
    const std::string header = std::string(command) + " options:";
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.substr(indent_of(line)) == header) {
            // The block: its option lines and their deeper continuations.
            out.append(line).push_back('\n');
            // Smallest indent of an option line so far. With the header at 2 and "    -w N" at 4,
            // a non-option line at 8 continues that option, while one at 4, a blank line or one at
            // 2 ends the block.
            std::size_t option_indent = std::string_view::npos;
            for (; i + 1 < lines.size(); ++i) {
                const std::string_view next = lines[i + 1];
                const std::size_t indent = indent_of(next);
                if (indent == next.size() || indent <= indent_of(line)) break;
                if (next[indent] == '-') option_indent = std::min(option_indent, indent);
                else if (option_indent == std::string_view::npos || indent <= option_indent) break;
                out.append(next).push_back('\n');
            }
            // i rests on the block's last line, so the header is never also tested as a command
            // line.
            continue;
        }
        if (first_word(line, tool) != command) continue;
        // The command's line and those indented deeper than its name.
        const std::size_t name_column = line.find(command, indent_of(line));
        out.append(line).push_back('\n');
        for (; i + 1 < lines.size(); ++i) {
            const std::string_view next = lines[i + 1];
            const std::size_t indent = indent_of(next);
            if (indent == next.size() || indent <= name_column) break;
            out.append(next).push_back('\n');
        }
    }
    return out;
}

std::optional<int> answer_help_or_version(std::string_view tool, const std::vector<std::string>& args,
                                          std::string_view usage, std::ostream& out) {
    // Only a lone --version is answered; anywhere else it is left to the tool's own parsing.
    if (args.size() == 1 && args[0] == "--version") {
        out << tool << " (Tamblero) " << project_version() << '\n';
        return 0;
    }
    // After "--", a "--help" is a plain argument such as a file name.
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::find(args.begin(), end, "--help") == end) return std::nullopt;
    std::string text;
    // "tool resize --help" gives one command's help; an option or "--help" first gives the whole
    // usage.
    if (!args.empty() && args[0] != "--help" && !args[0].empty() && args[0][0] != '-')
        text = command_usage(usage, tool, args[0]);
    // Lines taken from a list of commands get the usage line they lack.
    const std::string word = usage.substr(0, 4) == "uso:" ? "uso:" : "usage:";
    // For example, "usage: conv resize ...\n" is put before the cut lines.
    if (!text.empty() && text.rfind(word, 0) != 0)
        text = word + ' ' + std::string(tool) + ' ' + args[0] + " ...\n" + text;
    // Cleared so that a nonzero errno after the write comes from this write.
    errno = 0;
    out << (text.empty() ? std::string(usage) : text);
    // A usage longer than the stream's buffer is written, and fails, here.
    if (&out == &std::cout && out.bad() && errno != 0) note_standard_output_error(errno);
    return 0;
}

// "Cannot open file \"a.png\". No such file" becomes "tool: a.png: No such file". Line breaks
// become spaces, so the result is one line.
std::string error_line(std::string_view tool, std::string_view message, std::string_view input) {
    std::string line(tool);
    line += ": ";
    for (const std::string_view head : {"Cannot open file \"", "Cannot create file \""}) {
        if (message.substr(0, head.size()) != head) continue;
        const std::size_t close = message.find("\". ", head.size());
        if (close == std::string_view::npos) break;
        // The file as the message names it, then the system's reason.
        std::string_view rest = message.substr(head.size());
        line.append(rest.substr(0, close - head.size())).append(": ");
        message = message.substr(close + 3);
        // The message already names its file, so the input is not added.
        input = {};
        break;
    }
    if (!input.empty() && message == "Stream read error") {
        line.append(input).append(": ");
        message = "Stream read error (the file ends early)";
    }
    for (char c : message) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    return line;
}

std::string file_error_line(std::string_view tool, std::string_view file, int error) {
    return std::string(tool) + ": " + std::string(file) + ": " + core::detail::open_failure_reason(std::string(file), error);
}

std::string refused_output(std::string_view tool, std::string_view path, const std::vector<std::string_view>& written) {
    // Only these extensions are judged: an unknown one passes, and so does one the command writes.
    static constexpr std::string_view kKnown[] = {"ppm", "pgm", "pbm", "pnm", "png",  "bmp", "dib", "gif", "jpg",
                                                  "jpeg", "jpe", "jfif", "tif", "tiff", "webp", "ico", "svg", "pdf",
                                                  "ps",  "eps", "emf", "wmf", "brp", "zip", "7z"};
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or with only a leading one such as ".png", is never refused.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (std::find(std::begin(kKnown), std::end(kKnown), ext) == std::end(kKnown)) return {};
    if (std::find(written.begin(), written.end(), ext) != written.end()) return {};
    std::string line = std::string(tool) + ": " + std::string(path) + ": writes ";
    // {"png","jpg","bmp"} gives ".png, .jpg or .bmp".
    for (std::size_t i = 0; i < written.size(); ++i)
        line.append(i == 0 ? "." : i + 1 == written.size() ? " or ." : ", .").append(written[i]);
    return line + " files, not ." + ext;
}

namespace {

// Whether two statuses are of one regular file.
bool one_regular_file(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
    // Non-regular files never match, so two names for one pipe or terminal are not the same file.
    return a && b && a->is_regular() && b->is_regular() && a->id == b->id;
}

// A command's file, "-" being the standard stream of its side.
std::optional<FileStatus> status_of(const std::string& path, int standard_handle) {
    return path == "-" ? handle_status(standard_handle) : file_status(path);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) { return one_regular_file(file_status(a), file_status(b)); }

void note_named_inputs(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        // "-" as an input is standard input, and it is remembered as "standard input".
        const auto status = status_of(input, 0);
        if (!status || !status->is_regular()) continue;
        core::detail::remember_input(status->id.device, status->id.inode, input == "-" ? "standard input" : input);
    }
}

// otherwise_ is a second reading that drops the argument after each unknown option, in case that
// option takes a value.
CommandLine::CommandLine(const std::vector<std::string>& args, const std::vector<Option>& options) {
    bool plain_only = false;
    // An option the command does not take, read as taking a value: the
    // argument after it is no plain one in the other reading.
    bool skip_otherwise = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool was_skipped = std::exchange(skip_otherwise, false);
        // Only arguments longer than two characters that start with "--" are options; "-", "-v"
        // and "-verbose" are plain.
        if (plain_only || a.size() <= 2 || a.compare(0, 2, "--") != 0) {
            if (!plain_only && a == "--") {
                plain_only = true;
                continue;
            }
            plain_.push_back(a);
            if (!was_skipped) otherwise_.push_back(a);
            continue;
        }
        const auto known = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == a; });
        if (known == options.end()) {
            // Only the first unknown option is kept for the error, but has() still sees every one
            // of them.
            if (unknown_.empty()) unknown_ = a;
            given_.emplace_back(a, std::string());
            skip_otherwise = true;
            continue;
        }
        if (!known->value) {
            given_.emplace_back(a, std::string());
            continue;
        }
        // A value option given last lacks its value; it goes to missing_value_, not to given_.
        if (i + 1 >= args.size()) {
            missing_value_ = a;
            continue;
        }
        // The next argument is taken as the value even when it starts with "--", so it is never
        // plain.
        given_.emplace_back(a, args[++i]);
    }
}

// Negative positions count from the end. For "--zoom 2 in out" with --zoom unknown, plain_ is
// {2,in,out} and otherwise_ is {in,out}, so position 0 gives {"2","in"}; a name found twice is
// kept once.
std::vector<std::string> CommandLine::plain_at(const std::vector<int>& positions) const {
    std::vector<std::string> found;
    for (const std::vector<std::string>* reading : {&plain_, &otherwise_})
        for (const int position : positions) {
            const long at = position < 0 ? long(reading->size()) + position : long(position);
            if (at < 0 || at >= long(reading->size())) continue;
            const std::string& file = (*reading)[std::size_t(at)];
            if (std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
        }
    return found;
}

bool CommandLine::has(std::string_view option) const {
    return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == option; });
}

// A valueless option gives one empty string for each use.
std::vector<std::string> CommandLine::values(std::string_view option) const {
    std::vector<std::string> found;
    for (const auto& [name, value] : given_)
        if (name == option) found.push_back(value);
    return found;
}

void refuse_output_over_inputs(const std::string& output, const std::vector<std::string>& inputs,
                               ToolLanguage language) {
    // Inputs are noted first, so the output guards know them even when no clash is found here.
    note_named_inputs(inputs);
    const bool portuguese = language == ToolLanguage::portuguese;
    // The output named, then standard output, which every command may write.
    std::vector<std::string> outputs{output};
    // Added only when the output is not already "-", so standard output is checked once.
    if (output != "-") outputs.push_back("-");
    for (const std::string& written : outputs) {
        const auto out = status_of(written, 1);
        if (!out || !out->is_regular()) continue;
        for (const std::string& input : inputs) {
            if (!one_regular_file(out, status_of(input, 0))) continue;
            const std::string out_name = written != "-" ? written : portuguese ? "saída padrão" : "standard output";
            const std::string in_name = input != "-" ? input : portuguese ? "entrada padrão" : "standard input";
            throw EFCreateError(Format("Cannot create file \"%s\". %s \"%s\"",
                                       {out_name, portuguese ? "É o arquivo de entrada" : "It is the input", in_name}));
        }
    }
}

int usage_error(std::string_view tool, std::string_view usage, std::ostream& err, std::string_view problem) {
    if (!problem.empty()) err << tool << ": " << problem << '\n';
    err << usage;
    return 2;
}

std::optional<std::int64_t> bounded_integer(std::string_view text, std::int64_t min, std::int64_t max) {
    // Only an optional '-' followed by digits passes, so "", "-", "+5" and " 5" are refused.
    // from_chars then reports values beyond int64, and "300" with max 255 fails the range test.
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-');
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

std::string shown_text(std::string_view text) {
    // The length of the UTF-8 sequence at `at` and its code point; 0 when the
    // bytes there are no such sequence.
    const auto sequence = [&text](std::size_t at, char32_t& code) -> std::size_t {
        // Leads C0, C1 and F5 up would start only overlong or too large forms, so they give 0.
        const auto b = static_cast<unsigned char>(text[at]);
        const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        if (n == 0 || at + n > text.size()) return 0;
        // For n = 3 the mask is 0x0F, keeping the lead byte's four payload bits.
        code = b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[at + k]);
            if ((c & 0xC0) != 0x80) return 0;
            code = (code << 6) | (c & 0x3F);
        }
        // A 2-byte form cannot be overlong because leads below C2 are already refused.
        const bool shortest = (n == 3 && code >= 0x800) || (n == 4 && code >= 0x10000) || n == 2;
        return shortest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? n : 0;
    };
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            // C0 controls as ^X, DEL as ^?.
            if (b < 0x20)
                out += {'^', static_cast<char>(b + 0x40)};
            else if (b == 0x7F)
                out += "^?";
            else
                out += static_cast<char>(b);
            ++at;
            continue;
        }
        char32_t code = 0;
        const std::size_t n = sequence(at, code);
        // C1 controls (U+0080 to U+009F, or such a byte that is no part of
        // a UTF-8 character) as M-^X: U+009B, a terminal's CSI, is "M-^[".
        const unsigned c1 = n == 2 && code <= 0x9F ? unsigned(code) : n == 0 && b <= 0x9F ? b : 0;
        if (c1 != 0) {
            out += "M-^";
            out += static_cast<char>(c1 - 0x80 + 0x40);
            at += n == 0 ? 1 : n;
        } else if (n == 0) {
            out += static_cast<char>(b);  // a byte of another code page, as it is
            ++at;
        } else {
            out.append(text.substr(at, n));
            at += n;
        }
    }
    return out;
}

}  // namespace os
