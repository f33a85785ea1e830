/*
 * Unit tests for report bands outside a run. They cover the defaults of a new band, the caption
 * and default name for each band type, and how a band's stored size stays in step with its pixel
 * bounds and the report's zoom. They also cover where a band dropped into another band ends up,
 * the refusal of circular link and parent-band chains, child-band chains, and numbered component
 * names. The last tests check how the report orders its band list and how it stacks bands and
 * sizes them to page or column width. Each test builds its own report; tests that check messages
 * install a ScriptedHost through a ScopedService, which records information messages.
 */
#include "report/bands/tests/BandsFixture.h"

#include "tests/support/ScriptedHost.h"

using namespace bands_test;

namespace {

// Collects band names in BandList order, so a test can compare the report's order as one vector of
// strings.
std::vector<std::string> band_names(const TCustomBandReport& report) {
    std::vector<std::string> names;
    for (const TBRCustomBand* b : report.BandList()) names.push_back(b->Name());
    return names;
}

}  // namespace

TEST(Bands, NewBand) {
    TBRBand band(nullptr);
    EXPECT_EQ(band.Color(), report::rgb(255, 255, 255));
    EXPECT_TRUE(band.Enabled());
    // A new band is 40 pixels high, both as a control and as its streamed height.
    EXPECT_EQ(band.Height(), 40);
    EXPECT_EQ(band.StreamedHeight, 40);
    EXPECT_EQ(band.Report(), nullptr);
    EXPECT_EQ(band.DetailController, nullptr);
    EXPECT_EQ(band.BandType(), rbTitle);
    EXPECT_FALSE(band.HasChild());
    // The size follows the control: 40 pixels high.
    band.Size()->SetCurrentUnit(TBRUnit::Pixels);
    // Size() gives a long double, so the pixel height is compared with a tolerance.
    EXPECT_NEAR(double(band.Size()->Height()), 40.0, 1e-9);
}

TEST(Bands, CaptionsAndDefaultNames) {
    struct Case {
        TBRBandType type;
        const char* caption;
        const char* name;
    } cases[] = {
        {rbTitle, "Title", "TitleBand"},
        {rbPageHeader, "Page Header", "PageHeaderBand"},
        {rbDetail, "Detail", "DetailBand"},
        {rbPageFooter, "Page Footer", "PageFooterBand"},
        {rbSummary, "Summary", "SummaryBand"},
        {rbGroupHeader, "Group Header", "GroupHeaderBand"},
        {rbGroupFooter, "Group Footer", "GroupFooterBand"},
        {rbSubDetail, "Sub Detail", "SubDetailBand"},
        {rbColumnHeader, "Column Header", "ColumnHeaderBand"},
        {rbOverlay, "Overlay", "OverlayBand"},
        {rbChild, "Child", "ChildBand"},
    };
    // One band is reused for every type; each SetBandType changes what the two out-parameter
    // getters return.
    TBRBand band(nullptr);
    for (const Case& c : cases) {
        band.SetBandType(c.type);
        std::string caption, name;
        band.BandTypeCaption(caption);
        band.DefaultBandName(name);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(name, c.name);
    }
}

TEST(Bands, SizeAndBoundsStayInStep) {
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    TBRBandSize& size = *band->Size();
    size.SetCurrentUnit(TBRUnit::MM);
    size.SetHeight(30);
    // 30 mm is stored as 300 native units, each a tenth of a millimetre; at 96 pixels per inch
    // that is 300 * 96 / 254 = 113.39, rounded to 113.
    EXPECT_EQ(band->Height(), Rnd(300 * 96 / 254.0L));   // 113 pixels
    // Resizing the control writes the size in pixels.
    band->SetBounds(band->Left(), band->Top(), band->Width(), 200);
    EXPECT_EQ(band->Height(), 200);
    // The new pixel height goes back into the size: 200 * 254 / 96 = 529.17 native units.
    EXPECT_NEAR(double(size.NativeHeight()), 200 * 254 / 96.0, 1e-9);
    // Sound behaviour: moving a band keeps its stored height exactly.
    size.SetHeight(30);
    band->SetBounds(band->Left() + 5, band->Top() + 7, band->Width(), band->Height());
    EXPECT_EQ(size.NativeHeight(), 300.0L);
}

TEST(Bands, ZoomResizesTheBand) {
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    band->Size()->SetCurrentUnit(TBRUnit::Inches);
    band->Size()->SetHeight(1);
    // One inch is 96 pixels at the default zoom.
    EXPECT_EQ(band->Height(), 96);
    // Zoom 200 doubles the control to 192 pixels, while the stored size stays 254 native units
    // (one inch).
    report.SetZoom(200);
    EXPECT_EQ(band->Height(), 192);
    EXPECT_EQ(band->Size()->NativeHeight(), 254.0L);
}

TEST(Bands, ADroppedBandLandsOnTheReportNotInTheBand) {
    TBandReport report(nullptr);
    TBRCustomBand* a = report.CreateStandardBand(rbDetail);
    auto* b = new TBRBand(&report);
    // Parenting b into band a is redirected to the report, so the report lists two sibling bands.
    b->SetParent(a);
    EXPECT_EQ(b->Parent(), &report);
    EXPECT_EQ(b->Report(), &report);
    EXPECT_EQ(report.BandList().size(), 2u);
}

TEST(Bands, CircularLinksAreRefused) {
    struct Case {
        bool designing;
        std::size_t messages;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        test_support::ScriptedHost host;
        // The scope installs this iteration's host, so messages from one case don't reach the
        // other.
        core::ScopedService scope(core::host_slot, &host);
        TBandReport report(nullptr);
        TBRCustomBand* a = report.CreateStandardBand(rbDetail);
        TBRCustomBand* b = report.CreateStandardBand(rbDetail);
        TBRCustomBand* d = report.CreateStandardBand(rbDetail);
        // Only a is put in design mode, and both refused calls are made on a.
        a->SetState(csDesigning, c.designing);
        b->SetLinkBand(d);
        d->SetLinkBand(a);
        // b and d are already linked, so this link would close a cycle and a's link stays null.
        a->SetLinkBand(b);   // a -> b -> d -> a
        EXPECT_EQ(a->LinkBand(), nullptr);
        // A link to itself is circular too.
        a->SetLinkBand(a);
        EXPECT_EQ(a->LinkBand(), nullptr);
        ASSERT_EQ(host.information.size(), c.messages * 2);
        for (const std::string& text : host.information) EXPECT_EQ(text, "Circular linking not allowed");
        // A link that is not circular is stored, and cleared when its band goes.
        d->SetLinkBand(nullptr);
        a->SetLinkBand(b);
        EXPECT_EQ(a->LinkBand(), b);
        // Deleting the linked band clears a's link, so a does not keep a dangling pointer.
        delete b;
        EXPECT_EQ(a->LinkBand(), nullptr);
    }
}

TEST(Bands, HeightWithLinksCountsEachLinkedBandOnce) {
    TBandReport report(nullptr);
    report.SetUnits(TBRUnit::Native);
    TBRCustomBand* a = report.CreateStandardBand(rbDetail);
    TBRCustomBand* b = report.CreateStandardBand(rbDetail);
    a->Size()->SetCurrentUnit(TBRUnit::Native);
    b->Size()->SetCurrentUnit(TBRUnit::Native);
    a->Size()->SetHeight(300);
    b->Size()->SetHeight(200);
    a->SetLinkBand(b);
    // Without links only a's own 300 counts; with links b's 200 is added, giving 500.
    EXPECT_EQ(a->HeightWithLinks(false), 300.0L);
    EXPECT_EQ(a->HeightWithLinks(true), 500.0L);
}

TEST(Bands, ChildBands) {
    test_support::ScriptedHost host;
    core::ScopedService scope(core::host_slot, &host);
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    band->SetHasChild(true);
    TBRCustomBand* child = band->FindChildBand();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(band->HasChild());
    EXPECT_EQ(child->BandType(), rbChild);
    EXPECT_EQ(child->Name(), "");
    // A second request does not add another child; the list still holds two bands.
    band->SetHasChild(true);   // already has one
    EXPECT_EQ(report.BandList().size(), 2u);
    child->SetHasChild(true);
    TBRCustomBand* grandchild = child->FindChildBand();
    ASSERT_NE(grandchild, nullptr);
    // The order keeps the chain together.
    EXPECT_EQ(report.BandList(), (std::vector<TBRCustomBand*>{band, child, grandchild}));
    // A parent band that would make the chain circular is refused.
    auto* g = dynamic_cast<TBRChildBand*>(grandchild);
    auto* c = dynamic_cast<TBRChildBand*>(child);
    c->SetState(csDesigning, true);
    // The grandchild's parent chain already leads back to child, so this is refused and child
    // keeps band as parent; child is designing, so one message is shown.
    c->SetParentBand(g);
    EXPECT_EQ(c->ParentBand(), band);
    EXPECT_EQ(host.information, std::vector<std::string>{"Circular linking not allowed"});
    // Switching the child off keeps the grandchild, now attached to the band.
    band->SetHasChild(false);
    EXPECT_EQ(band->FindChildBand(), grandchild);
    EXPECT_EQ(g->ParentBand(), band);
    EXPECT_EQ(report.BandList().size(), 2u);
}

TEST(Bands, AChildBandOffTheReportIgnoresItsParentBand) {
    TBRBand band(nullptr);
    TBRChildBand child(nullptr);
    // A child band not placed on a report ignores the parent band it is given.
    child.SetParentBand(&band);
    EXPECT_EQ(child.ParentBand(), nullptr);
}

TEST(Bands, AChildBandMadeInTheDesignerIsNamed) {
    TBandReport report(nullptr);
    TBRCustomBand* band = report.CreateStandardBand(rbDetail);
    // In design mode the new child gets a numbered name.
    band->SetState(csDesigning, true);
    band->SetHasChild(true);
    EXPECT_EQ(band->FindChildBand()->Name(), "ChildBand1");
}

TEST(Bands, NumberedComponentNames) {
    TBandReport report(nullptr);
    auto* one = new TBRBand(&report);
    one->SetName("PageHeaderBand1");
    auto* three = new TBRBand(&report);
    three->SetName("PageHeaderBand3");
    // Numbers 1 and 3 are taken, so the lowest free number, 2, is chosen; with no DetailBand yet
    // the name starts at 1.
    EXPECT_EQ(NumberedComponentName(&report, "PageHeaderBand"), "PageHeaderBand2");
    EXPECT_EQ(NumberedComponentName(&report, "DetailBand"), "DetailBand1");
    // CreateStandardBand names bands the same way, so it also takes the gap at 2.
    EXPECT_EQ(report.CreateStandardBand(rbPageHeader)->Name(), "PageHeaderBand2");
}

// Bands are created out of order; BandList sorts them by type, whatever order they were created
// in.
TEST(Bands, BandOrder) {
    TBandReport report(nullptr);
    TBRCustomBand* overlay = report.CreateStandardBand(rbOverlay);
    report.CreateStandardBand(rbPageFooter);
    report.CreateStandardBand(rbSummary);
    report.CreateStandardBand(rbDetail);
    report.CreateStandardBand(rbColumnHeader);
    report.CreateStandardBand(rbTitle);
    report.CreateStandardBand(rbPageHeader);
    auto* sub = new TBRSubDetail(&report);
    sub->SetName("SubDetail1");
    sub->SetParent(&report);
    // Header and footer of the sub-detail level come in as GroupHeaderBand1 and GroupFooterBand1
    // around SubDetail1, after DetailBand1 by default.
    sub->Bands()->SetHasHeader(true);
    sub->Bands()->SetHasFooter(true);
    report.CreateStandardBand(rbDetail);   // a second detail band no controller uses
    EXPECT_EQ(band_names(report),
              (std::vector<std::string>{"PageHeaderBand1", "TitleBand1", "ColumnHeaderBand1", "DetailBand1",
                                        "GroupHeaderBand1", "SubDetail1", "GroupFooterBand1", "SummaryBand1",
                                        "PageFooterBand1", "OverlayBand1", "DetailBand2"}));
    // Printed before the detail, the sub-detail level moves up.
    sub->SetPrintBefore(true);
    EXPECT_EQ(band_names(report),
              (std::vector<std::string>{"PageHeaderBand1", "TitleBand1", "ColumnHeaderBand1", "GroupHeaderBand1",
                                        "SubDetail1", "GroupFooterBand1", "DetailBand1", "SummaryBand1",
                                        "PageFooterBand1", "OverlayBand1", "DetailBand2"}));
    (void)overlay;
}

TEST(Bands, ArrangeStacksBandsAndSizesThemByColumn) {
    TBandReport report(nullptr);
    TBRPage& page = *report.Page();
    page.SetCurrentUnit(TBRUnit::Pixels);
    page.SetLeftMargin(40);
    page.SetRightMargin(104);
    // Three columns share the printable width, with two column gaps between them.
    page.SetColumns(3);
    page.SetColumnSpace(10);
    // A4 is 794 pixels wide: printable width 794 - 144 = 650 pixels.
    TBRCustomBand* header = report.CreateStandardBand(rbPageHeader);
    TBRCustomBand* detail = report.CreateStandardBand(rbDetail);
    TBRCustomBand* footer = report.CreateStandardBand(rbPageFooter);
    footer->SetHasChild(true);
    detail->SetHasChild(true);
    const int column = (650 - 2 * 10) / 3;   // 210
    // Page header and page footer span the printable width; the detail band and its child take one
    // column's width.
    EXPECT_EQ(header->Width(), 650);
    EXPECT_EQ(detail->Width(), column);
    EXPECT_EQ(footer->Width(), 650);
    // A child band takes the width of its parent band: full width under the footer, column width
    // under the detail.
    EXPECT_EQ(footer->FindChildBand()->Width(), 650);
    EXPECT_EQ(detail->FindChildBand()->Width(), column);
    // Stacked from the top margin in band-list order.
    int y = int(Rnd(page.TopMargin()));
    for (TBRCustomBand* b : report.BandList()) {
        EXPECT_EQ(b->Top(), y) << b->Name();
        EXPECT_EQ(b->Left(), 40) << b->Name();
        y += b->Height();
    }
}
