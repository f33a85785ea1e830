/*
 * Implements TPrinter over a PrintDevice: it keeps the device's destinations, the selected one and
 * its device mode. It derives paper size, offsets and resolution from that mode, and holds at most
 * one DeviceJob between BeginDoc and EndDoc or Abort.
 */
#include "platform/graphics/Printers.h"

#include <algorithm>
#include <cmath>

namespace graphics {
PrintDevice* print_device() { return print_device_slot.get(); }

// The first row within 1 mm in both dimensions wins; for example, 210.4 x 297 matches a 210 x 297
// row.
int match_paper(std::span<const PaperSizeRow> table, double width_mm, double height_mm) {
    for (const PaperSizeRow& row : table)
        if (std::fabs(row.WidthMM - width_mm) < 1.0 && std::fabs(row.HeightMM - height_mm) < 1.0) return row.Code;
    return 0;
}

}  // namespace graphics

using namespace graphics;

namespace {
// The resolution used when no destination is selected.
constexpr int kFileDpi = 600;

// For example, 210 mm at 600 dpi is 4960.6, rounded to 4961.
int to_pixels(double mm, int dpi) { return int(std::lround(mm / 25.4 * dpi)); }
}  // namespace

// Refresh reads the list at once, so an EPrinter from the device lands in ListFailure instead of
// being thrown.
TPrinter::TPrinter(PrintDevice* device, std::vector<PaperSizeRow> papers)
    : device_(device ? device : print_device()) {
    Refresh(std::move(papers));
}

// Destroying the printer during a job discards that job.
TPrinter::~TPrinter() {
    if (job_) job_->Abort();
}

// Takes the given list; the device is not asked.
TPrinter::TPrinter(PrintDevice* device, std::vector<PaperSizeRow> papers, std::vector<DestinationInfo> destinations)
    : device_(device ? device : print_device()), papers_(std::move(papers)) {
    TakeDestinations(std::move(destinations));
}

void TPrinter::Refresh(std::vector<PaperSizeRow> papers) {
    papers_ = std::move(papers);
    std::vector<DestinationInfo> read;
    std::string failure;
    try {
        if (device_) read = device_->Destinations(papers_);
    } catch (const EPrinter& e) {
        failure = e.Message();
    }
    TakeDestinations(std::move(read), std::move(failure));
}

void TPrinter::TakeDestinations(std::vector<DestinationInfo> destinations, std::string failure) {
    // Every new list reselects the default destination and discards any edits made through
    // DevMode.
    destinations_ = std::move(destinations);
    list_failure_ = std::move(failure);
    index_ = default_index();
    ResetDevMode();
}

// Picks the first destination flagged as default, else the first one, else -1.
int TPrinter::default_index() const {
    for (std::size_t i = 0; i < destinations_.size(); ++i)
        if (destinations_[i].IsDefault) return int(i);
    return destinations_.empty() ? -1 : 0;
}

std::vector<std::string> TPrinter::Printers() const {
    std::vector<std::string> names;
    for (const DestinationInfo& d : destinations_) names.push_back(d.Name);
    return names;
}

const DestinationInfo* TPrinter::Destination() const { return index_ >= 0 ? &destinations_[std::size_t(index_)] : nullptr; }

void TPrinter::SetPrinterIndex(int index) {
    // -1 maps to the default only when a list exists; otherwise it fails the range check below.
    if (index == -1 && PrinterCount() > 0) index = default_index();
    if (index < 0 || index >= PrinterCount()) throw EPrinter("Printer index out of range");
    if (Printing()) throw EPrinter("Printing in progress");
    index_ = index;
    ResetDevMode();
}

std::string TPrinter::Device() const { return Destination() ? Destination()->Name : std::string(); }
std::string TPrinter::Driver() const { return Destination() ? Destination()->Driver : std::string(); }
std::string TPrinter::Port() const { return Destination() ? Destination()->Port : std::string(); }

// Without a destination the mode becomes a blank TDeviceMode: Fields 0, portrait.
void TPrinter::ResetDevMode() { mode_ = Destination() ? Destination()->Defaults : TDeviceMode{}; }

int TPrinter::PixelsPerInchX() const {
    const DestinationInfo* d = Destination();
    return d ? d->DpiX : kFileDpi;
}

int TPrinter::PixelsPerInchY() const {
    const DestinationInfo* d = Destination();
    return d ? d->DpiY : kFileDpi;
}

// The destination's paper the device mode names (by code), if it offers it.
const MediaInfo* TPrinter::current_media() const {
    const DestinationInfo* d = Destination();
    // A field not set, code 0 or DMPAPER_USER means the size is taken from PaperWidth and
    // PaperLength instead.
    if (!d || (mode_.Fields & DM_PAPERSIZE) == 0 || mode_.PaperSize == 0 || mode_.PaperSize == DMPAPER_USER)
        return nullptr;
    for (const MediaInfo& m : d->Media)
        if (m.Code == mode_.PaperSize) return &m;
    return nullptr;
}

// The paper as it stands, in millimetres.
double TPrinter::paper_mm(bool width) const {
    double w = 0, h = 0;
    if (const MediaInfo* m = current_media()) {
        w = m->WidthMM;
        h = m->HeightMM;
    } else {
        // These fields are in 0.1 mm, so 2100 becomes 210 mm.
        w = mode_.PaperWidth / 10.0;
        h = mode_.PaperLength / 10.0;
    }
    // For example, 210 x 297 in landscape reports a width of 297.
    if (mode_.Orientation == DMORIENT_LANDSCAPE) std::swap(w, h);
    return width ? w : h;
}

int TPrinter::PhysicalWidth() const { return to_pixels(paper_mm(true), PixelsPerInchX()); }
int TPrinter::PhysicalHeight() const { return to_pixels(paper_mm(false), PixelsPerInchY()); }

int TPrinter::PhysicalOffsetX() const {
    const MediaInfo* m = current_media();
    if (!m) return 0;
    // Turned to landscape, the sheet's top margin lies on the left.
    return to_pixels(mode_.Orientation == DMORIENT_LANDSCAPE ? m->TopMM : m->LeftMM, PixelsPerInchX());
}

int TPrinter::PhysicalOffsetY() const {
    const MediaInfo* m = current_media();
    if (!m) return 0;
    return to_pixels(mode_.Orientation == DMORIENT_LANDSCAPE ? m->LeftMM : m->TopMM, PixelsPerInchY());
}

std::vector<int> TPrinter::PaperCodes() const {
    std::vector<int> codes;
    if (const DestinationInfo* d = Destination())
        for (const MediaInfo& m : d->Media)
            if (m.Code != 0 && std::find(codes.begin(), codes.end(), m.Code) == codes.end()) codes.push_back(m.Code);
    return codes;
}

void TPrinter::BeginDoc() {
    if (Printing()) throw EPrinter("Printing in progress");
    // An output file wins: the job goes to the file only, with no destination and zero offsets.
    const DestinationInfo* d = OutputFile.empty() ? Destination() : nullptr;
    if (!device_ || (!d && OutputFile.empty())) throw EPrinter("No printer selected");
    JobSettings s;
    s.Title = Title;
    s.Mode = mode_;
    s.PageWidthMM = paper_mm(true);
    s.PageHeightMM = paper_mm(false);
    if (const MediaInfo* m = current_media()) s.MediaName = m->Name;
    if (d && (mode_.Fields & DM_DEFAULTSOURCE))
        for (const SourceInfo& src : d->Sources)
            if (src.Code == mode_.DefaultSource) s.SourceName = src.Name;
    // A destination reporting 0 dpi gets 600.
    s.Dpi = PixelsPerInchX() > 0 ? PixelsPerInchX() : kFileDpi;
    s.OutputFile = OutputFile;
    if (d) {
        s.OffsetX = PhysicalOffsetX();
        s.OffsetY = PhysicalOffsetY();
    }
    // Cleared only here, so Aborted stays true from Abort until the next BeginDoc.
    aborted_ = false;
    job_ = device_->StartJob(d, s);
    page_number_ = 1;
}

DeviceJob& TPrinter::job() {
    if (!job_) throw EPrinter("Printer is not currently printing");
    return *job_;
}

void TPrinter::NewPage() {
    job().NewPage();
    ++page_number_;
}

void TPrinter::EndDoc() {
    DeviceJob& j = job();
    // The job is moved out first, so the printer no longer reports Printing even if Finish throws;
    // done destroys the job on return.
    std::unique_ptr<DeviceJob> done = std::move(job_);
    page_number_ = 0;
    j.Finish();
}

void TPrinter::Abort() {
    DeviceJob& j = job();
    std::unique_ptr<DeviceJob> done = std::move(job_);
    page_number_ = 0;
    aborted_ = true;
    j.Abort();
}

TCanvas& TPrinter::Canvas() { return job().Canvas(); }

void TPrinter::DrawMetafile(const TMetafile& page, const TRect& dest) { job().DrawMetafile(page, dest); }

namespace {
std::unique_ptr<TPrinter> application_printer;
}

TPrinter& Printer() {
    // Created lazily, over whatever device is installed at the first call.
    if (!application_printer) application_printer = std::make_unique<TPrinter>();
    return *application_printer;
}

void FreePrinter() { application_printer.reset(); }
