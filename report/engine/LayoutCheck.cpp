#include "report/engine/LayoutCheck.h"

#include "report/bands/BandRpt.h"

#include <utility>

namespace report {

void check_page(const TCustomBandReport& report, const std::string& file) {
    const TBRPage& page = *report.Page();
    auto refuse = [&](const char* property, const std::string& why) {
        throw EReadError("Error reading " + report.Name() + ".Page." + property + ": " + why + " (" + file + ")");
    };
    auto value = [&](int index) { return page.NativeValue(index); };
    // A negative margin or column space would put the bands off the paper
    // (a blank page that looks like a run's).
    const std::pair<const char*, int> lengths[] = {
        {"BottomMargin", TBRPage::BottomMarginIndex}, {"TopMargin", TBRPage::TopMarginIndex},
        {"LeftMargin", TBRPage::LeftMarginIndex},     {"RightMargin", TBRPage::RightMarginIndex},
        {"ColumnSpace", TBRPage::ColumnSpaceIndex},
    };
    for (const auto& [name, index] : lengths)
        if (value(index) < 0) refuse(name, "a length cannot be negative");
    // A page without length prints its rows on no page at all, one past its
    // margins off the page; margins are never cleared to make room.
    const long double length = value(TBRPage::LengthIndex), width = value(TBRPage::WidthIndex);
    const long double top = value(TBRPage::TopMarginIndex), bottom = value(TBRPage::BottomMarginIndex);
    const long double left = value(TBRPage::LeftMarginIndex), right = value(TBRPage::RightMarginIndex);
    if (length <= 0) refuse("Length", "a page's length must be more than 0, not " + native_text(length));
    if (width <= 0) refuse("Width", "a page's width must be more than 0, not " + native_text(width));
    const std::string unit = " (tenths of a millimetre)";
    // The larger margin is the one named: it takes the most of the room.
    if (top + bottom >= length)
        refuse(bottom > top ? "BottomMargin" : "TopMargin", "the top and bottom margins, " + native_text(top) + " and " + native_text(bottom) +
                                ", leave no room on a page " + native_text(length) + " long" + unit);
    if (left + right >= width)
        refuse(right > left ? "RightMargin" : "LeftMargin", "the left and right margins, " + native_text(left) + " and " + native_text(right) +
                                 ", leave no room on a page " + native_text(width) + " wide" + unit);
    const int columns = page.Columns();
    const long double space = value(TBRPage::ColumnSpaceIndex);
    if (columns > 1 && width - left - right - (columns - 1) * space <= 0)
        refuse("Columns", std::to_string(columns) + " columns " + native_text(space) + " apart leave none of the " +
                              native_text(width - left - right) + " between the margins" + unit);
}

}  // namespace report
