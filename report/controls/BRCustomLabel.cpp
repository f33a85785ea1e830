/*
 * Breaks a caption or a list of source lines into formatted lines, sizes the control to them,
 * paints them on the design surface and prints them on the report's output. FormatLines is the
 * hub: caption, parent and font changes all call it, and it fills FormattedLines, which PaintLines
 * and PrintLines then draw. PrintAt turns the control's stored Size into native lengths and hands
 * them to PrintLines, which resumes at NextLine and, with AutoStretch, grows the band page after
 * page, keeping PrintFinished false until every line is out. Resizing and FinishingLoad stop a
 * resize from re-entering FormatLines or overriding a stored Size while loading.
 */
#include "report/controls/BRCustomLabel.h"

#include "platform/core/ClassBuilder.h"
#include "report/bands/BandRptPrinter.h"
#include "report/bands/BandRptReport.h"
#include "report/controls/BRLabel.h"
#include "report/controls/BRLineBreak.h"
#include "report/controls/BRTextProperties.h"

#include <algorithm>
#include <cmath>
#include <optional>


namespace {

// a * b / c rounded to the nearest, halves away from zero (the platform's MulDiv).
int mul_div(int a, int b, int c) {
    // A zero divisor gives -1 rather than dividing; otherwise, for example, mul_div(57, 150, 100)
    // is 85.5, which rounds to 86.
    if (c == 0) return -1;
    return int(std::llround(static_cast<long double>(a) * b / c));
}

// The device pixels of a text's edges, each converted once: the fill, the
// lines and the frame mostly share them.
class DeviceEdges {
public:
    explicit DeviceEdges(report::OutputDevice& out) : to_device_(out) {}
    int X(long double x) { return convert(x, xs_, true); }
    int Y(long double y) { return convert(y, ys_, false); }

private:
    struct Seen {
        long double native[2];
        int device[2];
        int count = 0;
    };
    int convert(long double v, Seen& seen, bool x) {
        for (int i = 0; i < seen.count; ++i)
            if (seen.native[i] == v) return seen.device[i];
        const int d = x ? to_device_.X(v) : to_device_.Y(v);
        // Once two values are held, a third overwrites slot 1, so slot 0 keeps the first edge seen
        // (the left or top), which the fill, the text and the frame all reuse.
        const int slot = seen.count < 2 ? seen.count++ : 1;
        seen.native[slot] = v;
        seen.device[slot] = d;
        return d;
    }
    report::DeviceConversion to_device_;
    Seen xs_, ys_;
};

// Puts a canvas's clip back as it was when the guard was made.
class ClipKeeper {
public:
    explicit ClipKeeper(TCanvas& canvas) : canvas_(canvas), saved_(canvas.ClipRect()) {}
    ~ClipKeeper() {
        // With no clip saved, one added while the guard was alive is removed, so the canvas ends
        // unclipped as it began.
        if (saved_) canvas_.SetClipRect(*saved_);
        else if (canvas_.ClipRect()) canvas_.ResetClip();
    }

private:
    TCanvas& canvas_;
    std::optional<TRect> saved_;
};

}  // namespace

TBRCustomLabel::TBRCustomLabel(TComponent* owner)
    : TBRPrintable(owner), formatted_(std::make_unique<TStringList>()), source_(std::make_unique<TStringList>()) {
    // FormatLines returns at once here because there is no parent yet; this only sets OutputText
    // and clears FormatDone.
    SetCaption("");
    SetTransparent(false);
}

TBRCustomLabel::~TBRCustomLabel() = default;

TClass TBRCustomLabel::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRCustomLabel, TBRPrintable>("TBRCustomLabel")
                                       .Abstract()
                                       .Integer("FontSize", &TBRCustomLabel::StoredFontSize,
                                                &TBRCustomLabel::SetStoredFontSize)
                                       .NoDefault()
                                       .Build();
    return &info;
}
TClass TBRCustomLabel::ClassType() const { return StaticClass(); }

void TBRCustomLabel::SetCaption(const std::string& text) {
    caption_ = text;
    OutputText = text;
    FormatDone = false;
    FormatLines();
    Invalidate();
}

void TBRCustomLabel::SetAutoStretch(bool stretch) {
    auto_stretch_ = stretch;
    Invalidate();
}

void TBRCustomLabel::SetWordWrap(bool wrap) {
    word_wrap_ = wrap;
    Invalidate();
}

void TBRCustomLabel::SetName(const std::string& name) {
    // The caption follows the name only while it is empty or still equal to the old name: a label
    // named and captioned "Label1" and renamed "Total" shows "Total", but one captioned "Sum"
    // keeps "Sum".
    const bool follow = caption_.empty() || caption_ == Name();
    TBRPrintable::SetName(name);
    if (follow) SetCaption(name);
}

void TBRCustomLabel::SetParent(report::Control* parent) {
    TBRPrintable::SetParent(parent);
    FormatLines();
}

void TBRCustomLabel::FontUpdated() {
    FormatDone = false;
    FormatLines();
}

void TBRCustomLabel::Loaded() {
    // Reset on both the normal and the throwing path, so a failed load never leaves FormatLines
    // refusing to resize.
    FinishingLoad = true;
    try {
        TBRPrintable::Loaded();
    } catch (...) {
        FinishingLoad = false;
        throw;
    }
    FinishingLoad = false;
    // The stored size is the font's own; a control using its parent's font
    // has taken that font whole.
    if (FontSize > 0 && !ParentFont()) Font.SetSize(FontSize);
    FontUpdated();
}

int TBRCustomLabel::MeasureLine(std::string_view text) const {
    if (ParentReport) {
        const int width = report::measure_text_width(Font, text);
        // A 57-pixel width at zoom 150 becomes mul_div(57, 150, 100) = 86; without a report the
        // font engine's width is used as is, unscaled.
        return Zoom() == 100 ? width : mul_div(width, Zoom(), 100);
    }
    return graphics::font_engine().TextWidth(Font, text);
}

int TBRCustomLabel::MinimumHeight() const {
    const int cell = ParentReport ? ParentReport->MeasureTextHeight(Font, "W") : graphics::text_extent(Font, "W").cy;
    // Integer division truncates before the extra pixel: a 15-pixel cell at zoom 150 gives 22 + 1
    // = 23.
    return cell * Zoom() / 100 + 1;
}

void TBRCustomLabel::FormatLines() {
    if (!Parent()) return;
    const bool has_report = ParentReport != nullptr;
    // A control being read keeps the size it is given: it sizes itself once
    // loaded, from its stored Size, not from the defaults it was made with.
    const bool may_resize = has_report && !InState(csLoading) && !FinishingLoad;
    // The lines are broken into storage kept from the last time (a control
    // that formats again while it formats finds none and makes its own).
    std::vector<std::string> lines;
    lines.swap(lines_);
    // Clearing keeps the vector's capacity, so repeated formatting reuses its allocation.
    lines.clear();
    report::LineBreakRules rules;
    rules.Width = Width();
    rules.AutoSize = AutoSize;
    rules.WordWrap = word_wrap_;
    const report::MeasureLineFn measure = [this](std::string_view s) { return MeasureLine(s); };
    if (IsCaptionBased()) {
        report::break_text_lines(OutputText, rules, measure, lines);
        // Resizing stops the SetHeight below from formatting again through this path while the
        // height changes.
        if (!Resizing && may_resize) {
            Resizing = true;
            const int h = MinimumHeight();
            if (h > Height()) SetHeight(h);
            Resizing = false;
        }
    } else {
        for (int i = 0; i < source_->Count(); ++i) {
            // With AutoSize each source line stays whole, since the control widens to fit it
            // instead of breaking it.
            if (AutoSize) lines.push_back(source_->Get(i));
            else report::break_text_lines(source_->Get(i), rules, measure, lines);
        }
    }
    // The list takes the new lines; lines that stay keep their storage.
    if (formatted_->Count() == int(lines.size())) {
        // Only lines whose text differs are replaced; a change in the count rebuilds the list.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (formatted_->at(int(i)) != lines[i]) formatted_->Put(int(i), lines[i]);
    } else {
        formatted_->Clear();
        for (const std::string& line : lines) formatted_->Add(line);
    }
    if (AutoSize && !Resizing && may_resize) {
        int w = 0;
        for (const std::string& line : lines) w = std::max(w, MeasureLine(line));
        // The frame width is added once for each side drawn, so the text keeps its full width
        // inside the frame.
        if (Frame()->DrawLeft()) w += Frame()->Width();
        if (Frame()->DrawRight()) w += Frame()->Width();
        Resizing = true;
        if (w != Width()) {
            // In native units, so that the right edge or the centre stays
            // exactly where the stored Size puts it however often the text
            // changes (whole pixels would walk by a rounded half each time).
            TBRPrintableSize& s = *Size();
            const long double old_width = s.NativeWidth();
            const long double new_width = s.ToNative(TBRUnit::Pixels, true, w);
            long double left = s.NativeLeft();
            switch (AdjustedAlignment(Alignment())) {
            // Right-justified text keeps its right edge: with an old width of 100 and a new one of
            // 80 native units, left moves by 20.
            case taRightJustify: left += old_width - new_width; break;
            case taCenter: left += (old_width - new_width) / 2; break;
            case taLeftJustify: break;
            }
            s.SetNativeLeftWidth(left, new_width);
        }
        const int h = MinimumHeight();
        // On the design surface a label with no lines may shrink to one line's height; otherwise
        // the height only ever grows.
        if (lines.empty() && InState(csDesigning)) SetHeight(h);
        if (h > Height()) SetHeight(h);
        Resizing = false;
    }
    FormatDone = true;
    // The storage goes back to lines_ for the next call, with its capacity kept.
    lines.swap(lines_);
}

void TBRCustomLabel::PrepareForRun() {
    TBRPrintable::PrepareForRun();
    // A copy is passed because SetCaption assigns the very member it would otherwise be given;
    // re-applying the caption puts OutputText back and formats it again for the run.
    const std::string copy = caption_;
    SetCaption(copy);
}

// ---------------------------------------------------------------- design

void TBRCustomLabel::Paint(TCanvas& canvas) {
    // While printing, the output goes through PrintAt, not through the design surface.
    if (Printing) return;
    canvas.Font.Assign(&Font);
    // The canvas font is scaled to the zoom, e.g. size 10 at zoom 150 becomes 15, so line_height
    // below matches the zoomed lines.
    canvas.Font.SetSize(int(Rnd(Font.Size() * static_cast<long double>(Zoom()) / 100.0L)));
    TBRPrintable::Paint(canvas);
    PaintLines(canvas, ClientRect(), canvas.TextHeight("W"));
    PaintCornerMarks(canvas);
}

void TBRCustomLabel::PaintLines(TCanvas& canvas, const TRect& rect, int line_height) {
    // Formats first so the drawn lines reflect the current width and text.
    FormatLines();
    if (!Transparent()) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(rect);
    }
    int y0 = rect.Top, x = rect.Left;
    const int f = Frame()->Width();
    if (Frame()->HasAnySide() && f > 0) {
        // Converts the frame width from points to screen pixels at the zoom: a 3-point frame at 96
        // dpi and zoom 100 is 3/72 × 96 = 4 pixels.
        const int inset = int(Rnd(Zoom() * (f / 72.0L * report::screen_pixels_per_inch()) / 100.0L));
        if (Frame()->DrawTop()) y0 += inset;
        if (Frame()->DrawLeft()) x += inset;
    }
    const int width = rect.Right - rect.Left;
    canvas.Brush.Style = bsClear;
    int align = TA_LEFT;
    switch (AdjustedAlignment(Alignment())) {
    case taLeftJustify: break;
    case taRightJustify:
        align = TA_RIGHT;
        // The right and centre anchors use the full rect width; TextAlign then makes TextOut place
        // the line's right end or middle at x.
        x += width;
        break;
    case taCenter:
        align = TA_CENTER;
        x += width / 2;
        break;
    }
    canvas.TextAlign = align | TA_TOP;
    for (int i = 0; i < formatted_->Count(); ++i) {
        const std::string& line = formatted_->at(i);
        // Empty lines draw nothing but still take their row, because y comes from the index.
        if (!line.empty()) canvas.TextOut(x, y0 + i * line_height, line);
    }
}

// ---------------------------------------------------------------- printing

void TBRCustomLabel::PrintAt(int offset_x, int offset_y) {
    if (!IsPrintable() || !OutputPrinter) return;
    TCanvas& canvas = OutputPrinter->Canvas();
    if (!(canvas.Font == Font)) canvas.Font.Assign(&Font);
    // The device text height divided by YFactor gives the line height in native units, the units
    // PrintLines measures in.
    const long double LH = canvas.TextHeight("W") / OutputPrinter->YFactor();
    TBRPrintableSize& s = *Size();
    // The rest of a stretching text starts at the band's top on the next
    // page and takes only the room its lines need there.
    const bool continuing = AutoStretch() && !PrintFinished;
    // A continuing part is given no height, so every line it prints must win room by growing the
    // band.
    PrintLines(canvas, AutoStretch(), LH, continuing ? 0.0L : s.NativeHeight(), s.NativeWidth(),
               continuing ? offset_y : s.NativeTop() + offset_y, s.NativeLeft() + offset_x);
}

void TBRCustomLabel::PrintLines(TCanvas& canvas, bool stretch, long double LH, long double H, long double W,
                                long double T, long double L) {
    report::OutputDevice& out = *OutputPrinter;
    // The band's clip stays for the controls printed after this one.
    ClipKeeper keep_clip(canvas);
    long double extra = 0;
    const long double W0 = W;
    const bool continuing = stretch && !PrintFinished;
    bool changed = false;
    std::string before_print;
    // The handler may change the font and the height, so both are read again after it; a changed
    // value is printed in place of OutputText for this print only.
    if (!OutputText.empty() && OnPrint) {
        std::string value = OutputText;
        OnPrint(this, value);
        if (!(canvas.Font == Font)) canvas.Font.Assign(&Font);
        if (!continuing) H = Size()->NativeHeight();
        LH = canvas.TextHeight("W") / out.YFactor();
        if (value != OutputText) {
            before_print = OutputText;
            OutputText = value;
            FormatLines();
            changed = true;
        }
    }
    // A part that goes on with the same text on a further page breaks no
    // lines again: a long stretching text is broken once, not once a page.
    if (!(FormatDone && (changed || !PrintFinished))) FormatLines();
    // Read after formatting because AutoSize may have resized the control; W0 keeps the width it
    // had before.
    W = Size()->NativeWidth();
    DeviceEdges edge(out);
    if (!Transparent()) {
        canvas.Pen.Width = 0;
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(TRect{edge.X(L), edge.Y(T), edge.X(L + W), edge.Y(T + H)});
    }
    const long double L0 = L, T0 = T;
    const bool frame_top = Frame()->DrawTop(), frame_left = Frame()->DrawLeft();
    if (frame_top || frame_left) {
        // Points to native units at 254 per inch: a 2-point frame is 2/72 × 254 ≈ 7.06 before Rnd.
        const long double fw = Rnd(Frame()->Width() / 72.0L * 254.0L);
        if (frame_top) T += fw;
        if (frame_left) L += fw;
    }
    // The extra unit lets a line ending one native unit past the height still count as fitting.
    long double limit = T + H + 1.0L;
    long double cur_y = T;
    long double X = L;
    if (AutoSize) {
        switch (Alignment()) {
        case taLeftJustify: break;
        // The shift cancels the width change once the alignment offset is added below:
        // right-justified, X ends at L + W0 and centred at L + W0/2, where the old right edge or
        // centre was.
        case taRightJustify: X = L - (W - W0); break;
        case taCenter: X = L - (W - W0) / 2; break;
        }
    }
    canvas.Brush.Style = bsClear;
    int align = UseRightToLeftReading() ? TA_RTLREADING : 0;
    switch (AdjustedAlignment(Alignment())) {
    case taLeftJustify: align |= TA_LEFT; break;
    case taRightJustify:
        align |= TA_RIGHT;
        X += W;
        break;
    case taCenter:
        align |= TA_CENTER;
        X += W / 2;
        break;
    }
    canvas.TextAlign = align | TA_TOP;

    bool has_grown = false;
    // Growth is possible only when stretching and the parent is a band that belongs to a report;
    // otherwise lines stop at the limit.
    auto* band = stretch ? dynamic_cast<TBRCustomBand*>(Parent()) : nullptr;
    if (band && !band->Report()) band = nullptr;
    auto line_fits = [&]() {
        // A stretching text stops at the page's bottom, whatever the
        // control's height, and goes on on the next page.
        if (cur_y + LH <= limit) return !band || band->RoomOnPage(cur_y + LH);
        if (!band || !band->RoomForGrowth(LH)) return false;
        const long double old = extra;
        band->GrowBand(LH, extra, has_grown);
        // The limit rises by the room the band gave, and the newly added strip is filled so the
        // background stays unbroken below the old bottom.
        limit = T + H + 1.0L + extra;
        if (!Transparent()) {
            canvas.Brush.Style = bsSolid;
            canvas.Brush.Color = Color();
            canvas.FillRect(TRect{edge.X(L0), edge.Y(T0 + H + old), edge.X(L0 + W), edge.Y(T0 + H + extra)});
            canvas.Brush.Style = bsClear;
        }
        return true;
    };

    if (PrintFinished) NextLine = 0;
    const int last = FormattedLines()->Count() - 1;
    while (NextLine <= last && line_fits()) {
        const std::string& line = FormattedLines()->at(NextLine);
        if (!line.empty()) canvas.TextOut(edge.X(X), edge.Y(cur_y), line);
        cur_y += LH;
        ++NextLine;
    }
    // A non-stretching control counts as finished even when lines were left out: those lines are
    // dropped, not carried to another page.
    PrintFinished = !(NextLine <= last && stretch);
    if (changed) {
        OutputText = before_print;
        // Formats the original text again so the handler's value does not outlive this print.
        FormatLines();
    }
    // The frame covers the grown height, so it encloses every line printed on this page.
    if (Frame()->HasAnySide())
        Frame()->PaintFrame(canvas, TRect{edge.X(L0), edge.Y(T0), edge.X(L0 + W), edge.Y(T0 + H + extra)},
                            out.XFactor(), out.YFactor());
}

// ---------------------------------------------------------------- TBRLabel


TClass TBRLabel::StaticClass() {
    static const TClassInfo info = [] {
        core::ClassBuilder<TBRLabel, TBRCustomLabel> b("TBRLabel");
        // TBRLabel publishes the shared text properties and then Caption.
        report::detail::publish_text_properties(b);
        b.String("Caption", &TBRLabel::Caption, &TBRLabel::SetCaption).NoDefault();
        return b.Build();
    }();
    return &info;
}
TClass TBRLabel::ClassType() const { return StaticClass(); }
