#pragma once
// The recording ODBC driver (RecordingDriver.c) registered for a test: an
// odbcinst.ini of the test's own registers its libraries, and a run given
// the variables below reads that file (and an empty odbc.ini beside it) in
// place of the system's, and has each connect recorded. So a test connects
// through the real driver manager, as a user's run does, and sees what the
// driver received, the environment the process had and the files it had
// mapped at that moment.

#include <string>
#include <vector>

namespace test_support {

// One connect as the driver received it.
struct RecordedConnect {
    bool wide = false;                     // through SQLDriverConnectW
    std::string text;                      // the bytes (narrow), or the UTF-8 of the UTF-16 units (wide)
    std::vector<std::string> environment;  // NAME=VALUE, as the process had them
    std::vector<std::string> mapped;       // the files the process had mapped, each once, sorted
    std::string catalog;                   // a database chosen once connected (UTF-8), "" when none
    bool catalog_wide = false;             // chosen through the wide entry point
};

class RecordingDrivers {
public:
    // Writes `folder`/odbcinst.ini registering "SQLite3" (a library the data
    // layer takes for the SQLite driver, narrow entry points only),
    // "FreeTDS" (taken for FreeTDS, with wide entry points), "Recorder" and
    // "Recorder Wide" (another driver, without and with wide entry points),
    // then `more` (lines of other sections), and an empty `folder`/odbc.ini.
    explicit RecordingDrivers(const std::string& folder, const std::string& more = {});

    // The full path of a library of the driver: "recording_sqliteodbc",
    // "recording_tdsodbc", "recording_odbc", "recording_wide_odbc".
    static std::string library(const std::string& name);

    const std::string& folder() const { return folder_; }
    // The file each connect is recorded in.
    std::string log() const { return folder_ + "/connects.log"; }
    // The variables of a run, as a shell command's prefix ("NAME='value' ...").
    std::string shell_environment() const;
    // The same variables set in this process (a test or program that
    // connects itself).
    void set_environment() const;

    // The connects recorded so far, in order.
    std::vector<RecordedConnect> connects() const;
    // Forgets them.
    void clear() const;

private:
    std::string folder_;
};

}  // namespace test_support
