#pragma once
// What a layout must hold beyond what its properties' readers check: a page
// its rows fit on.

#include <string>

class TCustomBandReport;

namespace report {

// Refuses a page no row fits on (EReadError "Error reading R.Page.NAME:
// ... (FILE)"): a negative margin or column space, a length or width of 0
// or less, margins that leave no room between them, and columns that leave
// none beside each other.
void check_page(const TCustomBandReport& report, const std::string& file);

}  // namespace report
