/*
 * Tests of the report panel and its bands: zoom carried from the report to bands, band sizes,
 * printables and the page; rulers in inch, millimetre and character units drawn on a recording
 * canvas; band backgrounds; the prepare and unprepare walk over nested printables; and the design
 * colour schemes picked by colour count. The anonymous-namespace helpers pull full-height tick
 * positions and drawn strings out of what the canvas recorded. A scope object sets the measure
 * system for one test and restores the previous setting when it is destroyed.
 */
#include "report/bands/tests/BandsFixture.h"

#include <algorithm>

using namespace bands_test;
using report::grey;

namespace {

// The saved member is initialised before the constructor body runs, so it holds the setting from
// before the change, and the destructor puts it back even when an ASSERT leaves the test early.
struct PanelMeasureScope {
    bool saved = ImperialMeasure();
    explicit PanelMeasureScope(bool imperial) { report::SetImperialMeasure(imperial); }
    ~PanelMeasureScope() { report::SetImperialMeasure(saved); }
};

// The x of every vertical tick (a line from (x, 0) down the panel).
std::vector<int> vertical_ticks(const RecordingCanvas& c, int height) {
    std::vector<int> xs;
    for (const Line& l : c.lines)
        if (l.from.Y == 0 && l.to.Y == height && l.from.X == l.to.X) xs.push_back(l.from.X);
    return xs;
}

// Keeps the strings in drawing order, so comparing against a vector checks their order as well as
// their content.
std::vector<std::string> texts(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const Text& t : c.texts) out.push_back(t.text);
    return out;
}

}  // namespace

TEST(Panel, ZoomReachesEveryBandAndPrintable) {
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    auto* printable = new LinesPrintable(&report, 1, 10);
    printable->SetParent(band);
    // The count is taken after parenting, so the next check sees only calls caused by the refused
    // zoom of 0.
    const int calls = printable->zoom_calls;
    // Zoom 0 is not applied: the report keeps 100 and the printable gets no zoom call.
    report.SetZoom(0);
    EXPECT_EQ(report.Zoom(), 100);
    EXPECT_EQ(printable->zoom_calls, calls);
    report.SetZoom(150);
    EXPECT_EQ(report.Zoom(), 150);
    EXPECT_EQ(band->Zoom(), 150);
    EXPECT_EQ(band->Size()->ZoomPercent, 150);
    EXPECT_EQ(printable->Zoom(), 150);
    EXPECT_EQ(report.Page()->ZoomPercent, 150);
    // 301 and -1 are both refused and 150 stays, while 300 is accepted below, so the upper bound
    // is inclusive.
    for (int bad : {301, -1}) {
        report.SetZoom(bad);
        EXPECT_EQ(report.Zoom(), 150);
    }
    report.SetZoom(300);
    EXPECT_EQ(band->Zoom(), 300);
}

TEST(Panel, InchRulerTicksAndLabels) {
    PanelMeasureScope scope(true);
    ScopedFontEngine fonts;
    // At zoom 100 the panel is 816 pixels, 8.5 inches at 96 per inch, and 34 ticks means one every
    // quarter inch. At zoom 40, 8 ticks means whole inches only. Both cases label only whole
    // inches 1 to 8, so the last half inch has no number.
    struct Case {
        int zoom;
        int width;
        std::size_t ticks;
        std::vector<std::string> labels;
    } cases[] = {
        {100, 816, 34, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {40, 326, 8, {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const Case& c : cases) {
        TBandReport report(nullptr);
        report.SetZoom(c.zoom);
        ASSERT_EQ(report.Width(), c.width);
        RecordingCanvas canvas;
        report.DrawRulers(canvas, TBRUnit::Inches);
        std::vector<int> xs = vertical_ticks(canvas, report.Height());
        EXPECT_EQ(xs.size(), c.ticks) << c.zoom;
        std::vector<std::string> labels;
        for (const Text& t : canvas.texts)
            if (t.y == 2) labels.push_back(t.text);
        EXPECT_EQ(labels, c.labels) << c.zoom;
        if (c.zoom == 100) {
            // At 96 pixels per inch, the one-inch tick sits at 96 and the eight-inch tick at 768,
            // each drawn once.
            EXPECT_TRUE(std::count(xs.begin(), xs.end(), 96) == 1 && std::count(xs.begin(), xs.end(), 768) == 1);
        }
        EXPECT_EQ(canvas.Pen.Style, psSolid);
    }
}

TEST(Panel, MillimetreRulerShowsFiveMillimetreTicksAndNumbersFromZoomSixty) {
    PanelMeasureScope scope(false);
    ScopedFontEngine fonts;
    for (int zoom : {50, 60}) {
        TBandReport report(nullptr);
        report.SetZoom(zoom);
        RecordingCanvas canvas;
        report.DrawRulers(canvas, TBRUnit::MM);
        const std::size_t ticks = vertical_ticks(canvas, report.Height()).size();
        // 210 mm: 42 half centimetres, 21 of them whole centimetres.
        const std::size_t expected = zoom >= 60 ? 42 : 21;
        EXPECT_EQ(ticks, expected) << zoom;
        // Numbers are drawn only from zoom 60 up; at 50 the ruler has ticks but no text.
        EXPECT_EQ(canvas.texts.empty(), zoom < 60) << zoom;
    }
}

TEST(Panel, CharacterRulerTicksEveryTenColumnsWhateverTheZoom) {
    ScopedFontEngine fonts;
    for (int zoom : {100, 200}) {
        TBandReport report(nullptr);   // 10-point font
        report.SetZoom(zoom);
        RecordingCanvas canvas;
        report.DrawRulers(canvas, TBRUnit::Characters);
        std::vector<int> xs = vertical_ticks(canvas, report.Height());
        ASSERT_GE(xs.size(), 2u);
        // The same 119 and 238 at zoom 200 show that the ten-column spacing follows the 10-point
        // character size, not the zoom.
        EXPECT_EQ(xs[0], 119);
        EXPECT_EQ(xs[1], 238);
        EXPECT_EQ(report.CharacterPointSize, 10);
    }
}

TEST(Panel, PixelAndNativeUnitsHaveNoRuler) {
    TBandReport report(nullptr);
    for (TBRUnit unit : {TBRUnit::Pixels, TBRUnit::Native}) {
        RecordingCanvas canvas;
        report.DrawRulers(canvas, unit);
        // Pixel and native units draw neither ticks nor labels.
        EXPECT_TRUE(canvas.lines.empty() && canvas.texts.empty());
    }
}

TEST(Panel, BandRulersCarryNoNumbers) {
    ScopedFontEngine fonts;
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    band->Size()->SetCurrentUnit(TBRUnit::Pixels);
    // The band is given a 200-pixel height before drawing; with millimetre units its ruler still
    // draws ticks but never numbers.
    band->Size()->SetHeight(200);
    RecordingCanvas canvas;
    band->DrawRulers(canvas, TBRUnit::MM);
    EXPECT_FALSE(canvas.lines.empty());
    EXPECT_TRUE(canvas.texts.empty());
}

TEST(Panel, BackgroundIsTheColourOrGreyWhenDisabled) {
    ScopedFontEngine fonts;
    TBandReport report(nullptr);
    report.Page()->SetRuler(false);
    TBRCustomBand* band = report.CreateStandardBand(rbTitle);
    band->SetColor(report::rgb(10, 20, 30));
    for (bool enabled : {true, false}) {
        band->SetEnabled(enabled);
        RecordingCanvas canvas;
        band->Paint(canvas);
        ASSERT_FALSE(canvas.fills.empty());
        EXPECT_EQ(canvas.fills[0].rect, band->ClientRect());
        // A disabled band fills its client rectangle with grey 192 instead of its own colour, and
        // in both states it still draws its "Title" caption.
        EXPECT_EQ(canvas.fills[0].color, enabled ? report::rgb(10, 20, 30) : grey(192));
        EXPECT_EQ(texts(canvas), std::vector<std::string>{"Title"});
    }
}

TEST(Panel, PrepareAndUnprepareWalkNestedPanels) {
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    auto* on_band = new LinesPrintable(&report, 1, 10);
    on_band->SetParent(band);
    auto* on_report = new LinesPrintable(&report, 1, 10);
    on_report->SetParent(&report);
    // The walk reaches printables parented to a band as well as those parented to the report, and
    // prepares each one exactly once; Printing is set by preparing and cleared by unpreparing.
    report.PreparePrintables();
    EXPECT_EQ(on_band->prepared, 1);
    EXPECT_EQ(on_report->prepared, 1);
    EXPECT_TRUE(on_band->Printing);
    report.UnpreparePrintables();
    EXPECT_EQ(on_band->unprepared, 1);
    EXPECT_EQ(on_report->unprepared, 1);
    EXPECT_FALSE(on_band->Printing);
}

TEST(Panel, DesignColourSchemes) {
    struct Case {
        int colors;
        TColor minor, major, font, margin, outline;
        TPenStyle minor_style, margin_style, outline_style;
    } cases[] = {
        {-1, grey(249), grey(240), grey(112), report::rgb(128, 128, 255), grey(96), psSolid, psDot, psDot},
        {65536, grey(249), grey(240), grey(112), report::rgb(128, 128, 255), grey(96), psSolid, psDot, psDot},
        {256, grey(192), grey(192), grey(192), grey(128), grey(128), psDot, psDash, psSolid},
        {16, grey(192), grey(192), grey(192), grey(128), grey(128), psDot, psDash, psSolid},
    };
    // -1 and 65536 give the high-colour scheme, while 256 and 16 give the grey scheme with dotted
    // minor rulers and dashed margins.
    for (const Case& c : cases) {
        SelectDesignColorScheme(c.colors);
        const TBRDesignColorScheme& s = DesignColorScheme();
        EXPECT_EQ(s.MinorRulerColor, c.minor) << c.colors;
        EXPECT_EQ(s.MajorRulerColor, c.major) << c.colors;
        EXPECT_EQ(s.RulerFontColor, c.font) << c.colors;
        EXPECT_EQ(s.MarginColor, c.margin) << c.colors;
        EXPECT_EQ(s.BandOutlineColor, c.outline) << c.colors;
        EXPECT_EQ(s.MinorRulerStyle, c.minor_style) << c.colors;
        EXPECT_EQ(s.MajorRulerStyle, psSolid);
        EXPECT_EQ(s.MarginStyle, c.margin_style) << c.colors;
        EXPECT_EQ(s.BandOutlineStyle, c.outline_style) << c.colors;
        EXPECT_EQ(s.RulerFontName, "Small Fonts");
        EXPECT_EQ(s.RulerFontSize, 6);
    }
    // Restores the high-colour scheme so later tests do not inherit the 16-colour scheme from the
    // last case.
    UseHighColorScheme();
}
