#pragma once
// A SQLite file read through the SQLite library itself: the embedded
// database's rows reach a dataset as typed values, a block at a time, with
// the columns described as the SQLite ODBC driver describes them (so a
// layout sees the same field types whichever way its database is reached).

#include <memory>
#include <string>
#include <vector>

#include "platform/data/Odbc.h"

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens an existing regular file; read_only makes every change fail.
    // Raises EDatabaseError "no such database: NAME", "NAME is not a
    // database file" or the library's text.
    void open(const std::string& path, bool read_only);
    void close();  // cursors still open stay readable until they end
    bool is_open() const { return db_ != nullptr; }

    // Prepares one statement with `params` bound to its `?` markers in order
    // and hands its rows over as they are stepped through. A statement that
    // gives no columns is never run: EDatabaseError "the command returned no
    // result set"; a text of several statements: "only one SQL statement
    // allowed"; one that would write: "the command would change the database".
    // Reading its rows raises ECommandStopped once the database has spent
    // `timeout` seconds on them (0: no limit) or Ctrl-C asked to stop.
    std::unique_ptr<RowSource> open_cursor(const std::string& sql, const std::vector<Param>& params, int timeout,
                                           const ColumnAdjuster& adjust = {});

private:
    sqlite3* db_ = nullptr;
};

// The column a declared SQLite type gives, as the SQLite ODBC driver
// describes it ("INTEGER" an integer of size 10, "VARCHAR(20)" text of 20,
// "TEXT" long text, no type at all text of 255, ...).
ColumnInfo sqlite_column(const std::string& name, const std::string& declared_type);
// The columns of a prepared statement, each as sqlite_column describes it,
// then as `adjust` (when given) changes it.
std::vector<ColumnInfo> sqlite_columns(sqlite3_stmt* stmt, const ColumnAdjuster& adjust);

// Takes the value of column `c` of the row `stmt` stands on into `v`, as a
// column described `info` holds it (an integer column keeps a real or a
// text that is no whole number as it is, never cut); answers the bytes of
// text it keeps.
std::size_t take_sqlite_value(sqlite3_stmt* stmt, int c, const ColumnInfo& info, ColumnValues& v);

}  // namespace data
