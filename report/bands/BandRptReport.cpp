/*
 * Implements the report component: building its page, controller and settings, keeping the band
 * list in print order, laying the bands out on the design surface, running the report through a
 * printer or any output device, and painting margins, frame and column marks. RebuildBandOrder
 * fills a scratch list by band type and controller level and then swaps it in, and ArrangeBands
 * stacks the bands in that order in pixels, so a change to the list runs the two in that order. A
 * run lives in a report::ReportRun that reads and sets run_ and last_position_. When the report is
 * freed from one of its own events, the run unwinds with report::RunAbandoned, which RunReport
 * absorbs. The report's printer is made once and kept; during a run it is neither handed over nor
 * freed at once.
 */
#include "report/bands/BandRptReport.h"

#include "platform/core/ClassBuilder.h"
#include "platform/data/DB.h"
#include "platform/graphics/Font.h"
#include "platform/os/Locale.h"
#include "report/bands/BandRptPrinter.h"

#include <algorithm>
#include <cstdlib>


// Tries base1, base2, ... and returns the first name the owner does not hold: with DetailBand1
// taken, DetailBand2. Without an owner the answer is always base followed by 1.
std::string NumberedComponentName(const TComponent* owner, const std::string& base) {
    for (int n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!owner || !owner->FindComponent(name)) return name;
    }
}

namespace {
// Linear search; the band lists are short.
bool contains(const std::vector<TBRCustomBand*>& list, const TBRCustomBand* band) {
    return std::find(list.begin(), list.end(), band) != list.end();
}

// Whether the user's language (LC_ALL, LC_MESSAGES or LANG) is Japanese.
bool japanese_user() {
    // Matches "ja" in either case, then either the end of the name or a separator: "ja_JP.UTF-8"
    // and "JA" match, "jav" does not.
    const std::string name = os::message_locale_name();
    return name.size() >= 2 && (name[0] == 'j' || name[0] == 'J') && (name[1] == 'a' || name[1] == 'A') &&
           (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}
}  // namespace

// ------------------------------------------------------ TCustomBandReport

TCustomBandReport::TCustomBandReport(TComponent* owner) : TBRBasePanel(owner) {
    // The controller is linked back to the report before anything else is built. page_ is made
    // before SetBounds, which skips the page and arranges nothing while page_ is null.
    controller_ = std::make_unique<TBRCustomController>(this);
    controller_->ParentReport = this;
    controller_->Scope = this;
    functions_ = std::make_unique<TBREvEnvironment>();
    report::define_report_variables(*functions_);
    description_ = std::make_unique<TStringList>();
    bands_ = std::make_unique<TBandReportBands>(this);
    page_ = std::make_unique<TBRPage>(this);
    printer_settings_ = std::make_unique<TBandReportPrinterSettings>();
    dialog_settings_ = std::make_unique<TBandReportPrinterSettings>();
    page_->Report = this;
    page_->UpdateControlBounds();
    SetColor(report::rgb(255, 255, 255));
    // Width and height are unchanged, so the page is not resized from the control; only the bounds
    // are applied and the (empty) band list arranged.
    SetBounds(0, 0, Width(), Height());
    // A Japanese user keeps the class library's default font.
    if (!japanese_user()) {
        Font.Name = "Arial";
        Font.SetSize(10);
    }
    // The default printer's paper, where there is a printer; without one
    // the page keeps the locale's paper.
    {
        // A temporary printer, freed at the end of the block, used only to read the default paper.
        TBRPrinter printer(this);
        if (printer.PrintersPresent()) page_->SetPaperSize(printer.PaperSize());
    }
    StoredFileLoaded = false;
}

TCustomBandReport::~TCustomBandReport() {
    // A run in progress (the report freed from one of its own events) is
    // cancelled and told that the report is gone.
    if (run_) CancelRun();
    // Every watch taken from AliveToken turns false here, so a run still on the stack that checks
    // it raises RunAbandoned instead of touching the report.
    alive_.end();
    // With csDestroying set, RemoveBand, Notification and ArrangeBands return at once, so the band
    // list is not rebuilt for each band DestroyComponents frees.
    SetState(csDestroying, true);
    // Owned bands go while the report is whole; bands owned elsewhere forget it.
    DestroyComponents();
    // The controls left after DestroyComponents are not owned by the report; their links back to
    // it are cleared so they keep no pointer to a freed report.
    for (int i = 0; i < ControlCount(); ++i) {
        if (auto* band = dynamic_cast<TBRCustomBand*>(Controls(i))) {
            band->AttachToReport(nullptr);
            if (band->Size()) band->Size()->Report = nullptr;
        }
    }
    band_list_.clear();
    // The controller goes here, before any member of the report is destroyed.
    controller_.reset();
}

TClass TCustomBandReport::StaticClass() {
    // Built once, on the first call; the factory makes a report for the given owner.
    static const TClassInfo info =
        core::ClassBuilder<TCustomBandReport, TBRBasePanel>("TCustomBandReport")
            .Factory([](TComponent* owner) -> TObject* { return new TCustomBandReport(owner); })
            .Build();
    return &info;
}
TClass TCustomBandReport::ClassType() const { return StaticClass(); }

// The old controller is destroyed by the assignment; the new one gets the same links the
// constructor gives.
void TCustomBandReport::replace_controller(std::unique_ptr<TBRCustomController> controller) {
    controller_ = std::move(controller);
    controller_->ParentReport = this;
    controller_->Scope = this;
}

// The page's unit is set first, because Units() reads it back for the bands.
void TCustomBandReport::SetUnits(TBRUnit unit) {
    page_->SetCurrentUnit(unit);
    for (TBRCustomBand* band : band_list_) band->SetBandUnits(Units());
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* p = dynamic_cast<report::Printable*>(Controls(i))) p->SetSizeUnit(unit);
}

void TCustomBandReport::SetZoom(int zoom) {
    // Values outside 1..300 leave the zoom unchanged.
    if (zoom < 1 || zoom > 300) return;
    {
        // Holds ArrangeBands while the base class applies the zoom, so bands that call it return
        // at once; the destructor releases the hold even when SetZoom throws.
        struct Hold {
            int& held;
            explicit Hold(int& h) : held(h) { ++held; }
            ~Hold() { --held; }
        } hold(arrange_held_);
        TBRBasePanel::SetZoom(zoom);
    }
    if (!page_) return;
    page_->ZoomPercent = Zoom();
    page_->ApplyZoom();
    // The single arrangement the hold deferred.
    ArrangeBands();
}

void TCustomBandReport::SetBounds(int left, int top, int width, int height) {
    // Worked out before ApplyBounds, which changes Width() and Height().
    const bool resized = width != Width() || height != Height();
    ApplyBounds(left, top, width, height);
    // Only a custom paper follows the control's size. SyncingControl is set while the page is
    // resized, so a SetBounds reached from that resizing does not resize the page again.
    if (page_ && !page_->SyncingControl && resized && page_->PaperSize() == TBRPaperSize::Custom) {
        page_->SyncingControl = true;
        // The control's width and height are pixels, so the page takes them in pixel units and
        // goes back to its own unit after.
        page_->PushPixelUnit();
        page_->SetWidth(width);
        page_->SetLength(height);
        page_->PopUnit();
        page_->SyncingControl = false;
    }
    ArrangeBands();
}

void TCustomBandReport::SetParent(report::Control* parent) {
    // A report read inside another report's band or control prints nothing
    // of its own: refused once the layout is read.
    if (InState(csReading) && parent)
        read_inside_ = parent->Name().empty() ? std::string(parent->ClassName()) : parent->Name();
    TBRBasePanel::SetParent(parent);
}

void TCustomBandReport::Loaded() {
    TBRBasePanel::Loaded();
    // Raised after the base class has finished loading, so the whole layout has been read.
    if (!read_inside_.empty())
        throw EReadError("Error reading " + Name() + ": a report cannot be placed inside " + read_inside_);
    // A stored Functions replaced the list: the variables every report has
    // come back beside the layout's own entries.
    report::define_report_variables(*functions_);
    RebuildBandOrder();
    ArrangeBands();
    // The run prints the first band of each of these types only: a second
    // one would never print.
    for (TBRBandType type : {rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary}) {
        const TBRCustomBand* first = FindBand(type);
        for (const TBRCustomBand* band : band_list_)
            if (band != first && band->BandType() == type)
                throw EReadError("Error reading " + band->Name() + ".BandType: the report prints one " +
                                 report::band_type_element_names()[type] + " band, " + first->Name());
    }
}

void TCustomBandReport::SetFunctions(TBREvEnvironment* env) {
    // The given entries replace the list, and the report variables are added again after it.
    functions_->Assign(env);
    report::define_report_variables(*functions_);
}

void TCustomBandReport::Notification(TComponent* component, TOperation operation) {
    TBRBasePanel::Notification(component, operation);
    // A band freed elsewhere leaves the list and the rest are reordered and arranged; during
    // destruction the list is left as it is.
    if (operation == opRemove && !InState(csDestroying)) {
        if (auto* band = dynamic_cast<TBRCustomBand*>(component); band && contains(band_list_, band)) RemoveBand(band);
    }
}

void TCustomBandReport::DrawRulers(TCanvas& canvas, TBRUnit unit) {
    // The absolute value, so a negative font size still gives a positive point size.
    CharacterPointSize = std::abs(Font.Size());
    TBRBasePanel::DrawRulers(canvas, unit);
}

// ---------------------------------------------------- band list and layout

void TCustomBandReport::AddBand(TBRCustomBand* band) {
    // Null and a band already listed are ignored, so a band is listed once.
    if (!band || contains(band_list_, band)) return;
    band_list_.push_back(band);
    RebuildBandOrder();
    ArrangeBands();
}

void TCustomBandReport::RemoveBand(TBRCustomBand* band) {
    if (InState(csDestroying)) return;
    auto it = std::find(band_list_.begin(), band_list_.end(), band);
    if (it == band_list_.end()) return;
    band_list_.erase(it);
    RebuildBandOrder();
    ArrangeBands();
}

TBRCustomBand* TCustomBandReport::child_band(const TBRCustomBand* band) const {
    // Outside a rebuild the band answers itself. During one the map built at its start is read,
    // and a band without a report has no child.
    if (!rebuilding_) return band->FindChildBand();
    if (!band->Report()) return nullptr;
    auto it = child_of_.find(band);
    return it == child_of_.end() ? nullptr : it->second;
}

bool TCustomBandReport::in_scratch(const TBRCustomBand* band) const {
    // During a rebuild a set lookup; otherwise a linear search of scratch_.
    return rebuilding_ ? in_scratch_.count(band) != 0 : contains(scratch_, band);
}

void TCustomBandReport::add_to_scratch(TBRCustomBand* band) {
    scratch_.push_back(band);
    if (rebuilding_) in_scratch_.insert(band);
}

void TCustomBandReport::AddBandChain(TBRCustomBand* band) {
    // A band being destroyed, or one already placed, adds nothing; the chain then follows child
    // after child. Example: A with child C, C with child D puts A, C, D in order.
    if (!band || band->InState(csDestroying) || in_scratch(band)) return;
    add_to_scratch(band);
    // Stops at a child already placed, so a loop of child bands cannot run forever.
    for (TBRCustomBand* child = child_band(band); child && !in_scratch(child); child = child_band(child))
        add_to_scratch(child);
}

void TCustomBandReport::AddBandsOfType(TBRBandType type) {
    const std::vector<TBRCustomBand*> list = band_list_;
    for (TBRCustomBand* band : list)
        if (band->BandType() == type) AddBandChain(band);
}

void TCustomBandReport::RebuildBandOrder() {
    // Bands are not ordered while the layout is being read.
    if (InState(csLoading)) return;
    BindStandardBands();
    controller_->BuildLevelTree();
    scratch_.clear();
    // Each band's child band as FindChildBand answers it: the first child
    // band in the list that names it as its parent.
    child_of_.clear();
    in_scratch_.clear();
    // emplace keeps the first entry for a parent, so a later child band naming the same parent
    // does not replace it.
    for (TBRCustomBand* b : band_list_)
        if (auto* child = dynamic_cast<TBRChildBand*>(b); child && child->BandType() == rbChild && child->ParentBand())
            child_of_.emplace(child->ParentBand(), child);
    // The flag is cleared and the maps emptied when the rebuild ends, also when a step throws;
    // band_list_ is then left as it was.
    struct Rebuilding {
        TCustomBandReport& report;
        explicit Rebuilding(TCustomBandReport& r) : report(r) { report.rebuilding_ = true; }
        ~Rebuilding() {
            report.rebuilding_ = false;
            report.child_of_.clear();
            report.in_scratch_.clear();
        }
    } rebuilding(*this);
    // Print order: page headers, titles (only when the bands have a title), column headers, the
    // controller's level bands, page footers, then every band not yet placed in its old order.
    // Each band is placed once, with its child chain right after it.
    AddBandsOfType(rbPageHeader);
    if (bands_->HasTitle()) AddBandsOfType(rbTitle);
    AddBandsOfType(rbColumnHeader);
    controller_->ListLevelBands();
    AddBandsOfType(rbPageFooter);
    const std::vector<TBRCustomBand*> old = band_list_;
    for (TBRCustomBand* band : old) AddBandChain(band);
    // The rebuilt order replaces the list only after every step has succeeded.
    band_list_ = std::move(scratch_);
    scratch_.clear();
}

bool TCustomBandReport::bands_loading() const {
    // Bands finish loading mostly in list order: the search starts where
    // the last one was found.
    const std::size_t n = band_list_.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Starts at the last hit and wraps: with 5 bands and a hint of 3 the order is 3, 4, 0, 1,
        // 2. The modulo also keeps a stale hint in range after the list shrinks.
        const std::size_t i = (loading_hint_ + k) % n;
        if (band_list_[i]->InState(csLoading)) {
            loading_hint_ = i;
            return true;
        }
    }
    return false;
}

void TCustomBandReport::ArrangeBands() {
    // Nothing is arranged before the page exists, while a hold is on, during destruction or
    // loading, or while any band is still loading.
    if (!page_ || arrange_held_ > 0 || InState(csDestroying | csLoading) || bands_loading()) return;
    const TBRUnit units = Units();
    // Positions are worked out in pixels and the report's unit is put back after, also when a band
    // throws.
    SetUnits(TBRUnit::Pixels);
    std::int64_t y = Rnd(page_->TopMargin());
    const std::int64_t full = Width() - Rnd(page_->LeftMargin() + page_->RightMargin());
    const std::int64_t columns = page_->Columns();
    // Example: Width 800, margins 50 and 50 give full = 700; with 2 columns and a column space of
    // 20, column = (700 - 20) / 2 = 340, rounded down.
    const std::int64_t column = (full - (columns - 1) * Rnd(page_->ColumnSpace())) / columns;
    const std::vector<TBRCustomBand*> list = band_list_;
    for (TBRCustomBand* band : list) {
        if (band->InState(csDestroying)) continue;
        band->BeingArranged = true;
        try {
            // Bands are stacked from the top margin, each below the one before, at the left
            // margin.
            band->SetBounds(int(Rnd(page_->LeftMargin())), int(y), band->Width(), band->Height());
            y += band->Height();
            TBRBandType type = band->BandType();
            std::vector<const TBRCustomBand*> seen;
            // A child band takes the type at the top of its parent chain, so a child of a title is
            // as wide as the title; the walk stops at a band that is not a child, at no parent, or
            // at a band seen before.
            for (const TBRCustomBand* b = band; auto* child = dynamic_cast<const TBRChildBand*>(b);) {
                seen.push_back(b);
                b = child->ParentBand();
                if (!b || std::find(seen.begin(), seen.end(), b) != seen.end()) break;
                type = b->BandType();
            }
            const bool full_width = type == rbTitle || type == rbPageHeader || type == rbPageFooter ||
                                    type == rbSummary || type == rbOverlay;
            band->Size()->SetWidth(static_cast<long double>(full_width ? full : column));
        } catch (...) {
            band->BeingArranged = false;
            SetUnits(units);
            throw;
        }
        band->BeingArranged = false;
    }
    SetUnits(units);
}

TBRCustomBand* TCustomBandReport::CreateStandardBand(TBRBandType type) {
    // Owned by the report's owner where there is one, so the band is named among the owner's
    // components.
    TComponent* owner = Owner() ? Owner() : this;
    auto* band = new TBRBand(owner);
    try {
        // The type first: the band joins the band order in its own place
        // and does not take over a band of its type already bound.
        band->SetBandType(type);
        band->SetParent(this);
        std::string base;
        band->DefaultBandName(base);
        band->SetName(NumberedComponentName(owner, base));
    } catch (...) {
        // A band that fails to be set up is freed and the error passed on.
        delete band;
        throw;
    }
    return band;
}

void TCustomBandReport::RequestRepaint() {
    // Repeated requests before the next Paint invalidate once; Paint clears the flag.
    if (RepaintPending) return;
    RepaintPending = true;
    shown_page_.reset();
    Invalidate();
}

TBRCustomBand* TCustomBandReport::FindBand(TBRBandType type) const {
    // The first in list order, so after RebuildBandOrder the first in print order.
    for (TBRCustomBand* band : band_list_)
        if (band->BandType() == type) return band;
    return nullptr;
}

// ---------------------------------------------------- runs begun by hand

void TCustomBandReport::BeginRun(report::OutputDevice& output) {
    // Kept by the report once begun; a failure on the way puts it back.
    auto begun = std::make_unique<report::ReportRun>(*this, output, false, last_position_);
    // The run stays in a local until BeginByHand returns, so a throw leaves manual_run_ empty.
    begun->BeginByHand();
    manual_run_ = std::move(begun);
}

void TCustomBandReport::FinishRun() {
    if (!manual_run_) return;
    // The run goes however its last page ends.
    const std::unique_ptr<report::ReportRun> run = std::move(manual_run_);
    run->FinishByHand();
}

// ------------------------------------------------------------ report data

bool TCustomBandReport::PrintIfEmpty() const { return controller_->PrintIfEmpty; }
void TCustomBandReport::SetPrintIfEmpty(bool value) { controller_->PrintIfEmpty = value; }

int TCustomBandReport::MeasureTextHeight(const TFont& font, std::string_view text) const {
    // An empty text is 0 high.
    if (text.empty()) return 0;
    // The cell height of the font, whatever the text: no width is measured.
    return graphics::font_engine().Metric(font).Height();
}

int TCustomBandReport::MeasureTextWidth(const TFont& font, std::string_view text) const {
    return report::measure_text_width(font, text);
}

int report::measure_text_width(const TFont& font, std::string_view text) {
    // Example: a text 40 pixels wide measures 41; an empty text measures 1.
    if (text.empty()) return 1;
    return graphics::font_engine().TextWidth(font, text) + 1;
}

void TCustomBandReport::SetShownPage(std::unique_ptr<TMetafile> page) {
    shown_page_ = std::move(page);
    Invalidate();
}

// ---------------------------------------------------------------- printer

bool TCustomBandReport::CreateRunPrinter(graphics::PrintDevice* device) {
    // No new printer during a run, which still draws on the current one.
    if (run_) return false;
    // The new printer keeps the old printer's preview window; the old printer is freed when
    // replaced.
    report::NoticeWindow* preview = report_printer_ ? report_printer_->Preview : nullptr;
    auto printer = std::make_unique<TBRPrinter>(this, printer_settings_.get(), device);
    printer->Preview = preview;
    printer->OnAfterPrint = [this](TObject*) { FireAfterPrint(); };
    printer->OnAfterPreview = [this](TObject*) { FireAfterPreview(); };
    report_printer_ = std::move(printer);
    return true;
}

void TCustomBandReport::ApplyPrinterSettings() {
    if (!report_printer_) return;
    TBRPrinter& printer = *report_printer_;
    const TBandReportPrinterSettings& s = *printer_settings_;
    // -1 is the default printer, which a new printer has selected already.
    if (s.PrinterIndex >= 0) printer.SelectPrinter(s.PrinterIndex);
    printer.SetPaperSize(page_->PaperSize());
    printer.SetOrientation(page_->Orientation());
    report::give_page_paper(printer, *page_);
    printer.SetDuplex(s.Duplex);
    report::apply_job_settings(printer, s);
    TPrinterSettings& target = printer.Settings();
    target.OnApplyPrinterSettings = OnApplyPrinterSettings;
    target.OnGetPrinterSettings = OnGetPrinterSettings;
}

void TCustomBandReport::CancelRun() {
    if (!run_) return;
    run_->Cancel();
}

std::unique_ptr<TBRPrinter> TCustomBandReport::TakeReportPrinter() {
    // During a run the printer stays; otherwise the report keeps none, and the next RunReport
    // makes a new one.
    if (run_) return nullptr;
    return std::move(report_printer_);
}

void TCustomBandReport::FreeReportPrinter() {
    if (!run_) {
        report_printer_.reset();
        return;
    }
    // The run still draws on it: cancel, and free it when the run has ended.
    CancelRun();
    run_->FreePrinterAfterRun();
}

// ---------------------------------------------------------------- the run

void TCustomBandReport::RunReport(bool ChainPart) {
    if (run_) return;
    // With no run in progress CreateRunPrinter always makes a printer, so printer is not null
    // below.
    if (!report_printer_) CreateRunPrinter();
    TBRPrinter* printer = report_printer_.get();
    report::PrinterOutput output(*printer);
    try {
        run(output, ChainPart, printer);
    } catch (const report::RunAbandoned&) {
        // The report was freed by one of its own events; nothing is left to touch.
    }
}

void TCustomBandReport::RunReport(report::OutputDevice& output, bool ChainPart) {
    if (run_) return;
    try {
        // No printer is passed, so the run has no printer of its own to use.
        run(output, ChainPart, nullptr);
    } catch (const report::RunAbandoned&) {
    }
}

void TCustomBandReport::check_alive(const core::Lifeline<TCustomBandReport>::Watch& alive) {
    // The token turning false means the report was freed during the call out; the throw unwinds
    // the run to RunReport.
    if (!*alive) throw report::RunAbandoned();
}

void TCustomBandReport::RunControllers() { controller_->RunLevel(); }

void TCustomBandReport::collect_form_datasets() {
    // The window the report is placed on; a report that is the root of its
    // layout stands for its own form (its owner's, when it has one).
    TComponent* form = this;
    // Climbs to the topmost parent; a report with no parent stands for its owner, when it has one.
    for (report::Control* p = Parent(); p; p = p->Parent()) form = p;
    if (form == this && Owner()) form = Owner();
    // Datasets owned by the form are collected, and the walk goes into the components owned by
    // controls; other components are neither collected nor entered. run_ is read, so this only
    // works during a run.
    std::function<void(TComponent*)> walk = [&](TComponent* c) {
        for (int i = 0; i < c->ComponentCount(); ++i) {
            TComponent* owned = c->Components(i);
            if (auto* ds = dynamic_cast<TDataSet*>(owned)) run_->DataSets()->Add(ds);
            else if (dynamic_cast<report::Control*>(owned)) walk(owned);
        }
    };
    walk(form);
}

void TCustomBandReport::run(report::OutputDevice& output, bool chain_part, TBRPrinter* printer) {
    // The run lives on the stack and ends when Execute returns or throws.
    report::ReportRun run(*this, output, chain_part, last_position_);
    run.Execute(printer);
}

// ----------------------------------------------------------- design surface

void TCustomBandReport::Paint(TCanvas& canvas) {
    TBRBasePanel::Paint(canvas);
    // Cleared so the next RequestRepaint invalidates again.
    RepaintPending = false;
    // Later steps draw over earlier ones: the shown page, rulers, margins, frame, then column
    // marks.
    if (shown_page_) canvas.StretchDraw(ClientRect(), *shown_page_);
    if (page_->Ruler()) DrawRulers(canvas, Units());
    PaintMargins(canvas);
    PaintPageFrame(canvas);
    PaintColumnMarks(canvas);
}

void TCustomBandReport::PaintMargins(TCanvas& canvas) {
    const TBRDesignColorScheme& scheme = DesignColorScheme();
    page_->PushPixelUnit();
    canvas.Pen.Style = scheme.MarginStyle;
    canvas.Pen.Color = scheme.MarginColor;
    canvas.Pen.Width = 1;
    // A clear brush draws the margin rectangle as an outline only.
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(int(Rnd(page_->LeftMargin())), int(Rnd(page_->TopMargin())),
                     int(Width() - Rnd(page_->RightMargin())), int(Height() - Rnd(page_->BottomMargin())));
    canvas.Pen.Style = psSolid;
    page_->PopUnit();
}

void TCustomBandReport::PaintPageFrame(TCanvas& canvas) {
    TBRFrame& frame = *Frame();
    page_->PushPixelUnit();
    frame.ApplyPen(canvas.Pen);
    const int l = int(Rnd(page_->LeftMargin())), t = int(Rnd(page_->TopMargin()));
    // The right and bottom edges are one pixel inside, so those lines fall on the last pixel of
    // the printable area.
    const int r = int(Rnd(page_->Width() - page_->RightMargin())) - 1;
    const int b = int(Rnd(page_->Length() - page_->BottomMargin())) - 1;
    auto line = [&](int x1, int y1, int x2, int y2) {
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    if (frame.DrawTop()) line(l, t, r, t);
    if (frame.DrawBottom()) line(l, b, r, b);
    if (frame.DrawLeft()) line(l, t, l, b);
    if (frame.DrawRight()) line(r, t, r, b);
    page_->PopUnit();
}

void TCustomBandReport::PaintColumnMarks(TCanvas& canvas) {
    const int columns = page_->Columns();
    if (columns < 2) return;
    const TBRDesignColorScheme& scheme = DesignColorScheme();
    page_->PushPixelUnit();
    canvas.Pen.Width = 1;
    canvas.Pen.Style = scheme.MarginStyle;
    canvas.Pen.Color = scheme.MarginColor;
    const long double left = page_->LeftMargin(), space = page_->ColumnSpace();
    const long double w =
        Rnd((page_->Width() - left - page_->RightMargin() - space * (columns - 1)) / columns);
    const int top = int(Rnd(page_->TopMargin()));
    for (int f = 1; f < columns; ++f) {
        // Two marks per gap, where column f ends and column f + 1 starts: with the numbers above,
        // 390 and 410, drawn from the top edge down to the top margin.
        for (const long double x : {left + f * w + (f - 1) * space, left + f * (space + w)}) {
            canvas.MoveTo(int(Rnd(x)), 0);
            canvas.LineTo(int(Rnd(x)), top);
        }
    }
    canvas.Pen.Style = psSolid;
    page_->PopUnit();
}

// ------------------------------------------------------------ TBandReport

TBandReport::TBandReport(TComponent* owner) : TCustomBandReport(owner) {
    // With a TBRController in place, the casts in this class find the controller and its dataset.
    replace_controller(std::make_unique<TBRController>(this));
}

TClass TBandReport::StaticClass() {
    using T = TBandReport;
    static const TClassInfo info =
        core::ClassBuilder<T, TCustomBandReport>("TBandReport")
            .Event("AfterPrint", &T::AfterPrint)
            .Event("AfterPreview", &T::AfterPreview)
            .String("BackImageControl", [](const T& r) { return r.BackImageControl; },
                    [](T& r, const std::string& v) { r.BackImageControl = v; })
            .Object("Bands", &T::Bands)
            .Event("BeforePrint", &T::BeforePrint)
            .Component("DataSet", &T::DataSet, &T::SetDataSet)
            .Strings("Description", &T::Description, &T::SetDescription)
            .Object("Font", [](const T& r) { return const_cast<TFont*>(&r.Font); })
            .Object("Functions", &T::Functions, &T::SetFunctions)
            .Event("OnEndPage", &T::OnEndPage)
            .Event("OnNeedData", &T::OnNeedData)
            .Event("OnPreview", &T::OnPreview)
            .Event("OnStartPage", &T::OnStartPage)
            .Set("Options", {"FirstPageHeader", "LastPageFooter", "Compression"},
                 [](const T& r) { return r.Options; }, [](T& r, int v) { r.Options = v; })
            .Default((1 << FirstPageHeader) | (1 << LastPageFooter))
            .Object("Page", &T::Page)
            .Object("PrinterSettings", &T::PrinterSettings, &T::SetPrinterSettings)
            .Bool("PrintIfEmpty", &T::PrintIfEmpty, &T::SetPrintIfEmpty)
            .Default(true)
            .String("ReportTitle", [](const T& r) { return r.ReportTitle; },
                    [](T& r, const std::string& v) { r.ReportTitle = v; })
            .Bool("ShowProgress", [](const T& r) { return r.ShowProgress; }, [](T& r, bool v) { r.ShowProgress = v; })
            .Default(true)
            .Bool("SnapToGrid", [](const T& r) { return r.SnapToGrid; }, [](T& r, bool v) { r.SnapToGrid = v; })
            .Default(true)
            .Enum("Units", report::unit_names(), &T::Units, &T::SetUnits)
            .NoDefault()
            .Integer("Zoom", &T::Zoom, &T::SetZoom)
            .Default(100)
            .Range(1, 300)
            .Event("OnGetPrinterSettings", &T::OnGetPrinterSettings)
            .Event("OnApplyPrinterSettings", &T::OnApplyPrinterSettings)
            .Enum("PrevFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"},
                  [](const T& r) { return r.PrevFormStyle; }, [](T& r, int v) { r.PrevFormStyle = v; })
            .Enum("PreviewInitialState", {"wsNormal", "wsMinimized", "wsMaximized"},
                  [](const T& r) { return r.PreviewInitialState; }, [](T& r, int v) { r.PreviewInitialState = v; })
            .Integer("PreviewWidth", &T::PreviewWidth, &T::SetPreviewWidth)
            .Default(500)
            .Range(-report::kMostPixels, report::kMostPixels)
            .Integer("PreviewHeight", &T::PreviewHeight, &T::SetPreviewHeight)
            .Default(500)
            .Range(-report::kMostPixels, report::kMostPixels)
            .Bool("PrevShowThumbs", [](const T& r) { return r.PrevShowThumbs; },
                  [](T& r, bool v) { r.PrevShowThumbs = v; })
            .Default(true)
            .Bool("PrevShowSearch", [](const T& r) { return r.PrevShowSearch; },
                  [](T& r, bool v) { r.PrevShowSearch = v; })
            .Default(true)
            .Enum("PrevInitialZoom", {"brZoomToFit", "brZoomToWidth", "brZoomOther"},
                  [](const T& r) { return r.PrevInitialZoom; }, [](T& r, int v) { r.PrevInitialZoom = v; })
            .Build();
    return &info;
}
TClass TBandReport::ClassType() const { return StaticClass(); }

void TBandReport::BindStandardBands() {
    // Without a TBRController nothing is bound.
    auto* controller = dynamic_cast<TBRController*>(Controller());
    if (!controller) return;
    controller->Detail = FindBand(rbDetail);
    controller->Header = FindBand(rbTitle);
    controller->Footer = FindBand(rbSummary);
}

void TBandReport::RunControllers() {
    // Bound again at run time, so bands changed since the last rebuild are the ones run; the
    // controller gets the report's OnNeedData handler.
    BindStandardBands();
    if (auto* controller = dynamic_cast<TBRController*>(Controller())) controller->OnNeedData = OnNeedData;
    Controller()->RunLevel();
}

TDataSet* TBandReport::DataSet() const {
    auto* controller = dynamic_cast<TBRController*>(Controller());
    return controller ? controller->DataSet() : nullptr;
}

void TBandReport::SetDataSet(TDataSet* data_set) {
    if (auto* controller = dynamic_cast<TBRController*>(Controller())) controller->SetDataSet(data_set);
}

int TBandReport::RecordCountOrOne() const {
    TDataSet* data_set = DataSet();
    // An unusable dataset counts as 1 record, and so does one whose count cannot be read.
    if (!DataSetUsable(data_set)) return 1;
    try {
        return data_set->RecordCount();
    } catch (const Exception&) {
        return 1;
    }
}

void TBandReport::Notification(TComponent* component, TOperation operation) {
    TCustomBandReport::Notification(component, operation);
    // When the master dataset is freed the controller lets it go.
    if (operation == opRemove && !InState(csDestroying) && component && component == DataSet()) SetDataSet(nullptr);
}
