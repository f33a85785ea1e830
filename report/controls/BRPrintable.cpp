/*
 * Implements printable report controls whose place is held twice: once as native left, top, width
 * and height in a size object, and once as the control's own pixel bounds. A change made through
 * the size object converts the native values to rounded pixels and pushes them onto the control. A
 * pixel change made on the control is written back only for sides whose rounded value differs, so
 * values entered in other units keep their precision. While a layout loads, pixel bounds wait in
 * the Pending fields until Loaded has checked the stored Size. During a run, PrepareForRun takes
 * the report's output device, which PrintAt then uses to draw the frame.
 */
#include "report/controls/BRPrintable.h"

#include "platform/core/ClassBuilder.h"
#include "report/bands/BandRptReport.h"
#include "report/controls/BRPrintableEditor.h"


// ------------------------------------------------------- TBRPrintableSize

TBRPrintableSize::TBRPrintableSize(TBRPrintable* printable) : Printable(printable) {}

// Publishes four unstored floats that read and write the native fields in the current unit, by
// index: 0 height, 1 left, 2 top, 3 width. The setters pass each value through Bounded, with true
// for the horizontal sides, the same flag FromNative and ToNative take. Only the Values list is
// stored, so the four floats are views of it.
TClass TBRPrintableSize::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TBRPrintableSize, TBRUnitBase>("TBRPrintableSize")
            .Float("Height", [](const TBRPrintableSize& s) { return double(s.GetValue(0)); },
                   [](TBRPrintableSize& s, double v) { s.SetValue(0, s.Bounded(false, v)); })
            .Stored(false)
            .Float("Left", [](const TBRPrintableSize& s) { return double(s.GetValue(1)); },
                   [](TBRPrintableSize& s, double v) { s.SetValue(1, s.Bounded(true, v)); })
            .Stored(false)
            .Float("Top", [](const TBRPrintableSize& s) { return double(s.GetValue(2)); },
                   [](TBRPrintableSize& s, double v) { s.SetValue(2, s.Bounded(false, v)); })
            .Stored(false)
            .Float("Width", [](const TBRPrintableSize& s) { return double(s.GetValue(3)); },
                   [](TBRPrintableSize& s, double v) { s.SetValue(3, s.Bounded(true, v)); })
            .Stored(false)
            .Strings("Values", [](const TBRPrintableSize& s) { return s.Values(); })
            .Build();
    return &info;
}
TClass TBRPrintableSize::ClassType() const { return StaticClass(); }

// Uses the same index order as SetValue, ReadValueList and the published properties; an index
// outside 0 to 3 reads as 0.
long double TBRPrintableSize::GetValue(int index) const {
    // Pixels are read at the size object's zoom only: the control keeps it
    // equal to its parent's, so the parent's zoom is not applied again.
    switch (index) {
    case 0: return FromNative(CurrentUnit(), false, height_);
    case 1: return FromNative(CurrentUnit(), true, left_);
    case 2: return FromNative(CurrentUnit(), false, top_);
    case 3: return FromNative(CurrentUnit(), true, width_);
    default: return 0;
    }
}

// Converts one side from the current unit to native. An unknown index changes no field, but the
// control's pixel bounds are still pushed again.
void TBRPrintableSize::SetValue(int index, long double value) {
    switch (index) {
    case 0: height_ = ToNative(CurrentUnit(), false, value); break;
    case 1: left_ = ToNative(CurrentUnit(), true, value); break;
    case 2: top_ = ToNative(CurrentUnit(), false, value); break;
    case 3: width_ = ToNative(CurrentUnit(), true, value); break;
    default: break;
    }
    UpdateControlBounds();
}

// Returns at once after the control's destructor has cleared Printable. The guard spans the call
// into SetBounds, which checks the size object's SyncingControl to tell these bounds from a user's
// and only applies them.
void TBRPrintableSize::UpdateControlBounds() {
    if (!Printable) return;
    SyncGuard guard(*this);
    Printable->SetBounds(int(Rnd(FromNative(TBRUnit::Pixels, true, left_))),
                         int(Rnd(FromNative(TBRUnit::Pixels, false, top_))),
                         int(Rnd(FromNative(TBRUnit::Pixels, true, width_))),
                         int(Rnd(FromNative(TBRUnit::Pixels, false, height_))));
}

// Takes a native value as it is, with no unit conversion; band alignment uses it to keep its
// computed native left exact.
void TBRPrintableSize::SetNativeLeft(long double left) {
    left_ = left;
    UpdateControlBounds();
}

// Same as SetNativeLeft, for a left and a width set together before one resync.
void TBRPrintableSize::SetNativeLeftWidth(long double left, long double width) {
    left_ = left;
    width_ = width;
    UpdateControlBounds();
}

// A list shorter than four leaves the remaining fields as they were, and extra entries are
// ignored. The control is not resynced here.
void TBRPrintableSize::ReadValueList(const std::vector<long double>& values) {
    if (values.size() > 0) height_ = values[0];
    if (values.size() > 1) left_ = values[1];
    if (values.size() > 2) top_ = values[2];
    if (values.size() > 3) width_ = values[3];
}

// Between two size objects the four native values are copied and the destination's control is
// resynced; any other destination is handled by the base class.
void TBRPrintableSize::AssignTo(TPersistent* dest) const {
    if (auto* d = dynamic_cast<TBRPrintableSize*>(dest)) {
        d->height_ = height_;
        d->left_ = left_;
        d->top_ = top_;
        d->width_ = width_;
        d->UpdateControlBounds();
        return;
    }
    TBRUnitBase::AssignTo(dest);
}

// ----------------------------------------------------- TBRPrintableEditor

TClass TBRPrintableEditor::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRPrintableEditor, TObject>("TBRPrintableEditor").Build();
    return &info;
}
TClass TBRPrintableEditor::ClassType() const { return StaticClass(); }
TClass TBRPrintableEditor::ServedPrintableClass() const { return TBRPrintable::StaticClass(); }

namespace report {
// Builds an editor only when the class named by EditorClass is registered, has a factory and
// derives from TBRPrintableEditor; otherwise it returns nullptr. The factory's object stays in a
// unique_ptr until the cast succeeds, so an object of an unrelated type is destroyed and not
// leaked.
std::unique_ptr<TBRPrintableEditor> create_printable_editor(TBRPrintable& control) {
    TClass cls = GetClass(control.EditorClass());
    if (!cls || !cls->Factory || !cls->InheritsFrom(TBRPrintableEditor::StaticClass())) return nullptr;
    std::unique_ptr<TObject> made(cls->Factory(&control));
    auto* editor = dynamic_cast<TBRPrintableEditor*>(made.get());
    if (!editor) return nullptr;
    made.release();
    return std::unique_ptr<TBRPrintableEditor>(editor);
}
}  // namespace report

// ----------------------------------------------------------- TBRPrintable


TBRPrintable::TBRPrintable(TComponent* owner)
    : Printable(owner), size_(std::make_unique<TBRPrintableSize>(this)), frame_(std::make_unique<TBRFrame>()) {
    // The destructor clears this back pointer and the size object's, so any later call on them no
    // longer reaches the control.
    frame_->Control = this;
    SetColor(clWhite);
    SetHeight(10);
    SetWidth(10);
}

TBRPrintable::~TBRPrintable() {
    size_->Printable = nullptr;
    frame_->Control = nullptr;
}

// Left and Top range from minus to plus kMostPixels, while Width and Height start at zero. Both
// the pixel bounds and the Size object are published, and Loaded reconciles the two.
TClass TBRPrintable::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TBRPrintable, report::Printable>("TBRPrintable")
            .Abstract()
            .Integer("Tag", &TBRPrintable::Tag, &TBRPrintable::SetTag)
            // Pixels at the report's zoom: what a page holds at the greatest.
            .Integer("Left", &TBRPrintable::Left, &TBRPrintable::SetLeft)
            .NoDefault()
            .Range(-report::kMostPixels, report::kMostPixels)
            .Integer("Top", &TBRPrintable::Top, &TBRPrintable::SetTop)
            .NoDefault()
            .Range(-report::kMostPixels, report::kMostPixels)
            .Integer("Width", &TBRPrintable::Width, &TBRPrintable::SetWidth)
            .NoDefault()
            .Range(0, report::kMostPixels)
            .Integer("Height", &TBRPrintable::Height, &TBRPrintable::SetHeight)
            .NoDefault()
            .Range(0, report::kMostPixels)
            .Bool("Enabled", &TBRPrintable::Enabled, &TBRPrintable::SetEnabled)
            .Default(true)
            .Bool("Visible", &TBRPrintable::Visible, &TBRPrintable::SetVisible)
            .Default(true)
            .Object("Frame", &TBRPrintable::Frame)
            .Object("Size", &TBRPrintable::Size)
            .Build();
    return &info;
}
TClass TBRPrintable::ClassType() const { return StaticClass(); }

// A null argument, or the control's own size object, copies nothing; the control keeps owning its
// size object.
void TBRPrintable::SetSize(const TBRPrintableSize* size) {
    if (size && size != size_.get()) size_->Assign(size);
}

// Unlike SetSize, this invalidates even when nothing was copied.
void TBRPrintable::SetFrame(const TBRFrame* frame) {
    if (frame && frame != frame_.get()) frame_->Assign(frame);
    Invalidate();
}

// The control is re-aligned at once only while AlignToBand is set.
void TBRPrintable::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    if (AlignToBand) ApplyBandAlignment();
    Invalidate();
}

// Turning alignment off moves nothing, because ApplyBandAlignment returns early when AlignToBand
// is false.
void TBRPrintable::SetAlignToBand(bool align) {
    AlignToBand = align;
    ApplyBandAlignment();
}

// Transparency is kept as the inverse flag opaque_; setting the same value causes no repaint.
void TBRPrintable::SetTransparent(bool transparent) {
    if (transparent == Transparent()) return;
    opaque_ = !transparent;
    Invalidate();
}

void TBRPrintable::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Invalidate();
}

// An explicit mode stops following the parent; while the parent is followed, EffectiveBiDiMode is
// always left to right.
void TBRPrintable::SetBiDiMode(TBiDiMode mode) {
    bidi_mode_ = mode;
    parent_bidi_mode_ = false;
    Invalidate();
}

void TBRPrintable::SetParentBiDiMode(bool parent) {
    parent_bidi_mode_ = parent;
    Invalidate();
}

// Only bdRightToLeft mirrors. With it, taLeftJustify becomes taRightJustify and back, and taCenter
// is returned unchanged.
TAlignment TBRPrintable::AdjustedAlignment(TAlignment alignment) const {
    if (!UseRightToLeftAlignment()) return alignment;
    if (alignment == taLeftJustify) return taRightJustify;
    if (alignment == taRightJustify) return taLeftJustify;
    return alignment;
}

bool TBRPrintable::IsPrintable() const { return Enabled() || !Visible(); }

void TBRPrintable::ApplyBandAlignment() {
    // A control still loading is aligned by its Loaded, once its stored
    // Size is in place.
    if (!AlignToBand || InState(csLoading)) return;
    auto* band = dynamic_cast<TBRCustomBand*>(Parent());
    // Left alignment needs no band, since target and left stay 0. Right and centre need the parent
    // band's widths, so without a band they do nothing.
    if (alignment_ != taLeftJustify && !band) return;
    // The place in pixels, and the same place from the native widths: the
    // native one is kept when it lands on that pixel, so the printed
    // edge (or centre) sits exactly where the band puts it.
    int target = 0;
    long double left = 0;
    // For example, with a band 200 pixels wide and a control 50 wide, right alignment gives 150.
    // Centring gives 75, and with a band of 201 the integer division still gives 75.
    if (alignment_ == taRightJustify) {
        target = band->Width() - Width();
        left = band->Size()->NativeWidth() - size_->NativeWidth();
    } else if (alignment_ == taCenter) {
        target = (band->Width() - Width()) / 2;
        left = (band->Size()->NativeWidth() - size_->NativeWidth()) / 2;
    }
    // For example, if the native centre converts to 74.6 pixels it rounds to the target 75 and is
    // kept; a value that rounds elsewhere is replaced by the pixel target converted to native.
    if (Rnd(size_->FromNative(TBRUnit::Pixels, true, left)) != target)
        left = size_->ToNative(TBRUnit::Pixels, true, target);
    // Nothing is written when both the native and the pixel left already match.
    if (left == size_->NativeLeft() && Left() == target) return;
    // Through the size object, which printing reads: the pixel bounds follow.
    Aligning = true;
    size_->SetNativeLeft(left);
    Aligning = false;
}

void TBRPrintable::PrepareForRun() {
    report::Printable::PrepareForRun();
    // Without a parent report or a run, OutputPrinter stays null and PrintAt prints nothing.
    report::ReportRun* run = ParentReport ? ParentReport->Run() : nullptr;
    OutputPrinter = run ? &run->Output() : nullptr;
}

// Only Printing is reset; OutputPrinter keeps pointing at the last run's output.
void TBRPrintable::UnprepareAfterRun() { Printing = false; }

void TBRPrintable::PrintAt(int offset_x, int offset_y) {
    // Only the frame is drawn. It is skipped when the frame has no side or no output is set, and
    // the box is the size object's values plus the band offset, converted by the device.
    if (!frame_->HasAnySide() || !OutputPrinter) return;
    report::OutputDevice& out = *OutputPrinter;
    const long double L = size_->Left() + offset_x, T = size_->Top() + offset_y;
    const TRect box{out.ToDeviceX(L), out.ToDeviceY(T), out.ToDeviceX(L + size_->Width()),
                    out.ToDeviceY(T + size_->Height())};
    frame_->PaintFrame(out.Canvas(), box, out.XFactor(), out.YFactor());
}

// Only notification code 2 has an effect, which is to re-align the control to its band; any other
// code is ignored.
void TBRPrintable::LevelNotification(TComponent* sender, std::uint8_t code) {
    (void)sender;
    if (code == 2) ApplyBandAlignment();
}

// The size object's zoom is kept equal to the control's, which GetValue relies on when it reads
// pixels.
void TBRPrintable::SetZoom(int zoom) {
    Printable::SetZoom(zoom);
    size_->ZoomPercent = zoom;
    size_->ApplyZoom();
}

void TBRPrintable::SetParent(report::Control* parent) {
    Printable::SetParent(parent);
    // Keeping the pixel position: the size follows it at the new zoom.
    auto take_zoom = [this](TCustomBandReport* report) {
        ParentReport = report;
        size_->Report = report;
        const long double top = size_->Top(), left = size_->Left();
        SetZoom(report->Zoom());
        size_->SetTop(top);
        size_->SetLeft(left);
    };
    // On the report itself the report's units apply, and on a band the unit comes from
    // BandSizeUnit. A band without a report keeps the current zoom, and top and left are written
    // back so the pixel bounds are pushed again in the new unit.
    if (auto* report = dynamic_cast<TCustomBandReport*>(parent)) {
        size_->SetCurrentUnit(report->Units());
        take_zoom(report);
    } else if (auto* band = dynamic_cast<TBRCustomBand*>(parent)) {
        size_->SetCurrentUnit(BandSizeUnit(this));
        if (band->Report()) take_zoom(band->Report());
        size_->SetTop(size_->Top());
        size_->SetLeft(size_->Left());
    }
}

// Repaint of the report is requested only when the control knows its report.
void TBRPrintable::ApplySizeBounds(int left, int top, int width, int height) {
    ApplyBounds(left, top, width, height);
    if (ParentReport) ParentReport->RequestRepaint();
}

// There are three paths. Bounds pushed by the size object are applied as given. While loading,
// bounds are parked for Loaded. Otherwise, changed sides are written into the size object in
// pixels, and its resync applies them.
void TBRPrintable::SetBounds(int left, int top, int width, int height) {
    if (size_->SyncingControl) {
        ApplySizeBounds(left, top, width, height);
    } else if (InState(csLoading)) {
        // A zero is never parked, because it cannot be told apart from a side that was not read.
        if (left != 0) PendingLeft = left;
        if (top != 0) PendingTop = top;
        if (width != 0) PendingWidth = width;
        if (height != 0) PendingHeight = height;
    } else {
        // A side whose pixel value stays keeps its stored value exactly
        // (a layout designed in millimetres is not rounded to pixels).
        size_->PushPixelUnit();
        // For example, if the size reads 99.6 pixels and a width of 100 arrives, Rnd gives 100, so
        // the stored value is not rewritten.
        if (Rnd(size_->Height()) != height) size_->SetHeight(height);
        if (Rnd(size_->Width()) != width) size_->SetWidth(width);
        if (Rnd(size_->Top()) != top) size_->SetTop(top);
        if (Rnd(size_->Left()) != left) size_->SetLeft(left);
        size_->PopUnit();
    }
    // Alignment is re-applied after every bounds change except those made by the alignment itself.
    if (AlignToBand && !Aligning) ApplyBandAlignment();
}

// While reading, the name of a parent that is not a control is recorded, or its class name when it
// is unnamed; Loaded then throws with it.
void TBRPrintable::SetParentComponent(TComponent* parent) {
    if (InState(csReading) && parent && !dynamic_cast<report::Control*>(parent))
        read_inside_ = parent->Name().empty() ? std::string(parent->ClassName()) : parent->Name();
    Printable::SetParentComponent(parent);
}

void TBRPrintable::Loaded() {
    Printable::Loaded();
    if (!read_inside_.empty())
        throw EReadError("Error reading " + Name() + ": a control is placed on a band or the report, not inside " +
                         read_inside_);
    // A negative size would draw the control (and stretch its band) upwards.
    for (const auto& [value, what] : {std::pair{size_->NativeHeight(), "height"}, {size_->NativeWidth(), "width"}})
        if (value < 0)
            throw EReadError("Error reading " + Name() + ".Size: a control's " + what + " cannot be negative (" +
                             report::native_text(value) + ")");
    // Parked pixel values fill only sides that are still 0 after the stored Size is applied, so a
    // stored Size wins over the pixel properties.
    size_->AfterLoad();
    if (PendingLeft != 0 && Left() == 0) SetLeft(PendingLeft);
    if (PendingTop != 0 && Top() == 0) SetTop(PendingTop);
    if (PendingWidth != 0 && Width() == 0) SetWidth(PendingWidth);
    if (PendingHeight != 0 && Height() == 0) SetHeight(PendingHeight);
    // Alignment happens here because ApplyBandAlignment skips a control while it is loading.
    ApplyBandAlignment();
}

// Draws a 4-pixel L at each corner, kept inside the last row and column. For a 10 by 10 control,
// the bottom-right mark runs from (6,9) to (9,9) to (9,6).
void TBRPrintable::PaintCornerMarks(TCanvas& canvas) const {
    const int W = Width(), H = Height();
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    auto mark = [&canvas](TPoint a, TPoint b, TPoint c) {
        canvas.MoveTo(a.X, a.Y);
        canvas.LineTo(b.X, b.Y);
        canvas.LineTo(c.X, c.Y);
    };
    mark({0, 3}, {0, 0}, {3, 0});
    mark({0, H - 4}, {0, H - 1}, {3, H - 1});
    mark({W - 4, 0}, {W - 1, 0}, {W - 1, 3});
    mark({W - 4, H - 1}, {W - 1, H - 1}, {W - 1, H - 4});
}

// Nothing is drawn while printing. A transparent control skips the white fill, so only the marks
// and the frame are drawn.
void TBRPrintable::Paint(TCanvas& canvas) {
    if (Printing) return;
    if (!Transparent()) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = clWhite;
        canvas.FillRect(ClientRect());
    }
    PaintCornerMarks(canvas);
    // The same factor serves both axes. For example, at zoom 100 and 96 screen pixels per inch it
    // is 96 / 254, about 0.378.
    const long double factor = Zoom() * (report::screen_pixels_per_inch() / 254.0L) / 100.0L;
    frame_->PaintFrame(canvas, TRect{0, 0, Width() - 1, Height() - 1}, factor, factor);
}
