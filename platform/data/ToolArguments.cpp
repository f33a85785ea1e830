#include "platform/data/ToolArguments.h"

#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DBTables.h"

#include "platform/core/SysUtils.h"

#include <cstring>

namespace data {

namespace {

// The password values the parser reads from `text`, in order.
std::vector<std::string> passwords_of(const std::string& text) {
    std::vector<std::string> values;
    for (const auto& [key, value] : parse_connection_string(text))
        if (is_password_key(key)) values.push_back(value);
    return values;
}

// The password spans of an argument, of the text after the first '=' of an
// option ("--connect=...") too, as positions in the whole argument.
std::vector<std::pair<std::size_t, std::size_t>> argument_password_spans(const std::string& argument) {
    auto spans = password_spans(argument);
    if (argument.rfind("--", 0) == 0)
        if (const std::size_t eq = argument.find('='); eq != std::string::npos)
            for (auto [at, length] : password_spans(argument.substr(eq + 1))) spans.emplace_back(eq + 1 + at, length);
    return spans;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> password_spans(const std::string& argument) {
    if (!is_connection_string(argument)) return {};
    const std::vector<std::string> all = passwords_of(argument);
    bool any = false;
    for (const std::string& value : all) any = any || !value.empty();
    if (!any) return {};
    if (argument.size() > kMaxArgumentScanned) return {{0, argument.size()}};
    // The text read as far as each character in turn: a character is a
    // password's when the passwords read so far change with it. The span of
    // one password runs from its first such character to its last, so an
    // escape inside the value (a doubled quote, "}}") is covered too.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::string> before;
    std::size_t start = 0, last = 0;
    bool open = false;
    for (std::size_t end = 1; end <= argument.size(); ++end) {
        std::vector<std::string> now = passwords_of(argument.substr(0, end));
        const std::size_t at = end - 1;
        if (now == before) continue;
        // A password that grew (or one that began and read a character) is
        // the last one read; one that began empty takes no character yet.
        const bool same_count = now.size() == before.size();
        if (!same_count && open) {
            spans.emplace_back(start, last - start + 1);
            open = false;
        }
        if (!now.empty() && !now.back().empty()) {
            if (!open) {
                start = at;
                open = true;
            }
            last = at;
        }
        before = std::move(now);
    }
    if (open) spans.emplace_back(start, last - start + 1);
    return spans;
}

std::vector<std::string> connection_string_files(const std::string& text) {
    std::vector<std::string> files;
    if (is_connection_string(text))
        for (const auto& [key, value] : parse_connection_string(text))
            if (LowerCase(key) == "filedsn" && !value.empty()) files.push_back(value);
    try {
        if (std::string database = sqlite_database_file(text); !database.empty()) files.push_back(std::move(database));
    } catch (const Exception&) {
        // Refused, and said, where the connection is opened.
    }
    return files;
}

std::string shown_argument(const std::string& argument) {
    std::string shown = argument;
    for (const auto& [at, length] : argument_password_spans(argument)) shown.replace(at, length, length, '*');
    return shown;
}

void hide_passwords_in_arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string text = argv[i];
        const auto spans = argument_password_spans(text);
        if (spans.empty()) continue;
        // The tool reads the copy; the memory the system shows is blanked.
        char* copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
        char* shown = argv[i];
        argv[i] = copy;
        for (const auto& [at, length] : spans) std::memset(shown + at, '*', length);
    }
}

}  // namespace data
