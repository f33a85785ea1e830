#pragma once
// What a dataset that only reads may ask of SQLite, decided by the SQLite
// engine itself: a statement is prepared under an authorizer that lets it
// read and call SQLite's own functions and nothing else. A SQLite file read
// directly is prepared so; a command sent through the SQLite ODBC driver is
// first prepared so on a private read-only connection to the file the
// driver opened.

#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class OdbcConnection;

// Prepares the one statement of `sql` on `db` so that it may only read.
// Raises EDatabaseError, before anything runs: "function NAME is not
// allowed: ..." for a function that is not SQLite's own (every extra of a
// driver, fts3_tokenizer) and for load_extension; "only one SQL statement
// allowed"; "the command would change the database" for a statement that
// writes; "the command would attach another database: ..."; "the command
// returned no result set" for one without columns; SQLite's own text for
// any other error. The caller finalizes the statement.
sqlite3_stmt* prepare_reading_statement(sqlite3* db, const std::string& sql);

// Checks a command before it is sent through `connection` when that
// connection's driver is SQLite's: the command is prepared as above on a
// private read-only connection to the database the driver opened, and an
// ODBC escape ('{' outside quotes, which the driver rewrites before SQLite
// sees the text) is refused. Answers whether SQLite checked the command
// (false for other drivers: nothing to check here).
bool check_reading_command(OdbcConnection& connection, const std::string& sql);

}  // namespace data
