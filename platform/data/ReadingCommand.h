#pragma once
// Whether a command text sent to a server through ODBC (SQL Server over
// FreeTDS, or another driver that is not SQLite's) only reads. The text is
// read as the server reads T-SQL (strings, quoted and bracketed names,
// nested comments, the driver's escapes) and judged by its statements: one
// SELECT (a WITH's common table expressions before it, a VALUES list, a
// query in parentheses) whose every word stands where a query that only
// reads uses it. T-SQL needs no ';' between statements, so a word that
// could begin another statement where the SELECT may end (`select 1 backup
// database ...`) is refused, while the same word as a name (`select
// backup, [set], x as release from t`) or a function (`replace(...)`)
// passes. A SQLite command is judged by the SQLite engine instead
// (SqliteReadOnly.h).

#include <string>

namespace data {

// Why a command text over ODBC cannot be taken for one that only reads
// (empty when it can): "the command would change the database" (a
// statement that is no query, SELECT ... INTO, a table that runs a text on
// another server (OPENQUERY, OPENROWSET, OPENDATASOURCE), NEXT VALUE FOR,
// the driver's {call ...}, a word that would begin another statement, a
// character or a construct that cannot be told), "only one SQL statement
// allowed", "the command is empty".
std::string read_only_command_problem(const std::string& sql);

}  // namespace data
