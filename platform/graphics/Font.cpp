/*
 * Registers TFont's stored properties and converts between its pixel Height and its point Size on
 * the 96-dpi device. It maps desktop family names to their metric-compatible families and supplies
 * the default per-character measuring that a FontEngine inherits. Measuring goes through
 * font_engine(), which throws when no engine is installed.
 */
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>

#include "platform/core/ClassBuilder.h"
#include "platform/core/CodePages.h"

TClass TFont::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TFont, TPersistent>("TFont")
        .Integer("Charset", &TFont::Charset, &TFont::Charset).Default(1).Range(0, 255)
        .Integer("Color", &TFont::Color, &TFont::Color).Default(int(clWindowText))
        .Integer("Height", &TFont::Height,
                 [](TFont& f, int height) {
                     // An out-of-range height throws EPropertyError before anything is stored, so
                     // the font keeps its old height.
                     graphics::check_font_height(height);
                     f.Height = height;
                 })
        .NoDefault()
        .String("Name", &TFont::Name, &TFont::Name).NoDefault()
        .Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TFont::Style, &TFont::Style)
        .Build();
    return &info;
}
TClass TFont::ClassType() const { return StaticClass(); }

void TFont::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        Name = f->Name;
        Height = f->Height;
        Color = f->Color;
        Style = f->Style;
        Charset = f->Charset;
        return;
    }
    TPersistent::Assign(source);
}

int TFont::Size() const {
    // Height -11 gives 11 * 72 / 96 = 8.25, so 8 points; positive heights give negative sizes.
    return int(std::lround(-double(Height) * 72.0 / graphics::kPixelsPerInch));
}

void TFont::SetSize(int points) {
    const double height = std::round(double(points) * graphics::kPixelsPerInch / 72.0);
    // SetSize(8) gives round(10.67) = 11, so Height -11; the clamp keeps huge point values inside
    // int before the conversion.
    Height = -int(std::clamp(height, -2147483647.0, 2147483647.0));
}

namespace graphics {

void check_font_height(int height) {
    if (height < -kMaxFontHeight || height > kMaxFontHeight)
        throw EPropertyError("a font cannot be higher than a page (" + std::to_string(kMaxFontHeight) + " pixels)");
}

void check_font_points(int points) {
    if (points < -kMaxFontPoints || points > kMaxFontPoints)
        throw EPropertyError("a font cannot be higher than a page (" + std::to_string(kMaxFontPoints) + " points)");
}

std::string font_family(const std::string& name) {
    struct Map {
        const char* from;
        const char* to;
    };
    static constexpr Map map[] = {
        {"Calibri", "Carlito"},
        {"Arial", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // The first matching entry wins, and names not in the table come back unchanged.
    for (const Map& m : map)
        if (CompareText(name, m.from) == 0) return m.to;
    return name;
}


void FontEngine::Advances(const TFont& font, std::string_view text, std::vector<double>& out) {
    out.clear();
    std::string one;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        // Each code point is encoded alone and measured through TextWidth, so neighbours never
        // kern; an undecodable sequence measures as U+FFFD.
        if (!core::next_code_point(text, pos, cp)) cp = 0xFFFD;
        one.clear();
        core::append_utf8(one, cp);
        out.push_back(TextWidth(font, one));
    }
}

int FontEngine::Record(const TFont& font, std::string_view text, std::vector<std::uint16_t>& units,
                       std::vector<std::int32_t>& advances) {
    // Kept per thread so repeated calls reuse one buffer.
    thread_local std::vector<double> measured;
    Advances(font, text, measured);
    size_t i = 0;
    // The callback ignores its code point and hands out the measured advances in order, then 0
    // once they run out; this relies on record_units decoding the same code points as Advances.
    return record_units(text, units, advances, [&](char32_t) { return i < measured.size() ? measured[i++] : 0.0; });
}

FontEngine& font_engine() {
    FontEngine* engine = font_engine_slot.get();
    if (!engine) throw EInvalidGraphicOperation("No font engine installed");
    return *engine;
}

TSize text_extent(const TFont& font, std::string_view text) {
    FontEngine& engine = font_engine();
    // The width is the advance; the height is the cell (ascent plus descent), the same for any
    // text.
    return TSize{engine.TextWidth(font, text), engine.Metric(font).Height()};
}

}  // namespace graphics
