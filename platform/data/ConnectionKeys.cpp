#include "platform/data/ConnectionKeys.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/core/SysUtils.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DBErrors.h"
#include "platform/data/Odbc.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"
#include "platform/os/ToolOptions.h"

namespace data {

void note_driver_manager_files() {
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string sys = env("ODBCSYSINI").empty() ? "/etc" : env("ODBCSYSINI");
    const std::string drivers = env("ODBCINSTINI").empty() ? "odbcinst.ini" : env("ODBCINSTINI");
    std::vector<std::string> files{sys + "/" + drivers, sys + "/odbc.ini"};
    if (!env("ODBCINI").empty()) files.push_back(env("ODBCINI"));
    if (const std::string home = env("HOME"); !home.empty()) {
        files.push_back(home + "/.odbcinst.ini");
        if (env("ODBCINI").empty()) files.push_back(home + "/.odbc.ini");
    }
    for (const std::string& file : files) os::note_read_file(file);
}

namespace {

std::string key_trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

using Keys = std::initializer_list<const char*>;

bool key_in(const std::string& key, Keys keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// Keys every connection may use.
const Keys kCommonKeys = {"driver", "dsn", "description"};
// The SQLite driver's database and the options of how it reads.
const Keys kSqliteKeys = {"database",   "timeout",   "stepapi", "nocreat", "notxn", "nowchar",
                          "shortnames", "longnames", "bigint",  "jdconv",  "fksupport"};
// FreeTDS's server (host, host\instance), port, database, user, password,
// protocol version, character set and time-outs.
const Keys kFreeTdsKeys = {"server", "address", "port",          "database", "uid",
                           "pwd",    "tds_version", "clientcharset", "timeout",  "connecttimeout"};
// Another driver registered on the system: what selects a server, a
// database and a user.
const Keys kOtherKeys = {"server", "port", "database", "uid", "pwd"};
// The SQL Server form, translated into FreeTDS's keys.
const Keys kSqlServerKeys = {"provider", "data source", "addr", "network address", "initial catalog",
                             "user id",  "user",        "password", "filedsn"};

std::string profile_string(const std::string& section, const char* key, const char* file) {
    note_driver_manager_files();
    std::vector<char> buf(65536);
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", buf.data(), static_cast<int>(buf.size()), file);
    return n > 0 ? std::string(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buf.size() - 1))
                 : std::string();
}

const std::string* first_value(const std::vector<std::pair<std::string, std::string>>& pairs, const char* key) {
    for (const auto& [k, v] : pairs)
        if (LowerCase(k) == key) return &v;
    return nullptr;
}

// The library a driver registered under `name` in odbcinst.ini uses ("" when
// no driver is registered so).
std::string registered_driver_library(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const char* key : {"Driver", "Driver64"})
        if (std::string library = profile_string(name, key, "odbcinst.ini"); !library.empty()) return library;
    return {};
}

// Whether a driver named by its library's path is one the system has: a
// library of the system's driver folders, or the library of a driver
// registered in odbcinst.ini.
bool installed_driver_library(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (os::same_file(path, find_driver(path.substr(slash + 1)))) return true;
    std::vector<char> names(65536);
    WORD n = 0;
    note_driver_manager_files();
    if (!SQLGetInstalledDrivers(names.data(), static_cast<WORD>(names.size() - 1), &n)) return false;
    for (const char* name = names.data(); *name && name < names.data() + names.size(); name += std::strlen(name) + 1)
        for (const char* key : {"Driver", "Driver64"})
            if (os::same_file(path, profile_string(name, key, "odbcinst.ini"))) return true;
    return false;
}

// The odbc.ini files the driver manager reads a data source from (the
// user's, then the system's), read first as small settings files: one
// that is a FIFO, a device or a huge file is refused before the driver
// manager would wait on it or read it without end.
void check_data_source_files() {
    std::vector<std::string> files;
    if (const char* ini = std::getenv("ODBCINI"); ini && *ini)
        files.emplace_back(ini);
    else if (const char* home = std::getenv("HOME"); home && *home)
        files.push_back(std::string(home) + "/.odbc.ini");
    const char* sys = std::getenv("ODBCSYSINI");
    files.push_back(std::string(sys && *sys ? sys : "/etc") + "/odbc.ini");
    for (const std::string& file : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        try {
            (void)os::read_small_file(file, 1 << 20);
        } catch (const Exception& e) {
            throw EDatabaseError("the data sources cannot be read: " + e.Message());
        }
    }
}

// The entries of a data source of odbc.ini.
std::vector<std::pair<std::string, std::string>> data_source_entries(const std::string& dsn) {
    check_data_source_files();
    std::vector<std::pair<std::string, std::string>> out;
    const std::string keys = profile_string(dsn, nullptr, "odbc.ini");
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = keys.find('\0', start);
        const std::string key = keys.substr(start, end == std::string::npos ? end : end - start);
        if (!key.empty()) out.emplace_back(key, profile_string(dsn, key.c_str(), "odbc.ini"));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// A pair as the driver manager reads it: KEY=VALUE up to ';', or a value in
// braces up to its '}'.
struct RawPair {
    std::string key, value;
};

std::vector<RawPair> driver_manager_pairs(const std::string& odbc_string) {
    std::vector<RawPair> out;
    std::size_t i = 0;
    while (i < odbc_string.size()) {
        const std::size_t eq = odbc_string.find_first_of("=;", i);
        if (eq == std::string::npos) {
            // A piece without '=' at the end: a key the driver manager still reads.
            if (!key_trim(odbc_string.substr(i)).empty()) out.push_back({key_trim(odbc_string.substr(i)), {}});
            break;
        }
        if (odbc_string[eq] == ';') {
            if (!key_trim(odbc_string.substr(i, eq - i)).empty()) out.push_back({key_trim(odbc_string.substr(i, eq - i)), {}});
            i = eq + 1;
            continue;
        }
        RawPair pair{key_trim(odbc_string.substr(i, eq - i)), {}};
        const std::size_t start = eq + 1;
        std::size_t end;
        if (start < odbc_string.size() && odbc_string[start] == '{') {
            const std::size_t close = odbc_string.find('}', start + 1);
            const std::size_t stop = close == std::string::npos ? odbc_string.size() : close;
            pair.value = odbc_string.substr(start + 1, stop - start - 1);
            end = odbc_string.find(';', stop);
        } else {
            end = odbc_string.find(';', start);
            pair.value = odbc_string.substr(start, end == std::string::npos ? end : end - start);
        }
        out.push_back(std::move(pair));
        i = end == std::string::npos ? odbc_string.size() : end + 1;
    }
    return out;
}

// A key as a message names it: keys are no secrets, but one may be long.
std::string key_name(const std::string& key) { return key.size() > 64 ? key.substr(0, 64) + "..." : key; }

std::size_t value_limit(const std::string& key) {
    if (key == "driver") return 1000;
    if (key == "dsn") return 32;
    // A path of 4,096 bytes as a read-only URI, every byte percent-coded.
    if (key == "database") return 16384;
    return 1024;
}

enum class DriverKind { sqlite, freetds, other };

}  // namespace

bool is_connection_key(const std::string& key) {
    const std::string k = LowerCase(key_trim(key));
    return key_in(k, kCommonKeys) || key_in(k, kSqliteKeys) || key_in(k, kFreeTdsKeys) || key_in(k, kOtherKeys) ||
           key_in(k, kSqlServerKeys);
}

bool is_password_key(const std::string& key) {
    const std::string k = LowerCase(key_trim(key));
    return k == "pwd" || k == "password";
}

std::vector<std::pair<std::string, std::string>> file_data_source_entries(const std::string& path) {
    std::string text;
    try {
        text = os::read_small_file(path, kMaxDataSourceFile);
    } catch (const Exception& e) {
        throw EDatabaseError("the file data source cannot be read: " + e.Message());
    }
    std::vector<std::pair<std::string, std::string>> out;
    bool in_odbc = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = key_trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            in_odbc = LowerCase(line) == "[odbc]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!in_odbc || eq == std::string::npos) continue;
        if (std::string key = key_trim(line.substr(0, eq)); !key.empty()) out.emplace_back(key, key_trim(line.substr(eq + 1)));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> driver_attributes(const std::string& connection_string) {
    auto pairs = parse_connection_string(connection_string);
    std::vector<std::pair<std::string, std::string>> more;
    if (const std::string* dsn = first_value(pairs, "dsn"); dsn && !dsn->empty()) more = data_source_entries(*dsn);
    if (const std::string* file = first_value(pairs, "filedsn"); file && !file->empty())
        for (auto& pair : file_data_source_entries(*file)) more.push_back(std::move(pair));
    for (auto& [key, value] : more)
        if (!first_value(pairs, LowerCase(key).c_str())) pairs.emplace_back(std::move(key), std::move(value));
    return pairs;
}

bool is_sqlite_driver(const std::string& driver) {
    if (LowerCase(driver).find("sqlite") != std::string::npos) return true;
    return LowerCase(registered_driver_library(driver)).find("sqlite") != std::string::npos;
}

std::string connection_string_problem(const std::string& odbc_string) {
    const std::vector<RawPair> pairs = driver_manager_pairs(odbc_string);
    // Every value is measured before anything reads it.
    auto too_long = [](const std::string& key, const std::string& value) -> std::string {
        const std::size_t limit = value_limit(LowerCase(key));
        if (value.size() <= limit) return {};
        return "the value of " + key_name(key) + " in the connection string is longer than a connection takes (" +
               std::to_string(value.size()) + " bytes, at most " + std::to_string(limit) + ")";
    };
    for (const RawPair& pair : pairs)
        if (std::string problem = too_long(pair.key, pair.value); !problem.empty()) return problem;
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const RawPair& pair : pairs) {
        const std::string k = LowerCase(pair.key);
        for (const auto& [seen, value] : attributes)
            if (LowerCase(seen) == k) return "the connection string gives " + key_name(pair.key) + " twice";
        attributes.emplace_back(pair.key, pair.value);
    }
    // A data source's entries are read as the driver will read them.
    if (const std::string* dsn = first_value(attributes, "dsn")) {
        const auto entries = data_source_entries(*dsn);
        if (entries.empty()) return "the connection's DSN is no data source registered on this system";
        for (const auto& [key, value] : entries) {
            if (std::string problem = too_long(key, value); !problem.empty()) return problem;
            if (!first_value(attributes, LowerCase(key).c_str())) attributes.emplace_back(key, value);
        }
    }
    // The driver is code: only a driver the system has.
    DriverKind kind = DriverKind::other;
    if (const std::string* driver = first_value(attributes, "driver")) {
        std::string library;
        if (driver->find('/') != std::string::npos) {
            if (!installed_driver_library(*driver))
                return "the connection names a driver library that is not installed: a connection loads no other code";
            library = *driver;
        } else {
            library = registered_driver_library(*driver);
            if (library.empty()) return "the connection's DRIVER is no driver registered on this system";
        }
        const std::string name = LowerCase(*driver + " " + library);
        kind = name.find("sqlite") != std::string::npos ? DriverKind::sqlite
               : name.find("tds") != std::string::npos  ? DriverKind::freetds
                                                        : DriverKind::other;
    }
    const Keys& allowed = kind == DriverKind::sqlite ? kSqliteKeys : kind == DriverKind::freetds ? kFreeTdsKeys : kOtherKeys;
    for (const RawPair& pair : pairs) {
        const std::string k = LowerCase(pair.key);
        if (!key_in(k, kCommonKeys) && !key_in(k, allowed))
            return "the connection sets " + key_name(pair.key) +
                   ", which is none of the keys a connection may use: those of its driver, data source, server, "
                   "port, database, user, password, time-outs and reading options";
    }
    for (const auto& [key, value] : attributes)
        if (!key_in(LowerCase(key), kCommonKeys) && !key_in(LowerCase(key), allowed))
            return "the connection's data source sets " + key_name(key) +
                   ", which is none of the keys a connection may use: those of its driver, server, port, database, "
                   "user, password, time-outs and reading options";
    // The SQLite driver knows no braces: a ';' in a value would start a key
    // of its own.
    if (kind == DriverKind::sqlite)
        for (const RawPair& pair : pairs)
            if (LowerCase(pair.key) != "database" && pair.value.find(';') != std::string::npos)
                return "the value of " + key_name(pair.key) +
                       " holds ';', which the SQLite driver would take for the next option";
    // The driver manager takes the string's length as a SQLSMALLINT.
    if (const std::size_t units = core::utf8_to_utf16(odbc_string).size(); units > 32767)
        return "the connection string, with the driver's path and options, is " + std::to_string(units) +
               " characters long: the ODBC driver manager takes at most 32767";
    return {};
}

}  // namespace data
