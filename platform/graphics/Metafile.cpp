/*
 * Reads, checks, writes and records EMF pages. A TMetafile holds one page's bytes: loading first
 * checks the header with announced_size and the whole record chain with check_chain, then SetBytes
 * takes the page size from the header's frame. A TMetafileCanvas appends records into
 * State::records behind a gap the size of the header. Each drawing call first records the clip,
 * then creates and selects pen, brush or font only where they differ from what State last
 * recorded, then writes its drawing record. Close appends the end-of-file record, fills the gap
 * with the header and moves the buffer into the metafile; recording after that throws.
 */
#include "platform/graphics/Metafile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/core/ClassBuilder.h"
#include "platform/core/CodePages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/EmfRecords.h"

using core::get_le32;
using core::put_le32;
namespace emf = graphics::emf;

namespace {

constexpr const char* kInvalidMetafile = "Metafile is not valid";
constexpr const char* kNoDrawing = "Canvas does not allow drawing";

// Every failed check on loaded bytes ends here, so callers see a single exception type and
// message.
[[noreturn]] void invalid() { throw EInvalidGraphic(kInvalidMetafile); }

// The byte count an EMF header announces, after checking the fixed part of
// the header in its first 52 bytes; 0 when they are no EMF header.
uint32_t announced_size(const uint8_t* p) {
    // Offsets in the header: record type at 0, header size at 4, signature at 40, total byte count
    // at 48.
    uint32_t type = get_le32(p), size = get_le32(p + 4), bytes = get_le32(p + 48);
    if (type != emf::HEADER || size < emf::kMinHeaderSize || size % 4 != 0 || get_le32(p + 40) != emf::kSignature)
        return 0;
    // The count must at least hold the header plus the 20-byte end-of-file record: a header of
    // size S needs a count of S + 20 or more.
    if (bytes < size + 20 || bytes % 4 != 0) return 0;
    return bytes;
}

// Checks a whole EMF: header, a chain of records of whole sizes that ends
// with the end-of-file record exactly at the byte count.
void check_chain(std::span<const uint8_t> b) {
    // The span must be exactly as long as the header announces; one trailing byte rejects it.
    if (b.size() < 52 || announced_size(b.data()) != b.size()) invalid();
    size_t at = 0;
    uint32_t last = 0;
    while (at < b.size()) {
        // Fewer than 8 bytes left cannot hold a record's type and size.
        if (b.size() - at < 8) invalid();
        uint32_t size = get_le32(&b[at + 4]);
        // A size of at least 8 makes the walk advance each time, and a size past the remaining
        // bytes rejects a record that runs off the end.
        if (size < 8 || size % 4 != 0 || size > b.size() - at) invalid();
        last = get_le32(&b[at]);
        // A second header anywhere after offset 0 rejects the page.
        if (at > 0 && last == emf::HEADER) invalid();
        at += size;
    }
    // The loop only ends exactly at the end of the span, so an end-of-file record found last also
    // ends exactly at the byte count.
    if (last != emf::EOF_) invalid();
}

// Writes 16- or 32-bit numbers at p in little-endian order; answers the end.
template <class T>
uint8_t* put_le_all(uint8_t* p, const std::vector<T>& values) {
    // On little-endian hosts the values' memory already has the file's byte order, so one copy
    // writes them all; the empty check keeps memcpy from getting the data pointer of an empty
    // vector.
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(p, values.data(), values.size() * sizeof(T));
        return p + values.size() * sizeof(T);
    } else {
        for (T v : values) {
            core::put_le(p, v);
            p += sizeof(T);
        }
        return p;
    }
}

// Appends a rectangle as four 32-bit values, left, top, right, bottom; the overload below writes
// the same 16 bytes at a fixed place.
void put_rect(core::ByteWriter& w, int l, int t, int r, int b) { w.le32(uint32_t(l)).le32(uint32_t(t)).le32(uint32_t(r)).le32(uint32_t(b)); }
void put_rect(uint8_t* p, int l, int t, int r, int b) {
    put_le32(p, uint32_t(l));
    put_le32(p + 4, uint32_t(t));
    put_le32(p + 8, uint32_t(r));
    put_le32(p + 12, uint32_t(b));
}

// The record's colour keeps only the low 24 bits of the RGB value, dropping the high byte.
uint32_t colorref(TColor c) { return uint32_t(ColorToRGB(c)) & 0xFFFFFF; }

// total and records are the byte count and record count the header announces, header and
// end-of-file record included.
std::vector<uint8_t> header_record(int width, int height, uint32_t total, uint32_t records) {
    std::vector<uint8_t> h;
    core::ByteWriter w(h);
    w.le32(emf::HEADER).le32(emf::kHeaderSize);
    // Bounds are inclusive, so a width of 100 gives a right edge of 99; a zero size gives 0
    // instead of -1.
    put_rect(w, 0, 0, std::max(width - 1, 0), std::max(height - 1, 0));  // bounds, inclusive
    put_rect(w, 0, 0, emf::pixels_to_frame(width), emf::pixels_to_frame(height));  // frame in 0.01 mm
    w.le32(emf::kSignature).le32(emf::kVersion).le32(total).le32(records);
    w.le16(emf::kHandleCount).le16(0);
    w.le32(0).le32(0).le32(0);  // description, palette
    w.le32(emf::kDevicePixels).le32(emf::kDevicePixels);
    w.le32(emf::kDeviceMillimeters).le32(emf::kDeviceMillimeters);
    w.le32(0).le32(0).le32(0);  // pixel format, OpenGL
    w.le32(emf::kDeviceMillimeters * 1000).le32(emf::kDeviceMillimeters * 1000);
    return h;
}

void append_eof(std::vector<uint8_t>& out) {
    // The end-of-file record: type, size 20, no palette entries, palette offset 16, and its own
    // size repeated at its end.
    core::ByteWriter(out).le32(emf::EOF_).le32(20).le32(0).le32(16).le32(20);
}

}  // namespace

// ---- the page

TClass TMetafile::StaticClass() {
    // Built once, on first call, and the same address answered afterwards.
    static const TClassInfo info = core::ClassBuilder<TMetafile, TGraphic>("TMetafile").Build();
    return &info;
}
TClass TMetafile::ClassType() const { return StaticClass(); }

void TMetafile::SetWidth(int value) {
    // Negative sizes are refused; zero is allowed.
    if (value < 0) throw EInvalidGraphicOperation("Invalid metafile size");
    width_ = value;
}

void TMetafile::SetHeight(int value) {
    if (value < 0) throw EInvalidGraphicOperation("Invalid metafile size");
    height_ = value;
}

// The drawer installed in the slot is tried first; with none, or when it answers false for this
// canvas, drawing is refused.
void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (const graphics::MetafileDrawer drawer = graphics::metafile_drawer_slot.get();
        drawer != nullptr && drawer(*this, canvas, rect))
        return;
    throw EInvalidGraphicOperation(kNoDrawing);
}

std::vector<uint8_t> TMetafile::Bytes() const {
    // A recorded or loaded page is answered as a copy of its bytes.
    if (!bytes_.empty()) return bytes_;
    // An empty metafile answers a page of just the header and the end-of-file record: kHeaderSize
    // + 20 bytes, 2 records.
    std::vector<uint8_t> out = header_record(width_, height_, emf::kHeaderSize + 20, 2);
    append_eof(out);
    return out;
}

void TMetafile::SetBytes(std::vector<uint8_t> bytes) {
    // check_chain throws before any member changes, so bad bytes leave the metafile as it was.
    check_chain(bytes);
    // The frame rectangle, in 0.01 mm, follows the type, size and bounds at byte 24.
    int32_t l = int32_t(get_le32(&bytes[24])), t = int32_t(get_le32(&bytes[28]));
    int32_t r = int32_t(get_le32(&bytes[32])), b = int32_t(get_le32(&bytes[36]));
    // The differences are taken in 64 bits, so a frame spanning most of the 32-bit range does not
    // overflow.
    int w = emf::frame_to_pixels(int64_t(r) - l), h = emf::frame_to_pixels(int64_t(b) - t);
    // A frame whose right or bottom lies before its left or top is refused.
    if (w < 0 || h < 0) invalid();
    width_ = w;
    height_ = h;
    bytes_ = std::move(bytes);
    Changed();
}

std::vector<uint8_t> TMetafile::ReleaseBytes() {
    // A moved-from vector is only valid, not surely empty; the clear below makes GetEmpty true
    // afterwards.
    std::vector<uint8_t> out = std::move(bytes_);
    bytes_.clear();
    Changed();
    return out;
}

void TMetafile::Clear() {
    bytes_.clear();
    Changed();
}

void TMetafile::LoadFromStream(TStream& stream) {
    uint8_t head[52];
    // The first 52 bytes tell the total; a stream shorter than that is refused.
    if (stream.Read(head, 52) != 52) invalid();
    uint32_t total = announced_size(head);
    // The rest is compared with what the stream still holds before anything is allocated; a total
    // below 52 wraps the unsigned difference to a value near 4 GiB and is refused too.
    if (total == 0 || total - 52 > uint64_t(std::max<int64_t>(stream.Size() - stream.Position(), 0))) invalid();
    std::vector<uint8_t> bytes(head, head + 52);
    // The header is kept in front; the remaining bytes are zeroed and then read over.
    bytes.resize(total);
    if (stream.Read(bytes.data() + 52, total - 52) != int64_t(total - 52)) invalid();
    SetBytes(std::move(bytes));
}

void TMetafile::LoadFromStream(TByteReader& reader) {
    if (reader.Remaining() < 52) invalid();
    uint32_t total = announced_size(reader.Rest().data());
    // The reader is only advanced after SetBytes succeeds, so on any failure its position stays at
    // the header.
    if (total == 0 || total > reader.Remaining()) invalid();
    auto span = reader.Rest().first(total);
    SetBytes(std::vector<uint8_t>(span.begin(), span.end()));
    reader.Skip(total);
}

void TMetafile::SaveToStream(TStream& stream) const {
    std::vector<uint8_t> b = Bytes();
    stream.WriteBuffer(b.data(), int64_t(b.size()));
}

void TMetafile::SaveToStream(std::vector<uint8_t>& out) {
    std::vector<uint8_t> b = Bytes();
    out.insert(out.end(), b.begin(), b.end());
}

// Walks bytes_ without checking again: they passed check_chain or were built by Close. An empty
// metafile answers no records, unlike Bytes.
std::vector<TMetafile::Record> TMetafile::Records() const {
    std::vector<Record> out;
    std::span<const uint8_t> b(bytes_);
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t size = get_le32(&b[at + 4]);
        out.push_back(Record{get_le32(&b[at]), b.subspan(at, size)});
        at += size;
    }
    return out;
}

namespace graphics {

void record_text(const TFont& font, std::string_view utf8, TRecordedText& out) {
    // The width is what the font engine answers; the units and advances go into out's own vectors.
    out.Width = font_engine().Record(font, utf8, out.Units, out.Advances);
}

TRecordedText record_text(const TFont& font, std::string_view utf8) {
    TRecordedText out;
    record_text(font, utf8, out);
    return out;
}

}  // namespace graphics

// ---- the recorder

struct TMetafileCanvas::State {
    // The page's bytes: the first `used` are written, the rest is room made
    // ahead (sized at once, so that a record is written without growing
    // the vector byte by byte).
    std::vector<uint8_t> records;
    // Bytes before `used` hold the header gap and the records written; bytes from there to size()
    // are spare room.
    size_t used = 0;
    // n bytes at the end of what is written, made room for.
    uint8_t* room(size_t n) {
        // Grows to double, or to just enough when doubling is short: size 16384, used 16380 and n
        // 100 give 32768. The pointer answered stays valid only until the next growth.
        if (records.size() - used < n) records.resize(std::max(records.size() * 2, used + n));
        uint8_t* p = records.data() + used;
        used += n;
        return p;
    }
    // Records written after the header gap; Close adds 2 for the header and the end-of-file
    // record.
    uint32_t count = 0;
    bool closed = false;
    // The pen in slot 1 and what is selected: 0 nothing yet, 1 slot 1, 2 the null pen.
    struct PenKey {
        int style, width;
        uint32_t color;
        bool operator==(const PenKey&) const = default;
    };
    std::optional<PenKey> pen;
    int penSelected = 0;
    std::optional<uint32_t> brush;  // solid colour in slot 2
    int brushSelected = 0;           // 0 nothing yet, 1 slot 2, 2 the null brush
    struct FontKey {
        std::string name;
        int height, style, charset;
        bool operator==(const FontKey&) const = default;
    };
    std::optional<FontKey> font;
    bool fontSelected = false;
    // Starts at 0, so text whose first colour maps to 0 writes no text-colour record.
    uint32_t textColor = 0;
    // Likewise an alignment of 0 is never recorded until another one has been.
    int textAlign = 0;
    // Empty until the first line, so the first DoLine always writes a move record.
    std::optional<TPoint> position;  // the current position as recorded
    // The clip as recorded, and whether the canvas's clip changed since: the
    // clip records are written before the next drawing record, and only when
    // they change what it is clipped to.
    std::optional<TRect> clip;
    bool clipChanged = false;
    graphics::TRecordedText text;    // the text being recorded, its storage reused
};

TMetafileCanvas::TMetafileCanvas(TMetafile& target, size_t expected, std::vector<uint8_t> storage)
    : target_(&target), state_(std::make_unique<State>()) {
    // Room for the header, written when the page is complete: the records
    // then become the page's bytes without a copy. A buffer handed in is
    // written over: only room beyond its size is cleared first.
    std::vector<uint8_t>& records = state_->records;
    records = std::move(storage);
    // At least 16384 bytes of room, more when more is expected.
    const size_t room = std::max<size_t>(16384, expected);
    // When the buffer's capacity already suffices it is only resized; its old bytes stay until
    // records are written over them.
    if (records.capacity() < room) {
        // Exactly the room, nothing of the old contents copied.
        records.clear();
        records.reserve(room);
    }
    records.resize(room);
    // Records start after the header gap that Close fills in.
    state_->used = emf::kHeaderSize;
    // Text backgrounds are recorded as opaque rectangles of the text record.
    uint8_t p[4];
    put_le32(p, emf::TRANSPARENT);
    // This is the page's first record, and it is counted like any other.
    record(emf::SETBKMODE, p);
}

TMetafileCanvas::~TMetafileCanvas() {
    try {
        // Close may throw on allocation; a destructor must not let that out.
        Close();
    } catch (...) {
        // A page that cannot be finished (out of memory) is left as it was.
    }
}

void TMetafileCanvas::Close() {
    // A second Close does nothing.
    if (state_->closed) return;
    // Set first, so a Close that fails partway leaves the canvas refusing further drawing.
    state_->closed = true;
    State& s = *state_;
    // The spare room is dropped before the end-of-file record is appended, so it lands right after
    // the last record.
    s.records.resize(s.used);
    append_eof(s.records);
    std::vector<uint8_t> header = header_record(target_->width_, target_->height_, uint32_t(s.records.size()), s.count + 2);
    // Fills the gap left in the constructor; header_record writes exactly kHeaderSize bytes, the
    // size of that gap.
    std::copy(header.begin(), header.end(), s.records.begin());
    // A page keeps little more memory than its bytes.
    if (s.records.capacity() - s.records.size() > s.records.size() / 4) s.records.shrink_to_fit();
    target_->bytes_ = std::move(s.records);
    // Leaves the state holding no buffer once the metafile owns the bytes.
    s.records = {};
    target_->Changed();
}

void TMetafileCanvas::check_open() const {
    if (state_->closed) throw EInvalidGraphicOperation(kNoDrawing);
}

void TMetafileCanvas::record(uint32_t type, std::span<const uint8_t> params) {
    check_open();
    uint8_t* p = state_->room(8 + params.size());
    put_le32(p, type);
    // The size field counts the 8-byte type and size themselves.
    put_le32(p + 4, uint32_t(8 + params.size()));
    if (!params.empty()) std::memcpy(p + 8, params.data(), params.size());
    ++state_->count;
}

void TMetafileCanvas::select_pen(TPenStyle style, int width, TColor color) {
    State& s = *state_;
    uint8_t p[16];
    // The null pen is a stock object; slot 1 keeps its pen and its cache, so going back to it
    // needs only a select.
    if (style == psClear) {
        if (s.penSelected != 2) {
            put_le32(p, emf::NULL_PEN);
            record(emf::SELECTOBJECT, std::span(p, 4));
            s.penSelected = 2;
        }
        return;
    }
    // Inside-frame is recorded as solid and widths below 1 as 1, so such calls share one pen
    // object.
    State::PenKey key{style == psInsideFrame ? int(psSolid) : int(style), std::max(width, 1), colorref(color)};
    if (s.pen != key) {
        // The old pen in slot 1 is deleted before the slot is filled again.
        if (s.pen) {
            put_le32(p, emf::kPenSlot);
            record(emf::DELETEOBJECT, std::span(p, 4));
        }
        std::vector<uint8_t> b;
        // The pen record: slot, style, width, a second width field left 0, colour.
        core::ByteWriter(b).le32(emf::kPenSlot).le32(uint32_t(key.style)).le32(uint32_t(key.width)).le32(0).le32(key.color);
        record(emf::CREATEPEN, b);
        s.pen = key;
        // A new object is not yet selected, so the select below is written.
        s.penSelected = 0;
    }
    if (s.penSelected != 1) {
        put_le32(p, emf::kPenSlot);
        record(emf::SELECTOBJECT, std::span(p, 4));
        s.penSelected = 1;
    }
}

void TMetafileCanvas::select_brush(bool solid, TColor color) {
    State& s = *state_;
    uint8_t p[4];
    // Hollow shapes select the stock null brush; slot 2 keeps its brush for later.
    if (!solid) {
        if (s.brushSelected != 2) {
            put_le32(p, emf::NULL_BRUSH);
            record(emf::SELECTOBJECT, p);
            s.brushSelected = 2;
        }
        return;
    }
    uint32_t c = colorref(color);
    if (s.brush != c) {
        if (s.brush) {
            put_le32(p, emf::kBrushSlot);
            record(emf::DELETEOBJECT, p);
        }
        std::vector<uint8_t> b;
        // The brush record: slot, solid style, colour, hatch 0.
        core::ByteWriter(b).le32(emf::kBrushSlot).le32(emf::BS_SOLID).le32(c).le32(0);
        record(emf::CREATEBRUSHINDIRECT, b);
        s.brush = c;
        s.brushSelected = 0;
    }
    if (s.brushSelected != 1) {
        put_le32(p, emf::kBrushSlot);
        record(emf::SELECTOBJECT, p);
        s.brushSelected = 1;
    }
}

void TMetafileCanvas::select_font() {
    State& s = *state_;
    uint8_t p[4];
    // Any change of name, height, style or charset gives a new font object.
    if (!s.font || s.font->name != Font.Name || s.font->height != Font.Height || s.font->style != Font.Style ||
        s.font->charset != Font.Charset) {
        if (s.font) {
            put_le32(p, emf::kFontSlot);
            record(emf::DELETEOBJECT, p);
        }
        std::vector<uint8_t> b;
        core::ByteWriter w(b);
        w.le32(emf::kFontSlot);
        // Height, then width, escapement and orientation 0.
        w.le32(uint32_t(Font.Height)).le32(0).le32(0).le32(0);
        w.le32(Font.HasStyle(fsBold) ? 700 : 400);
        w.u8(Font.HasStyle(fsItalic)).u8(Font.HasStyle(fsUnderline)).u8(Font.HasStyle(fsStrikeOut));
        w.u8(uint32_t(Font.Charset)).u8(0).u8(0).u8(0).u8(0);
        std::vector<uint16_t> face = core::utf8_to_utf16(Font.Name);
        // The face name takes 32 UTF-16 units; at most 31 are copied, so the last is always a
        // terminating 0 and longer names are cut.
        for (size_t i = 0; i < 32; ++i) w.le16(i < 31 && i < face.size() ? face[i] : 0);
        // Pads the record with zeros to the full font size the record type takes.
        b.resize(4 + emf::kLogFontPanoseSize, 0);  // full name, style, version ... panose: all zero
        record(emf::EXTCREATEFONTINDIRECTW, b);
        s.font = State::FontKey{Font.Name, Font.Height, Font.Style, Font.Charset};
        s.fontSelected = false;
    }
    if (!s.fontSelected) {
        put_le32(p, emf::kFontSlot);
        record(emf::SELECTOBJECT, p);
        s.fontSelected = true;
    }
}

void TMetafileCanvas::set_text_color(TColor color) {
    uint32_t c = colorref(color);
    if (c == state_->textColor) return;
    uint8_t p[4];
    put_le32(p, c);
    record(emf::SETTEXTCOLOR, p);
    state_->textColor = c;
}

void TMetafileCanvas::set_text_align(int align) {
    // Only the centre and baseline bits are kept, so other flags neither reach the page nor cause
    // a record.
    align &= TA_CENTER | TA_BASELINE;
    if (align == state_->textAlign) return;
    uint8_t p[4];
    put_le32(p, uint32_t(align));
    record(emf::SETTEXTALIGN, p);
    state_->textAlign = align;
}

void TMetafileCanvas::DoSetPixel(int x, int y, TColor color) {
    record_clip();
    std::vector<uint8_t> b;
    core::ByteWriter(b).le32(uint32_t(x)).le32(uint32_t(y)).le32(colorref(color));
    record(emf::SETPIXELV, b);
}

void TMetafileCanvas::DoFillRect(const TRect& rect, TColor color) {
    record_clip();
    // A rectangle without a pen covers one pixel less each way.
    select_pen(psClear, 0, 0);
    select_brush(true, color);
    uint8_t p[16];
    // Grown by one each way to offset that shrink: a rect 0,0,10,10 is recorded as 0,0,11,11.
    put_rect(p, rect.Left, rect.Top, rect.Right + 1, rect.Bottom + 1);
    record(emf::RECTANGLE, p);
}

void TMetafileCanvas::DoLine(TPoint from, TPoint to) {
    record_clip();
    select_pen(Pen.Style, Pen.Width, Pen.Color);
    State& s = *state_;
    std::vector<uint8_t> b;
    // When the recorded position is already the start, no move is written, so joined segments take
    // one line record each.
    if (!s.position || s.position->X != from.X || s.position->Y != from.Y) {
        core::ByteWriter(b).le32(uint32_t(from.X)).le32(uint32_t(from.Y));
        record(emf::MOVETOEX, b);
        b.clear();
    }
    core::ByteWriter(b).le32(uint32_t(to.X)).le32(uint32_t(to.Y));
    record(emf::LINETO, b);
    s.position = to;
}

void TMetafileCanvas::DoShape(const TRect& rect, int cw, int ch) {
    record_clip();
    bool clear = Pen.Style == psClear;
    // Any visible pen style is recorded as a solid pen.
    select_pen(clear ? psClear : psSolid, Pen.Width, Pen.Color);
    select_brush(Brush.Style != bsClear, Brush.Color);
    // Without a pen the shape shrinks by a pixel each way, so the rectangle is grown by one then.
    int grow = clear ? 1 : 0;
    std::vector<uint8_t> b;
    core::ByteWriter w(b);
    put_rect(w, rect.Left, rect.Top, rect.Right + grow, rect.Bottom + grow);
    // Corners of 0 give a rectangle, corners as large as the rect give an ellipse, anything else a
    // rounded rectangle with those corner sizes.
    if (cw == 0 && ch == 0) {
        record(emf::RECTANGLE, b);
    } else if (cw == rect.Width() && ch == rect.Height()) {
        record(emf::ELLIPSE, b);
    } else {
        w.le32(uint32_t(cw)).le32(uint32_t(ch));
        record(emf::ROUNDRECT, b);
    }
}

void TMetafileCanvas::record_text(int x, int y, const graphics::TRecordedText& t, const TRect* clip, bool opaque,
                                  const TRect& cell) {
    record_clip();
    select_font();
    set_text_color(Font.Color);
    set_text_align(TextAlign);
    // The background colour is written for every opaque text, not cached.
    if (opaque) {
        uint8_t p[4];
        put_le32(p, colorref(Brush.Color));
        record(emf::SETBKCOLOR, p);
    }
    // Checked here again because the text record is written straight into the room below, not
    // through record().
    check_open();
    uint32_t n = uint32_t(t.Units.size());
    // The UTF-16 string is padded to 4 bytes: 3 units take 6 bytes, recorded as 8.
    uint32_t stringBytes = (2 * n + 3) & ~3u;
    uint32_t offDx = 76 + stringBytes;
    // With 3 units: 76 + 8 bytes of string + 12 bytes of advances = 96.
    uint32_t size = offDx + 4 * n;
    TRect bounds = clip ? *clip : cell;
    // The option rectangle is the clip, or the cell when the background is opaque, otherwise
    // empty.
    TRect box = clip ? *clip : (opaque ? cell : TRect{});
    uint8_t head[76];
    uint8_t* p = head;
    auto le32 = [&p](auto... values) {
        ((put_le32(p, uint32_t(values)), p += 4), ...);
    };
    le32(emf::EXTTEXTOUTW, size);
    // Bounds are inclusive, one less than the exclusive right and bottom.
    le32(bounds.Left, bounds.Top, bounds.Right - 1, bounds.Bottom - 1);
    // Graphics mode and two scale fields left 0.
    le32(emf::GM_COMPATIBLE, 0, 0);
    // Reference point, unit count, and the string's offset 76 from the record start.
    le32(x, y, n, 76);
    le32((clip ? emf::ETO_CLIPPED : 0) | (opaque ? emf::ETO_OPAQUE : 0));
    le32(box.Left, box.Top, box.Right, box.Bottom);
    le32(offDx);
    uint8_t* out = state_->room(size);
    std::memcpy(out, head, sizeof head);
    out += sizeof head;
    out = put_le_all(out, t.Units);
    // An odd count leaves the string 2 bytes short of a 4-byte boundary; the advances must start
    // at offDx.
    if (n % 2) {
        core::put_le16(out, 0);
        out += 2;
    }
    put_le_all(out, t.Advances);
    // Counted here since record() was not used.
    ++state_->count;
}

// TextOut and TextRect: the text is measured once, for its cell and its record.
void TMetafileCanvas::text_out(int x, int y, std::string_view text, const TRect* clip) {
    check_open();
    changing();
    graphics::TRecordedText& t = state_->text;
    graphics::record_text(Font, text, t);
    graphics::TTextMetric metric = graphics::font_engine().Metric(Font);
    // The cell's top-left corner follows from the alignment, the width and the font's metrics.
    TPoint at = graphics::text_origin(TextAlign, x, y, t.Width, metric);
    TRect cell{at.X, at.Y, at.X + t.Width, at.Y + metric.Height()};
    record_text(x, y, t, clip, Brush.Style != bsClear, cell);
    // Only TextOut moves the pen position past the text; TextRect leaves it.
    if (!clip) PenPos = TPoint{x + t.Width, y};
}

void TMetafileCanvas::TextOut(int x, int y, std::string_view text) { text_out(x, y, text, nullptr); }

void TMetafileCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text) { text_out(x, y, text, &rect); }

void TMetafileCanvas::DoText(int x, int y, std::string_view text) {
    int align = TextAlign;
    // Text drawn this way is always placed by its top-left corner; the caller's alignment is put
    // back afterwards.
    TextAlign = TA_LEFT | TA_TOP;
    graphics::TRecordedText& t = state_->text;
    graphics::record_text(Font, text, t);
    int height = graphics::font_engine().Metric(Font).Height();
    record_text(x, y, t, nullptr, false, TRect{x, y, x + t.Width, y + height});
    TextAlign = align;
}

// Only noted here; record_clip compares the clip before the next drawing record.
void TMetafileCanvas::ClipChanged() { state_->clipChanged = true; }

void TMetafileCanvas::record_clip() {
    State& s = *state_;
    if (!s.clipChanged) return;
    s.clipChanged = false;
    const std::optional<TRect>& clip = ClipRect();
    // A clip that changed and changed back writes nothing.
    if (clip == s.clip) return;
    uint8_t p[16];
    // A region of size 0 with RGN_COPY resets to no clip; a rectangle is then intersected when
    // there is one.
    put_le32(p, 0);
    put_le32(p + 4, emf::RGN_COPY);
    record(emf::EXTSELECTCLIPRGN, std::span(p, 8));
    if (clip) {
        put_rect(p, clip->Left, clip->Top, clip->Right, clip->Bottom);
        record(emf::INTERSECTCLIPRECT, p);
    }
    s.clip = clip;
}

void TMetafileCanvas::record_bits(const TRect& dest, const TBitmap&, const TRect& sourceRect, uint32_t rop,
                                  const std::function<TColor(int x, int y)>& pixel) {
    record_clip();
    int sw = sourceRect.Width(), sh = sourceRect.Height();
    // Rows are padded to 4 bytes: a width of 5 takes 15 bytes a row, stored as 16.
    uint32_t stride = (uint32_t(sw) * 3 + 3) & ~3u;
    uint32_t bits = stride * uint32_t(sh);
    std::vector<uint8_t> b;
    b.reserve(72 + 40 + bits);
    core::ByteWriter w(b);
    // Bounds, inclusive.
    put_rect(w, dest.Left, dest.Top, dest.Right - 1, dest.Bottom - 1);
    // Destination origin, source origin 0,0 within the bits, and the source size.
    w.le32(uint32_t(dest.Left)).le32(uint32_t(dest.Top)).le32(0).le32(0).le32(uint32_t(sw)).le32(uint32_t(sh));
    // The bitmap header sits 80 bytes into the record (8 for type and size plus 72 fixed fields),
    // 40 bytes long, so the bits start at 120.
    w.le32(80).le32(40).le32(120).le32(bits).le32(0).le32(rop);
    w.le32(uint32_t(dest.Width())).le32(uint32_t(dest.Height()));
    // BITMAPINFOHEADER: 24 bits a pixel, rows bottom-up.
    w.le32(40).le32(uint32_t(sw)).le32(uint32_t(sh)).le16(1).le16(24).le32(0).le32(bits).le32(3780).le32(3780)
        .le32(0).le32(0);
    size_t start = b.size();
    b.resize(start + bits, 0);
    for (int row = 0; row < sh; ++row) {
        // Rows are stored bottom-up: source row 0 goes into the last line.
        uint8_t* line = &b[start + size_t(sh - 1 - row) * stride];
        for (int col = 0; col < sw; ++col) {
            TColor c = pixel(sourceRect.Left + col, sourceRect.Top + row);
            // Each pixel is stored blue, green, red.
            line[3 * col] = GetBValue(c);
            line[3 * col + 1] = GetGValue(c);
            line[3 * col + 2] = GetRValue(c);
        }
    }
    record(emf::STRETCHDIBITS, b);
}

void TMetafileCanvas::StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TCopyMode mode,
                                    const std::function<bool(int x, int y)>& skip) {
    check_open();
    // An empty destination or source draws nothing.
    if (dest.Width() <= 0 || dest.Height() <= 0 || sourceRect.Width() <= 0 || sourceRect.Height() <= 0) return;
    changing();
    // Pixels beyond the bitmap's own size count as hidden, as do those the skip test names.
    auto outside = [&](int x, int y) { return x < 0 || y < 0 || x >= source.PixelWidth() || y >= source.PixelHeight(); };
    auto hidden = [&](int x, int y) { return outside(x, y) || (skip && skip(x, y)); };
    bool masked = false;
    // The scan stops at the first hidden pixel; one is enough to need the mask.
    for (int y = sourceRect.Top; y < sourceRect.Bottom && !masked; ++y)
        for (int x = sourceRect.Left; x < sourceRect.Right && !masked; ++x) masked = hidden(x, y);
    // The copy mode picks its raster operation from this table by its value.
    static constexpr uint32_t rops[] = {emf::SRCCOPY, emf::SRCAND, emf::SRCPAINT, emf::SRCINVERT};
    if (!masked) {
        record_bits(dest, source, sourceRect, rops[mode], [&](int x, int y) { return source.Pixel(x, y); });
        return;
    }
    // Pixels that stay as they were: a mask (white where hidden) and-ed in,
    // then the picture (black where hidden) or-ed over it.
    record_bits(dest, source, sourceRect, emf::SRCAND,
                [&](int x, int y) { return hidden(x, y) ? clWhite : clBlack; });
    // For a plain copy the mask has made visible pixels black, so or-ing the picture over them
    // gives its own colours there.
    record_bits(dest, source, sourceRect, mode == cmSrcCopy ? emf::SRCPAINT : rops[mode],
                [&](int x, int y) { return hidden(x, y) ? clBlack : source.Pixel(x, y); });
}
