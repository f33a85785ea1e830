/*
 * Chooses between two constant design colour schemes through one global pointer, registers the
 * abstract Printable class, and implements the base panel. The panel owns a TBRFrame pointing back
 * at itself, passes zoom down the control tree, fills its background and draws design rulers
 * scaled by screen resolution and zoom. PreparePrintables and UnpreparePrintables walk the same
 * tree as SetZoom: printable children are handled directly, child panels are recursed into, and
 * other controls are skipped.
 */
#include "report/bands/BandRptPanel.h"

#include "platform/core/ClassBuilder.h"

#include <cmath>

using report::grey;
using report::rgb;

namespace {

// Values follow TBRDesignColorScheme's field order: minor and major ruler style and colour, ruler
// font name, colour and size, margin style and colour, band outline style and colour.
const TBRDesignColorScheme kHighColor = {psSolid, psSolid, grey(249), grey(240), "Small Fonts", grey(112), 6,
                                         psDot,   rgb(128, 128, 255), psDot, grey(96)};
const TBRDesignColorScheme kLowColor = {psDot, psSolid, grey(192), grey(192), "Small Fonts", grey(192), 6,
                                        psDash, grey(128), psSolid, grey(128)};
// One scheme is shared by every panel; switching it changes all later drawing.
const TBRDesignColorScheme* g_scheme = &kHighColor;

}  // namespace

const TBRDesignColorScheme& DesignColorScheme() { return *g_scheme; }
void UseHighColorScheme() { g_scheme = &kHighColor; }
void UseLowColorScheme() { g_scheme = &kLowColor; }
void SelectDesignColorScheme(int num_colors) {
    // Example: 256 colours → low, 65536 or -1 → high.
    if (num_colors > 256 || num_colors < 0) UseHighColorScheme();
    else UseLowColorScheme();
}

// --------------------------------------------------------------- Printable

namespace report {

Printable::Printable(TComponent* owner) : Control(owner) {}

TClass Printable::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<Printable, Control>("TBRModelPrintable").Abstract().Build();
    return &info;
}
TClass Printable::ClassType() const { return StaticClass(); }

}  // namespace report

// ----------------------------------------------------------- TBRBasePanel

TBRBasePanel::TBRBasePanel(TComponent* owner) : Control(owner), frame_(std::make_unique<TBRFrame>()) {
    frame_->Control = this;
}

TBRBasePanel::~TBRBasePanel() = default;

TClass TBRBasePanel::StaticClass() {
    // The largest picture report-tool design draws has 2^26 pixels.
    constexpr int kMostPanelPixels = 1 << 26;
    static const TClassInfo info =
        core::ClassBuilder<TBRBasePanel, report::Control>("TBRBasePanel")
            .Abstract()
            .Integer("Tag", &TBRBasePanel::Tag, &TBRBasePanel::SetTag)
            // A band's place is where the report stacks it (below the
            // bands before it, so further than a page), bounded by the
            // largest design picture; sizes by what a page holds.
            .Integer("Left", &TBRBasePanel::Left, &TBRBasePanel::SetLeft)
            .NoDefault()
            .Range(-kMostPanelPixels, kMostPanelPixels)
            .Integer("Top", &TBRBasePanel::Top, &TBRBasePanel::SetTop)
            .NoDefault()
            .Range(-kMostPanelPixels, kMostPanelPixels)
            .Integer("Width", &TBRBasePanel::Width, &TBRBasePanel::SetWidth)
            .NoDefault()
            .Range(0, report::kMostPixels)
            .Integer("Height", &TBRBasePanel::Height, &TBRBasePanel::SetHeight)
            .NoDefault()
            .Range(0, report::kMostPixels)
            .Object("Frame", &TBRBasePanel::Frame)
            .Build();
    return &info;
}
TClass TBRBasePanel::ClassType() const { return StaticClass(); }

void TBRBasePanel::SetFrame(const TBRFrame* frame) {
    // A null frame or the panel's own changes nothing but still repaints.
    if (frame && frame != frame_.get()) frame_->Assign(frame);
    Invalidate();
}

void TBRBasePanel::SetZoom(int zoom) {
    if (zoom == 0) return;
    zoom_ = zoom;
    // Only printable children and child panels get the zoom; other controls are skipped.
    for (int i = 0; i < ControlCount(); ++i) {
        Control* c = Controls(i);
        if (auto* p = dynamic_cast<report::Printable*>(c)) p->SetZoom(zoom);
        else if (auto* panel = dynamic_cast<TBRBasePanel*>(c)) panel->SetZoom(zoom);
    }
}

void TBRBasePanel::Paint(TCanvas& canvas) {
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = Enabled() ? Color() : grey(192);
    canvas.FillRect(ClientRect());
    // Leaves the brush clear so text and lines drawn afterwards don't fill their background.
    canvas.Brush.Style = bsClear;
}

void TBRBasePanel::DrawRulers(TCanvas& canvas, TBRUnit unit) {
    if (unit != TBRUnit::Inches && unit != TBRUnit::MM && unit != TBRUnit::Characters) return;
    const TBRDesignColorScheme& scheme = DesignColorScheme();
    canvas.Font.Name = scheme.RulerFontName;
    canvas.Font.SetSize(scheme.RulerFontSize);
    canvas.Font.Color = scheme.RulerFontColor;
    canvas.Pen.Color = grey(192);
    canvas.Pen.Width = 1;
    const bool labelled = LabelledRulers();
    const long double R = report::screen_pixels_per_inch();
    // A zoom of zero or below draws as 100 percent.
    const long double Z = zoom_ > 0 ? zoom_ : 100;
    const long double W = Width(), H = Height();
    auto vertical = [&](int x) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, int(H));
    };
    auto horizontal = [&](int y) {
        canvas.MoveTo(0, y);
        canvas.LineTo(int(W), y);
    };
    auto pen_for = [&](bool major) {
        canvas.Pen.Style = major ? scheme.MajorRulerStyle : scheme.MinorRulerStyle;
        canvas.Pen.Color = major ? scheme.MajorRulerColor : scheme.MinorRulerColor;
    };
    switch (unit) {
    case TBRUnit::Inches: {
        // Minor ticks appear only from 50 percent zoom; every fourth tick is a major line labelled
        // i/4. Example: R 96, zoom 100, width 960 → s = 24 px, n = 40, majors labelled 1 to 10; at
        // zoom 200, s is 48 and n is 20, so the lines still span the width.
        const bool minor = Z >= 50;
        const long double s = R / 4 * Z / 100;
        for (std::int64_t i = 1, n = Rnd(W / R / Z * 400); i <= n; ++i) {
            const bool major = i % 4 == 0;
            pen_for(major);
            const int x = int(Rnd(i * s));
            if (major || minor) vertical(x);
            if (major && labelled) canvas.TextOut(x + 2, 2, std::to_string(i / 4));
        }
        for (std::int64_t j = 1, n = Rnd(H / R / Z * 400); j <= n; ++j) {
            const bool major = j % 4 == 0;
            pen_for(major);
            const int y = int(Rnd(j * s));
            if (major || minor) horizontal(y);
            if (major && labelled) canvas.TextOut(2, y + 2, std::to_string(j / 4));
        }
        break;
    }
    case TBRUnit::MM: {
        // Minor lines appear from 60 percent zoom, and labels only when they do.
        const bool minor = Z >= 60;
        // f is ticks per pixel: R 96 at zoom 100 gives a step 1/f ≈ 18.9 px, so a width of 800
        // holds Rnd(42.3) = 42 ticks, every second one major and labelled i/2.
        const long double f = 1 / R * 5.08L / Z * 100;
        for (std::int64_t i = 1, n = Rnd(W * f); i <= n; ++i) {
            const bool major = i % 2 == 0;
            pen_for(major);
            const int x = int(Rnd(i / f));
            if (major && labelled && minor) canvas.TextOut(x + 2, 2, std::to_string(i / 2));
            if (major || minor) vertical(x);
        }
        for (std::int64_t j = 1, n = Rnd(H * f); j <= n; ++j) {
            const bool major = j % 2 == 0;
            pen_for(major);
            const int y = int(Rnd(j / f));
            if (major && labelled && minor) canvas.TextOut(2, y + 2, std::to_string(j / 2));
            if (major || minor) horizontal(y);
        }
        break;
    }
    default: {
        canvas.Pen.Style = psDot;
        // The absolute point size is used; zero falls back to kDefaultCharacterPoints.
        const long double points = CharacterPointSize != 0 ? std::fabs(static_cast<long double>(CharacterPointSize))
                                                           : report::kDefaultCharacterPoints;
        const long double c = CharColumnMM(points);
        // Lines fall every ten columns of width c, labelled with the column count i*10; rows below
        // get a line each, labelled j.
        for (std::int64_t i = 1, n = Rnd(W / R * 25.4L / c / 10); i <= n; ++i) {
            const int x = int(Rnd(c * i * R / 2.54L));
            vertical(x);
            if (labelled) canvas.TextOut(x + 2, 2, std::to_string(i * 10));
        }
        const long double l = CharLineMM(points);
        for (std::int64_t j = 1, n = Rnd(H / R * 25.4L / l); j <= n; ++j) {
            const int y = int(Rnd(l * j * R / 25.4L));
            horizontal(y);
            if (labelled) canvas.TextOut(2, y + 2, std::to_string(j));
        }
        break;
    }
    }
    // Only the pen style is restored; font, pen colour and width stay as the rulers left them.
    canvas.Pen.Style = psSolid;
}

void TBRBasePanel::PreparePrintables() {
    for (int i = 0; i < ControlCount(); ++i) {
        Control* c = Controls(i);
        // Printables are checked first, so a control that is a printable isn't also walked as a
        // panel.
        if (auto* p = dynamic_cast<report::Printable*>(c)) p->PrepareForRun();
        else if (auto* panel = dynamic_cast<TBRBasePanel*>(c)) panel->PreparePrintables();
    }
}

void TBRBasePanel::UnpreparePrintables() {
    for (int i = 0; i < ControlCount(); ++i) {
        Control* c = Controls(i);
        if (auto* p = dynamic_cast<report::Printable*>(c)) p->UnprepareAfterRun();
        else if (auto* panel = dynamic_cast<TBRBasePanel*>(c)) panel->UnpreparePrintables();
    }
}
