/*
 * Tests how single bands are emitted during a run: forced page and column breaks, the fit test
 * that decides a break, bands and lines taller than a page, a band that stretches over several
 * pages, transparency, declined and disabled bands, a page footer's child, and band growth. Each
 * test builds a RunFixture, adds bands whose heights are in native units, calls begin, prints
 * through the current level's PrintBand and ends with finish. Drawing is checked through the fills
 * recorded on each page's RecordingCanvas: rect is the whole drawn rectangle and shown is what is
 * left of it after clipping.
 */
#include "report/bands/tests/BandsFixture.h"

using namespace bands_test;

namespace {

// The two colours differ, so background and frame fills can be counted apart.
const TColor kBackground = report::rgb(200, 220, 255);
const TColor kFrame = report::rgb(255, 0, 0);

// Counts the fills of one colour on a page; each match adds the bool's 1.
int fills_of(const RecordingCanvas& page, TColor color) {
    int n = 0;
    for (const Fill& f : page.fills) n += f.color == color;
    return n;
}

// Turns on all four sides (0 to 3); each side is drawn as one fill, so a full frame gives four
// kFrame fills.
void frame_all_sides(TBRCustomBand* band) {
    band->Frame()->SetColor(kFrame);
    for (int side = 0; side < 4; ++side) band->Frame()->SetSide(side, true);
}

}  // namespace

// The page used below: 2100 x 2970 native units, 100 margins, so a page
// holds 2770 native units from Y = 100 to 2870.

TEST(EmitBand, ForceNewPageStartsAPageForEveryRecordButTheFirst) {
    RunFixture run;
    TBRCustomBand* detail = run.band(rbDetail, 100);
    detail->ForceNewPage = true;
    run.begin();
    // The first print opens page 1 without a break; the next two each start a page, giving three
    // pages.
    for (int i = 0; i < 3; ++i) run.current().PrintBand(detail);
    EXPECT_EQ(run.report.PageCount(), 3);
    // The last page holds one band: top margin 100 plus height 100.
    EXPECT_EQ(run.report.CurrentY(), 200);
    run.finish();
}

TEST(EmitBand, ForceNewPageHasNoEffectOnPageBands) {
    // For title, page header, page footer and overlay bands, ForceNewPage is ignored: two prints
    // stay on one page.
    for (TBRBandType type : {rbTitle, rbPageHeader, rbPageFooter, rbOverlay}) {
        RunFixture run;
        TBRCustomBand* band = run.band(type, 100);
        band->ForceNewPage = true;
        run.begin();
        run.current().PrintBand(band);
        run.current().PrintBand(band);
        EXPECT_EQ(run.report.PageCount(), 1) << int(type);
        run.finish();
    }
}

TEST(EmitBand, ForceNewColumnMovesToTheNextColumn) {
    RunFixture run;
    run.report.Page()->SetColumns(2);
    TBRCustomBand* detail = run.band(rbDetail, 100);
    detail->ForceNewColumn = true;
    run.begin();
    run.current().PrintBand(detail);   // opens page 1 in the last column's turn
    run.current().PrintBand(detail);   // the first request in column 1 only marks it
    EXPECT_EQ(run.report.CurrentColumn(), 1);
    EXPECT_TRUE(run.report.ColumnStarted());
    run.current().PrintBand(detail);   // column 2
    EXPECT_EQ(run.report.CurrentColumn(), 2);
    // Column 2 starts one column width to the right of the 100 left margin; the band's width is
    // that column width.
    EXPECT_EQ(run.report.CurrentX(), 100 + Rnd(detail->Size()->NativeWidth()));
    EXPECT_EQ(run.report.PageCount(), 1);
    // A forced column past the last one starts a new page at column 1.
    run.current().PrintBand(detail);   // page 2
    EXPECT_EQ(run.report.PageCount(), 2);
    EXPECT_EQ(run.report.CurrentColumn(), 1);
    run.finish();
}

TEST(EmitBand, FitTestCountsLinkedBands) {
    struct Case {
        bool linked;
        int pages;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case& c : cases) {
        RunFixture run;
        TBRCustomBand* filler = run.band(rbDetail, 2370);   // leaves 400 (40 mm)
        TBRCustomBand* band = run.band(rbDetail, 300);
        TBRCustomBand* linked = run.band(rbDetail, 200);
        if (c.linked) band->SetLinkBand(linked);
        run.begin();
        run.current().PrintBand(filler);
        // 2770 - 2370 = 400 units are left on the page.
        ASSERT_EQ(run.current().AvailableSpace(), 400);
        run.current().PrintBand(band);
        // Alone, the 300 band fits in 400; with its 200 link the fit test asks for 500, so it
        // breaks to page 2.
        EXPECT_EQ(run.report.PageCount(), c.pages) << c.linked;
        run.finish();
    }
}

TEST(EmitBand, KeepOnOnePageBreaksEvenWhenTheFitTestDoesNot) {
    RunFixture run;
    TBRCustomBand* first = run.band(rbDetail, 500);
    TBRCustomBand* tall = run.band(rbDetail, 3000);   // taller than the printable page
    tall->KeepOnOnePage = true;
    run.begin();
    run.current().PrintBand(first);
    // After the 500 band the page is not empty, so a band marked KeepOnOnePage moves to page 2
    // even though it is taller than any page.
    run.current().PrintBand(tall);
    EXPECT_EQ(run.report.PageCount(), 2);
    // The 3000 band runs on from the top margin, ending past the printable bottom at 3100.
    EXPECT_EQ(run.report.CurrentY(), 100 + 3000);
    run.finish();
}

// Sound behaviour: a band that cannot fit even on an empty page does not
// break it (no empty page, no endless breaking); it prints clipped at the
// page's printable bottom.
TEST(EmitBand, ABandTallerThanAnEmptyPagePrintsClippedOnce) {
    // The same holds with and without KeepOnOnePage.
    for (bool keep : {false, true}) {
        RunFixture run;
        TBRCustomBand* tall = run.band(rbDetail, 3000);
        tall->KeepOnOnePage = keep;
        tall->SetColor(kBackground);
        TBRCustomBand* next = run.band(rbDetail, 100);
        run.begin();
        run.current().PrintBand(tall);
        EXPECT_EQ(run.report.PageCount(), 1) << keep;
        const RecordingCanvas& page = run.output->page(1);
        ASSERT_EQ(fills_of(page, kBackground), 1);
        const Fill& fill = page.fills[0];
        // The drawn rectangle reaches 3100 native units, 3100 * 96 / 254 = 1171.65, rounded to
        // 1172 pixels; the shown part stops at 2871, 1085 pixels.
        EXPECT_EQ(fill.rect.Bottom, Rnd(3100 * 96 / 254.0L));
        EXPECT_EQ(fill.shown.Bottom, Rnd(2871 * 96 / 254.0L));
        // The page is over-full, so the next band opens page 2.
        run.current().PrintBand(next);   // the run goes on, on the next page
        EXPECT_EQ(run.report.PageCount(), 2);
        run.finish();
    }
}

TEST(EmitBand, APageHeaderThatLeavesNoRoomDoesNotBreakForEver) {
    RunFixture run;
    TBRCustomBand* header = run.band(rbPageHeader, 2000);
    // Header 2000 plus footer 1000 exceed the 2770 body, so no detail fits between them.
    run.band(rbPageFooter, 1000);
    TBRCustomBand* detail = run.band(rbDetail, 100);
    run.begin();
    run.current().PrintBand(detail);
    run.current().PrintBand(detail);
    // Two details make exactly two pages: one page per detail, with no run of empty pages.
    EXPECT_EQ(run.report.PageCount(), 2);
    run.finish();
    (void)header;
}

TEST(EmitBand, ABandThatDoesNotFitBelowTheTitleMovesToTheNextPage) {
    RunFixture run;
    TBRCustomBand* title = run.band(rbTitle, 2500);
    TBRCustomBand* detail = run.band(rbDetail, 500);
    run.begin();
    run.current().PrintBand(title);
    // The title leaves 2770 - 2500 = 270 units, too little for 500, so the detail moves to page 2
    // and ends at 100 + 500 = 600.
    run.current().PrintBand(detail);
    EXPECT_EQ(run.report.PageCount(), 2);
    EXPECT_EQ(run.report.CurrentY(), 600);
    run.finish();
}

TEST(EmitBand, AFirstBandTallerThanThePageStillOpensPageOne) {
    RunFixture run;
    TBRCustomBand* tall = run.band(rbDetail, 5000);
    run.begin();
    // The first band opens page 1 even though it cannot fit; no further page is added before it.
    run.current().PrintBand(tall);
    EXPECT_EQ(run.report.PageCount(), 1);
    run.finish();
}

TEST(EmitBand, AStretchingBandSpreadsOverThreePages) {
    RunFixture run;
    TBRCustomBand* band = run.band(rbDetail, 100);
    band->SetColor(kBackground);
    frame_all_sides(band);
    // Five lines of 1000 each; a body of 2770 holds two, so the lines fall on pages 1, 1, 2, 2 and
    // 3.
    auto* text = new LinesPrintable(&run.report, 5, 1000);   // two lines a page
    text->SetParent(band);
    // A single 50-unit line finishes on page 1.
    auto* once = new LinesPrintable(&run.report, 1, 50);
    once->SetParent(band);
    run.begin();
    run.current().PrintBand(band);
    EXPECT_EQ(run.report.PageCount(), 3);
    // Background once, on the first page; the frame on each page.
    const int frame_fills[] = {4, 4, 4};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(fills_of(run.output->page(p), kBackground), p == 1 ? 1 : 0) << p;
        EXPECT_EQ(fills_of(run.output->page(p), kFrame), frame_fills[p - 1]) << p;
    }
    std::vector<int> pages;
    for (const auto& l : text->printed) pages.push_back(l.page);
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 2, 3}));
    // On each continuation page the band restarts at the top.
    EXPECT_EQ(text->printed[2].y, 100.0L);
    EXPECT_EQ(text->printed[4].y, 100.0L);
    // The control that finished on page 1 does not print again.
    ASSERT_EQ(once->printed.size(), 1u);
    EXPECT_EQ(once->printed[0].page, 1);
    // On the last page the band takes only its last line, not its design
    // height again, and ends below it.
    EXPECT_EQ(run.report.CurrentY(), 100 + 1000);
    EXPECT_EQ(band->Size()->NativeHeight(), 100.0L);
    // The frame of the last page reaches the grown height.
    const RecordingCanvas& last = run.output->page(3);
    int left_bottom = 0;
    // The left side is the 1-pixel-wide frame fill at the left margin, 100 * 96 / 254 = 37.8,
    // rounded to 38 pixels.
    for (const Fill& f : last.fills)
        if (f.color == kFrame && f.rect.Left == Rnd(100 * 96 / 254.0L) && f.rect.Width() == 1) left_bottom = f.rect.Bottom;
    // Its bottom is 1101 * 96 / 254 = 416.1, rounded to 416 pixels.
    EXPECT_EQ(left_bottom, Rnd((100 + 1000 + 1) * 96 / 254.0L));
    run.finish();
}

// Sound behaviour: a stretching line taller than a page prints once, on a
// fresh page, clipped, and the run goes on.
TEST(EmitBand, ALineTallerThanAPagePrintsClippedOnce) {
    RunFixture run;
    TBRCustomBand* first = run.band(rbDetail, 500);
    TBRCustomBand* band = run.band(rbDetail, 100);
    frame_all_sides(band);
    // One line of 4000, taller than the 2770 body.
    auto* text = new LinesPrintable(&run.report, 1, 4000);
    text->SetParent(band);
    TBRCustomBand* after = run.band(rbDetail, 100);
    run.begin();
    run.current().PrintBand(first);
    run.current().PrintBand(band);
    ASSERT_EQ(text->printed.size(), 1u);
    // The line does not fit under the 500 band, so it goes to page 2 and prints there once.
    EXPECT_EQ(text->printed[0].page, 2);
    EXPECT_EQ(run.report.PageCount(), 2);
    // Nothing shown on page 2 goes below 2871 native units, 1085 pixels.
    for (const Fill& f : run.output->page(2).fills) EXPECT_LE(f.shown.Bottom, Rnd(2871 * 96 / 254.0L));
    run.current().PrintBand(after);
    EXPECT_EQ(run.report.PageCount(), 3);
    run.finish();
}

TEST(EmitBand, ATransparentBandHasNoBackgroundButItsFrame) {
    RunFixture run;
    TBRCustomBand* band = run.band(rbDetail, 300);
    band->SetColor(kBackground);
    band->TransparentBand = true;
    frame_all_sides(band);
    run.begin();
    run.current().PrintBand(band);
    // The transparent band draws no background fill, but its four frame sides are still drawn.
    EXPECT_EQ(fills_of(run.output->page(1), kBackground), 0);
    EXPECT_EQ(fills_of(run.output->page(1), kFrame), 4);
    run.finish();
}

TEST(EmitBand, ADeclinedBandStillPrintsItsChild) {
    RunFixture run;
    TBRCustomBand* band = run.band(rbDetail, 300);
    band->SetHasChild(true);
    TBRCustomBand* child = band->FindChildBand();
    child->Size()->SetCurrentUnit(TBRUnit::Native);
    child->Size()->SetHeight(150);
    std::vector<bool> after;
    // BeforePrint declines the band; AfterPrint then reports false, once.
    band->BeforePrint = [](TBRCustomBand*, bool& print) { print = false; };
    band->AfterPrint = [&after](TBRCustomBand*, bool printed) { after.push_back(printed); };
    run.begin();
    run.current().PrintBand(band);
    EXPECT_EQ(after, std::vector<bool>{false});
    EXPECT_EQ(run.report.PageCount(), 1);
    // The declined band takes no room; only its 150-unit child prints below the top margin.
    EXPECT_EQ(run.report.CurrentY(), 100 + 150);   // only the child advanced
    run.finish();
}

TEST(EmitBand, APageFootersChildPrintsAsAPageFooter) {
    RunFixture run;
    TBRCustomBand* footer = run.band(rbPageFooter, 200);
    footer->SetHasChild(true);
    TBRCustomBand* child = footer->FindChildBand();
    child->Size()->SetCurrentUnit(TBRUnit::Native);
    child->Size()->SetHeight(100);
    std::vector<TBRBandType> seen;
    child->BeforePrint = [&seen](TBRCustomBand* sender, bool&) { seen.push_back(sender->BandType()); };
    TBRCustomBand* detail = run.band(rbDetail, 100);
    run.begin();
    // The page footer reserves its own 200 plus its child's 100.
    EXPECT_EQ(run.report.PageFooterHeight(), 300.0L);
    run.current().PrintBand(detail);
    run.finish();
    // While printing, the child reports the page-footer type, and afterwards it is back to
    // rbChild.
    EXPECT_EQ(seen, std::vector<TBRBandType>{rbPageFooter});
    EXPECT_EQ(child->BandType(), rbChild);
}

TEST(EmitBand, DisabledDetailBandsStillNotifyTheirController) {
    struct Listener : report::Printable {
        using report::Printable::Printable;
        int told = 0;
        // Counts only notifications with code 0.
        void LevelNotification(TComponent*, std::uint8_t code) override { told += code == 0; }
    };
    RunFixture run;
    TBRCustomBand* detail = run.band(rbDetail, 100);
    // The report's controller is cast to TBRController so a detail listener can be added.
    auto* controller = dynamic_cast<TBRController*>(run.report.Controller());
    Listener listener(nullptr);
    controller->AddDetailListener(&listener);
    detail->DetailController = controller;
    run.begin();
    run.current().PrintBand(detail);
    detail->SetEnabled(false);
    run.current().PrintBand(detail);
    detail->SetEnabled(true);
    detail->BeforePrint = [](TBRCustomBand*, bool& print) { print = false; };
    run.current().PrintBand(detail);   // declined: not told
    // The enabled print and the disabled print each notify the listener; the declined third print
    // does not, so the count is 2.
    EXPECT_EQ(listener.told, 2);
    run.finish();
}

TEST(EmitBand, GrowBand) {
    RunFixture run;
    TBRCustomBand* band = run.band(rbDetail, 100);
    run.begin();
    run.current().PrintBand(run.band(rbDetail, 100));   // page 1, Y = 200; 2670 left
    long double top = 0;
    bool grown = false;
    // Expanded is reset so that growth is measured from the band's design height.
    band->Expanded = 0;
    // Growing by 500 records Expanded = 500, sets grown and returns false.
    EXPECT_FALSE(band->GrowBand(500, top, grown));
    EXPECT_EQ(band->Expanded, 500.0L);
    EXPECT_TRUE(grown);
    // A smaller growth of a control that has not grown yet keeps the band as it is.
    grown = false;
    EXPECT_TRUE(band->GrowBand(200, top, grown));
    // top receives the current Expanded of 500.
    EXPECT_EQ(top, 500.0L);
    EXPECT_EQ(band->Expanded, 500.0L);
    // No room: nothing changes.
    EXPECT_FALSE(band->RoomForGrowth(3000));
    EXPECT_FALSE(band->GrowBand(3000, top, grown));
    EXPECT_EQ(band->Expanded, 500.0L);
    // The growth made by hand is cleared before the run finishes.
    band->Expanded = 0;
    run.finish();
}
