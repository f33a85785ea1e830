#include "platform/data/SqliteReadOnly.h"

#include <sqlite3.h>
#include <sql.h>
#include <sqlext.h>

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
    if (const std::string file = sqlite_file_of_value(name); !file.empty())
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

}  // namespace data
