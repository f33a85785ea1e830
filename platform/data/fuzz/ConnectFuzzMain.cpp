// libFuzzer target over connections, made through the real driver manager
// (unixODBC) to a small recording driver (tests/recording_driver/RecordingDriver.c)
// registered in an odbcinst.ini of the program's own, under the names
// SQLite3, FreeTDS, Recorder and Recorder Wide, so that each kind of driver
// is stood in for.
//
// An input is a connection string, then, after a byte 0x1D, the text of the
// file data source f.dsn in the working folder, then, after another 0x1D,
// the text of odbc.ini (the data sources a DSN names). Each text is read
// into the connection it asks for (driver_connection, plain and read-only);
// it must end in a connection or in Exception (EDatabaseError for what
// cannot be passed), never a crash, a hang or another exception. Every
// connection that may be made, and whose driver is a recording one, is made
// (OdbcConnection::connect), and what is promised is checked on what really
// happened:
// - the driver manager loaded the registered driver, and mapped nothing
//   else into the process as it connected;
// - the driver received the text through the narrow entry point, and read
//   as that driver reads it (each reader below written from the drivers'
//   measured behaviour, not from the builder), it gives exactly the
//   attributes that were checked, in order, and only keys that driver may
//   take;
// - the process's environment is as it was (the driver manager's DMEnvAttr
//   would set it);
// - no file was made or changed in the working folder, nor at any name a
//   value of the string or of its data sources gives.
// A connection to an installed driver (a path to the system's SQLite or
// FreeTDS library) is built and read as that driver reads it, not made.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/SysUtils.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/Odbc.h"
#include "platform/os/Files.h"
#include "platform/os/ToolOptions.h"
#include "tests/recording_driver/RecordingDrivers.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using Pairs = data::ConnectionPairs;

// A broken promise: said, then the program stops.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "connect_fuzz: %s\n", what);
    __builtin_trap();
}

// The SQLite ODBC driver (0.9998): after any run of ';', a key runs to the
// next '=' (across a ';'), its value to the next ';'; no quotes, no braces,
// no blanks trimmed.
std::optional<Pairs> sqlite_driver_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ';') ++i;
        if (i >= text.size()) break;
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        const std::size_t semi = text.find(';', eq + 1);
        out.emplace_back(text.substr(i, eq - i),
                         text.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1));
        i = semi == std::string::npos ? text.size() : semi;
    }
    return out;
}

// FreeTDS's ODBC driver (1.3.17): KEY=VALUE up to ';'; a value that begins
// with '{' runs to the first '}' followed by ';' or the end of the text,
// nothing unescaped.
std::optional<Pairs> freetds_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos || text.find(';', i) < eq) return std::nullopt;
        std::size_t p = eq + 1, end;
        std::string value;
        if (p < text.size() && text[p] == '{') {
            std::size_t close = p + 1;
            for (;; ++close) {
                close = text.find('}', close);
                if (close == std::string::npos) return std::nullopt;
                if (close + 1 == text.size() || text[close + 1] == ';') break;
            }
            value = text.substr(p + 1, close - p - 1);
            end = close + 1;
        } else {
            end = std::min(text.find(';', p), text.size());
            value = text.substr(p, end - p);
        }
        out.emplace_back(text.substr(i, eq - i), std::move(value));
        i = end + 1;
    }
    return out;
}

// Another driver, as ODBC's grammar has it: KEY=VALUE up to ';'; a value in
// braces runs to a '}' that is not doubled ("}}" stands for '}'), and only
// ';' or the end may follow it.
std::optional<Pairs> odbc_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos || text.find(';', i) < eq) return std::nullopt;
        std::string key = text.substr(i, eq - i), value;
        std::size_t p = eq + 1;
        if (p < text.size() && text[p] == '{') {
            for (++p;; ++p) {
                if (p >= text.size()) return std::nullopt;
                if (text[p] != '}') {
                    value += text[p];
                } else if (p + 1 < text.size() && text[p + 1] == '}') {
                    value += '}';
                    ++p;
                } else {
                    break;
                }
            }
            ++p;
            if (p < text.size() && text[p] != ';') return std::nullopt;
        } else {
            const std::size_t semi = text.find(';', p);
            value = text.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            p = semi == std::string::npos ? text.size() : semi;
        }
        out.emplace_back(std::move(key), std::move(value));
        i = p + 1;
    }
    return out;
}

std::optional<Pairs> driver_reads(data::DriverKind kind, const std::string& text) {
    return kind == data::DriverKind::sqlite ? sqlite_driver_reads(text)
           : kind == data::DriverKind::freetds ? freetds_reads(text)
                                               : odbc_reads(text);
}

// The keys each driver may be given, as documented for connections.
bool allowed(data::DriverKind kind, const std::string& key) {
    const std::string k = LowerCase(key);
    auto in = [&](std::initializer_list<const char*> keys) {
        for (const char* name : keys)
            if (k == name) return true;
        return false;
    };
    if (in({"driver", "description"})) return true;
    switch (kind) {
        case data::DriverKind::sqlite:
            return in({"database", "timeout", "stepapi", "nocreat", "notxn", "nowchar", "shortnames", "longnames",
                       "bigint", "jdconv", "fksupport"});
        case data::DriverKind::freetds:
            return in({"server", "address", "port", "database", "uid", "pwd", "tds_version", "clientcharset",
                       "timeout", "connecttimeout"});
        default: return in({"server", "port", "database", "uid", "pwd"});
    }
}

bool same(const Pairs& read, const Pairs& checked) {
    if (read.size() != checked.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i)
        if (LowerCase(read[i].first) != LowerCase(checked[i].first) || read[i].second != checked[i].second)
            return false;
    return true;
}

// What a driver of `kind` reads of the bytes it was handed: FreeTDS reads
// them as ISO 8859-1, the others as they are (UTF-8).
std::string as_read(data::DriverKind kind, const std::string& bytes) {
    if (kind != data::DriverKind::freetds) return bytes;
    std::string out;
    for (unsigned char c : bytes) core::append_utf8(out, c);
    return out;
}

// The built text, read as its driver reads it, gives exactly the checked
// attributes and only keys that driver may take.
void check_reading(const data::DriverConnection& connection, const std::string& text) {
    const std::optional<Pairs> driver = driver_reads(connection.kind, text);
    if (!driver || !same(*driver, connection.attributes)) broken("the driver reads other pairs than those checked");
    for (const auto& [key, value] : *driver)
        if (!allowed(connection.kind, key)) broken("the driver reads a key it may not take");
}

// The files mapped into the process now.
std::set<std::string> mapped_now() {
    std::set<std::string> out;
    const std::string maps = os::read_system_file("/proc/self/maps");
    std::size_t start = 0;
    while (start < maps.size()) {
        const std::size_t end = std::min(maps.find('\n', start), maps.size());
        if (const std::size_t slash = maps.find('/', start); slash < end) out.insert(maps.substr(slash, end - slash));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> environment_now() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    std::sort(out.begin(), out.end());
    return out;
}

// What a name holds now: nothing, or its kind, size and time of change.
std::string file_state(const std::string& name) {
    struct stat st {};
    if (name.empty() || name.size() > 4000 || name.find('\0') != std::string::npos || ::lstat(name.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

std::map<std::string, std::string> folder_state(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const os::DirEntry& entry : os::list_dir(folder)) out[entry.name] = file_state(folder + "/" + entry.name);
    return out;
}

struct Setup {
    std::string root;     // the drivers' registration, the data sources, the log
    std::string working;  // the working folder
    std::optional<test_support::RecordingDrivers> drivers;
    std::set<std::string> recorders;  // the recording drivers' libraries

    Setup() {
        root = os::create_temp_dir(os::temp_dir(), "connect-fuzz");
        if (root.empty()) broken("no scratch folder");
        working = root + "/work";
        if (!os::make_dir(working) || ::chdir(working.c_str()) != 0) broken("no working folder");
        drivers.emplace(root);
        drivers->set_environment();
        for (const char* name : {"recording_sqliteodbc", "recording_tdsodbc", "recording_odbc", "recording_wide_odbc"})
            recorders.insert(test_support::RecordingDrivers::library(name));
        // What the driver manager maps for itself as it is first used.
        for (const char* driver : {"SQLite3", "FreeTDS", "Recorder", "Recorder Wide"}) {
            data::OdbcConnection connection;
            connection.connect(data::driver_connection(std::string("DRIVER=") + driver, false), 5);
        }
        if (drivers->connects().size() != 4) broken("the recording drivers were not each connected once");
        drivers->clear();
    }
};

Setup& setup() {
    static Setup* const s = new Setup();
    return *s;
}

// Connects as a run does and checks what happened (above).
void check_connect(Setup& s, const data::DriverConnection& connection, const std::vector<std::string>& names) {
    const std::string library = connection.attributes.front().second;
    if (!s.recorders.count(library)) return;
    // A named instance is asked of a server on the network first.
    if (const std::string* server = connection.find("Server");
        server && connection.kind == data::DriverKind::freetds && server->find('\\') != std::string::npos)
        return;
    std::map<std::string, std::string> named;
    for (const std::string& name : names)
        if (!os::same_file(name, s.drivers->log())) named[name] = file_state(name);
    const auto folder = folder_state(s.working);
    const std::vector<std::string> environment = environment_now();
    const std::set<std::string> mapped = mapped_now();
    s.drivers->clear();
    {
        data::OdbcConnection odbc;
        try {
            odbc.connect(connection, 5);
        } catch (const data::OdbcError&) {
            broken("the driver manager refused the text (the recording driver takes every connect)");
        }
    }
    const auto connects = s.drivers->connects();
    if (connects.size() != 1) broken("the recording driver was not connected once");
    if (connects.front().wide) broken("the text went through the wide entry point");
    const auto& received = connects.front();
    // The driver reads the checked attributes; the connect tells the
    // SQLite driver to wait a millisecond on a locked file (the waiting is
    // SQLite's own, bounded by the login time-out) in place of its Timeout.
    // A FreeTDS database outside ISO 8859-1 is chosen once connected.
    data::DriverConnection expected = connection;
    if (expected.kind == data::DriverKind::sqlite) expected.set("Timeout", "1");
    const std::string after_login = data::database_after_login(connection);
    if (!after_login.empty())
        std::erase_if(expected.attributes, [](const auto& pair) { return LowerCase(pair.first) == "database"; });
    check_reading(expected, as_read(connection.kind, received.text));
    if (received.catalog != after_login || (!after_login.empty() && !received.catalog_wide))
        broken("the database chosen once connected is not the one checked");
    for (const std::string& file : received.mapped)
        if (!mapped.count(file) && file != library) {
            std::fprintf(stderr, "connect_fuzz: mapped %s\n", file.c_str());
            broken("a file other than the driver's library was mapped");
        }
    if (received.environment != environment || environment_now() != environment) broken("the environment changed");
    if (folder_state(s.working) != folder) broken("the working folder changed");
    for (const auto& [name, state] : named)
        if (file_state(name) != state) broken("a file a value names was made or changed");
}

// The values of a connection string and of data source texts: the names a
// driver might make or write a file at.
void add_values(const std::string& text, std::vector<std::string>& names) {
    for (const auto& [key, value] : data::parse_connection_string(text)) names.push_back(value);
}

void add_lines(const std::string& text, std::vector<std::string>& names) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            std::string value = line.substr(eq + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            names.push_back(value);
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\x1d');
    const std::size_t second = first == std::string::npos ? first : input.find('\x1d', first + 1);
    const std::string text = input.substr(0, first);
    const std::string file_dsn =
        first == std::string::npos ? std::string() : input.substr(first + 1, second == std::string::npos ? second : second - first - 1);
    const std::string data_sources = second == std::string::npos ? std::string() : input.substr(second + 1);
    test_support::write_file(s.working + "/f.dsn", file_dsn);
    test_support::write_file(s.root + "/odbc.ini", data_sources);
    std::vector<std::string> names;
    add_values(text, names);
    add_lines(file_dsn, names);
    add_lines(data_sources, names);
    for (const bool read_only : {false, true}) {
        try {
            const data::DriverConnection connection = data::driver_connection(text, read_only);
            try {
                (void)data::driver_string(connection);
            } catch (const Exception&) {
                continue;
            }
            data::DriverConnection sent = connection;
            if (!data::database_after_login(connection).empty())
                std::erase_if(sent.attributes, [](const auto& pair) { return LowerCase(pair.first) == "database"; });
            check_reading(sent, as_read(connection.kind, data::driver_manager_text(connection)));
            check_connect(s, connection, names);
        } catch (const Exception&) {
        }
    }
    return 0;
}
