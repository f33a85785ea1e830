#include "report/print/BRPrnSu.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QSizeF>

#include <cfenv>
#include <cmath>
#include <map>
#include <set>

using namespace report;

// Rows are in ordinal order, one per value, nothing missing or doubled.
TEST(PaperTables, RowsCoverEveryValueOnceInOrder) {
    for (int i = 0; i < PaperSizeCount; ++i) EXPECT_EQ(int(PaperRows[i].Size), i) << "paper row " << i;
    for (int i = 0; i < BinCount; ++i) EXPECT_EQ(int(BinRows[i].Bin), i) << "bin row " << i;
    std::set<std::string_view> idents;
    for (const PaperRow& row : PaperRows) {
        EXPECT_TRUE(idents.insert(row.Ident).second) << row.Ident;
        EXPECT_FALSE(row.Name.empty()) << row.Ident;
    }
    EXPECT_EQ(int(TBRPaperSize::Custom), 69);
    EXPECT_EQ(int(TBRBin::Last), 13);
}

TEST(PaperTables, CodesAreTheOrdinalsAndCustomIsTheUserCode) {
    for (int i = 0; i <= 68; ++i) EXPECT_EQ(PaperCodeTable[std::size_t(i)], i);
    EXPECT_EQ(PaperCodeTable[69], 256);
    const std::array<std::int32_t, BinCount> bins = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};
    EXPECT_EQ(BinCodeTable, bins);
}

// Every standard size has a positive size; Default and Custom have none.
TEST(PaperTables, DimensionsExistExactlyForTheStandardSizes) {
    for (int i = 0; i < PaperSizeCount; ++i) {
        const auto size = TBRPaperSize(i);
        const PaperDimension& d = PaperDimensionTable[std::size_t(i)];
        if (HasPaperDimension(size)) {
            EXPECT_GT(d.Width, 0) << i;
            EXPECT_GT(d.Height, 0) << i;
        } else {
            EXPECT_EQ(d.Width, 0) << i;
            EXPECT_EQ(d.Height, 0) << i;
        }
    }
}

TEST(PaperTables, RowsAsListed) {
    struct Case {
        TBRPaperSize size;
        double width, height;
        const char* name;
    } cases[] = {
        {TBRPaperSize::Default, 0, 0, "Default size"},
        {TBRPaperSize::Letter, 215.9, 279.4, "Letter 8 1/2 x 11 in"},
        {TBRPaperSize::A4, 210, 297, "A4 210 x 297 mm"},
        {TBRPaperSize::Env9, 98.43, 225.4, "Envelope #9 3 7/8 x 8 7/8"},
        {TBRPaperSize::EnvB6, 176, 125, "Envelope B6 176 x 125 mm"},
        {TBRPaperSize::Reserved2, 100, 100, "RESERVED--DO NOT USE"},
        {TBRPaperSize::A4Trans, 297, 210, "A4 Transverse 297 z 210 mm"},
        {TBRPaperSize::A3ExtraTrans, 445, 322, "A3 Extra Transverse 445 z 322 mm"},
        {TBRPaperSize::Custom, 0, 0, "Custom Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaperDimensionTable[std::size_t(c.size)].Width, c.width);
        EXPECT_EQ(PaperDimensionTable[std::size_t(c.size)].Height, c.height);
        EXPECT_EQ(PaperSizeNames[std::size_t(c.size)], c.name);
    }
}

// The device's table holds Letter to A3ExtraTrans with their codes.
TEST(PaperTables, DevicePaperTable) {
    const auto rows = DevicePaperTable();
    ASSERT_EQ(rows.size(), 68u);
    EXPECT_EQ(rows.front().Code, 1);
    EXPECT_EQ(rows[8].Code, 9);
    EXPECT_EQ(rows[8].WidthMM, 210);
    EXPECT_EQ(rows.back().Code, 68);
    // A4 media matches A4 (the first of A4 and A4Small); a turned sheet does not.
    EXPECT_EQ(graphics::match_paper(rows, 210, 297), 9);
    EXPECT_EQ(graphics::match_paper(rows, 297, 210), 55);
    EXPECT_EQ(graphics::match_paper(rows, 104.77, 241.3), 20);
    EXPECT_EQ(graphics::match_paper(rows, 123, 456), 0);
}

// Qt knows most of the printer paper codes too; where both know a code the
// sizes agree within a millimetre (a transverse paper compared turned), apart
// from the rows listed here.
TEST(PaperTables, DimensionsAgreeWithQtsPageSizes) {
    const std::map<int, const char*> differ = {
        // Qt's Executive is 7 1/4 x 10 1/2 in; the table keeps 7 1/2 x 10 in, as its name says.
        {7, "Executive"},
        // Qt's B4 is the JIS B4, 257 x 364 mm; the table's is 250 x 354 mm.
        {12, "B4"},
        // Qt gives these codes the architectural C, D and E sheets (18 x 24 in and up);
        // the table has the engineering sheets 17 x 22, 22 x 34 and 34 x 44 in.
        {24, "CSheet"},
        {25, "DSheet"},
        {26, "ESheet"},
        // Qt's Tabloid Extra is 12 x 18 in; the table's is 11.69 x 18 in.
        {52, "TabloidExtra"},
    };
    int compared = 0;
    for (int i = 1; i <= 68; ++i) {
        const QPageSize::PageSizeId id = QPageSize::id(i);
        if (id == QPageSize::Custom) continue;
        const QSizeF qt = QPageSize::size(id, QPageSize::Millimeter);
        PaperDimension d = PaperDimensionTable[std::size_t(i)];
        // Qt gives a transverse paper upright; the table lists it turned.
        if (PaperRows[i].Ident.ends_with("Trans")) std::swap(d.Width, d.Height);
        const bool agrees = std::fabs(qt.width() - d.Width) < 1.0 && std::fabs(qt.height() - d.Height) < 1.0;
        if (differ.count(i)) {
            EXPECT_FALSE(agrees) << "code " << i << " now agrees; take it off the list";
            continue;
        }
        EXPECT_TRUE(agrees) << "code " << i << " " << PaperRows[i].Ident << ": Qt " << qt.width() << " x "
                            << qt.height() << ", table " << d.Width << " x " << d.Height;
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

// Device coordinates round to nearest with halves to even, whatever rounding
// mode the process is left in.
TEST(RoundEven, HalvesToEvenInEveryRoundingMode) {
    const struct {
        double value;
        std::int32_t rounded;
    } cases[] = {
        {0.0, 0},        {0.5, 0},        {1.5, 2},        {2.5, 2},          {-0.5, 0},         {-1.5, -2},
        {-2.5, -2},      {0.49999999999999994, 0},         {1.0000000000000002, 1}, {2.4999999, 2}, {2.5000001, 3},
        {-2.5000001, -3}, {1234567.5, 1234568}, {1234568.5, 1234568}, {-7.75, -8}, {4503599627370495.5 - 4503599627370000.0, 496},
        {2147483646.5, 2147483646},
    };
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const auto& c : cases) EXPECT_EQ(RoundEven(c.value), c.rounded) << c.value << " in mode " << mode;
        EXPECT_EQ(std::fegetround(), mode);
    }
    std::fesetround(FE_TONEAREST);
}
