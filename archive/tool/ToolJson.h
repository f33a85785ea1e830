#pragma once
// JSON text of the tool's machine-readable output, through nlohmann-json:
// keys in the order given, two-space indentation (-1: one line), bytes that
// are not UTF-8 replaced by U+FFFD, and every control character escaped
// (\u0000 to \u001f as JSON asks, DEL and U+0080 to U+009F too, which a
// terminal would otherwise act on), so a name from an archive never
// reaches a terminal raw.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace archive {

inline std::string json_text(const nlohmann::ordered_json& value, int indent = 2) {
    const std::string text = value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Outside strings the text is ASCII without DEL: these bytes stand in strings.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100;
        if (c == 0x7f) code = c;
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80)
            code = static_cast<unsigned char>(text[++i]);
        if (code == 0x100) {
            out += text[i];
            continue;
        }
        char escaped[7];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        out += escaped;
    }
    return out;
}

}  // namespace archive
