// libFuzzer target over the TrueType subsetter the PDF writer embeds fonts
// with: any bytes, taken as a font file (an sfnt table directory), are read
// for the font's figures and cut down to a few glyphs, and the cut font is
// read again. Every input must end in figures or nullopt and in a font or
// an empty string, never a crash, a hang or a runaway allocation; a font
// the subsetter makes of a font whose figures read must itself be readable.
//
// The glyphs kept are 0 to 3 and the four 16-bit numbers the input ends with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/TrueTypeSubset.h"

namespace {

uint32_t be32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

// The tables of an sfnt file by tag; empty for a tag it has not, or whose
// place lies outside the file.
print::FontTables tables_of(std::string_view font) {
    return [font](std::string_view tag) -> std::string {
        if (font.size() < 12) return {};
        const std::size_t count = std::size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
        for (std::size_t n = 0; n < count && 12 + 16 * (n + 1) <= font.size(); ++n) {
            const std::size_t at = 12 + 16 * n;
            if (font.substr(at, 4) != tag) continue;
            const uint64_t offset = be32(font, at + 8), length = be32(font, at + 12);
            if (offset > font.size() || length > font.size() - offset) return {};
            return std::string(font.substr(std::size_t(offset), std::size_t(length)));
        }
        return {};
    };
}

void cut(std::string_view font, const std::vector<uint16_t>& used, int depth) {
    const print::FontTables tables = tables_of(font);
    const bool readable = print::read_font_facts(tables).has_value();
    const std::string subset = print::subset_truetype(tables, used);
    if (readable && !subset.empty() && depth == 0) {
        // What the writer embeds is read again as a font of its own.
        if (!print::read_font_facts(tables_of(subset))) __builtin_trap();
        cut(subset, used, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view font(reinterpret_cast<const char*>(data), size);
    std::vector<uint16_t> used = {0, 1, 2, 3};
    for (std::size_t n = 0; n < 4 && size >= 2 * (n + 1); ++n)
        used.push_back(uint16_t(data[size - 2 * n - 2] << 8 | data[size - 2 * n - 1]));
    cut(font, used, 0);
    return 0;
}
