/*
 * Sets up a private ODBC configuration for a test and reads back what the recording driver logged.
 * The constructor writes odbcinst.ini and an empty odbc.ini, then empties the log.
 * shell_environment or set_environment points a run at that folder and that log. connects parses
 * the log line by line: each "connect" line starts a record, and the tagged lines after it fill
 * that record.
 */
#include "tests/recording_driver/RecordingDrivers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/CodePages.h"
#include "tests/support/TestSupport.h"

namespace test_support {

namespace {

// Turns pairs of hex digits into bytes, so "4142" gives "AB". A lone trailing digit is dropped,
// and std::stoi throws on a pair it cannot parse.
std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Reads each group of four hex digits as one UTF-16 unit and returns their UTF-8, so "00410042"
// gives "AB". Fewer than four trailing digits are dropped.
std::string hex_units(const std::string& hex) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
        units.push_back(static_cast<std::uint16_t>(std::stoi(hex.substr(i, 4), nullptr, 16)));
    return core::utf16_to_utf8(units);
}

}  // namespace

RecordingDrivers::RecordingDrivers(const std::string& folder, const std::string& more) : folder_(folder) {
    // `more` goes after the four fixed sections, so extra drivers are added rather than put in
    // their place.
    write_file(folder_ + "/odbcinst.ini",
               "[SQLite3]\nDriver=" + library("recording_sqliteodbc") + "\n\n[FreeTDS]\nDriver=" +
                   library("recording_tdsodbc") + "\n\n[Recorder]\nDriver=" + library("recording_odbc") +
                   "\n\n[Recorder Wide]\nDriver=" + library("recording_wide_odbc") + "\n\n" + more);
    write_file(folder_ + "/odbc.ini", "");
    // Empties the log so connects() sees only connects made under this setup.
    clear();
}

std::string RecordingDrivers::library(const std::string& name) {
    return std::string(RECORDING_DRIVERS_DIR) + "/lib" + name + ".so";
}

std::string RecordingDrivers::shell_environment() const {
    // The trailing space lets a command follow the prefix directly.
    return "ODBCSYSINI=" + shell_quote(folder_) + " ODBCINSTINI=odbcinst.ini ODBCINI=" +
           shell_quote(folder_ + "/odbc.ini") + " HOME=" + shell_quote(folder_) +
           " TAMBLERO_RECORDING_LOG=" + shell_quote(log()) + " ";
}

void RecordingDrivers::set_environment() const {
    ::setenv("ODBCSYSINI", folder_.c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", (folder_ + "/odbc.ini").c_str(), 1);
    ::setenv("HOME", folder_.c_str(), 1);
    ::setenv("TAMBLERO_RECORDING_LOG", log().c_str(), 1);
}

std::vector<RecordedConnect> RecordingDrivers::connects() const {
    std::vector<RecordedConnect> out;
    std::ifstream in(log(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::string tag = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (tag == "connect") {
            out.emplace_back();
            out.back().wide = rest == "wide";
        } else if (out.empty()) {
            continue;
        } else if (tag == "text") {
            out.back().text = out.back().wide ? hex_units(rest) : hex_bytes(rest);
        } else if (tag == "env") {
            out.back().environment.push_back(hex_bytes(rest));
        } else if (tag == "map") {
            out.back().mapped.push_back(rest);
        } else if (tag == "catalog") {
            // The first word of the line picks the decoding ("wide" means UTF-16 hex). With no
            // space after it, the catalog stays empty.
            const std::size_t blank = rest.find(' ');
            out.back().catalog_wide = rest.substr(0, blank) == "wide";
            const std::string hex = blank == std::string::npos ? "" : rest.substr(blank + 1);
            out.back().catalog = out.back().catalog_wide ? hex_units(hex) : hex_bytes(hex);
        } else if (tag == "end") {
            // Duplicate mapped files are removed, but duplicate environment entries are kept. Both
            // lists are sorted, so tests can compare them regardless of order.
            auto& mapped = out.back().mapped;
            std::sort(mapped.begin(), mapped.end());
            mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
            std::sort(out.back().environment.begin(), out.back().environment.end());
        }
    }
    return out;
}

void RecordingDrivers::clear() const { write_file(log(), ""); }

}  // namespace test_support
