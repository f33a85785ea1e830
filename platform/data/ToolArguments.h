#pragma once
// What a tool does with its command line that only the data layer knows:
// the passwords in the connection strings it was given.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace data {

// The characters of `argument` that give a password, as spans (start,
// length): the value of each pair whose key is a password key
// (is_password_key: PWD, Password) when the argument is a connection
// string (is_connection_string), found by the connection-string parser
// itself (parse_connection_string), quotes and braces inside the value
// included. Empty when it gives none. A string longer than
// kMaxArgumentScanned that gives a password is one span, the whole of it.
std::vector<std::pair<std::size_t, std::size_t>> password_spans(const std::string& argument);
inline constexpr std::size_t kMaxArgumentScanned = 4096;

// An argument as a message may show it: the characters of the passwords it
// gives blanked ('*'), whether it is a connection string or an option with
// one joined to it ("--connect=DRIVER=...;PWD=..."), as the process's
// argument memory shows it.
std::string shown_argument(const std::string& argument);

// The files a database name or connection string given on a command line
// (--db, --connect) makes the command read, for its list of inputs: the
// name itself when it is no connection string (a database file); else the
// file data source it names (FILEDSN) and the SQLite database it opens
// (sqlite_database_file, which reads that data source). A string that
// cannot be read names what it names so far: opening it says why.
std::vector<std::string> connection_string_files(const std::string& text);

// A tool's first step: every argument that gives a password (shown_argument) has the
// password's characters blanked ('*') in the process's own argument memory,
// which /proc/PID/cmdline and ps show for the whole run; the argument's
// text is first copied and argv[i] pointed at the copy, so the tool reads
// its arguments as they were given. sql-tool, report-tool and
// report-builder call it (--connect, --db).
void hide_passwords_in_arguments(int argc, char** argv);

}  // namespace data
