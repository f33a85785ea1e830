/*
 * Converts report lengths between native units of 0.1 mm and the unit a size object currently
 * reads and writes in, and paints the frames of report items. A size object holds only native
 * values. Its published Height and Width convert through FromNative and ToNative on each access,
 * and the setters check the value with Bounded and then resize the band through
 * UpdateControlBounds. Form resources persist the native values as the Values list: ValueList
 * builds that list from WriteValueList and, while loading, hands each line back through
 * ReadValueList. TBRFrame's setters repaint the attached control, and PaintFrame fills one
 * rectangle for each drawn side.
 */
#include "report/bands/BandRptUnits.h"

#include "platform/core/ClassBuilder.h"
#include "report/bands/BandRptBands.h"
#include "report/bands/BandRptReport.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace report {

const std::vector<std::string>& unit_names() {
    // The order matches TBRUnit's ordinals, so an element's index here is the unit's stored
    // ordinal.
    static const std::vector<std::string> names = {"MM", "Inches", "Pixels", "Characters", "Native"};
    return names;
}

int screen_pixels_per_inch() { return 96; }

namespace {

// Backs ImperialMeasure; it is read only when a size object is constructed, so a change affects
// only objects built afterwards.
bool g_imperial = false;

// Text of a native value that reads back as the same number.
std::string value_text(long double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The longest length a stored layout may hold (kLongestLength, 10 m) is far
// beyond any paper, and small enough that no position of a run overflows.
// (EPropertyError, not EReadError: the reader names the property it read.)
long double parse_value(const std::string& text) {
    long double v = 0;
    const char* end = text.data() + text.size();
    // from_chars must consume the whole text: "12.5mm" stops at 'm' and is rejected, and an empty
    // string, NaN or infinity also raise EConvertError.
    auto res = std::from_chars(text.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    // Checked after the conversion so that malformed text reports as a conversion error; 100001
    // parses but fails here.
    if (std::fabs(v) > kLongestLength) throw EPropertyError("Invalid property value: length " + text);
    return v;
}

// The `Values` list of a size object: its lines are the stored values when
// written; each line read is handed to the size object as it arrives.
class ValueList : public TStrings {
public:
    explicit ValueList(TBRUnitBase& owner) : owner_(owner) {}
    // Rebuilds the lines from the owner's current native values and drops any partial read, so
    // each Values() call starts a fresh write or read.
    void Refresh() {
        lines_.clear();
        for (long double v : owner_.WriteValueList()) lines_.push_back(value_text(v));
        read_.clear();
    }
    int Count() const override { return int(lines_.size()); }
    std::string Get(int index) const override {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        return lines_[std::size_t(index)];
    }
    // Only appending at the end is accepted, which matches line-by-line reading.
    void Insert(int index, const std::string& s) override {
        if (index != Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        // Parsed before anything is stored, so a bad line throws without being added.
        read_.push_back(parse_value(s));
        // The owner's WriteValueList size caps how many lines may be read: a band size takes two,
        // and a third line throws.
        if (read_.size() > owner_.WriteValueList().size()) throw EPropertyError("Invalid property value");
        lines_.push_back(s);
        // The whole prefix read so far is handed over each time; for a band size, the first line
        // sets only the height and the second sets both values.
        owner_.ReadValueList(read_);
    }
    void Delete(int index) override {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        lines_.erase(lines_.begin() + index);
    }
    // Empties both the lines and the values read, so a reader that clears before adding counts
    // from zero.
    void Clear() override {
        lines_.clear();
        read_.clear();
    }

private:
    TBRUnitBase& owner_;
    std::vector<std::string> lines_;
    std::vector<long double> read_;
};

}  // namespace

std::string native_text(long double value) {
    // A length a layout may hold is said in digits (100000, not 1e+05).
    if (!(std::fabs(value) <= kLongestLength)) return value_text(value);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

}  // namespace report


long double CharColumnMM(long double points) { return 80.0L / points / 2.54L; }
long double CharLineMM(long double points) { return 145.3L / points / 2.54L; }

bool ImperialMeasure() { return report::g_imperial; }
void report::SetImperialMeasure(bool imperial) { report::g_imperial = imperial; }

// ------------------------------------------------------------ TBRUnitBase

TBRUnitBase::TBRUnitBase() {
    // New objects start in inches or millimetres according to ImperialMeasure, and the saved unit
    // matches so that PopUnit without a push changes nothing.
    current_unit_ = ImperialMeasure() ? TBRUnit::Inches : TBRUnit::MM;
    saved_unit_ = current_unit_;
    ScreenPixelsPerInch = report::screen_pixels_per_inch();
}

TBRUnitBase::~TBRUnitBase() = default;

TClass TBRUnitBase::StaticClass() {
    // Registered with TPersistent as its parent and no published properties of its own.
    static const TClassInfo info = core::ClassBuilder<TBRUnitBase, TPersistent>("TBRUnitBase").Abstract().Build();
    return &info;
}
TClass TBRUnitBase::ClassType() const { return StaticClass(); }

// Native units are 0.1 mm, so 254 native units are one inch: they read as 25.4 in MM and 1 in
// Inches.
long double TBRUnitBase::FromNative(TBRUnit unit, bool horizontal, long double n) const {
    switch (unit) {
    case TBRUnit::MM: return n / 10.0L;
    case TBRUnit::Inches: return n / 254.0L;
    case TBRUnit::Pixels: {
        // A screen without pixels or a zoom of 0 would divide by zero: they
        // count as the measuring device and 100 %.
        long double r = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : report::screen_pixels_per_inch();
        long double z = ZoomPercent > 0 ? ZoomPercent : 100;
        // One screen pixel at 100 % spans 254/r native units, and the zoom scales pixels up; 254
        // native at 96 dpi and 200 % gives 254/(254/96)*200/100 = 192 pixels.
        return n / (254.0L / r) * z / 100.0L;
    }
    case TBRUnit::Characters: {
        // Uses the absolute font size; with no report, or a size of 0, it falls back to
        // kDefaultCharacterPoints so the divisions below never see 0.
        long double s = std::fabs(static_cast<long double>(Report ? Report->Font.Size() : 0));
        if (s == 0) s = report::kDefaultCharacterPoints;
        // n/10 is millimetres, and dividing by a cell's millimetres gives cells: columns for
        // widths, lines for heights.
        return horizontal ? n / CharColumnMM(s) / 10.0L : n / CharLineMM(s) / 10.0L;
    }
    case TBRUnit::Native: return n;
    }
    // Reached only for an out-of-range enum value, which passes through unchanged.
    return n;
}

// The inverse of FromNative for each unit, so a round trip returns the value up to rounding.
long double TBRUnitBase::ToNative(TBRUnit unit, bool horizontal, long double v) const {
    switch (unit) {
    case TBRUnit::MM: return v * 10.0L;
    case TBRUnit::Inches: return v * 254.0L;
    case TBRUnit::Pixels: {
        long double r = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : report::screen_pixels_per_inch();
        long double z = ZoomPercent > 0 ? ZoomPercent : 100;
        // 192 pixels at 96 dpi and 200 % gives 192*(254/96)/200*100 = 254 native units.
        return v * (254.0L / r) / z * 100.0L;
    }
    case TBRUnit::Characters: {
        long double s = std::fabs(static_cast<long double>(Report ? Report->Font.Size() : 0));
        if (s == 0) s = report::kDefaultCharacterPoints;
        return horizontal ? v * CharColumnMM(s) * 10.0L : v * CharLineMM(s) * 10.0L;
    }
    case TBRUnit::Native: return v;
    }
    return v;
}

// One unit is saved, not a stack: a second push saves Pixels, so a single PopUnit after two pushes
// leaves Pixels current.
void TBRUnitBase::PushPixelUnit() {
    saved_unit_ = current_unit_;
    current_unit_ = TBRUnit::Pixels;
}

void TBRUnitBase::PopUnit() { current_unit_ = saved_unit_; }

// Creates the list on first use and refreshes it on every call, so it reflects the current native
// values; this object owns the list, and the const_cast lets it write read values back.
TStrings* TBRUnitBase::Values() const {
    if (!values_) values_ = std::make_unique<report::ValueList>(const_cast<TBRUnitBase&>(*this));
    static_cast<report::ValueList&>(*values_).Refresh();
    return values_.get();
}

void TBRUnitBase::AssignTo(TPersistent* dest) const { TPersistent::AssignTo(dest); }

// Converts to native only to check the limit; the value is returned in the current unit, and the
// setter converts it again.
long double TBRUnitBase::Bounded(bool horizontal, long double value) const {
    const long double native = ToNative(CurrentUnit(), horizontal, value);
    // The negated comparison also rejects a NaN native value; in MM, 10000 becomes 100000 native
    // and passes, while 10001 becomes 100010 and throws.
    if (!std::isfinite(value) || !(std::fabs(native) <= report::kLongestLength)) {
        // (As the layout wrote it: a double.)
        char buf[32];
        // The message shows the value as it was written, in the current unit rather than in native
        // units.
        auto res = std::to_chars(buf, buf + sizeof buf, double(value));
        throw EPropertyError("Invalid property value: length " + std::string(buf, res.ptr));
    }
    return value;
}

// ------------------------------------------------------------ TBRBandSize

TBRBandSize::TBRBandSize(TBRCustomBand* band) : Band(band) {}

TClass TBRBandSize::StaticClass() {
    // Height and Width are not stored, only the Values list of native values, so loading does not
    // depend on the unit a report was designed in; the setters check height as vertical and width
    // as horizontal.
    static const TClassInfo info =
        core::ClassBuilder<TBRBandSize, TBRUnitBase>("TBRBandSize")
            .Float("Height", [](const TBRBandSize& s) { return double(s.GetValue(0)); },
                   [](TBRBandSize& s, double v) { s.SetValue(0, s.Bounded(false, v)); })
            .Stored(false)
            .Float("Width", [](const TBRBandSize& s) { return double(s.GetValue(1)); },
                   [](TBRBandSize& s, double v) { s.SetValue(1, s.Bounded(true, v)); })
            .Stored(false)
            .Strings("Values", [](const TBRBandSize& s) { return s.Values(); })
            .Build();
    return &info;
}
TClass TBRBandSize::ClassType() const { return StaticClass(); }

long double TBRBandSize::GetValue(int index) const {
    switch (index) {
    case 0: return FromNative(CurrentUnit(), false, height_);
    case 1: return FromNative(CurrentUnit(), true, width_);
    // Any other index reads as 0.
    default: return 0;
    }
}

// An index other than 0 or 1 stores nothing but still resizes the band.
void TBRBandSize::SetValue(int index, long double value) {
    if (index == 0) height_ = ToNative(CurrentUnit(), false, value);
    else if (index == 1) width_ = ToNative(CurrentUnit(), true, value);
    UpdateControlBounds();
}

void TBRBandSize::UpdateControlBounds() {
    if (!Band) return;
    // Sets SyncingControl for the SetBounds call and restores its previous value when the guard
    // leaves scope, even if SetBounds throws.
    SyncGuard guard(*this);
    // The band always receives pixel sizes at the object's zoom, whatever the current unit, and
    // keeps its left and top; 400 native at 96 dpi and 100 % is 151.18, which rounds to 151.
    Band->SetBounds(Band->Left(), Band->Top(), int(Rnd(FromNative(TBRUnit::Pixels, true, width_))),
                    int(Rnd(FromNative(TBRUnit::Pixels, false, height_))));
}

// Stores the values as read, with no conversion or resize (AfterLoad applies them to the band); a
// shorter list leaves the remaining value unchanged.
void TBRBandSize::ReadValueList(const std::vector<long double>& values) {
    if (values.size() > 0) height_ = values[0];
    if (values.size() > 1) width_ = values[1];
}

void TBRBandSize::AssignTo(TPersistent* dest) const {
    // Copies native values, so the destination keeps the sizes whatever either object's unit, and
    // then resizes its band; any other destination goes to the base.
    if (auto* d = dynamic_cast<TBRBandSize*>(dest)) {
        d->height_ = height_;
        d->width_ = width_;
        d->UpdateControlBounds();
        return;
    }
    TBRUnitBase::AssignTo(dest);
}

// --------------------------------------------------------------- TBRFrame

TClass TBRFrame::StaticClass() {
    // Width defaults to 1, matching width_'s initial value, and is limited to plus or minus
    // kWidestFrame points.
    static const TClassInfo info =
        core::ClassBuilder<TBRFrame, TPersistent>("TBRFrame")
            .Integer("Color", &TBRFrame::Color, &TBRFrame::SetColor)
            .NoDefault()
            .Bool("DrawTop", [](const TBRFrame& f) { return f.GetSide(0); }, [](TBRFrame& f, bool v) { f.SetSide(0, v); })
            .NoDefault()
            .Bool("DrawBottom", [](const TBRFrame& f) { return f.GetSide(1); }, [](TBRFrame& f, bool v) { f.SetSide(1, v); })
            .NoDefault()
            .Bool("DrawLeft", [](const TBRFrame& f) { return f.GetSide(2); }, [](TBRFrame& f, bool v) { f.SetSide(2, v); })
            .NoDefault()
            .Bool("DrawRight", [](const TBRFrame& f) { return f.GetSide(3); }, [](TBRFrame& f, bool v) { f.SetSide(3, v); })
            .NoDefault()
            .Enum("Style", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"},
                  &TBRFrame::Style, &TBRFrame::SetStyle)
            .Integer("Width", &TBRFrame::Width, &TBRFrame::SetWidth)
            .Default(1)
            .Range(-report::kWidestFrame, report::kWidestFrame)
            .Build();
    return &info;
}
TClass TBRFrame::ClassType() const { return StaticClass(); }

// Copies the fields directly, so the control repaints once, in changed(); any other source goes to
// TPersistent.
void TBRFrame::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TBRFrame*>(source)) {
        color_ = f->color_;
        draw_bottom_ = f->draw_bottom_;
        draw_left_ = f->draw_left_;
        style_ = f->style_;
        draw_right_ = f->draw_right_;
        draw_top_ = f->draw_top_;
        width_ = f->width_;
        changed();
        return;
    }
    TPersistent::Assign(source);
}

void TBRFrame::changed() {
    // A frame with no control only stores the change.
    if (Control) Control->Invalidate();
}

void TBRFrame::SetColor(TColor c) {
    color_ = c;
    changed();
}
void TBRFrame::SetStyle(TPenStyle s) {
    style_ = s;
    changed();
}
void TBRFrame::SetWidth(int w) {
    width_ = w;
    changed();
}

bool TBRFrame::GetSide(int index) const {
    switch (index) {
    case 0: return draw_top_;
    case 1: return draw_bottom_;
    case 2: return draw_left_;
    case 3: return draw_right_;
    default: return false;
    }
}

void TBRFrame::SetSide(int index, bool draw) {
    switch (index) {
    case 0: draw_top_ = draw; break;
    case 1: draw_bottom_ = draw; break;
    case 2: draw_left_ = draw; break;
    case 3: draw_right_ = draw; break;
    // An unknown index changes nothing and does not repaint.
    default: return;
    }
    changed();
}

void TBRFrame::ApplyPen(TPen& pen) const {
    // The pen width stays 1 whatever the frame's width; the visible thickness comes from the
    // rectangles PaintFrame fills.
    pen.Width = 1;
    pen.Style = style_;
    pen.Color = color_;
}

// The width is in points, at 254/72 native units per point, times factor device pixels per native
// unit; 2 points at 96/254 gives 2*96/72 = 2.67, which rounds to 3.
int TBRFrame::Thickness(long double factor) const {
    if (width_ == 0) return 0;
    // A negative width draws the thinnest line.
    if (width_ < 0) return 1;
    std::int64_t t = Rnd(factor / 72.0L * 254.0L * width_);
    // Any positive width draws at least one pixel.
    return t < 1 ? 1 : int(t);
}

void TBRFrame::PaintFrame(TCanvas& canvas, const TRect& rect, long double x_factor, long double y_factor) const {
    const bool any = HasAnySide();
    // tv is the thickness of the vertical sides, measured across x; th is that of the horizontal
    // sides, measured across y.
    const int tv = any ? Thickness(x_factor) : 0;
    const int th = any ? Thickness(y_factor) : 0;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = color_;
    ApplyPen(canvas.Pen);
    // Sides are filled inside rect, so a corner where two sides meet is filled twice.
    if (draw_top_) canvas.FillRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + th});
    if (draw_bottom_) canvas.FillRect(TRect{rect.Left, rect.Bottom - th, rect.Right, rect.Bottom});
    if (draw_left_) canvas.FillRect(TRect{rect.Left, rect.Top, rect.Left + tv, rect.Bottom});
    if (draw_right_) canvas.FillRect(TRect{rect.Right - tv, rect.Top, rect.Right, rect.Bottom});
    // Leaves the brush clear so that later drawing on the canvas does not fill.
    canvas.Brush.Style = bsClear;
}
