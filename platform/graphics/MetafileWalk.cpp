/*
 * Plays the records of one metafile page into a MetafileSink. walk_metafile builds a Walk, whose
 * play hands each record to record. record keeps the drawing state (pen, brush, font, colours,
 * alignment, clip), a table of created objects keyed by handle, a stack of saved states and the
 * current position. Drawing records are checked against their size and the coordinate limit, then
 * turned into sink calls that use that state. A mask STRETCHDIBITS followed by a matching picture
 * one becomes a single masked Bits call, and every clip change reaches the sink through set_clip.
 */
#include "platform/graphics/MetafileWalk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/EmfRecords.h"

namespace graphics {

namespace {

using core::get_le16;
using core::get_le32;

// Its defaults are also what SELECTOBJECT restores for stock object 7, the black pen.
struct PenObject {
    int style = psSolid, width = 1;
    TColor color = clBlack;
};
struct BrushObject {
    // False means a hollow brush; the colour is kept either way.
    bool solid = true;
    TColor color = clWhite;
};
struct FontObject {
    std::string name = "MS Sans Serif";
    int height = -11, style = 0, charset = 1;
};
using Object = std::variant<PenObject, BrushObject, FontObject>;

// The drawing state that SaveDC keeps.
struct DcState {
    PenObject pen;
    bool nullPen = false;
    BrushObject brush;
    FontObject font;
    TColor textColor = clBlack, bkColor = clWhite;
    int textAlign = 0;
    // Empty means no clip.
    std::optional<TRect> clip;
};

// Reads four little-endian bytes at at; the caller must already have checked that at + 4 fits the
// record.
int32_t i32(std::span<const uint8_t> r, size_t at) { return int32_t(get_le32(&r[at])); }

// Coordinates and lengths a page can hold; records with others are skipped,
// so no arithmetic on them can overflow.
constexpr int32_t kFar = 1 << 24;
// The bounds are strict: with kFar at 16777216, 16777215 passes and -16777216 fails, so the sum of
// two sane values still fits an int32.
bool sane(int64_t v) { return v > -kFar && v < kFar; }
// Pen widths and font heights are held to these; saved states to this many.
constexpr int32_t kMaxPen = 4096, kMaxFont = kMaxFontHeight;
// SAVEDC records beyond this depth are ignored rather than pushed.
constexpr size_t kMaxSaved = 1024;
bool sane(const TRect& r) { return sane(r.Left) && sane(r.Top) && sane(r.Right) && sane(r.Bottom); }

// Left, top, right and bottom as four words from at to at + 16.
TRect rect_at(std::span<const uint8_t> r, size_t at) { return TRect{i32(r, at), i32(r, at + 4), i32(r, at + 8), i32(r, at + 12)}; }

// For example, {10, 20, 5, 8} becomes {5, 8, 10, 20}.
TRect normalized(TRect r) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
}

// Disjoint rectangles give an empty one: {0,0,10,10} and {20,20,30,30} give {20,20,20,20}, with
// zero width and height.
TRect intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

// A device-independent bitmap inside a record: 24 or 32 bits a pixel,
// either row order. Null when its fields do not fit the record.
std::unique_ptr<TBitmap> dib(std::span<const uint8_t> r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                             uint32_t cbBits) {
    // Sizes are compared by subtraction so offset plus size cannot wrap; 40 header bytes cover the
    // width, height, bit-count and compression fields read below.
    if (offBmi > r.size() || cbBmi < 40 || cbBmi > r.size() - offBmi) return nullptr;
    if (offBits > r.size() || cbBits > r.size() - offBits) return nullptr;
    auto h = r.subspan(offBmi, cbBmi);
    int32_t w = i32(h, 4), height = i32(h, 8);
    int bpp = get_le16(&h[14]);
    uint32_t compression = get_le32(&h[16]);
    // INT32_MIN is refused because std::abs of it would overflow.
    if (w <= 0 || height == 0 || height == INT32_MIN || (bpp != 24 && bpp != 32) || compression != 0) return nullptr;
    int rows = std::abs(height);
    // Rows are padded to four bytes: width 5 at 24 bits is 15 bytes, (15 + 3) & ~3 gives 16.
    uint64_t stride = (uint64_t(w) * uint64_t(bpp) / 8 + 3) & ~uint64_t(3);
    // Together with the cbBits check above, this keeps every row read below inside the record.
    if (stride * uint64_t(rows) > cbBits) return nullptr;
    auto bitmap = std::make_unique<TBitmap>(w, rows, pf24bit);
    for (int y = 0; y < rows; ++y) {
        // A positive height stores rows bottom-up, so output row 0 is read from the last stored
        // row.
        const uint8_t* line = &r[offBits + size_t(height > 0 ? rows - 1 - y : y) * stride];
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = line + size_t(x) * size_t(bpp / 8);
            // Pixels are stored blue, green, red; a 32-bit pixel's fourth byte is not read.
            bitmap->SetPixel(x, y, RGBColor(p[2], p[1], p[0]));
        }
    }
    return bitmap;
}

std::vector<uint16_t> units_of(std::span<const uint8_t> r, size_t at, size_t units) {
    std::vector<uint16_t> text(units);
    for (size_t i = 0; i < units; ++i) text[i] = get_le16(&r[at + 2 * i]);
    return text;
}

// A Walk lives for one page; its state starts from the defaults above.
class Walk {
public:
    explicit Walk(MetafileSink& sink) : sink_(sink) {}

    void play(const TMetafile& metafile) {
        auto records = metafile.Records();
        // The sink starts each page with no clip.
        set_clip(std::nullopt);
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& rec = records[i];
            // Every record's parameters are checked against its size before use.
            std::span<const uint8_t> r = rec.Bytes;
            // When the next record completes a masked pair, both are drawn here and the second is
            // skipped.
            if (rec.Type == emf::STRETCHDIBITS && i + 1 < records.size() && masked_pair(r, records[i + 1].Bytes)) {
                ++i;
                continue;
            }
            record(rec.Type, r);
        }
    }

private:
    void set_clip(const std::optional<TRect>& clip) {
        clip_ = clip;
        sink_.Clip(clip_);
    }

    // Shapes always get a solid pen; lines keep dash styles up to psDashDotDot, and later styles
    // become solid. A selected null pen or a pen of style psClear gives psClear, and the width is
    // at least 1.
    WalkPen pen(bool forShape) const {
        WalkPen p;
        p.Style = dc_.nullPen ? psClear
                              : TPenStyle(forShape || dc_.pen.style > psDashDotDot ? psSolid : dc_.pen.style);
        if (dc_.pen.style == psClear) p.Style = psClear;
        p.Width = std::max(dc_.pen.width, 1);
        p.Color = dc_.pen.color;
        return p;
    }

    // font_ is what text measuring uses and what the sink is pointed at.
    void use_font() {
        font_.Name = dc_.font.name;
        font_.Height = dc_.font.height;
        font_.Style = dc_.font.style;
        font_.Charset = dc_.font.charset;
        font_.Color = dc_.textColor;
    }

    void shape(std::span<const uint8_t> r, uint32_t type) {
        // 24 bytes hold the header and the box; a rounded rectangle adds its corner width and
        // height at 24 and 28.
        if (r.size() < 24 || (type == emf::ROUNDRECT && r.size() < 32)) return;
        WalkPen p = pen(true);
        WalkBrush b{dc_.brush.solid, dc_.brush.color};
        TRect box = normalized(rect_at(r, 8));
        if (!sane(box)) return;
        // Without a pen a shape covers one pixel less each way.
        if (p.Style == psClear) {
            box.Right -= 1;
            box.Bottom -= 1;
        }
        // Without a pen, a box {0,0,1,1} shrinks to nothing and is skipped.
        if (box.Width() <= 0 || box.Height() <= 0) return;
        int cw = 0, ch = 0;
        // An ellipse is a shape whose corners span the whole box; a rectangle keeps corners 0 and
        // 0.
        if (type == emf::ELLIPSE) {
            cw = box.Width();
            ch = box.Height();
        } else if (type == emf::ROUNDRECT) {
            if (!sane(i32(r, 24)) || !sane(i32(r, 28))) return;
            cw = std::abs(i32(r, 24));
            ch = std::abs(i32(r, 28));
        }
        sink_.Shape(box, cw, ch, p, b);
    }

    void text(std::span<const uint8_t> r) {
        // The record holds the reference point at 36, unit count at 44, string offset at 48,
        // options at 52, rectangle at 56 and advances offset at 72.
        if (r.size() < 76) return;
        TPoint ref{i32(r, 36), i32(r, 40)};
        uint32_t n = get_le32(&r[44]), offString = get_le32(&r[48]), options = get_le32(&r[52]);
        TRect box = normalized(rect_at(r, 56));
        uint32_t offDx = get_le32(&r[72]);
        if (!sane(ref.X) || !sane(ref.Y) || !sane(box)) return;
        // Checking n against half the size first keeps 2 * n from overflowing.
        if (n > r.size() / 2 || offString > r.size() || 2 * size_t(n) > r.size() - offString) return;
        // Without a usable advances array the text is measured instead.
        bool haveDx = offDx != 0 && offDx <= r.size() && 4 * size_t(n) <= r.size() - offDx;
        // The texts of a page are many and short: their buffers are reused.
        std::vector<uint16_t>& units = units_;
        units.resize(n);
        for (size_t i = 0; i < n; ++i) units[i] = get_le16(&r[offString + 2 * i]);
        std::string& utf8 = utf8_;
        utf8.clear();
        for (size_t i = 0; i < n; ++i) {
            char32_t cp = units[i];
            // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                // A lone surrogate becomes U+FFFD.
                cp = 0xFFFD;
            }
            if (cp < 0x80) utf8.push_back(char(cp));
            else core::append_utf8(utf8, cp);
        }
        use_font();
        std::vector<int32_t>& dx = dx_;
        dx.clear();
        if (haveDx) {
            for (uint32_t i = 0; i < n; ++i) dx.push_back(i32(r, offDx + 4 * i));
        } else {
            record_text(font_, utf8, measured_);
            dx.assign(measured_.Advances.begin(), measured_.Advances.end());
        }
        // Any advance outside the limit, or a total outside it, drops the whole text.
        int64_t width = 0;
        for (int32_t a : dx) {
            if (!sane(a)) return;
            width += a;
        }
        if (!sane(width)) return;
        // Pages draw run after run in one font: measured once a font.
        if (!metric_ || metricFont_.name != dc_.font.name || metricFont_.height != dc_.font.height ||
            metricFont_.style != dc_.font.style) {
            metric_ = font_engine().Metric(font_);
            metricFont_ = dc_.font;
        }
        const TTextMetric metric = *metric_;
        TPoint at = text_origin(dc_.textAlign, ref.X, ref.Y, int(width), metric);
        // The clip is widened only for this text and restored afterwards; dc_.clip is untouched.
        std::optional<TRect> saved = clip_;
        if (options & emf::ETO_CLIPPED) set_clip(saved ? intersect(*saved, box) : box);
        // The opaque fill is drawn after the clip is set, so a clipped text's background is
        // clipped too.
        if (options & emf::ETO_OPAQUE) sink_.Fill(box, ColorToRGB(dc_.bkColor));
        WalkText t;
        t.X = at.X;
        t.Y = at.Y;
        t.Ascent = metric.Ascent;
        t.Utf8 = utf8;
        t.Units = units;
        t.Advances = dx;
        // Points into this Walk, so the sink may only use it during the call.
        t.Font = &font_;
        sink_.Text(t);
        if (options & emf::ETO_CLIPPED) set_clip(saved);
    }

    struct Stretch {
        TRect dest, src;
        uint32_t rop;
        std::unique_ptr<TBitmap> bitmap;
    };
    // Destination origin at 24, source origin at 32, source size at 40, bitmap offsets at 48 to
    // 60, raster operation at 68 and destination size at 72. Sizes of zero or less, and so
    // mirrored copies, are refused.
    std::optional<Stretch> stretch(std::span<const uint8_t> r) {
        if (r.size() < 80) return std::nullopt;
        Stretch s;
        int x = i32(r, 24), y = i32(r, 28), xs = i32(r, 32), ys = i32(r, 36), cx = i32(r, 40), cy = i32(r, 44);
        s.rop = get_le32(&r[68]);
        int cxd = i32(r, 72), cyd = i32(r, 76);
        if (cx <= 0 || cy <= 0 || cxd <= 0 || cyd <= 0) return std::nullopt;
        if (!sane(x) || !sane(y) || !sane(xs) || !sane(ys) || !sane(cx) || !sane(cy) || !sane(cxd) || !sane(cyd))
            return std::nullopt;
        s.bitmap = dib(r, get_le32(&r[48]), get_le32(&r[52]), get_le32(&r[56]), get_le32(&r[60]));
        if (!s.bitmap) return std::nullopt;
        // Both operands are sane, so each sum stays below 2^25.
        s.dest = TRect{x, y, x + cxd, y + cyd};
        s.src = TRect{xs, ys, xs + cx, ys + cy};
        return s;
    }

    // Any other raster operation is drawn as a plain copy.
    static TCopyMode mode_of(uint32_t rop) {
        return rop == emf::SRCAND ? cmSrcAnd : rop == emf::SRCPAINT ? cmSrcPaint
             : rop == emf::SRCINVERT ? cmSrcInvert : cmSrcCopy;
    }

    // A mask and-ed in and a picture or-ed over it: the picture drawn with
    // the mask's white pixels left out.
    bool masked_pair(std::span<const uint8_t> first, std::span<const uint8_t> second) {
        // The second record's type is read from its first word.
        if (second.size() < 8 || get_le32(&second[0]) != emf::STRETCHDIBITS) return false;
        auto mask = stretch(first), picture = stretch(second);
        if (!mask || !picture || mask->rop != emf::SRCAND || picture->rop != emf::SRCPAINT) return false;
        // Both records must cover the same destination and source rectangles, and their bitmaps
        // must have the same size.
        if (!(mask->dest == picture->dest) || !(mask->src == picture->src)) return false;
        const TBitmap& m = *mask->bitmap;
        if (m.PixelWidth() != picture->bitmap->PixelWidth() || m.PixelHeight() != picture->bitmap->PixelHeight())
            return false;
        sink_.Bits(picture->dest, picture->src, *picture->bitmap, cmSrcCopy, [&m](int x, int y) {
            // The skip function is true where the mask is white, so those picture pixels are not
            // drawn.
            return x < m.PixelWidth() && y < m.PixelHeight() && m.Pixel(x, y) == clWhite;
        });
        return true;
    }

    void record(uint32_t type, std::span<const uint8_t> r) {
        auto has = [&](size_t n) { return r.size() >= n; };
        switch (type) {
            case emf::SAVEDC:
                if (saved_.size() < kMaxSaved) saved_.push_back(dc_);
                break;
            case emf::RESTOREDC: {
                if (!has(12)) break;
                // Only negative, relative values are handled. With three states saved, -2 shrinks
                // the stack to two, restores the second and pops it, leaving one; zero, positive
                // values or depths past the stack are ignored.
                int32_t rel = i32(r, 8);
                size_t pop = rel < 0 ? size_t(-int64_t(rel)) : 0;
                if (pop == 0 || pop > saved_.size()) break;
                saved_.resize(saved_.size() - pop + 1);
                dc_ = saved_.back();
                saved_.pop_back();
                set_clip(dc_.clip);
                break;
            }
            case emf::SETTEXTALIGN:
                if (has(12)) dc_.textAlign = i32(r, 8);
                break;
            case emf::SETTEXTCOLOR:
                // Only the low 24 bits of a colour are kept, here and in the records below.
                if (has(12)) dc_.textColor = TColor(get_le32(&r[8]) & 0xFFFFFF);
                break;
            case emf::SETBKCOLOR:
                if (has(12)) dc_.bkColor = TColor(get_le32(&r[8]) & 0xFFFFFF);
                break;
            case emf::CREATEPEN:
                // Handle at 8, style in the low byte at 12, width at 16 clamped to 1..kMaxPen,
                // colour at 24. An existing handle is replaced.
                if (has(28))
                    objects_[get_le32(&r[8])] =
                        PenObject{i32(r, 12) & 0xFF, std::clamp(i32(r, 16), 1, kMaxPen), TColor(get_le32(&r[24]) & 0xFFFFFF)};
                break;
            case emf::CREATEBRUSHINDIRECT:
                if (has(24))
                    objects_[get_le32(&r[8])] = BrushObject{get_le32(&r[12]) != emf::BS_NULL, TColor(get_le32(&r[16]) & 0xFFFFFF)};
                break;
            case emf::EXTCREATEFONTINDIRECTW:
                if (has(12 + emf::kLogFontSize)) {
                    FontObject f;
                    // Height at 12, weight at 28 (600 or more is bold), italic, underline and
                    // strike-out flags at 32 to 34, charset at 35.
                    f.height = std::clamp(i32(r, 12), -kMaxFont, kMaxFont);
                    f.style = (i32(r, 28) >= 600 ? 1 << fsBold : 0) | (r[32] ? 1 << fsItalic : 0) |
                              (r[33] ? 1 << fsUnderline : 0) | (r[34] ? 1 << fsStrikeOut : 0);
                    f.charset = r[35];
                    size_t len = 0;
                    while (len < 32 && get_le16(&r[40 + 2 * len]) != 0) ++len;
                    f.name = core::utf16_to_utf8(units_of(r, 40, len));
                    objects_[get_le32(&r[8])] = f;
                }
                break;
            case emf::SELECTOBJECT: {
                if (!has(12)) break;
                uint32_t h = get_le32(&r[8]);
                // The null pen only raises the flag and keeps the last pen; selecting any real pen
                // clears it. NULL_BRUSH keeps the brush colour.
                if (h == emf::NULL_PEN) {
                    dc_.nullPen = true;
                } else if (h == emf::NULL_BRUSH) {
                    dc_.brush.solid = false;
                } else if (h & emf::kStockObject) {
                    // other stock objects: white brush 0, black pen 7
                    if (h == (emf::kStockObject | 0)) dc_.brush = BrushObject{true, clWhite};
                    if (h == (emf::kStockObject | 7)) {
                        dc_.pen = PenObject{};
                        dc_.nullPen = false;
                    }
                } else if (auto it = objects_.find(h); it != objects_.end()) {
                    if (auto* p = std::get_if<PenObject>(&it->second)) {
                        dc_.pen = *p;
                        dc_.nullPen = false;
                    } else if (auto* b = std::get_if<BrushObject>(&it->second)) {
                        dc_.brush = *b;
                    } else if (auto* f = std::get_if<FontObject>(&it->second)) {
                        dc_.font = *f;
                    }
                }
                break;
            }
            case emf::DELETEOBJECT:
                // The selected state keeps its copies, so deleting an object in use changes
                // nothing drawn.
                if (has(12)) objects_.erase(get_le32(&r[8]));
                break;
            case emf::MOVETOEX:
                if (has(16) && sane(i32(r, 8)) && sane(i32(r, 12))) position_ = TPoint{i32(r, 8), i32(r, 12)};
                break;
            case emf::LINETO:
                if (has(16) && sane(i32(r, 8)) && sane(i32(r, 12))) {
                    TPoint to{i32(r, 8), i32(r, 12)};
                    WalkPen p = pen(false);
                    // A line with a null pen is not drawn, but the position still moves.
                    if (p.Style != psClear) sink_.Line(position_, to, p);
                    position_ = to;
                }
                break;
            case emf::SETPIXELV:
                if (has(20) && sane(i32(r, 8)) && sane(i32(r, 12)))
                    sink_.Dot(i32(r, 8), i32(r, 12), TColor(get_le32(&r[16]) & 0xFFFFFF));
                break;
            case emf::RECTANGLE:
            case emf::ELLIPSE:
            case emf::ROUNDRECT: shape(r, type); break;
            case emf::EXTTEXTOUTW: text(r); break;
            case emf::INTERSECTCLIPRECT:
                if (has(24) && sane(rect_at(r, 8))) {
                    TRect c = normalized(rect_at(r, 8));
                    // Clip rectangles only ever narrow the current clip.
                    dc_.clip = dc_.clip ? intersect(*dc_.clip, c) : c;
                    set_clip(dc_.clip);
                }
                break;
            case emf::EXTSELECTCLIPRGN:
                if (has(16)) {
                    uint32_t cb = get_le32(&r[8]);
                    // RGN_COPY without data: no clip; with data: its bounds.
                    if (cb == 0) {
                        dc_.clip.reset();
                    } else if (cb >= 32 && cb <= r.size() - 16 && sane(rect_at(r, 16 + 16))) {
                        TRect bound = normalized(rect_at(r, 16 + 16));
                        dc_.clip = get_le32(&r[12]) == emf::RGN_COPY || !dc_.clip ? bound : intersect(*dc_.clip, bound);
                    }
                    set_clip(dc_.clip);
                }
                break;
            case emf::STRETCHDIBITS:
                // A lone bitmap is drawn with no pixels skipped.
                if (auto s = stretch(r)) sink_.Bits(s->dest, s->src, *s->bitmap, mode_of(s->rop), {});
                break;
            default: break;  // not drawn here
        }
    }

    MetafileSink& sink_;
    DcState dc_;
    std::vector<DcState> saved_;
    // Created pens, brushes and fonts, keyed by the handle in their record.
    std::map<uint32_t, Object> objects_;
    TPoint position_;
    TFont font_;
    // Empty until the first text; metricFont_ holds the font it was measured for.
    std::optional<TTextMetric> metric_;
    FontObject metricFont_;
    std::vector<uint16_t> units_;
    std::string utf8_;
    std::vector<int32_t> dx_;
    TRecordedText measured_;
    // The clip the sink last received, which differs from dc_.clip while a clipped text is drawn.
    std::optional<TRect> clip_;
};

}  // namespace

// A fresh Walk each call, so no state carries from one page to the next.
void walk_metafile(const TMetafile& page, MetafileSink& sink) { Walk(sink).play(page); }

}  // namespace graphics
