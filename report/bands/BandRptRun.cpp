/*
 * Runs a band report once on an output device: Execute prepares the report step by step, lets the
 * controllers print bands through the page and column logic, then ends the last page and, outside
 * a chain, the output. Each preparation step goes through prepare, which arms an Undo member only
 * once the step has succeeded. Member destruction in reverse declaration order then puts back only
 * what was done, with Attachment last. All of it is skipped once the report's lifeline watch
 * reports it freed. Bands and controllers share position_ with NewPage, NewColumn, EndPage and
 * PrintBand, while Printing keeps a stack of bands being emitted so that one re-entering itself is
 * left out.
 */
#include "report/bands/BandRptRun.h"

#include "report/bands/BandRptPrinter.h"
#include "report/bands/BandRptReport.h"

#include <algorithm>

namespace report {

namespace {
// Runs `f` and swallows what it raises: clean-up after a failed run must not
// hide the failure.
template <class F>
void quietly(F f) {
    try {
        f();
    } catch (...) {
    }
}
}  // namespace

// Both margins of a pair are cleared, and only when their sum exceeds the dimension: width 100
// with left 60 and right 50 gives -10, so both become 0. A sum of exactly 100 is kept.
void clear_overlapping_margins(TBRPage& p) {
    if (p.Width() - p.LeftMargin() - p.RightMargin() < 0) {
        p.SetLeftMargin(0);
        p.SetRightMargin(0);
    }
    if (p.Length() - p.TopMargin() - p.BottomMargin() < 0) {
        p.SetTopMargin(0);
        p.SetBottomMargin(0);
    }
}

ReportRun::ReportRun(TCustomBandReport& report, OutputDevice& output, bool chain_part, const RunPosition& from)
    : ChainPart(chain_part), report_(report), output_device_(output), position_(from), alive_(report.AliveToken()),
      attachment_(*this) {
    // These flags belong to one run and are not carried over from the position the run starts
    // from. attachment_ throws when the report already has a run, and because it fails in its own
    // constructor its destructor never runs, so the other run's pointer stays in place.
    position_.FinalPage = position_.SkipForcedPage = position_.ColumnStarted = false;
}

ReportRun::~ReportRun() = default;

ReportRun::Attachment::Attachment(ReportRun& run) : run_(run) {
    if (run.report_.run_) throw EBRError("A run of the report is in progress");
    run.report_.run_ = &run;
}

ReportRun::Attachment::~Attachment() { run_.detach(); }

// Once the report is freed nothing on it is touched. Otherwise the stopping position is copied
// back, so the next run can start from it.
void ReportRun::detach() {
    if (!*alive_) return;
    report_.last_position_ = position_;
    report_.run_ = nullptr;
    if (free_printer_after_run_) report_.report_printer_.reset();
}

// An Undo that was never armed, or was released, does nothing, and neither does one whose report
// is gone.
ReportRun::Undo::~Undo() {
    if (put_back_ && *alive_) quietly(put_back_);
}

void ReportRun::Undo::Arm(const core::Lifeline<TCustomBandReport>::Watch& alive, std::function<void()> put_back) {
    alive_ = alive;
    put_back_ = std::move(put_back);
}

// When `step` throws, `undo` stays unarmed, so nothing is put back for a step that never took
// effect.
void ReportRun::prepare(Undo& undo, const std::function<void()>& step, std::function<void()> put_back) {
    step();
    undo.Arm(alive_, std::move(put_back));
}

void ReportRun::UseNativeUnits(TBRUnit restored) {
    // `restored` is captured by value because the lambda runs only when units_ is destroyed.
    prepare(units_, [&] { report_.SetUnits(TBRUnit::Native); }, [this, restored] { report_.SetUnits(restored); });
}

void ReportRun::PreparePrintables() {
    prepare(printables_, [&] { report_.PreparePrintables(); }, [this] { report_.UnpreparePrintables(); });
}

// ----------------------------------------------------------- the whole run

void ReportRun::Execute(TBRPrinter* printer) {
    TCustomBandReport& r = report_;
    r.shown_page_.reset();
    position_.CancelRequested = false;
    datasets_ = std::make_unique<TList>();
    // Read before UseNativeUnits switches the report to native units, so the run can restore the
    // designer's units.
    const TBRUnit units = r.Units();
    // The run works on its own copy of the page's lengths: margins that do
    // not fit the paper are cleared for the run, the design keeps them.
    page_.Arm(alive_, [this, stored = r.page_->WriteValueList()] {
        report_.page_->ReadValueList(stored);
        report_.ArrangeBands();
    });
    try {
        r.collect_form_datasets();
        bool print_report = true;
        // BeforePrint may veto the run or free the report. When it vetoes, the early return leaves
        // only page_ armed, which restores the page values.
        if (r.BeforePrint && !r.InState(csDesigning)) r.BeforePrint(&r, print_report);
        TCustomBandReport::check_alive(alive_);
        if (!print_report) return;
        UseNativeUnits(units);
        TBRPage& p = *r.page_;
        // Runs after the switch to native units, so the comparison is made in the units the run
        // lays out in.
        clear_overlapping_margins(p);
        if (!ChainPart) {
            if (printer) {
                r.ApplyPrinterSettings();
                printer->Title = r.ReportTitle;
                printer->SetCompression(r.HasOption(Compression));
            }
            // A failed run never passes for a finished one: its output is
            // ended early (a page stream keeps its pages, a job is dropped).
            prepare(output_, [&] { output_device_.BeginOutput(); }, [this] { output_device_.AbortOutput(); });
            // CurrentY -1 makes AvailableSpace return 0, and PageCount 0 makes EndPage do nothing
            // until the first NewPage.
            position_.CurrentY = -1;
            position_.PageCount = 0;
        } else if (printer) {
            // A chain part with a printer lays out on that printer's paper and orientation instead
            // of its own design.
            p.SetPaperSize(printer->PaperSize());
            p.SetOrientation(printer->Orientation());
        }
        start_layout();
        r.controller_->BuildLevelTree();
        prepare(application_entries_, [] { ApplicationEnvironment().PrepareEntries(); },
                [] { ApplicationEnvironment().UnprepareEntries(); });
        prepare(dataset_list_, [&] { r.functions_->UseDataSetList(datasets_.get()); },
                [this] { report_.functions_->UseDataSetList(nullptr); });
        prepare(entries_, [&] { r.functions_->PrepareEntries(); }, [this] { report_.functions_->UnprepareEntries(); });
        // These slots are looked up once per run, and NewPage and NewColumn store into them as
        // pages and columns change.
        page_number_slot_ = r.functions_->FirstCompiledElement("PAGENUMBER");
        column_number_slot_ = r.functions_->FirstCompiledElement("COLUMNNUMBER");
        report_title_slot_ = r.functions_->FirstCompiledElement("REPORTTITLE");
        TBREvEnvironment::StoreStringConstant(report_title_slot_, r.ReportTitle);
        // A chain's later report goes on on the page the one before it
        // opened: its bands there print that page's number, and the column
        // they print in, the first (from the left margin; its next column
        // opens the next page).
        if (ChainPart) {
            TBREvEnvironment::StoreIntegerConstant(page_number_slot_, position_.PageCount);
            TBREvEnvironment::StoreIntegerConstant(column_number_slot_, 1);
        }
        prepare(levels_, [&] { r.controller_->PrepareLevel(); }, [this] { report_.controller_->UnprepareLevel(); });
        PreparePrintables();
        r.RunControllers();
        TCustomBandReport::check_alive(alive_);
        if (!ChainPart) {
            position_.CurrentX = int(Rnd(p.LeftMargin()));
            position_.FinalPage = true;
            // A cancelled run does not end its last page.
            if (!position_.CancelRequested && !output_device_.Cancelled()) EndPage();
        } else if (r.Tag() == LastChainReportTag) {
            position_.FinalPage = true;
            EndPage();
        }
    } catch (...) {
        // When the report is freed, the error is replaced by RunAbandoned, and the Undo members
        // will skip putting anything back.
        if (!*alive_) throw RunAbandoned();
        throw;
    }
    TCustomBandReport::check_alive(alive_);
    if (ChainPart) return;
    // The run ends its own output: nothing is put back when ending fails.
    output_.Release();
    // A cancelled run aborts its output rather than ending it.
    if (position_.CancelRequested || output_device_.Cancelled()) output_device_.AbortOutput();
    else output_device_.EndOutput();
}

void ReportRun::start_layout() {
    TCustomBandReport& r = report_;
    const TBRPage& p = *r.page_;
    // Starting on the last column makes the first NewColumn open a page: with 2 columns,
    // CurrentColumn is 2, so NewColumn sets column 1 and calls NewPage.
    position_.CurrentColumn = p.Columns();
    position_.ColumnTop = 0;
    position_.PageBodyTop = 0;
    suppress_force_new_page_ = false;
    MeasurePageFooters();
    for (int i = 0; i < r.ControlCount(); ++i) {
        if (auto* band = dynamic_cast<TBRCustomBand*>(r.Controls(i))) band->AttachToReport(&r);
        else if (auto* printable = dynamic_cast<report::Printable*>(r.Controls(i))) printable->ParentReport = &r;
    }
    position_.CurrentX = int(Rnd(p.LeftMargin()));
}

// ------------------------------------------------------------- by hand

void ReportRun::BeginByHand() {
    // Unlike Execute, nothing here begins the output, creates datasets or prepares Functions or
    // levels; the units restored are those current now.
    UseNativeUnits(report_.Units());
    clear_overlapping_margins(*report_.page_);
    position_.CurrentY = -1;
    position_.PageCount = 0;
    start_layout();
    PreparePrintables();
}

void ReportRun::FinishByHand() {
    position_.CurrentX = int(Rnd(report_.page_->NativeValue(TBRPage::LeftMarginIndex)));
    position_.FinalPage = true;
    EndPage();
}

void ReportRun::Cancel() {
    position_.CancelRequested = true;
    output_device_.CancelOutput();
}

// ------------------------------------------------------ page and column logic

int ReportRun::AvailableSpace() const {
    // Before the first page there is no room. Portrait with length 297, bottom 10, footer 15 and
    // CurrentY 50 gives 222.
    if (position_.CurrentY == -1) return 0;
    const TBRPage& page = *report_.Page();
    // The sheet as fed, turned for landscape: custom paper too.
    long double length = output_device_.PaperLength();
    if (page.Orientation() == poLandscape) length = output_device_.PaperWidth();
    return int(Rnd(length - page.NativeValue(TBRPage::BottomMarginIndex) - position_.PageFooterHeight -
                   position_.CurrentY));
}

void ReportRun::PrintBand(TBRCustomBand* band) {
    if (!band) return;
    if (band->AlignToBottom) {
        const TBRPage& page = *report_.Page();
        // A summary on the last page prints no page footer unless LastPageFooter is set, so its
        // footer room is given to the summary.
        if (band->BandType() == rbSummary && !report_.HasOption(LastPageFooter)) position_.PageFooterHeight = 0;
        const long double bottom = page.NativeValue(TBRPage::BottomMarginIndex);
        const long double height = band->Size()->NativeHeight();
        const std::int64_t need = Rnd(height + bottom + position_.PageFooterHeight);
        long double paper = output_device_.PaperLength();
        if (page.Orientation() == poLandscape) paper = output_device_.PaperWidth();
        // The band is moved down only if it fits: with paper 297, height 20, bottom 10 and footer
        // 15, need is 45. At CurrentY 100, 45 <= 197, so CurrentY becomes 297 - 20 - 25 = 252.
        if (need <= Rnd(paper) - position_.CurrentY)
            position_.CurrentY = int(Rnd(paper) - Rnd(height) - Rnd(bottom + position_.PageFooterHeight));
    }
    band->EmitBand();
}

void ReportRun::NewColumn() {
    const TBRPage& page = *report_.Page();
    const long double left = page.NativeValue(TBRPage::LeftMarginIndex);
    // Past the last column a new page begins at column 1. Otherwise X moves by one column width
    // plus the column space.
    if (position_.CurrentColumn >= page.Columns()) {
        position_.CurrentColumn = 1;
        position_.CurrentX = int(Rnd(left));
        NewPage();
    } else {
        std::int64_t step;
        if (TBRCustomBand* detail = report_.FindBand(rbDetail)) {
            step = Rnd(detail->Size()->NativeWidth());
        } else {
            // Equal share with integer division: width 210, margins 10 and 10, 3 columns and space
            // 5 give (190 - 10) / 3 = 60, so X moves 65.
            const std::int64_t columns = page.Columns();
            step = (Rnd(page.NativeValue(TBRPage::WidthIndex) - (left + page.NativeValue(TBRPage::RightMarginIndex))) -
                    (columns - 1) * Rnd(page.NativeValue(TBRPage::ColumnSpaceIndex))) /
                   columns;
        }
        position_.CurrentX = int(position_.CurrentX + step + Rnd(page.NativeValue(TBRPage::ColumnSpaceIndex)));
        position_.CurrentY = position_.ColumnTop;
        ++position_.CurrentColumn;
    }
    TBREvEnvironment::StoreIntegerConstant(column_number_slot_, position_.CurrentColumn);
    // The first column of the first page does not get a column header or repeated group headers
    // from here.
    if (!(position_.CurrentColumn == 1 && position_.PageCount == 1)) {
        PrintBand(report_.FindBand(rbColumnHeader));
        report_.Controller()->ReprintGroupHeaders();
    }
}

void ReportRun::NewPage() {
    // pages_starting_ tells Printing that a page, not a column, is being started. Started
    // decrements it even when something below throws.
    ++pages_starting_;
    struct Started {
        int& count;
        ~Started() { --count; }
    } started{pages_starting_};
    // Ends the previous page first; on the first call PageCount is 0, so EndPage does nothing.
    EndPage();
    ++position_.PageCount;
    output_device_.StartNewPage();
    TBREvEnvironment::StoreIntegerConstant(page_number_slot_, position_.PageCount);
    const TBRPage& page = *report_.Page();
    position_.CurrentY = int(Rnd(page.NativeValue(TBRPage::TopMarginIndex)));
    position_.PageBodyTop = position_.CurrentY;
    if (report_.OnStartPage && !report_.InState(csDesigning)) {
        report_.OnStartPage(&report_);
        TCustomBandReport::check_alive(alive_);
    }
    // The page header prints on page 1 only with the FirstPageHeader option.
    if (position_.PageCount > 1 || report_.HasOption(FirstPageHeader)) PrintBand(report_.FindBand(rbPageHeader));
    position_.PageBodyTop = position_.CurrentY;
    position_.ColumnTop = position_.CurrentY;
    // On page 1, every column starts below the title band's height, not just the first one.
    if (position_.PageCount == 1)
        if (TBRCustomBand* title = report_.FindBand(rbTitle))
            position_.ColumnTop += int(Rnd(title->Size()->NativeHeight()));
}

// The footer is placed at the page bottom minus the reserved footer room, whatever CurrentY was.
// It is skipped on the final page unless LastPageFooter is set. Printables and the frame around
// the margins are drawn last, before OnEndPage.
void ReportRun::EndPage() {
    if (position_.PageCount <= 0) return;
    const TBRPage& page = *report_.Page();
    const long double left = page.NativeValue(TBRPage::LeftMarginIndex);
    const long double right = page.NativeValue(TBRPage::RightMarginIndex);
    const long double top = page.NativeValue(TBRPage::TopMarginIndex);
    const long double bottom = page.NativeValue(TBRPage::BottomMarginIndex);
    const long double width = page.NativeValue(TBRPage::WidthIndex);
    const long double length = page.NativeValue(TBRPage::LengthIndex);
    position_.CurrentY = int(Rnd(length - bottom - position_.PageFooterHeight));
    position_.CurrentX = int(Rnd(left));
    if (!(position_.FinalPage && !report_.HasOption(LastPageFooter))) PrintBand(report_.FindBand(rbPageFooter));
    for (int i = 0; i < report_.ControlCount(); ++i)
        if (auto* p = dynamic_cast<report::Printable*>(report_.Controls(i))) p->PrintAt(0, 0);
    OutputDevice& out = output_device_;
    report_.Frame()->PaintFrame(out.Canvas(),
                                TRect{out.ToDeviceX(left), out.ToDeviceY(top), out.ToDeviceX(width - right),
                                      out.ToDeviceY(length - bottom)},
                                out.XFactor(), out.YFactor());
    if (report_.OnEndPage && !report_.InState(csDesigning)) {
        report_.OnEndPage(&report_);
        TCustomBandReport::check_alive(alive_);
    }
}

void ReportRun::RequestNewColumn() {
    // The first request in column 1 only marks the column as started; each later request opens a
    // new column.
    if (position_.ColumnStarted || position_.CurrentColumn > 1) NewColumn();
    else position_.ColumnStarted = true;
}

void ReportRun::RequestNewPage() {
    if (position_.SkipForcedPage) {
        position_.SkipForcedPage = false;
        return;
    }
    // Columns are ended until a page begins. A band printed as that page
    // begins (a page footer whose text runs on, a group header repeated)
    // may take it into another column already: the page asked for is had
    // then, and starting more would repeat on every page without end.
    const int page = position_.PageCount;
    // Example: on page 3, column 2 of 3, the loop calls NewColumn twice and stops at page 4,
    // column 1. It also stops if a band printed during the page start already moved that page to
    // column 2.
    do NewColumn();
    while (position_.CurrentColumn != 1 && position_.PageCount == page);
}

// Only enabled page footers count, each with its whole chain of child bands. `seen` stops the walk
// when a child chain loops back on itself.
void ReportRun::MeasurePageFooters() {
    position_.PageFooterHeight = 0;
    for (int i = 0; i < report_.ControlCount(); ++i) {
        auto* band = dynamic_cast<TBRCustomBand*>(report_.Controls(i));
        if (!band || band->BandType() != rbPageFooter || !band->Enabled()) continue;
        position_.PageFooterHeight += band->Size()->NativeHeight();
        std::vector<const TBRCustomBand*> seen{band};
        for (TBRCustomBand* child = band->FindChildBand();
             child && std::find(seen.begin(), seen.end(), child) == seen.end(); child = child->FindChildBand()) {
            seen.push_back(child);
            position_.PageFooterHeight += child->Size()->NativeHeight();
        }
    }
}

// ------------------------------------------------------------ bands printing

namespace {
// Names the band by its class when it has no name.
std::string band_name(const TBRCustomBand& band) { return band.Name().empty() ? band.ClassName() : band.Name(); }
}  // namespace

// The band is pushed only when it is not already on the stack; otherwise the object stays false
// and the band is reported.
ReportRun::Printing::Printing(ReportRun& run, TBRCustomBand& band)
    : run_(run), printing_(std::find(run.printing_.begin(), run.printing_.end(), &band) == run.printing_.end()) {
    if (printing_) {
        run.printing_.push_back(&band);
        return;
    }
    // The innermost band printing started the column or page that prints
    // this one again.
    const TBRCustomBand& starter = *run.printing_.back();
    // A positive pages_starting_ means the re-entry happened inside NewPage rather than NewColumn.
    const std::string what = run.pages_starting_ > 0 ? "page" : "column";
    const std::string name = band_name(band);
    BandLeftOut left{name, name + " would print without end: the new " + what + " that " +
                               (&starter == &band ? "it starts" : band_name(starter) + ", printed with it, starts") +
                               " prints it again; it was left out there"};
    if (BandLeftOutListener listener = band_left_out_slot.get()) listener(left);
}

// Pops only what this object pushed, keeping the stack matched to nesting.
ReportRun::Printing::~Printing() {
    if (printing_) run_.printing_.pop_back();
}

}  // namespace report
