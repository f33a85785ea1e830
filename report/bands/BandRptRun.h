#pragma once
// One run of a report: where it stands on its output (position, page and
// column), its flags, the constant slots and dataset list its expressions
// read, and what it prepared on the report for the run. The report points
// to the run while it lasts; bands and controllers work on the run, and the
// report answers for the current run (or, between runs, for where the last
// one stopped). Each thing the run prepares is a member that puts it back
// when the run goes, on every way out.

#include "report/bands/BandRptOutput.h"
#include "report/bands/BandRptUnits.h"
#include "platform/core/Lifeline.h"
#include "platform/core/ServiceSlot.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBRCustomBand;
class TBRPrinter;
class TCustomBandReport;
class TBRPage;
class TList;
class TBREvElement;

namespace report {

// Margins that leave no room across (or down) the page are cleared, both of
// a pair, before a run lays out the page.
void clear_overlapping_margins(TBRPage& page);


// Where a run stands on its output, in native units. A run starts from
// where the report's last run stopped; a chain's report goes on where the
// one before it stopped. The run keeps its own; the report keeps a copy of
// where its last run stopped.
struct RunPosition {
    int CurrentX = 0;            // left edge of the current column
    int CurrentY = -1;           // run position on the page; -1 before the first page
    int CurrentColumn = 1;       // 1-based
    int ColumnTop = 0;           // where each column of the current page starts
    // Where the current page's bands start below its page header: a band
    // there would find no more room on another page.
    int PageBodyTop = 0;
    int PageCount = 0;           // pages started in the run
    long double PageFooterHeight = 0;  // room kept at the page bottom for the page footers
    bool FinalPage = false;      // set before the last EndPage of a run
    bool SkipForcedPage = false; // the next ForceNewPage request is swallowed once
    bool ColumnStarted = false;  // see RequestNewColumn
    bool CancelRequested = false;
};

// A band the run left out where it would have printed without end: a new
// column or page that it started, or a band printed with it started, would
// have printed it again, and so on until the stack ended. `band` names it,
// `message` says why. The run goes on without that print; the listener
// installed here (a tool that tells it, a test) hears of each one, the
// engine never prints it.
struct BandLeftOut {
    std::string band;
    std::string message;
};
using BandLeftOutListener = std::function<void(const BandLeftOut&)>;
inline core::ServiceSlot<BandLeftOutListener> band_left_out_slot;

// The Tag the chain gives its last report while it runs: that report ends
// the chain's last page. Callers may read it on the report's Tag.
inline constexpr int LastChainReportTag = 999;

class ReportRun {
public:
    // A run of `report` on `output`, starting where `from` says. ChainPart:
    // the output was begun by a chain, which also ends it. The report
    // answers for the run while it lasts.
    ReportRun(TCustomBandReport& report, OutputDevice& output, bool chain_part, const RunPosition& from);
    // Puts back what the run prepared; the report keeps where the run
    // stopped and is ready for the next run.
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // The whole run: BeforePrint, the controllers, the last page and, unless
    // a chain began it, the output's end. `printer`: the report's printer
    // the output draws on (its settings are applied), or none. Everything
    // the run changed on the report is put back on every way out; a report
    // freed by one of its own events raises RunAbandoned and is not touched.
    void Execute(TBRPrinter* printer);
    // The pieces of Execute that band tests drive by hand: the first page
    // not yet started (units native, printables prepared), and the last
    // page ended.
    void BeginByHand();
    void FinishByHand();

    TCustomBandReport& Report() const { return report_; }
    OutputDevice& Output() const { return output_device_; }
    // Where the run stands.
    const RunPosition& Position() const { return position_; }
    // The run is a part of a chain (read by the detail loop).
    const bool ChainPart;

    // The environment's constant slots of PAGENUMBER, COLUMNNUMBER and
    // REPORTTITLE, found where the run starts.
    TBREvElement* PageNumberSlot() const { return page_number_slot_; }
    TBREvElement* ColumnNumberSlot() const { return column_number_slot_; }
    TBREvElement* ReportTitleSlot() const { return report_title_slot_; }
    // The datasets the run's expressions read; none in a run begun by hand.
    TList* DataSets() const { return datasets_.get(); }

    // ---- the run's state, written by bands, controllers and the report
    // The run position moves down by `height` (a band has printed).
    void Advance(int height) { position_.CurrentY += height; }
    // True while a band that continues on a new page breaks it: the next
    // ForceNewPage is not honoured.
    bool SuppressForceNewPage() const { return suppress_force_new_page_; }
    void SetSuppressForceNewPage(bool suppress) { suppress_force_new_page_ = suppress; }
    // The next ForceNewPage request is swallowed once (the report level's
    // header or column header has just printed).
    void SkipNextForcedPage() { position_.SkipForcedPage = true; }
    // The run stops at the next record and cancels its output.
    void Cancel();
    // The report's printer goes when the run has ended (it was freed while
    // the run still drew on it).
    void FreePrinterAfterRun() { free_printer_after_run_ = true; }

    // ---- preparing the report; each step is put back when the run goes
    // Units native for the run; `restored` when it ends.
    void UseNativeUnits(TBRUnit restored);
    // Every printable placed on the report prepared for the run.
    void PreparePrintables();

    // ---- page and column logic used by bands and controllers
    void PrintBand(TBRCustomBand* band);
    int AvailableSpace() const;
    void NewColumn();
    void NewPage();
    void EndPage();
    void RequestNewColumn();
    void RequestNewPage();
    void MeasurePageFooters();

    // A band printing (EmitBand), for as long as the object lives. A band
    // that is printing already is not printed again: a new column or page
    // that it, or a band printed with it, started would print it again
    // without end. The object is then false, and the band is left out there
    // and told to band_left_out_slot's listener.
    class Printing {
    public:
        Printing(ReportRun& run, TBRCustomBand& band);
        ~Printing();
        Printing(const Printing&) = delete;
        Printing& operator=(const Printing&) = delete;
        explicit operator bool() const { return printing_; }

    private:
        ReportRun& run_;
        bool printing_;
    };

private:
    // What one step of the run changed on the report, put back when the
    // member goes; nothing once the report is gone, and what putting back
    // raises is swallowed: it must not hide the run's own failure.
    class Undo {
    public:
        Undo() = default;
        Undo(const Undo&) = delete;
        Undo& operator=(const Undo&) = delete;
        ~Undo();
        void Arm(const core::Lifeline<TCustomBandReport>::Watch& alive, std::function<void()> put_back);
        // The step needs no putting back any more.
        void Release() { put_back_ = nullptr; }

    private:
        core::Lifeline<TCustomBandReport>::Watch alive_;
        std::function<void()> put_back_;
    };
    // Arms `undo` once `step` has succeeded.
    void prepare(Undo& undo, const std::function<void()>& step, std::function<void()> put_back);

    // Keeps the report pointing to the run; the last to go: the report is
    // ready again once everything else was put back.
    class Attachment {
    public:
        explicit Attachment(ReportRun& run);
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        ReportRun& run_;
    };

    // Hands where the run stopped to the report, which is then ready again.
    void detach();

    // The column, footer room and left margin the bands start from, and the
    // bands and printables told of the report (its page is native by now).
    void start_layout();

    TCustomBandReport& report_;
    OutputDevice& output_device_;
    RunPosition position_;
    bool suppress_force_new_page_ = false;
    bool free_printer_after_run_ = false;
    std::vector<TBRCustomBand*> printing_;  // the bands printing, outermost first
    int pages_starting_ = 0;                // NewPage calls under way
    TBREvElement* page_number_slot_ = nullptr;
    TBREvElement* column_number_slot_ = nullptr;
    TBREvElement* report_title_slot_ = nullptr;
    const core::Lifeline<TCustomBandReport>::Watch alive_;
    Attachment attachment_;
    std::unique_ptr<TList> datasets_;
    // Put back in the reverse order of these members.
    Undo page_;          // the page's lengths as designed, the bands arranged again
    Undo units_;         // the report's units
    Undo dataset_list_;  // Functions reads no run's datasets
    Undo application_entries_;
    Undo entries_;       // Functions' entries
    Undo levels_;        // the controller tree's levels
    Undo printables_;
    Undo output_;        // a failed run's output ended early
};

}  // namespace report
