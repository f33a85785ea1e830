#include "platform/data/SqliteReadOnly.h"

#include <sqlite3.h>
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/data/ConnectionString.h"
#include "platform/data/DBTables.h"
#include "platform/data/Odbc.h"

namespace data {

namespace {

const std::string kWrites = "the command would change the database";

std::string lower_ascii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The functions SQLite itself defines, as a fresh connection lists them
// (those an extension or a driver adds to a connection are not built in).
const std::set<std::string>& builtin_functions() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT DISTINCT name FROM pragma_function_list WHERE builtin", -1, &stmt,
                                   nullptr) == SQLITE_OK)
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    out.insert(lower_ascii(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        // The one function of SQLite's own that loads code.
        out.erase("load_extension");
        return out;
    }();
    return names;
}

std::string function_refused(const std::string& name) {
    return "function " + name + " is not allowed: " +
           (lower_ascii(name) == "load_extension" ? "a report loads no code"
                                            : "a report calls only SQLite's own functions");
}

// Why the authorizer refused the statement being prepared on this thread.
thread_local std::string refusal;

int authorize(void*, int action, const char*, const char* name, const char*, const char*) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
    // A pragma that sets something writes (sqlite3_stmt_readonly) or gives
    // no columns: both are refused after the statement is prepared.
    case SQLITE_PRAGMA:
        return SQLITE_OK;
    // Whether the statement writes is SQLite's own account of it
    // (sqlite3_stmt_readonly, after the statement is prepared): the
    // authorizer also sees the schema entry SQLite makes for itself when a
    // table-valued function (json_each, pragma_integrity_check) is first
    // named, which the statement never writes.
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (name && builtin_functions().count(lower_ascii(name))) return SQLITE_OK;
        if (refusal.empty()) refusal = function_refused(name ? name : "");
        return SQLITE_DENY;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        if (refusal.empty()) refusal = "the command would attach another database: a report reads its own";
        return SQLITE_DENY;
    default:
        if (refusal.empty()) refusal = kWrites;
        return SQLITE_DENY;
    }
}

struct Finalize {
    sqlite3_stmt*& stmt;
    ~Finalize() {
        if (stmt) sqlite3_finalize(stmt);
    }
};

// True when nothing but blanks, comments and ';' is left of a statement text.
bool only_blanks(const char* tail) {
    while (*tail) {
        if (std::isspace(static_cast<unsigned char>(*tail))) {
            ++tail;
        } else if (tail[0] == '-' && tail[1] == '-') {
            while (*tail && *tail != '\n') ++tail;
        } else if (tail[0] == '/' && tail[1] == '*') {
            tail += 2;
            while (*tail && !(tail[0] == '*' && tail[1] == '/')) ++tail;
            if (*tail) tail += 2;
        } else if (*tail == ';') {
            ++tail;
        } else {
            return false;
        }
    }
    return true;
}

// Whether the SQLite ODBC driver would rewrite the text: it reads "{...}"
// outside its quotes ('...' and "...", a doubled quote inside) as an ODBC
// escape, wherever SQLite itself would see it (a comment included).
bool has_odbc_escape(const std::string& sql) {
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) {
                if (i + 1 < sql.size() && sql[i + 1] == quote) ++i;
                else quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '{') {
            return true;
        }
    }
    return false;
}

std::string profile_string(const std::string& section, const char* key, const char* file) {
    std::vector<char> buf(65536);
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", buf.data(), static_cast<int>(buf.size()), file);
    return n > 0 ? std::string(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buf.size() - 1))
                 : std::string();
}

const std::string* first_value(const std::vector<std::pair<std::string, std::string>>& pairs, const char* key) {
    for (const auto& [k, v] : pairs)
        if (lower_ascii(k) == key) return &v;
    return nullptr;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a driver named by its library's path is one the system has: a
// library of the system's driver folders, or the library of a driver
// registered in odbcinst.ini.
bool installed_driver_library(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (same_file(path, find_driver(path.substr(slash + 1)))) return true;
    std::vector<char> names(65536);
    WORD n = 0;
    if (!SQLGetInstalledDrivers(names.data(), static_cast<WORD>(names.size() - 1), &n)) return false;
    for (const char* name = names.data(); *name && name < names.data() + names.size(); name += std::strlen(name) + 1)
        for (const char* key : {"Driver", "Driver64"})
            if (same_file(path, profile_string(name, key, "odbcinst.ini"))) return true;
    return false;
}

}  // namespace

sqlite3_stmt* prepare_reading_statement(sqlite3* db, const std::string& sql) {
    sqlite3_set_authorizer(db, authorize, nullptr);
    refusal.clear();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    Finalize finalize{stmt};
    if (rc != SQLITE_OK) {
        if (!refusal.empty()) throw EDatabaseError(refusal);
        const std::string text = db ? sqlite3_errmsg(db) : "out of memory";
        // A function this engine does not know (a driver's extra) is none
        // of SQLite's own.
        const std::string unknown = "no such function: ";
        if (text.rfind(unknown, 0) == 0) throw EDatabaseError(function_refused(text.substr(unknown.size())));
        throw EDatabaseError(text);
    }
    if (!stmt) throw EDatabaseError("the command returned no result set");
    if (tail && !only_blanks(tail)) throw EDatabaseError("only one SQL statement allowed");
    // A DELETE ... RETURNING or a PRAGMA journal_mode=wal has columns but writes.
    if (!sqlite3_stmt_readonly(stmt)) throw EDatabaseError(kWrites);
    if (sqlite3_column_count(stmt) == 0) throw EDatabaseError("the command returned no result set");
    sqlite3_stmt* out = stmt;
    stmt = nullptr;
    return out;
}

bool check_reading_command(OdbcConnection& connection, const std::string& sql) {
    if (lower_ascii(connection.info_text(SQL_DRIVER_NAME)).find("sqlite") == std::string::npos) return false;
    if (has_odbc_escape(sql))
        throw EDatabaseError("'{' is not allowed outside quotes: the SQLite driver would rewrite the command");
    // The database the driver opened: a path or a "file:" URI.
    const std::string name = connection.info_text(SQL_DATABASE_NAME);
    if (const std::string file = sqlite_database_file("DRIVER=SQLite3;Database=" + odbc_quote(name)); !file.empty())
        check_database_file(file);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.empty() ? ":memory:" : name.c_str(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{db};
    if (rc != SQLITE_OK) throw EDatabaseError(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_busy_timeout(db, 15000);
    sqlite3_finalize(prepare_reading_statement(db, sql));
    return true;
}

std::vector<std::pair<std::string, std::string>> driver_attributes(const std::string& connection_string) {
    auto pairs = parse_connection_string(connection_string);
    // The entries of a data source or a file data source fill what the
    // string leaves out.
    std::vector<std::pair<std::string, std::string>> more;
    if (const std::string* dsn = first_value(pairs, "dsn"); dsn && !dsn->empty()) {
        const std::string keys = profile_string(*dsn, nullptr, "odbc.ini");
        for (std::size_t start = 0; start < keys.size();) {
            const std::size_t end = keys.find('\0', start);
            const std::string key = keys.substr(start, end == std::string::npos ? end : end - start);
            if (!key.empty()) more.emplace_back(key, profile_string(*dsn, key.c_str(), "odbc.ini"));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (const std::string* file = first_value(pairs, "filedsn"); file && !file->empty()) {
        std::vector<char> buf(65536);
        WORD n = 0;
        if (SQLReadFileDSN(file->c_str(), "ODBC", nullptr, buf.data(), static_cast<WORD>(buf.size() - 1), &n))
            for (auto& pair : parse_connection_string(std::string(buf.data(), std::min<std::size_t>(n, buf.size() - 1))))
                more.push_back(std::move(pair));
    }
    for (auto& [key, value] : more)
        if (!first_value(pairs, lower_ascii(key).c_str())) pairs.emplace_back(std::move(key), std::move(value));
    return pairs;
}

bool is_sqlite_driver(const std::string& driver) {
    if (lower_ascii(driver).find("sqlite") != std::string::npos) return true;
    if (driver.empty() || driver.find('/') != std::string::npos) return false;
    // A driver registered under a name of its own.
    for (const char* key : {"Driver", "Driver64"})
        if (lower_ascii(profile_string(driver, key, "odbcinst.ini")).find("sqlite") != std::string::npos) return true;
    return false;
}

std::string read_only_connection_problem(const std::string& connection_string) {
    const auto attributes = driver_attributes(connection_string);
    for (const auto& [key, value] : attributes) {
        const std::string k = lower_ascii(key);
        if (value.empty()) continue;
        if (k == "loadext") return "the connection sets " + key + ", which loads code: a report only reads";
        if (k == "tracefile" || k == "savefile")
            return "the connection sets " + key + ", which writes a file: a report only reads";
    }
    const std::string* driver = first_value(attributes, "driver");
    // A driver is code: one named by a library's path must be installed.
    if (driver && driver->find('/') != std::string::npos && !installed_driver_library(*driver))
        return "the connection names a driver library that is not installed: a report loads no other code";
    if (!driver || !is_sqlite_driver(*driver)) return {};
    // The SQLite driver takes the first of a key given twice and knows no
    // braces: the string must mean to it what it means here.
    std::vector<std::string> seen;
    for (const auto& [key, value] : parse_connection_string(connection_string)) {
        const std::string k = lower_ascii(key);
        if (std::find(seen.begin(), seen.end(), k) != seen.end())
            return "the connection string gives " + key + " twice";
        seen.push_back(k);
        if (k != "database" && value.find(';') != std::string::npos)
            return "the value of " + key + " holds ';', which the SQLite driver would take for the next option";
    }
    return {};
}

}  // namespace data
