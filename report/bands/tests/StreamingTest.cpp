/*
 * Round-trip tests for stored band reports. Each test builds a TBandReport in memory, writes it
 * with core::write_component and reads the text back through load. It then compares the loaded
 * report with the original, either as the rewritten text byte for byte or band by band.
 * every_kind_of_band supplies the shared report, and StreamMeasureScope pins the global imperial
 * measurement flag for the test, because new size objects take their unit from it. The last two
 * tests store duplicate or malformed input and expect an EReadError carrying a specific message.
 */
#include "report/bands/tests/BandsFixture.h"

#include "platform/core/FormResource.h"

#include <memory>
#include <vector>

using namespace bands_test;

namespace {

// The flag is captured in the member initializer, which runs before the constructor body changes
// it. The destructor therefore restores the value from before the test, even when an ASSERT
// returns early.
struct StreamMeasureScope {
    bool saved = ImperialMeasure();
    explicit StreamMeasureScope(bool imperial) { report::SetImperialMeasure(imperial); }
    ~StreamMeasureScope() { report::SetImperialMeasure(saved); }
};

// Hands ownership to the caller only if the component read is a TBandReport. Any other component
// is deleted and a null pointer is returned, which the tests catch with ASSERT_NE. Exceptions
// thrown by read_component are not caught here, so they reach the test.
std::unique_ptr<TBandReport> load(const std::string& json) {
    TComponent* c = core::read_component(json, nullptr);
    auto* report = dynamic_cast<TBandReport*>(c);
    if (!report) delete c;
    return std::unique_ptr<TBandReport>(report);
}

// A report with a band of every kind and most of their settings changed.
std::unique_ptr<TBandReport> every_kind_of_band() {
    // The report, the detail band and its child end up with three different current units (inches,
    // mm and native), so the written text carries each of them.
    auto report = std::make_unique<TBandReport>(nullptr);
    report->SetName("Report1");
    TBRPage& page = *report->Page();
    page.SetOrientation(poLandscape);
    page.SetPaperSize(TBRPaperSize::Letter);
    page.SetColumns(2);
    page.SetColumnSpace(3.3L);
    page.SetTopMargin(12.7L);
    report->SetUnits(TBRUnit::Inches);
    report->Options = 1 << Compression;
    report->Frame()->SetSide(0, true);
    report->Frame()->SetWidth(2);
    // Presence must be set before the FindBandOfType calls below, whose results are dereferenced
    // without a null check.
    for (int i = 1; i <= 7; ++i) report->Bands()->SetBandPresent(i, true);
    TBRCustomBand* detail = report->Bands()->FindBandOfType(rbDetail);
    detail->Size()->SetCurrentUnit(TBRUnit::MM);
    detail->Size()->SetHeight(31.25L);
    detail->ForceNewPage = true;
    detail->KeepOnOnePage = true;
    detail->SetHasChild(true);
    TBRCustomBand* child = detail->FindChildBand();
    child->SetName("DetailChild");
    child->Size()->SetCurrentUnit(TBRUnit::Native);
    // 100/3 has no exact binary value, so this height shows whether a native value survives the
    // trip through text without drift.
    child->Size()->SetHeight(100.0L / 3);
    TBRCustomBand* title = report->Bands()->FindBandOfType(rbTitle);
    title->SetColor(report::rgb(1, 2, 3));
    title->TransparentBand = true;
    // The loaded title must link to the loaded detail band, not the original one, which the first
    // test checks by pointer.
    title->SetLinkBand(detail);
    title->Frame()->SetColor(report::rgb(9, 8, 7));
    title->Frame()->SetStyle(psDash);
    for (int side = 0; side < 4; ++side) title->Frame()->SetSide(side, true);
    TBRCustomBand* summary = report->Bands()->FindBandOfType(rbSummary);
    summary->AlignToBottom = true;
    summary->SetEnabled(false);
    TBRCustomBand* footer = report->Bands()->FindBandOfType(rbPageFooter);
    footer->SetHasChild(true);
    footer->FindChildBand()->SetName("FooterChild");
    report->Bands()->FindBandOfType(rbColumnHeader)->ForceNewColumn = true;
    report->Bands()->FindBandOfType(rbPageHeader)->PreCaluculateBandHeight = true;
    report->CreateStandardBand(rbOverlay);
    // Both sub-details have the report as owner and parent. SubDetail2 names SubDetail1 as its
    // master, so loading has to resolve a reference from one loaded component to another.
    auto* sub = new TBRSubDetail(report.get());
    sub->SetName("SubDetail1");
    sub->SetParent(report.get());
    sub->Bands()->SetHasHeader(true);
    sub->Bands()->SetHasFooter(true);
    sub->SetPrintBefore(true);
    sub->SetPrintIfEmpty(false);
    auto* nested = new TBRSubDetail(report.get());
    nested->SetName("SubDetail2");
    nested->SetParent(report.get());
    nested->SetMaster(sub);
    return report;
}

}  // namespace

class Streaming : public ::testing::Test {
protected:
    // Runs before each test so that read_component can create the report classes named in the
    // text.
    void SetUp() override { report::register_report_classes(); }
};

// Rewriting the loaded copy must reproduce the first text exactly, so no property may be dropped,
// defaulted or reordered on the way in.
TEST_F(Streaming, AReportWithEveryKindOfBandReadsBackByteForByte) {
    StreamMeasureScope scope(false);
    auto report = every_kind_of_band();
    const std::string first = core::write_component(*report);
    auto loaded = load(first);
    ASSERT_NE(loaded, nullptr);
    const std::string second = core::write_component(*loaded);
    EXPECT_EQ(first, second);
    // The same bands in the same order, with their links.
    ASSERT_EQ(loaded->BandList().size(), report->BandList().size());
    for (std::size_t i = 0; i < report->BandList().size(); ++i) {
        EXPECT_EQ(loaded->BandList()[i]->Name(), report->BandList()[i]->Name());
        EXPECT_EQ(loaded->BandList()[i]->BandType(), report->BandList()[i]->BandType());
    }
    auto* sub = dynamic_cast<TBRSubDetail*>(loaded->FindComponent("SubDetail1"));
    auto* nested = dynamic_cast<TBRSubDetail*>(loaded->FindComponent("SubDetail2"));
    ASSERT_TRUE(sub && nested);
    EXPECT_EQ(nested->Master(), sub);
    // SubDetail1 was given no master, and after loading its master is the report itself.
    EXPECT_EQ(sub->Master(), loaded.get());
    EXPECT_TRUE(sub->PrintBefore());
    EXPECT_FALSE(sub->PrintIfEmpty());
    EXPECT_EQ(sub->HeaderBand()->BandType(), rbGroupHeader);
    EXPECT_EQ(sub->FooterBand()->BandType(), rbGroupFooter);
    EXPECT_EQ(loaded->Bands()->FindBandOfType(rbTitle)->LinkBand(), loaded->Bands()->FindBandOfType(rbDetail));
    EXPECT_EQ(loaded->Bands()->FindBandOfType(rbDetail)->FindChildBand()->Name(), "DetailChild");
    EXPECT_EQ(loaded->Page()->PaperSize(), TBRPaperSize::Letter);
    EXPECT_EQ(loaded->Page()->Orientation(), poLandscape);
    EXPECT_EQ(loaded->Units(), TBRUnit::Inches);
}

// Length and width are kept only on custom paper, so switching to Custom puts the page dimensions
// in the text. The detail band must also take on the report's zoom of 150 after loading.
TEST_F(Streaming, CustomPaperAndZoomReadBackByteForByte) {
    StreamMeasureScope scope(false);
    auto report = every_kind_of_band();
    TBRPage& page = *report->Page();
    page.SetPaperSize(TBRPaperSize::Custom);
    page.SetCurrentUnit(TBRUnit::MM);
    page.SetWidth(123.4L);
    page.SetLength(234.5L);
    report->SetZoom(150);
    const std::string first = core::write_component(*report);
    auto loaded = load(first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(core::write_component(*loaded), first);
    EXPECT_EQ(loaded->Zoom(), 150);
    EXPECT_EQ(loaded->Bands()->FindBandOfType(rbDetail)->Zoom(), 150);
    // Native values are compared with exact equality, not a tolerance.
    EXPECT_EQ(loaded->Page()->NativeValue(TBRPage::WidthIndex), report->Page()->NativeValue(TBRPage::WidthIndex));
    EXPECT_EQ(loaded->Width(), report->Width());
}

// Compares native and displayed geometry, colour and enabled state of bands kept in different
// units, all with exact equality.
TEST_F(Streaming, ABandComesUpExactlyAsStored) {
    StreamMeasureScope scope(false);
    auto report = every_kind_of_band();
    auto loaded = load(core::write_component(*report));
    ASSERT_NE(loaded, nullptr);
    for (const char* name : {"DetailBand1", "DetailChild", "TitleBand1", "FooterChild"}) {
        auto* a = dynamic_cast<TBRCustomBand*>(report->FindComponent(name));
        auto* b = dynamic_cast<TBRCustomBand*>(loaded->FindComponent(name));
        ASSERT_TRUE(a && b) << name;
        EXPECT_EQ(b->Size()->NativeHeight(), a->Size()->NativeHeight()) << name;
        EXPECT_EQ(b->Size()->NativeWidth(), a->Size()->NativeWidth()) << name;
        EXPECT_EQ(b->Height(), a->Height()) << name;
        EXPECT_EQ(b->Top(), a->Top()) << name;
        EXPECT_EQ(b->Color(), a->Color()) << name;
        EXPECT_EQ(b->Enabled(), a->Enabled()) << name;
    }
    auto* detail = dynamic_cast<TBRCustomBand*>(loaded->FindComponent("DetailBand1"));
    // 31.25 mm on the detail band is 312.5 native units at ten per millimetre, and it must load
    // back as exactly that.
    EXPECT_EQ(detail->Size()->NativeHeight(), 312.5L);
    EXPECT_TRUE(detail->ForceNewPage && detail->KeepOnOnePage);
    // Indexes 0 to 6 are the page's native values, the same seven that the inch test below saves.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(loaded->Page()->NativeValue(i), report->Page()->NativeValue(i)) << i;
}

// Many bands of their own heights, some with child bands: loaded, each
// stands where it stood on the report that was stored, in the same order.
TEST_F(Streaming, ManyBandsAreArrangedAsStored) {
    StreamMeasureScope scope(false);
    auto report = every_kind_of_band();
    for (int i = 0; i < 60; ++i) {
        // i % 3 gives a header for i = 0, 3, 6, … and a footer otherwise. Heights cycle through 5,
        // 7.5, … 20 mm as i % 7 runs from 0 to 6, and every fifth band gets a child.
        TBRCustomBand* band = report->CreateStandardBand(i % 3 ? rbGroupFooter : rbGroupHeader);
        band->Size()->SetCurrentUnit(TBRUnit::MM);
        band->Size()->SetHeight(5 + i % 7 * 2.5L);
        if (i % 5 == 0) band->SetHasChild(true);
    }
    auto loaded = load(core::write_component(*report));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->BandList().size(), report->BandList().size());
    for (std::size_t i = 0; i < report->BandList().size(); ++i) {
        const TBRCustomBand* a = report->BandList()[i];
        const TBRCustomBand* b = loaded->BandList()[i];
        ASSERT_EQ(b->Name(), a->Name()) << i;
        EXPECT_EQ(b->Top(), a->Top()) << a->Name();
        EXPECT_EQ(b->Left(), a->Left()) << a->Name();
        EXPECT_EQ(b->Width(), a->Width()) << a->Name();
        EXPECT_EQ(b->Height(), a->Height()) << a->Name();
        const TBRCustomBand* child = a->FindChildBand();
        // A missing child counts as an empty name on both sides, so a child gained or lost in
        // loading fails this check.
        EXPECT_EQ(b->FindChildBand() ? b->FindChildBand()->Name() : "", child ? child->Name() : "") << a->Name();
    }
}

// Written under the imperial setting and read under metric, the native values must still match
// exactly, so loading must not depend on the reading system's measurement setting.
TEST_F(Streaming, AReportStoredInInchesKeepsItsNativeValuesOnAMetricSystem) {
    std::string json;
    std::vector<long double> values;
    {
        StreamMeasureScope scope(true);
        TBandReport report(nullptr);
        report.Bands()->SetHasDetail(true);
        // 0.3 is taken in the size's current unit, which is inches under the imperial setting.
        report.Bands()->FindBandOfType(rbDetail)->Size()->SetHeight(0.3L);
        for (int i = 0; i < 7; ++i) values.push_back(report.Page()->NativeValue(i));
        values.push_back(report.Bands()->FindBandOfType(rbDetail)->Size()->NativeHeight());
        json = core::write_component(report);
    }
    StreamMeasureScope scope(false);
    auto loaded = load(json);
    ASSERT_NE(loaded, nullptr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(loaded->Page()->NativeValue(i), values[std::size_t(i)]) << i;
    EXPECT_EQ(loaded->Bands()->FindBandOfType(rbDetail)->Size()->NativeHeight(), values[7]);
    // The paper stays Letter, the imperial default, instead of becoming the metric default A4.
    EXPECT_EQ(loaded->Page()->PaperSize(), TBRPaperSize::Letter);
}

TEST_F(Streaming, ALoadedReportHasExactlyTheStoredBands) {
    TBandReport report(nullptr);
    report.Bands()->SetHasTitle(true);
    report.CreateStandardBand(rbGroupFooter);
    report.CreateStandardBand(rbGroupFooter);
    const std::string json = core::write_component(report);
    // Presence flags are not stored, only the bands themselves. The loaded report therefore gets
    // just the one title and two group footers, in creation order.
    EXPECT_EQ(json.find("HasTitle"), std::string::npos);
    auto loaded = load(json);
    ASSERT_NE(loaded, nullptr);
    std::vector<TBRBandType> types;
    for (const TBRCustomBand* b : loaded->BandList()) types.push_back(b->BandType());
    EXPECT_EQ(types, (std::vector<TBRBandType>{rbTitle, rbGroupFooter, rbGroupFooter}));
}

// The run prints the first band of a type that prints once (title, page
// header, column header, detail, page footer, summary): a second one stored
// would never print, and the report is refused naming both.
TEST_F(Streaming, ASecondBandOfATypeThatPrintsOnceIsRefused) {
    for (TBRBandType type : {rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary}) {
        TBandReport report(nullptr);
        const std::string first = report.CreateStandardBand(type)->Name();
        const std::string second = report.CreateStandardBand(type)->Name();
        // Gives the word for this band type that the error message uses.
        const std::string name = report::band_type_element_names()[type];
        try {
            load(core::write_component(report));
            ADD_FAILURE() << name;
        } catch (const EReadError& e) {
            // The message names the second band, whose BandType is refused, and the first band,
            // which keeps the single slot.
            EXPECT_EQ(e.Message(), "Error reading " + second + ".BandType: the report prints one " + name + " band, " + first);
        }
    }
}

TEST_F(Streaming, BadValuesAreRefusedWithAClearError) {
    TBandReport report(nullptr);
    report.Bands()->SetHasDetail(true);
    const std::string json = core::write_component(report);
    // Targets the first Values array after the first TBRBand mention in valid text.
    const std::size_t at = json.find("\"Values\"", json.find("TBRBand"));
    ASSERT_NE(at, std::string::npos);
    const std::size_t open = json.find('[', at);
    const std::size_t close = json.find(']', open);
    struct Case {
        std::string values;
        std::string message;
    } cases[] = {
        {"[\"abc\", \"10\"]", "'abc' is not a valid floating point value"},
        {"[\"1\", \"2\", \"3\"]", "Invalid property value"},
        {"[\"inf\", \"2\"]", "'inf' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        // Replaces everything from open to close, both brackets included, because each case string
        // carries its own brackets.
        std::string bad = json.substr(0, open) + c.values + json.substr(close + 1);
        try {
            // The delete runs only if reading wrongly succeeds, and the ADD_FAILURE after it
            // reports that case.
            delete core::read_component(bad, nullptr);
            ADD_FAILURE() << c.values;
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
    }
}
