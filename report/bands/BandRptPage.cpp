/*
 * Holds a report page's seven lengths (margins, width, length, column space) in native units in
 * values_, read and written through GetValue and SetValue in the current unit. SetPaperSize fills
 * width and length from PaperDimensionTable for the orientation. Each change reaches the owner
 * report, when there is one, as a control resize, a band re-layout or a repaint. ReadValueList
 * restores stored values and re-applies a named paper they disagree with.
 */
#include "report/bands/BandRptPage.h"

#include "platform/core/ClassBuilder.h"
#include "report/bands/BandRptReport.h"

#include <cmath>
#include <utility>


namespace {
// The idents, in PaperRows order, serve as the PaperSize property's enumeration names.
std::vector<std::string> paper_idents() {
    std::vector<std::string> names;
    for (const report::PaperRow& row : report::PaperRows) names.emplace_back(row.Ident);
    return names;
}
}  // namespace

TBRPage::TBRPage(TCustomBandReport* report) {
    OwnerReport = report;
    SetBottomMargin(0);
    if (ImperialMeasure()) {
        SetCurrentUnit(TBRUnit::Inches);
        // Margins are given in the unit set just before, so 0.5 means half an inch and 10 means 10
        // mm.
        SetPaperSize(TBRPaperSize::Letter);
        SetTopMargin(0.5L);
        SetBottomMargin(0.5L);
        SetRightMargin(0.5L);
        SetLeftMargin(0.5L);
    } else {
        SetCurrentUnit(TBRUnit::MM);
        SetPaperSize(TBRPaperSize::A4);
        SetTopMargin(10);
        SetBottomMargin(10);
        SetLeftMargin(10);
        SetRightMargin(10);
    }
    SetRuler(true);
    SetColumns(1);
}

TClass TBRPage::StaticClass() {
    // Each length property reads in the current unit and clamps writes with Bounded on the index's
    // axis; they are not stored singly, since the Values list carries them.
    auto length = [](int index) {
        return std::make_pair([index](const TBRPage& p) { return double(p.GetValue(index)); },
                              [index](TBRPage& p, double v) { p.SetValue(index, p.Bounded(horizontal(index), v)); });
    };
    auto [bg, bs] = length(BottomMarginIndex);
    auto [lg, ls] = length(LengthIndex);
    auto [tg, ts] = length(TopMarginIndex);
    auto [wg, ws] = length(WidthIndex);
    auto [leg, les] = length(LeftMarginIndex);
    auto [rg, rs] = length(RightMarginIndex);
    auto [cg, cs] = length(ColumnSpaceIndex);
    static const TClassInfo info =
        core::ClassBuilder<TBRPage, TBRUnitBase>("TBRPage")
            .Factory([](TComponent*) -> TObject* { return new TBRPage(nullptr); })
            .Float("BottomMargin", bg, bs).Stored(false)
            .Float("Length", lg, ls).Stored(false)
            .Float("TopMargin", tg, ts).Stored(false)
            .Float("Width", wg, ws).Stored(false)
            .Float("LeftMargin", leg, les).Stored(false)
            .Float("RightMargin", rg, rs).Stored(false)
            .Float("ColumnSpace", cg, cs).Stored(false)
            .Integer("Columns", &TBRPage::Columns, &TBRPage::SetColumns).NoDefault()
            .Range(1, kMostColumns)
            .Enum("Orientation", {"poPortrait", "poLandscape"}, &TBRPage::Orientation, &TBRPage::SetOrientation)
            .NoDefault()
            .Enum("PaperSize", paper_idents(), &TBRPage::PaperSize, &TBRPage::SetPaperSize)
            .NoDefault()
            .Bool("Ruler", &TBRPage::Ruler, &TBRPage::SetRuler).Default(true)
            .Strings("Values", [](const TBRPage& p) { return p.Values(); })
            .Build();
    return &info;
}
TClass TBRPage::ClassType() const { return StaticClass(); }

long double TBRPage::GetValue(int index) const {
    if (index < 0 || index > ColumnSpaceIndex) return 0;
    return FromNative(CurrentUnit(), horizontal(index), values_[std::size_t(index)]);
}

void TBRPage::SetValue(int index, long double value) {
    if (index < 0 || index > ColumnSpaceIndex) return;
    // Width and length are fixed by a named paper; SetPaperSize switches to Custom while it sets
    // them.
    if ((index == LengthIndex || index == WidthIndex) && paper_size_ != TBRPaperSize::Custom) return;
    values_[std::size_t(index)] = ToNative(CurrentUnit(), horizontal(index), value);
    // Bottom margin, length and width also resize the report control; other lengths only re-lay
    // and repaint.
    switch (index) {
    case BottomMarginIndex:
    case LengthIndex:
    case WidthIndex:
        UpdateControlBounds();
        arrange();
        break;
    default:
        arrange();
        repaint();
        break;
    }
}

void TBRPage::SetColumns(int columns) {
    // Too many columns throws; fewer than one, or no change, is ignored silently.
    if (columns > kMostColumns) throw EPropertyError("Invalid property value: " + std::to_string(columns) + " columns");
    if (columns == columns_ || columns < 1) return;
    columns_ = columns;
    if (OwnerReport) {
        arrange();
        repaint();
    }
}

void TBRPage::SetOrientation(TPrinterOrientation orientation) {
    orientation_ = orientation;
    // Re-applying the paper swaps width and length for the new orientation; a paper without table
    // dimensions keeps them.
    SetPaperSize(paper_size_);
}

void TBRPage::SetPaperSize(TBRPaperSize size) {
    // A paper without table dimensions is only recorded; width and length stay as they are.
    if (!report::HasPaperDimension(size) || std::size_t(size) >= PaperDimensionTable.size()) {
        paper_size_ = size;
        return;
    }
    const long double w = PaperDimensionTable[std::size_t(size)].Width;
    const long double h = PaperDimensionTable[std::size_t(size)].Height;
    PushPixelUnit();
    SetCurrentUnit(TBRUnit::MM);
    paper_size_ = TBRPaperSize::Custom;
    // The table holds millimetres; landscape swaps the two.
    if (orientation_ == poPortrait) {
        SetWidth(w);
        SetLength(h);
    } else {
        SetWidth(h);
        SetLength(w);
    }
    PopUnit();
    arrange();
    // The named size is restored only after arrange, which runs while the paper still reads
    // Custom.
    paper_size_ = size;
}

void TBRPage::SetRuler(bool ruler) {
    if (ruler == ruler_) return;
    ruler_ = ruler;
    if (OwnerReport) {
        repaint();
        OwnerReport->SetUnits(OwnerReport->Units());
    }
}

void TBRPage::SetCurrentUnit(TBRUnit unit) {
    TBRUnitBase::SetCurrentUnit(unit);
    repaint();
}

// The check and the guard keep a resize that calls back here from recursing.
void TBRPage::UpdateControlBounds() {
    if (SyncingControl || !OwnerReport) return;
    SyncGuard guard(*this);
    OwnerReport->SetWidth(int(Rnd(FromNative(TBRUnit::Pixels, true, values_[WidthIndex]))));
    OwnerReport->SetHeight(int(Rnd(FromNative(TBRUnit::Pixels, false, values_[LengthIndex]))));
}

std::vector<long double> TBRPage::WriteValueList() const { return {values_.begin(), values_.end()}; }

void TBRPage::ReadValueList(const std::vector<long double>& values) {
    // Copies up to the shorter list; entries not supplied keep their current values.
    for (std::size_t i = 0; i < values.size() && i < values_.size(); ++i) values_[i] = values[i];
    // A named paper decides the page's width and length, as it decides the
    // printed sheet's: stored values that disagree with it (beyond their
    // rounding) would lay the rows out on a page other than the one printed.
    // A Custom or Default page takes them as stored.
    if (report::HasPaperDimension(paper_size_) && std::size_t(paper_size_) < PaperDimensionTable.size()) {
        const long double width = values_[WidthIndex], length = values_[LengthIndex];
        const report::PaperDimension& paper = PaperDimensionTable[std::size_t(paper_size_)];
        // Table millimetres × 10 give native units: a 210 mm width is 2100, so a stored 2100.3
        // (off by less than 0.5) is kept, while 2090 re-applies the paper.
        long double w = paper.Width * 10, l = paper.Height * 10;
        if (orientation_ != poPortrait) std::swap(w, l);
        if (std::fabs(width - w) >= 0.5L || std::fabs(length - l) >= 0.5L) SetPaperSize(paper_size_);
    }
    UpdateControlBounds();
}

void TBRPage::arrange() {
    if (OwnerReport) OwnerReport->ArrangeBands();
}

void TBRPage::repaint() {
    if (OwnerReport) OwnerReport->Invalidate();
}
