/*
 * Computes the preview's numbers and texts with no widgets involved. PreviewGeometry keeps the
 * zoom, the zoom the image was sized with, and the zoom state. It turns a control size into the
 * image rectangle from the printer's paper in device pixels, or from Letter's millimetres when
 * there is no printer. The fit methods set a derived zoom through SetZoom, size the image, and set
 * their own state last, since SetZoom always leaves brZoomOther.
 */
#include "report/ui/BRPreviewLogic.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/os/ToolOptions.h"
#include "report/print/BRPrntr.h"

namespace report {
namespace {

// Without a printer the page is Letter, its millimetres taken as pixels.
constexpr double kLetterWidth = 215.9, kLetterLength = 279.4;

// std::lrint rounds in the current rounding mode, which by default sends halves to the even
// neighbour (2.5 gives 2).
int round_even(double v) { return int(std::lrint(v)); }

}  // namespace

bool PreviewGeometry::SetZoom(int value) {
    // A rejected value leaves both zoom and state as they were, so a fit whose computed zoom falls
    // below 2 keeps the old zoom.
    if (value < 2 || value > 2000) return false;
    state_ = brZoomOther;
    zoom_ = value;
    return true;
}

double PreviewGeometry::PageWidthPixels() const {
    return printer_ ? printer_->ToDeviceWidth(printer_->PagePaperWidth()) : kLetterWidth;
}

double PreviewGeometry::PageHeightPixels() const {
    return printer_ ? printer_->ToDeviceHeight(printer_->PagePaperLength()) : kLetterLength;
}

TRect PreviewGeometry::SizePreviewImage(int controlWidth, int controlHeight) {
    // The image takes the zoom first, so that it always shows the zoom chosen.
    image_zoom_ = zoom_;
    int w, h;
    if (printer_) {
        w = printer_->ToDeviceWidth(printer_->PagePaperWidth() / 100.0 * image_zoom_) + 4;
        h = printer_->ToDeviceHeight(printer_->PagePaperLength() / 100.0 * image_zoom_) + 4;
    } else {
        w = round_even(kLetterWidth / 100 * image_zoom_) + 4;
        h = round_even(kLetterLength / 100 * image_zoom_) + 4;
    }
    // The image is centred when it is smaller than the control and pinned to 0 otherwise. With no
    // printer, zoom 264 in a 600 x 800 control gives w = 570 + 4 = 574, h = 738 + 4 = 742, left 13
    // and top 29.
    const int left = w < controlWidth ? (controlWidth - w) / 2 : 0;
    const int top = h < controlHeight ? (controlHeight - h) / 2 : 0;
    return TRect{left, top, left + w, top + h};
}

TRect PreviewGeometry::FitPageToWindow(int controlWidth, int controlHeight) {
    const double pw = std::max(PageWidthPixels(), 1.0), ph = std::max(PageHeightPixels(), 1.0);
    // The smaller ratio wins, so the whole page fits in 95 % of the control. With no printer, 600
    // x 800 gives a = 264 and b = 272, so the zoom is 264.
    const int a = round_even(controlWidth / pw * 95), b = round_even(controlHeight / ph * 95);
    SetZoom(std::min(a, b));
    TRect r = SizePreviewImage(controlWidth, controlHeight);
    state_ = brZoomToFit;
    return r;
}

TRect PreviewGeometry::FitPageToWidth(int controlWidth, int controlHeight) {
    // With a printer the page width takes 90 % of the control; without one it takes 95 %.
    if (printer_) SetZoom(round_even(controlWidth / std::max(PageWidthPixels(), 1.0) * 90));
    else SetZoom(round_even(controlWidth / kLetterWidth * 95));
    TRect r = SizePreviewImage(controlWidth, controlHeight);
    state_ = brZoomToWidth;
    return r;
}

std::string LinkAt(const std::vector<HyperlinkArea>& areas, int x, int y, int zoom) {
    if (zoom <= 0) return {};
    // The point is mapped back to page pixels at 100 %: (150, 300) at zoom 150 becomes (100, 200).
    const int px = round_even(double(x) / zoom * 100), py = round_even(double(y) / zoom * 100);
    for (const HyperlinkArea& a : areas)
        if (px >= a.Area.Left && px <= a.Area.Right && py >= a.Area.Top && py <= a.Area.Bottom) return a.Link;
    return {};
}

int GoToPageAnswer(const std::optional<std::string>& text, int current, int pageCount) {
    if (!text) return current;
    int v = 0;
    const char* end = text->data() + text->size();
    const char* begin = text->data();
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    if (begin < end && *begin == '+') ++begin;
    // Only spaces are trimmed, and one leading '+' is skipped. from_chars must use up the rest, so
    // " 7 " with 12 pages gives 7, while "7a", "", "0" or "13" give 1.
    const auto res = std::from_chars(begin, end, v);
    if (res.ec != std::errc() || res.ptr != end || v < 1 || v > pageCount) return 1;
    return v;
}

std::string PageStatusText(int page, int pageCount) {
    return "Page " + std::to_string(page) + " of " + std::to_string(pageCount);
}

std::string SearchStateText(bool running, int found) {
    if (running) return "Searching...";
    if (found == 0) return "Search finished: no page";
    return "Search finished: " + std::to_string(found) + (found == 1 ? " page" : " pages");
}

std::optional<std::string> ProgressPanel::Update(int percent) {
    std::optional<std::string> text;
    // A percent shows only once it is at least 5 above the last one shown. Starting from 0, the
    // run 3, 5, 7, 10 shows only 5 and 10.
    if (percent >= last_shown_ + 5) {
        text = std::to_string(percent) + "%";
        last_shown_ = percent;
    }
    // Both ends clear the panel with an empty text instead of showing 0% or 100%.
    if (percent == 0 || percent == 100) text = std::string();
    // A new run counts from its own start.
    if (percent == 0) last_shown_ = 0;
    return text;
}

std::optional<std::string> ProgressFormText(int percent) {
    if (percent % 5 != 0) return std::nullopt;
    return std::to_string(percent) + "%  Completed";
}

std::string FileFailureText(const std::string& file, const std::string& message) {
    // The command line's line without the tool's name before it; a
    // reason that does not name the file ("Disk full") is said of it.
    const std::string line = os::error_line("", message, file).substr(2);
    // rfind at position 0 tests whether the line already starts with "FILE: ".
    return line.rfind(file + ": ", 0) == 0 ? line : file + ": " + line;
}

}  // namespace report
