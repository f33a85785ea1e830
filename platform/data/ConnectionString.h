#pragma once
// Connection strings as a person writes them: the key=value form of the
// backup job's settings (a SQL Server string) or an ODBC one, read into
// the attributes a driver is to be given. What a driver is then handed is
// built from those attributes, once checked (ConnectionKeys.h).

#include <string>
#include <utility>
#include <vector>

namespace data {

using ConnectionPairs = std::vector<std::pair<std::string, std::string>>;

// Pairs of a "key=value;..." text in order. Keys and unquoted values are trimmed;
// values may be quoted with "...", '...' (a doubled quote inside) or {...} ("}}" inside).
ConnectionPairs parse_connection_string(const std::string& text);

// The attributes a connection string asks of its driver, in order, before
// any key is checked:
// - with DRIVER=, DSN= or FILEDSN=, an ODBC string: its own pairs, then
//   the entries of its data source (DSN=, from odbc.ini) and of its file
//   data source (FILEDSN=, read as a small settings file) that the string
//   does not give itself; DSN and FILEDSN themselves are not kept;
// - otherwise a SQL Server string (Provider, Data Source, Initial Catalog,
//   User ID, Password; of a key given twice the last), for the FreeTDS
//   driver: DRIVER (FreeTDS), Server, Port, Database, UID, PWD.
// Every value of the string is measured first (connection_value_problem).
// Raises EDatabaseError for a provider other than SQL Server's, for a value
// longer than a connection takes, for a data source that is not registered
// and for a file data source that cannot be read; the text of the string
// never appears in an error.
ConnectionPairs connection_attributes(const std::string& connection_string);

// Why a value cannot be given for `key` ("" when it can): longer than a
// connection takes (DRIVER at most 1,000 bytes, which unixODBC copies into
// a fixed buffer; DSN 32; Database 16,384, a path of 4,096 bytes as a
// read-only URI with every byte percent-coded; any other 1,024). Names the
// key and the length, never the value.
std::string connection_value_problem(const std::string& key, const std::string& value);

// A SQLite file as a URI that the library opens read-only ("file:" and the
// path with every character but letters, digits and "/.-_~" percent-coded,
// "?mode=ro"): no character of the name can end a value or make a file.
std::string sqlite_read_only_uri(const std::string& path);

// Whether a SQLite `Database` value names a database in memory: ":memory:",
// or a "file:" URI whose path is ":memory:" or whose last `mode` parameter
// is "memory" (as SQLite reads it: the last of a parameter given twice).
bool sqlite_in_memory(const std::string& value);

// The file a SQLite `Database` value names: a path, or the path of a
// "file:" URI; "" for a database in memory.
std::string sqlite_file_of_value(const std::string& value);

}  // namespace data
