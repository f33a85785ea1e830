#include "platform/data/ConnectionKeys.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/CodePages.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DBErrors.h"
#include "platform/data/Odbc.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"
#include "platform/os/SharedLibrary.h"
#include "platform/os/ToolOptions.h"

namespace data {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string driver_manager_folder() {
    const std::string sys = environment("ODBCSYSINI");
    return sys.empty() ? "/etc" : sys;
}

}  // namespace

std::vector<std::string> data_source_files() {
    std::vector<std::string> files;
    if (const std::string ini = environment("ODBCINI"); !ini.empty())
        files.push_back(ini);
    else if (const std::string home = environment("HOME"); !home.empty())
        files.push_back(home + "/.odbc.ini");
    files.push_back(driver_manager_folder() + "/odbc.ini");
    return files;
}

void note_driver_manager_files() {
    const std::string drivers = environment("ODBCINSTINI");
    std::vector<std::string> files = data_source_files();
    files.push_back(driver_manager_folder() + "/" + (drivers.empty() ? "odbcinst.ini" : drivers));
    if (const std::string home = environment("HOME"); !home.empty()) files.push_back(home + "/.odbcinst.ini");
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

// Each list gives the keys in their driver's spelling; they are matched
// without regard to case.
bool key_in(const std::string& key, Keys keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return LowerCase(key) == LowerCase(k); });
}

const char* spelling(const std::string& key, Keys keys) {
    for (const char* k : keys)
        if (LowerCase(key) == LowerCase(k)) return k;
    return nullptr;
}

// Keys every connection may use.
const Keys kCommonKeys = {"DRIVER", "Description"};
// The SQLite driver's database and the options of how it reads.
const Keys kSqliteKeys = {"Database",   "Timeout",   "StepAPI", "NoCreat", "NoTXN", "NoWCHAR",
                          "ShortNames", "LongNames", "BigInt",  "JDConv",  "FKSupport"};
// FreeTDS's server (host, host\instance), port, database, user, password,
// protocol version, character set and time-outs.
const Keys kFreeTdsKeys = {"Server", "Address",     "Port",          "Database", "UID",
                           "PWD",    "TDS_Version", "ClientCharset", "Timeout",  "ConnectTimeout"};
// Another driver registered on the system: what selects a server, a
// database and a user.
const Keys kOtherKeys = {"Server", "Port", "Database", "UID", "PWD"};
// The SQL Server form, translated into FreeTDS's keys, and the data sources.
const Keys kSqlServerKeys = {"provider", "data source", "addr",     "network address", "initial catalog",
                             "user id",  "user",        "password", "dsn",             "filedsn"};

const Keys& driver_keys(DriverKind kind) {
    return kind == DriverKind::sqlite ? kSqliteKeys : kind == DriverKind::freetds ? kFreeTdsKeys : kOtherKeys;
}

// The versions of SQL Server's protocol FreeTDS speaks. Without one it
// tries 7.4 and, when no answer comes, the older protocols of other
// servers, whose login waits for a reply without end.
const Keys kTdsVersions = {"7.0", "7.1", "7.2", "7.3", "7.4"};
const char* const kTdsVersion = "7.4";

// Whether a ClientCharset value names UTF-8 ("UTF-8", "utf8", ...): the
// data layer exchanges text with the driver as UTF-16 and reads numbers,
// dates and decimals as the driver's narrow text, which must be ASCII.
bool names_utf8(const std::string& value) {
    std::string v;
    for (char c : LowerCase(value))
        if (c != '-' && c != '_') v += c;
    return v == "utf8";
}

// The library a driver registered under `name` in odbcinst.ini uses ("" when
// no driver is registered so).
std::string registered_driver_library(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const char* key : {"Driver", "Driver64"})
        if (std::string library = odbc_profile_string(name, key, "odbcinst.ini"); !library.empty()) return library;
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
            if (os::same_file(path, odbc_profile_string(name, key, "odbcinst.ini"))) return true;
    return false;
}

// Whether a driver's library has wide entry points (asked once a library).
bool has_wide_entry_points(const std::string& driver) {
    const std::string library = driver.find('/') != std::string::npos ? driver : registered_driver_library(driver);
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    if (const auto it = known.find(library); it != known.end()) return it->second;
    const os::SharedLibrary loaded = os::SharedLibrary::open(library);
    return known[library] = loaded.symbol("SQLDriverConnectW") != nullptr;
}

// The kind of a driver the system has, or why it is none ("" then).
std::string driver_kind(const std::string& driver, DriverKind& kind) {
    std::string library;
    if (driver.find('/') != std::string::npos) {
        if (!installed_driver_library(driver))
            return "the connection names a driver library that is not installed: a connection loads no other code";
        library = driver;
    } else {
        library = registered_driver_library(driver);
        if (library.empty()) return "the connection's DRIVER is no driver registered on this system";
    }
    const std::string name = LowerCase(driver + " " + library);
    kind = name.find("sqlite") != std::string::npos ? DriverKind::sqlite
           : name.find("tds") != std::string::npos  ? DriverKind::freetds
                                                    : DriverKind::other;
    return {};
}

// Whether a value of a driver other than SQLite's goes in braces: the
// driver manager and the drivers would otherwise end it at a ';', read a
// leading '{' as the start of braces, or trim its blanks.
bool needs_braces(const std::string& value) {
    return value.find(';') != std::string::npos ||
           (!value.empty() && (value.front() == '{' || value.front() == ' ' || value.back() == ' ' ||
                               value.front() == '\t' || value.back() == '\t'));
}

// Why `value` cannot be carried to a driver of `kind` unchanged ("" when
// it can).
std::string carry_problem(DriverKind kind, const std::string& key, const std::string& value) {
    const std::string name = connection_key_name(key);
    if (value.find('\0') != std::string::npos)
        return "the value of " + name + " holds a NUL character, which ends a connection string";
    if (kind == DriverKind::sqlite) {
        // The SQLite driver splits at every ';' and knows no braces; the
        // driver manager would read a leading '{' as one.
        if (value.find(';') != std::string::npos)
            return "the value of " + name + " holds ';', which the SQLite driver would take for the start of another key";
        if (!value.empty() && value.front() == '{')
            return "the value of " + name + " begins with '{', which the driver manager would read as a quote";
        return {};
    }
    // A braced value ends at its first '}' for FreeTDS when a ';' follows,
    // at a '}' not doubled for the driver manager: only a value without '}'
    // reads alike in braces.
    if (needs_braces(value) && value.find('}') != std::string::npos)
        return "the value of " + name + " holds '}' and a character that needs braces, which the driver cannot take";
    return {};
}

}  // namespace

bool is_connection_key(const std::string& key) {
    const std::string k = key_trim(key);
    return key_in(k, kCommonKeys) || key_in(k, kSqliteKeys) || key_in(k, kFreeTdsKeys) || key_in(k, kOtherKeys) ||
           key_in(k, kSqlServerKeys);
}

bool is_password_key(const std::string& key) {
    const std::string k = LowerCase(key_trim(key));
    return k == "pwd" || k == "password";
}

std::string connection_key_name(const std::string& key) {
    return key.size() > 64 ? key.substr(0, 64) + "..." : key;
}

std::string repeated_key_problem(const ConnectionPairs& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (LowerCase(pairs[j].first) == LowerCase(pairs[i].first))
                return "the connection string gives " + connection_key_name(pairs[i].first) + " twice";
    return {};
}

std::string odbc_profile_string(const std::string& section, const char* key, const char* file) {
    note_driver_manager_files();
    std::vector<char> buf(65536);
    const int n =
        SQLGetPrivateProfileString(section.c_str(), key, "", buf.data(), static_cast<int>(buf.size()), file);
    return n > 0 ? std::string(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buf.size() - 1))
                 : std::string();
}

ConnectionPairs file_data_source_entries(const std::string& path) {
    std::string text;
    try {
        text = os::read_small_file(path, kMaxDataSourceFile);
    } catch (const Exception& e) {
        throw EDatabaseError("the file data source cannot be read: " + e.Message());
    }
    ConnectionPairs out;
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
        if (std::string key = key_trim(line.substr(0, eq)); !key.empty())
            out.emplace_back(key, key_trim(line.substr(eq + 1)));
    }
    return out;
}

bool is_sqlite_driver(const std::string& driver) {
    if (LowerCase(driver).find("sqlite") != std::string::npos) return true;
    return LowerCase(registered_driver_library(driver)).find("sqlite") != std::string::npos;
}

const std::string* DriverConnection::find(const std::string& key) const {
    for (const auto& [k, v] : attributes)
        if (LowerCase(k) == LowerCase(key)) return &v;
    return nullptr;
}

void DriverConnection::set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : attributes)
        if (LowerCase(k) == LowerCase(key)) {
            v = value;
            return;
        }
    attributes.emplace_back(key, value);
}

DriverConnection driver_connection(const std::string& connection_string, bool read_only) {
    const ConnectionPairs given = connection_attributes(connection_string);
    DriverConnection out;
    const auto driver = std::find_if(given.begin(), given.end(), [](const auto& p) { return LowerCase(p.first) == "driver"; });
    if (driver == given.end()) throw EDatabaseError("the connection names no driver");
    if (std::string problem = driver_kind(driver->second, out.kind); !problem.empty()) throw EDatabaseError(problem);
    // DRIVER first, then the others in the driver's spelling; a key that is
    // none of the driver's is refused by the check below.
    out.attributes.emplace_back("DRIVER", driver->second);
    for (const auto& [key, value] : given) {
        if (&key == &driver->first) continue;
        const char* name = spelling(key, kCommonKeys);
        if (!name) name = spelling(key, driver_keys(out.kind));
        out.attributes.emplace_back(name ? std::string(name) : key, value);
    }
    if (std::string problem = driver_connection_problem(out); !problem.empty()) throw EDatabaseError(problem);
    if (out.kind == DriverKind::sqlite) {
        // The driver reads a whole result before it hands over the first
        // row unless told to step through it: an endless or huge SELECT
        // would fill the memory before anything could be printed.
        if (!out.find("StepAPI")) out.set("StepAPI", "1");
        // A file opened as a read-only URI fails every change; a database in
        // memory holds nothing to change.
        if (const std::string* database = out.find("Database"); read_only && database) {
            const std::string file = sqlite_file_of_value(*database);
            out.set("Database", file.empty() ? "file:memory?mode=memory" : sqlite_read_only_uri(file));
        }
    } else if (out.kind == DriverKind::freetds) {
        if (const std::string* version = out.find("TDS_Version"); !version || version->empty())
            out.set("TDS_Version", kTdsVersion);
        out.set("ClientCharset", "UTF-8");
    }
    return out;
}

std::string driver_connection_problem(const DriverConnection& connection) {
    const auto& attributes = connection.attributes;
    for (const auto& [key, value] : attributes)
        if (std::string problem = connection_value_problem(key, value); !problem.empty()) return problem;
    if (std::string problem = repeated_key_problem(attributes); !problem.empty()) return problem;
    if (attributes.empty() || LowerCase(attributes.front().first) != "driver") return "the connection names no driver";
    DriverKind kind = DriverKind::other;
    if (std::string problem = driver_kind(attributes.front().second, kind); !problem.empty()) return problem;
    if (kind != connection.kind) return "the connection's DRIVER is not the driver its keys were checked for";
    for (const auto& [key, value] : attributes)
        if (!key_in(key, kCommonKeys) && !key_in(key, driver_keys(kind)))
            return "the connection sets " + connection_key_name(key) +
                   ", which is none of the keys a connection may use: those of its driver, data source, server, "
                   "port, database, user, password, time-outs and reading options";
    for (const auto& [key, value] : attributes)
        if (std::string problem = carry_problem(kind, key, value); !problem.empty()) return problem;
    if (kind == DriverKind::freetds) {
        if (const std::string* version = connection.find("TDS_Version");
            version && !version->empty() && !key_in(*version, kTdsVersions))
            return "the connection's TDS_Version is none of the versions of SQL Server's protocol the driver speaks "
                   "(7.0 to 7.4)";
        if (const std::string* charset = connection.find("ClientCharset"); charset && !names_utf8(*charset))
            return "the connection's ClientCharset is not UTF-8, the one character set a connection reads text in";
    }
    return {};
}

std::string driver_string(const DriverConnection& connection) {
    if (std::string problem = driver_connection_problem(connection); !problem.empty()) throw EDatabaseError(problem);
    std::string out;
    for (const auto& [key, value] : connection.attributes)
        out += key + "=" + (connection.kind != DriverKind::sqlite && needs_braces(value) ? "{" + value + "}" : value) +
               ";";
    // The driver manager takes the string's length as a SQLSMALLINT.
    if (const std::size_t units = core::utf8_to_utf16(out).size(); units > 32767)
        throw EDatabaseError("the connection string, with the driver's path and options, is " + std::to_string(units) +
                             " characters long: the ODBC driver manager takes at most 32767");
    return out;
}

bool takes_wide_text(const DriverConnection& connection) {
    const std::string* driver = connection.find("DRIVER");
    return driver && has_wide_entry_points(*driver);
}

std::string connection_string_problem(const std::string& connection_string) {
    try {
        (void)driver_connection(connection_string, false);
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

}  // namespace data
