#include "platform/data/ConnectionKeys.h"

#include <glob.h>
#include <odbcinst.h>

#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DBErrors.h"
#include "platform/data/Odbc.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"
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

// The library a driver registered under `name` in odbcinst.ini names, as
// written there ("" when no driver is registered so).
std::string registered_driver_library(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const char* key : {"Driver", "Driver64"})
        if (std::string library = odbc_profile_string(name, key, "odbcinst.ini"); !library.empty()) return library;
    return {};
}

// The folders of a loader settings file (/etc/ld.so.conf), its includes
// followed (a few levels deep at most).
void add_loader_conf_folders(const std::string& file, std::vector<std::string>& folders, int depth) {
    if (depth > 4) return;
    const os::SmallFile conf = os::load_small_file(file, std::size_t(1) << 20);
    if (conf.error) return;
    std::size_t start = 0;
    while (start < conf.bytes.size()) {
        std::size_t end = conf.bytes.find('\n', start);
        if (end == std::string::npos) end = conf.bytes.size();
        std::string line = conf.bytes.substr(start, end - start);
        start = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = key_trim(line);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = key_trim(line.substr(8));
            if (!pattern.empty() && pattern.front() != '/') pattern = "/etc/" + pattern;
            glob_t found{};
            if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
                for (std::size_t i = 0; i < found.gl_pathc; ++i)
                    add_loader_conf_folders(found.gl_pathv[i], folders, depth + 1);
            ::globfree(&found);
            continue;
        }
        if (line.rfind("hwcap", 0) == 0) continue;
        for (std::size_t p = 0; p < line.size();) {
            const std::size_t q = std::min(line.find_first_of(" \t:,=", p), line.size());
            if (q > p) folders.push_back(line.substr(p, q - p));
            p = q + 1;
        }
    }
}

// The folders where a library named without a '/' is looked for, in order:
// the driver manager's own driver folder (the multiarch ODBC folder, where
// unixODBC looks first), then the dynamic loader's search path
// (LD_LIBRARY_PATH, the folders of /etc/ld.so.conf, the system's own).
// Only absolute folders: an empty or relative entry would be the working
// folder, where the libraries of a bundle a user unpacked may lie.
std::vector<std::string> library_folders() {
    std::vector<std::string> listed{TAMBLERO_ODBC_DRIVER_DIR};
    const std::string library_path = environment("LD_LIBRARY_PATH");
    for (std::size_t p = 0; p < library_path.size();) {
        const std::size_t q = std::min(library_path.find_first_of(":;", p), library_path.size());
        listed.push_back(library_path.substr(p, q - p));
        p = q + 1;
    }
    add_loader_conf_folders("/etc/ld.so.conf", listed, 0);
    std::string system_lib = TAMBLERO_ODBC_DRIVER_DIR;  // /usr/lib/<arch>/odbc
    system_lib.erase(system_lib.rfind('/'));
    const std::string arch = system_lib.substr(system_lib.rfind('/'));
    for (const std::string& folder : {"/lib" + arch, system_lib, std::string("/lib"), std::string("/usr/lib"),
                                      std::string("/lib64"), std::string("/usr/lib64")})
        listed.push_back(folder);
    std::vector<std::string> folders;
    for (std::string folder : listed) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!folder.empty() && folder.front() == '/' &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

// The absolute path of the library a driver's registration names: an
// absolute path as it stands; a name without a '/' looked for in the
// library folders (library_folders), never in the working folder; "" for
// a relative path, or a name found nowhere.
std::string registered_library_path(const std::string& library) {
    if (library.empty()) return {};
    if (library.front() == '/') return library;
    if (library.find('/') != std::string::npos) return {};
    for (const std::string& folder : library_folders()) {
        const std::string path = folder + "/" + library;
        if (const auto status = os::file_status(path); status && status->kind == os::FileKind::regular) return path;
    }
    return {};
}

// The drivers known by their usual names (FreeTDS, SQLite3), found in the
// system's driver folders when odbcinst.ini does not register them.
std::string usual_driver_library(const std::string& name) {
    const std::string n = LowerCase(name);
    const char* library = nullptr;
    if (n == "freetds" || n == "tds" || n == "tdsodbc")
        library = "libtdsodbc.so";
    else if (n == "sqlite3" || n == "sqlite" || n == "sqlite3 odbc driver")
        library = "libsqlite3odbc.so";
    return library ? find_driver(library) : std::string();
}

// The library of a driver named by its name: the registered one's, else a
// usual name's ("" for neither). `registered` says whether a registration
// was found (its library may still be found nowhere).
std::string named_driver_library(const std::string& name, bool& registered) {
    const std::string library = registered_driver_library(name);
    registered = !library.empty();
    return registered ? registered_library_path(library) : usual_driver_library(name);
}

// The libraries of the drivers the system has: those of the drivers
// odbcinst.ini registers, then the usual drivers' in the driver folders.
std::vector<std::string> driver_libraries() {
    std::vector<std::string> out;
    std::vector<char> names(65536);
    WORD n = 0;
    note_driver_manager_files();
    if (SQLGetInstalledDrivers(names.data(), static_cast<WORD>(names.size() - 1), &n))
        for (const char* name = names.data(); *name && name < names.data() + names.size();
             name += std::strlen(name) + 1)
            if (std::string path = registered_library_path(registered_driver_library(name)); !path.empty())
                out.push_back(std::move(path));
    for (const char* usual : {"FreeTDS", "SQLite3"})
        if (std::string path = usual_driver_library(usual); !path.empty()) out.push_back(std::move(path));
    return out;
}

// The absolute path of the library a connection's DRIVER names, or "" and
// why not (`problem`): a registered driver's name gives the library of its
// registration as the driver folder and the loader's search path resolve
// it; an absolute path, the library of the system's drivers that is the
// same file. The path found is the one handed to the driver manager, so
// that it loads exactly the library checked, and nothing else is loaded.
std::string driver_library(const std::string& driver, std::string& problem) {
    if (driver.find('/') == std::string::npos) {
        bool registered = false;
        std::string path = named_driver_library(driver, registered);
        if (path.empty())
            problem = registered ? "the connection's DRIVER is a driver whose library is in none of the system's "
                                   "library folders: a connection loads no other code"
                                 : "the connection's DRIVER is no driver registered on this system";
        return path;
    }
    if (driver.front() == '/')
        for (const std::string& library : driver_libraries())
            if (os::same_file(driver, library)) return library;
    problem = "the connection names a driver library that is not installed: a connection loads no other code";
    return {};
}

// The kind of driver a library is, by its file's name.
DriverKind library_kind(const std::string& path) {
    const std::string name = LowerCase(path.substr(path.rfind('/') + 1));
    return name.find("sqlite") != std::string::npos ? DriverKind::sqlite
           : name.find("tds") != std::string::npos  ? DriverKind::freetds
                                                     : DriverKind::other;
}

// Whether a value of a driver other than SQLite's goes in braces: the
// driver manager and the drivers would otherwise end it at a ';', read a
// leading '{' as the start of braces, or trim its blanks.
bool needs_braces(const std::string& value) {
    return value.find(';') != std::string::npos ||
           (!value.empty() && (value.front() == '{' || value.front() == ' ' || value.back() == ' ' ||
                               value.front() == '\t' || value.back() == '\t'));
}

// Whether every character of UTF-8 `text` is one of ISO 8859-1 (U+0000 to
// U+00FF).
bool latin1_text(const std::string& text) {
    if (!core::is_valid_utf8(text)) return false;
    std::size_t pos = 0;
    char32_t cp = 0;
    while (pos < text.size())
        if (!core::next_code_point(text, pos, cp) || cp > 0xFF) return false;
    return true;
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
    // FreeTDS reads the text it is handed as ISO 8859-1, whatever its
    // ClientCharset: the text is written so, and a character that has no
    // byte there cannot reach it through the text. A database beyond it is
    // chosen once the login is done (database_after_login); the driver's
    // path, which the driver manager opens as it stands, is plain ASCII.
    if (kind == DriverKind::freetds) {
        const std::string k = LowerCase(key);
        if (k == "driver" && std::any_of(value.begin(), value.end(), [](char c) { return (c & 0x80) != 0; }))
            return "the path of the FreeTDS driver's library holds a character outside ASCII";
        if (k == "database" ? !core::is_valid_utf8(value) : !latin1_text(value))
            return "the value of " + name + " holds a character the FreeTDS driver cannot read in a connection "
                   "string (it reads one only in ISO 8859-1, U+0000 to U+00FF)";
    }
    // A braced value ends at its first '}' for FreeTDS when a ';' follows,
    // at a '}' not doubled for the driver manager: only a value without '}'
    // reads alike in braces.
    if (needs_braces(value) && value.find('}') != std::string::npos)
        return "the value of " + name + " holds '}' and a character that needs braces, which the driver cannot take";
    return {};
}

// Whether `text` is a whole number from `low` to `high`, in decimal digits.
bool whole_number_in(const std::string& text, long long low, long long high) {
    if (text.empty() || text.size() > 18) return false;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= low && n <= high;
}

// Why an allowed key's value would take a run past its usual memory or
// time ("" when it does not).
std::string bound_problem(DriverKind kind, const std::string& key, const std::string& value) {
    const std::string k = LowerCase(key);
    if (kind == DriverKind::sqlite && k == "stepapi" && value != "1")
        return "the connection's StepAPI is not 1: the SQLite driver would then read a whole result into memory "
               "before it hands over the first row";
    // Milliseconds of the SQLite driver's wait on a locked file (the connect
    // gives it the login time-out in its place); seconds of FreeTDS's.
    if (kind == DriverKind::sqlite && k == "timeout" && !whole_number_in(value, 0, 2147483647))
        return "the connection's Timeout is not a whole number of milliseconds from 0 to 2147483647";
    if (kind == DriverKind::freetds && (k == "timeout" || k == "connecttimeout") &&
        !whole_number_in(value, 0, kMaxTimeoutSeconds))
        return "the connection's " + key + " is not a whole number of seconds from 0 to " +
               std::to_string(kMaxTimeoutSeconds);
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
    if (driver.find('/') != std::string::npos) return library_kind(driver) == DriverKind::sqlite;
    bool registered = false;
    const std::string library = named_driver_library(driver, registered);
    return !library.empty() && library_kind(library) == DriverKind::sqlite;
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
    std::string problem;
    const std::string library = driver_library(driver->second, problem);
    if (library.empty()) throw EDatabaseError(problem);
    out.kind = library_kind(library);
    // DRIVER first, as the library's absolute path, then the others in the
    // driver's spelling; a key that is none of the driver's is refused by
    // the check below.
    out.attributes.emplace_back("DRIVER", library);
    for (const auto& [key, value] : given) {
        if (&key == &driver->first) continue;
        const char* name = spelling(key, kCommonKeys);
        if (!name) name = spelling(key, driver_keys(out.kind));
        out.attributes.emplace_back(name ? std::string(name) : key, value);
    }
    // FreeTDS's usual name of protocol 7.1.
    if (const std::string* version = out.find("TDS_Version"); out.kind == DriverKind::freetds && version &&
                                                               key_trim(*version) == "8.0")
        out.set("TDS_Version", "7.1");
    if (problem = driver_connection_problem(out); !problem.empty()) throw EDatabaseError(problem);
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
    // The driver manager is handed the absolute path of the library checked.
    std::string problem;
    const std::string library = driver_library(attributes.front().second, problem);
    if (library.empty()) return problem;
    if (library != attributes.front().second)
        return "the connection's DRIVER is not the path of the driver library it names";
    const DriverKind kind = library_kind(library);
    if (kind != connection.kind) return "the connection's DRIVER is not the driver its keys were checked for";
    for (const auto& [key, value] : attributes)
        if (!key_in(key, kCommonKeys) && !key_in(key, driver_keys(kind)))
            return "the connection sets " + connection_key_name(key) +
                   ", which is none of the keys a connection may use: those of its driver, data source, server, "
                   "port, database, user, password, time-outs and reading options";
    for (const auto& [key, value] : attributes)
        if (std::string problem = carry_problem(kind, key, value); !problem.empty()) return problem;
    for (const auto& [key, value] : attributes)
        if (std::string problem = bound_problem(kind, key, value); !problem.empty()) return problem;
    if (kind == DriverKind::freetds) {
        if (const std::string* version = connection.find("TDS_Version");
            version && !version->empty() && !key_in(*version, kTdsVersions))
            return "the connection's TDS_Version is none of the versions of SQL Server's protocol the driver speaks "
                   "(7.0 to 7.4, or 8.0 for 7.1)";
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

std::string driver_manager_text(const DriverConnection& connection) {
    const std::string text = driver_string(connection);
    if (connection.kind != DriverKind::freetds) return text;
    // Each character a byte of ISO 8859-1 (checked: carry_problem), but a
    // database chosen after the login.
    DriverConnection sent = connection;
    if (!database_after_login(connection).empty())
        std::erase_if(sent.attributes, [](const auto& pair) { return LowerCase(pair.first) == "database"; });
    const std::string utf8 = driver_string(sent);
    std::string bytes;
    std::size_t pos = 0;
    char32_t cp = 0;
    while (pos < utf8.size()) {
        if (!core::next_code_point(utf8, pos, cp) || cp > 0xFF)
            throw EDatabaseError("the connection holds a character the FreeTDS driver cannot read");
        bytes += static_cast<char>(cp);
    }
    return bytes;
}

std::string database_after_login(const DriverConnection& connection) {
    if (connection.kind != DriverKind::freetds) return {};
    const std::string* database = connection.find("Database");
    return database && !latin1_text(*database) ? *database : std::string();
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
