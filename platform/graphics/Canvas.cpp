/*
 * Holds a canvas's drawing state (pen, brush, font, pen position, clip) and turns each public
 * drawing call into calls to the primitives DoSetPixel, DoFillRect, DoLine, DoShape and DoText,
 * with rectangles normalized and colours passed through ColorToRGB first. TBitmapCanvas implements
 * those primitives on a TBitmap. It clips each one to the bitmap bounds and the clip rectangle,
 * and it lays shapes out row by row from shape_span. Drawing calls call changing() before touching
 * pixels, except the empty and clear cases that return early. stretch_blit copies between bitmaps
 * with nearest-pixel sampling and four bitwise copy modes.
 */
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/ClassBuilder.h"
#include "platform/graphics/Bitmap.h"

// ---- pen and brush

TClass TPen::StaticClass() {
    // Built once on the first call (a function-local static) and shared by every TPen; it
    // registers Color, Style and Width with their accessors.
    static const TClassInfo info = core::ClassBuilder<TPen, TPersistent>("TPen")
        .Integer("Color", &TPen::Color, &TPen::Color).Default(int(clBlack))
        .Enum("Style", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"},
              &TPen::Style, &TPen::Style)
        .Integer("Width", &TPen::Width, &TPen::Width).Default(1)
        // (A report layout's pen: no wider than a 10 m page in 96-dpi pixels.)
        .Range(-37795, 37795)
        .Build();
    return &info;
}
TClass TPen::ClassType() const { return StaticClass(); }

// A TPen source has all three fields copied; any other source goes to TPersistent::Assign.
void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        Color = p->Color;
        Width = p->Width;
        Style = p->Style;
        return;
    }
    TPersistent::Assign(source);
}

TClass TBrush::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBrush, TPersistent>("TBrush")
        .Integer("Color", &TBrush::Color, &TBrush::Color).Default(int(clWhite))
        .Enum("Style", {"bsSolid", "bsClear"}, &TBrush::Style, &TBrush::Style)
        .Build();
    return &info;
}
TClass TBrush::ClassType() const { return StaticClass(); }

void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        Color = b->Color;
        Style = b->Style;
        return;
    }
    TPersistent::Assign(source);
}

// ---- the canvas

namespace {

// Orders the corners so Left <= Right and Top <= Bottom whatever order the caller gave:
// normalized(10, 20, 5, 3) gives {5, 3, 10, 20}.
TRect normalized(int l, int t, int r, int b) {
    return TRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Disjoint rectangles give an empty rectangle rather than a negative one: {0,0,10,10} and
// {20,20,30,30} give {20,20,20,20}, with width and height 0.
TRect intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

}  // namespace

// The base canvas has no pixels to read, so it answers clNone; TBitmapCanvas::Pixel reads its
// bitmap instead.
TColor TCanvas::Pixel(int, int) const { return clNone; }

void TCanvas::SetPixel(int x, int y, TColor color) {
    changing();
    DoSetPixel(x, y, ColorToRGB(color));
}

void TCanvas::FillRect(const TRect& rect) {
    // A clear brush paints nothing and returns before changing() is called.
    if (Brush.Style == bsClear) return;
    changing();
    DoFillRect(normalized(rect.Left, rect.Top, rect.Right, rect.Bottom), ColorToRGB(Brush.Color));
}

void TCanvas::LineTo(int x, int y) {
    changing();
    // The pen position moves even when a clear pen draws nothing, so the next LineTo continues
    // from here.
    if (Pen.Style != psClear) DoLine(PenPos, TPoint{x, y});
    PenPos = TPoint{x, y};
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
    changing();
    // Zero corner sizes make shape_span give plain rectangle rows.
    DoShape(normalized(l, t, r, b), 0, 0);
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
    changing();
    TRect rect = normalized(l, t, r, b);
    // Corners as large as the rectangle itself make every row a chord of the inscribed ellipse.
    DoShape(rect, rect.Width(), rect.Height());
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
    changing();
    // Negative corner sizes count by their magnitude.
    DoShape(normalized(l, t, r, b), std::abs(cw), std::abs(ch));
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    changing();
    TSize extent = TextExtent(text);
    // The text's top-left comes from TextAlign, the text width and the font metric; the background
    // fill covers exactly the extent placed at that point.
    TPoint at = graphics::text_origin(TextAlign, x, y, extent.cx, graphics::font_engine().Metric(Font));
    if (Brush.Style != bsClear)
        DoFillRect(TRect{at.X, at.Y, at.X + extent.cx, at.Y + extent.cy}, ColorToRGB(Brush.Color));
    DoText(at.X, at.Y, text);
    // The pen position advances from the requested x, not the aligned origin, by the text width; y
    // is unchanged.
    PenPos = TPoint{x + extent.cx, y};
}

void TCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text) {
    changing();
    // The current clip, possibly none, is kept for restoring; the temporary clip is its overlap
    // with rect, so the text stays inside both.
    std::optional<TRect> saved = clip_;
    SetClipRect(saved ? intersect(*saved, rect) : rect);
    if (Brush.Style != bsClear) DoFillRect(rect, ColorToRGB(Brush.Color));
    TSize extent = TextExtent(text);
    TPoint at = graphics::text_origin(TextAlign, x, y, extent.cx, graphics::font_engine().Metric(Font));
    DoText(at.X, at.Y, text);
    // Restored by assignment rather than SetClipRect, because saved may hold no clip and
    // SetClipRect always installs one.
    clip_ = saved;
    ClipChanged();
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    // Empty graphics return before changing() is called.
    if (graphic.Empty()) return;
    changing();
    // Drawn at its own size with its top-left at (x, y).
    graphic.Draw(*this, TRect{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    if (graphic.Empty()) return;
    changing();
    graphic.Draw(*this, rect);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& srcRect) {
    // Only a raster canvas has a bitmap to copy from; any other source throws
    // EInvalidGraphicOperation before anything changes.
    auto* raster = dynamic_cast<const TBitmapCanvas*>(&source);
    if (!raster) throw EInvalidGraphicOperation("Canvas does not allow drawing");
    changing();
    StretchBitmap(dest, raster->Target(), srcRect, CopyMode);
}

void TCanvas::SetClipRect(const TRect& rect) {
    // Stored normalized, so a rectangle given with swapped corners clips the same area.
    clip_ = normalized(rect.Left, rect.Top, rect.Right, rect.Bottom);
    ClipChanged();
}

void TCanvas::ResetClip() {
    clip_.reset();
    ClipChanged();
}

// ---- the raster back-end

TRect TBitmapCanvas::visible(const TRect& rect) const {
    // Limits rect to the bitmap bounds, then to the clip if one is set; the pixel loops below run
    // only over this area.
    TRect r = intersect(rect, TRect{0, 0, target_.PixelWidth(), target_.PixelHeight()});
    return ClipRect() ? intersect(r, *ClipRect()) : r;
}

TColor TBitmapCanvas::Pixel(int x, int y) const { return target_.Pixel(x, y); }

void TBitmapCanvas::DoSetPixel(int x, int y, TColor color) {
    // A single pixel is tested as a 1x1 rectangle, so it gets the same bounds and clip checks as a
    // fill.
    TRect v = visible(TRect{x, y, x + 1, y + 1});
    if (v.Width() > 0 && v.Height() > 0) target_.SetPixel(x, y, color);
}

void TBitmapCanvas::DoFillRect(const TRect& rect, TColor color) {
    TRect v = visible(rect);
    for (int y = v.Top; y < v.Bottom; ++y)
        for (int x = v.Left; x < v.Right; ++x) target_.SetPixel(x, y, color);
}

void TBitmapCanvas::DoLine(TPoint from, TPoint to) {
    TColor color = ColorToRGB(Pen.Color);
    // Widths below 1 draw as 1; only 1-pixel pens get a dash pattern, and wider pens draw solid.
    int width = std::max(Pen.Width, 1);
    auto pattern = width == 1 ? graphics::pen_pattern(Pen.Style) : std::span<const int>{};
    size_t part = 0;
    // left counts the pixels still to go in the current segment; even segments are drawn and odd
    // ones skipped, so psDashDot {9,6,3,6} draws 9, skips 6, draws 3, skips 6 and then repeats.
    int left = pattern.empty() ? 0 : pattern[0];
    // Bresenham stepping with dy kept negative, so err = dx + dy balances both axes and each step
    // moves x, y or both by one pixel.
    int dx = std::abs(to.X - from.X), dy = -std::abs(to.Y - from.Y);
    int sx = from.X < to.X ? 1 : -1, sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy, x = from.X, y = from.Y;
    // The pen is a width x width square around each point: width 3 gives half 1 and covers
    // x-1..x+1, width 4 covers x-1..x+2.
    int half = (width - 1) / 2;
    // The loop stops on reaching the end point without painting it, so a zero-length line paints
    // nothing.
    while (x != to.X || y != to.Y) {
        if (part % 2 == 0) DoFillRect(TRect{x - half, y - half, x - half + width, y - half + width}, color);
        if (!pattern.empty() && --left == 0) {
            part = (part + 1) % pattern.size();
            left = pattern[part];
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TBitmapCanvas::DoShape(const TRect& rect, int cw, int ch) {
    // A clear pen makes w 0, which leaves only the fill.
    int w = Pen.Style == psClear ? 0 : std::max(Pen.Width, 1);
    TColor pen = ColorToRGB(Pen.Color), brush = ColorToRGB(Brush.Color);
    bool fill = Brush.Style != bsClear;
    // The outline is the band between rect and inner, inset by the pen width on every side; corner
    // sizes shrink by twice the width so the inner curve follows the outer one.
    TRect inner{rect.Left + w, rect.Top + w, rect.Right - w, rect.Bottom - w};
    bool hollow = inner.Width() > 0 && inner.Height() > 0;
    int icw = std::max(cw - 2 * w, 0), ich = std::max(ch - 2 * w, 0);
    // For rect {0,0,10,10}, w 1 and no corners: row 0 lies outside inner, so its inner span moves
    // to o1 and the whole row [0,10) is pen; row 5 has inner span [1,9), giving pen at columns 0
    // and 9 and brush on [1,9).
    TRect v = visible(rect);
    for (int y = v.Top; y < v.Bottom; ++y) {
        auto [o0, o1] = graphics::shape_span(rect, cw, ch, y);
        if (o0 >= o1) continue;
        // With no inner area the inner span is put at o1, so the pen paints the whole outer span.
        auto [i0, i1] = hollow ? graphics::shape_span(inner, icw, ich, y) : std::pair<int, int>{o1, o1};
        if (i0 >= i1) i0 = i1 = o1;
        if (w > 0) {
            DoFillRect(TRect{o0, y, i0, y + 1}, pen);
            DoFillRect(TRect{i1, y, o1, y + 1}, pen);
        }
        if (fill) DoFillRect(TRect{i0, y, i1, y + 1}, brush);
    }
}

void TBitmapCanvas::DoText(int x, int y, std::string_view text) {
    // The whole line is rendered as a coverage image; run.Top (zero or negative) shifts it up from
    // the cell top, so ink above the cell is kept.
    graphics::TGlyphRun run = graphics::font_engine().Render(Font, text);
    TColor color = ColorToRGB(Font.Color);
    y += run.Top;
    TRect v = visible(TRect{x, y, x + run.Width, y + run.Height});
    for (int py = v.Top; py < v.Bottom; ++py)
        for (int px = v.Left; px < v.Right; ++px) {
            // v lies inside the run's own rectangle, so row py - y and column px - x always index
            // inside Coverage.
            unsigned a = run.Coverage[size_t(py - y) * size_t(run.Width) + size_t(px - x)];
            if (a == 0) continue;
            TColor d = target_.Pixel(px, py);
            // Blends the font colour s over the existing pixel t by coverage a, rounded to
            // nearest: a 128, s 255, t 0 gives (32640 + 127) / 255 = 128.
            auto mix = [a](unsigned s, unsigned t) { return uint8_t((s * a + t * (255 - a) + 127) / 255); };
            target_.SetPixel(px, py, RGBColor(mix(GetRValue(color), GetRValue(d)), mix(GetGValue(color), GetGValue(d)),
                                              mix(GetBValue(color), GetBValue(d))));
        }
}

void TBitmapCanvas::StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TCopyMode mode,
                                  const std::function<bool(int x, int y)>& skip) {
    changing();
    // The clip is passed on so that copies honour it as the other primitives do.
    graphics::stretch_blit(target_, dest, source, sourceRect, mode, skip, ClipRect());
}

namespace graphics {

TPoint text_origin(int align, int x, int y, int width, const TTextMetric& metric) {
    // Centred text moves left by half its width and right-aligned text by all of it: width 40
    // centred at x 100 starts at 80.
    switch (align & TA_CENTER) {
        case TA_CENTER: x -= width / 2; break;
        case TA_RIGHT: x -= width; break;
        default: break;
    }
    // Baseline alignment moves up by the ascent and bottom alignment by the cell height, so y
    // becomes the cell top either way; other values keep y as the top.
    switch (align & TA_BASELINE) {
        case TA_BASELINE: y -= metric.Ascent; break;
        case TA_BOTTOM: y -= metric.Height(); break;
        default: break;
    }
    return TPoint{x, y};
}

std::span<const int> pen_pattern(TPenStyle style) {
    // Alternating on and off runs in pixels, starting with on.
    static constexpr int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                         dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
        case psDash: return dash;
        case psDot: return dot;
        case psDashDot: return dashDot;
        case psDashDotDot: return dashDotDot;
        default: return {};
    }
}

std::pair<int, int> shape_span(const TRect& rect, int cw, int ch, int y) {
    double l = rect.Left, r = rect.Right, t = rect.Top, b = rect.Bottom, yc = y + 0.5;
    if (yc < t || yc > b) return {0, 0};
    // rx and ry are the corner radii, at most half the rectangle; with either one zero the row
    // spans the full width.
    double rx = std::min(double(cw), r - l) / 2, ry = std::min(double(ch), b - t) / 2, inset = 0;
    if (rx > 0 && ry > 0) {
        // dy is how far the row centre reaches into the top or bottom corner band, measured from
        // the corner ellipse's centre; the ellipse equation then gives how far each edge is pulled
        // in.
        double dy = yc < t + ry ? t + ry - yc : (yc > b - ry ? yc - (b - ry) : 0);
        if (dy > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry)));
    }
    // Columns whose centres x + 0.5 lie in [l + inset, r - inset], end exclusive: an ellipse on
    // {0,0,10,10} at row 0 has dy 4.5 and inset about 2.82, giving columns [3, 7).
    return {int(std::ceil(l + inset - 0.5)), int(std::floor(r - inset - 0.5)) + 1};
}

std::vector<int> stretch_map(int src, int dst) {
    // Each destination index maps to the source index under its centre: src 4 to dst 8 gives
    // 0,0,1,1,2,2,3,3, and src 4 to dst 2 gives 1,3; a dst of zero or less gives an empty map.
    std::vector<int> map(size_t(std::max(dst, 0)));
    double scale = double(src) / double(dst), at = 0.5 * scale;
    for (auto& m : map) {
        m = int(at);
        at += scale;
    }
    return map;
}

void stretch_blit(TBitmap& dst, const TRect& dstRect, const TBitmap& src, const TRect& srcRect, TCopyMode mode,
                  const std::function<bool(int x, int y)>& skip, const std::optional<TRect>& clip) {
    int dw = dstRect.Width(), dh = dstRect.Height();
    int sw = srcRect.Width(), sh = srcRect.Height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Pixels to write are the bitmap bounds overlapped with the clip, or with dstRect when no clip
    // is set; x0..x1 and y0..y1 give these as offsets into dstRect, held to 0..dw and 0..dh.
    TRect area = intersect(TRect{0, 0, dst.GetWidth(), dst.GetHeight()}, clip ? *clip : dstRect);
    int x0 = std::max(0, area.Left - dstRect.Left), x1 = std::min(dw, area.Right - dstRect.Left);
    int y0 = std::max(0, area.Top - dstRect.Top), y1 = std::min(dh, area.Bottom - dstRect.Top);
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<int> xs = stretch_map(sw, dw), ys = stretch_map(sh, dh);
    for (auto& x : xs) x += srcRect.Left;
    // Sources of 8 bits or fewer are read as palette indices, and the palette is converted to
    // colours once.
    bool palette = src.BitsPerPixel() <= 8;
    std::vector<TColor> colors;
    if (palette)
        for (auto& e : src.Palette()) colors.push_back(RGBColor(e.R, e.G, e.B));
    // Plain copies into bitmaps of 24 bits or more write straight into the scan line in B, G, R
    // order, bypassing SetPixel.
    bool direct = mode == cmSrcCopy && dst.BitsPerPixel() >= 24;
    int dstep = dst.BitsPerPixel() / 8;
    for (int y = y0; y < y1; ++y) {
        int sy = srcRect.Top + ys[size_t(y)];
        // Samples past the source bitmap's edges leave the destination pixel unchanged, as do
        // those the skip callback rejects.
        if (sy < 0 || sy >= src.PixelHeight()) continue;
        int dy = dstRect.Top + y;
        uint8_t* drow = direct ? dst.ScanLine(dy) : nullptr;
        for (int x = x0; x < x1; ++x) {
            int sx = xs[size_t(x)];
            if (sx < 0 || sx >= src.PixelWidth()) continue;
            if (skip && skip(sx, sy)) continue;
            TColor c = palette ? colors[size_t(src.PixelIndex(sx, sy))] : src.Pixel(sx, sy);
            int dx = dstRect.Left + x;
            if (direct) {
                uint8_t* p = drow + size_t(dx) * size_t(dstep);
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
                continue;
            }
            TColor d = dst.Pixel(dx, dy);
            // The other modes combine the source colour bitwise with the current destination
            // pixel.
            switch (mode) {
                case cmSrcCopy: break;
                case cmSrcAnd: c &= d; break;
                case cmSrcPaint: c |= d; break;
                case cmSrcInvert: c ^= d; break;
            }
            dst.SetPixel(dx, dy, c);
        }
    }
}

}  // namespace graphics
