#pragma once
// The keys a connection may use, and the one builder of what a driver is
// handed. A connection string, from a layout, a tool's command line or a
// data source it names, selects a driver, a server, a database and a user,
// and says how the connection reads; a key that does anything else (loads
// a library, sets the process's environment, writes a log or a trace) is
// refused before the driver manager sees the string. The rule allows what
// is known, per driver, rather than refusing what is known to be harmful:
// each driver has more keys than any list of harmful ones.
//
// What is checked is what the driver reads: the attributes are checked as
// pairs, and the text the driver manager and the driver receive is built
// from those pairs in that driver's own syntax, so that it reads back into
// exactly them (the SQLite driver splits at every ';' and knows neither
// quotes nor braces; FreeTDS ends a braced value at a '}' followed by ';';
// the driver manager reads "}}" inside braces as '}').

#include "platform/os/Files.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/data/ConnectionString.h"

namespace data {

// Notes the settings files the driver manager reads (os::note_read_file),
// before it reads them, as `odbcinst -j` lists them: in ODBCSYSINI's folder
// (else /etc) the drivers' file (ODBCINSTINI names it, else odbcinst.ini)
// and the system's data sources (odbc.ini); the user's drivers
// (~/.odbcinst.ini) and data sources (ODBCINI, else ~/.odbc.ini). They are
// inputs of the command like any file it reads: no output replaces them.
void note_driver_manager_files();
// The files the driver manager reads data sources from: the user's (ODBCINI,
// else ~/.odbc.ini), then the system's (odbc.ini in ODBCSYSINI's folder,
// else /etc).
std::vector<std::string> data_source_files();

// The most bytes a file data source (FILEDSN=) may hold: a settings file's.
inline constexpr std::size_t kMaxDataSourceFile = os::kMaxSettingsFile;

// Whether `key` (any case, trimmed) is a key of a connection string: one a
// connection may use, or one of the SQL Server form (Provider, Data Source,
// Initial Catalog, User ID, Password).
bool is_connection_key(const std::string& key);

// Whether `key` (any case, trimmed) gives a password: PWD or Password.
bool is_password_key(const std::string& key);

// A key as a message names it: keys are no secrets, but one may be long.
std::string connection_key_name(const std::string& key);

// Why `pairs` cannot be one connection's ("" when they can): a key (any case)
// given twice. A data source and the drivers read the first of two, a reader
// of the string the last, so no key may come twice.
std::string repeated_key_problem(const ConnectionPairs& pairs);

// The entries of a file data source: the "key=value" lines of its [ODBC]
// section, in order. The file is read as a small settings file (a regular
// file of at most kMaxDataSourceFile bytes, never waited on): EDatabaseError
// naming the file and the reason when it cannot be read so.
ConnectionPairs file_data_source_entries(const std::string& path);

// A value of odbc.ini or odbcinst.ini (SQLGetPrivateProfileString); with
// no key, the section's keys, each ended by a NUL.
std::string odbc_profile_string(const std::string& section, const char* key, const char* file);

// Whether a driver, by its library's path, or by its name (the library
// registered under it, or a usual name's), is the SQLite ODBC driver.
bool is_sqlite_driver(const std::string& driver);

enum class DriverKind { sqlite, freetds, other };

// A connection as its driver is to read it: the driver's kind and its
// attributes in order, DRIVER first (the absolute path of the driver's
// library), each key once in its driver's spelling.
struct DriverConnection {
    DriverKind kind = DriverKind::other;
    ConnectionPairs attributes;

    // The value of `key` (any case), null when it is not given.
    const std::string* find(const std::string& key) const;
    // Sets `key` to `value`, in place when it is given, else at the end.
    void set(const std::string& key, const std::string& value);
};

// The connection a connection string asks for (connection_attributes),
// every key checked (driver_connection_problem), with what this system
// gives each driver. DRIVER becomes the absolute path of the library it
// names: a driver registered in odbcinst.ini by its name, its library
// looked for, when the registration names no folder, in the driver
// manager's driver folder and on the dynamic loader's search path, never
// in the working folder; a usual name (FreeTDS, SQLite3) not registered,
// the library installed in the system's driver folder; an absolute path,
// the library of one of those drivers that is the same file. So the
// driver manager loads the library checked, and nothing else is loaded.
// The SQLite driver steps through results (StepAPI=1) and, when
// `read_only`, opens its file as a read-only URI (a database in memory as
// "file:NAME?mode=memory", nothing else of the URI kept); FreeTDS speaks
// TDS 7.4 unless the string names another version of SQL Server's protocol
// (7.0 to 7.4; 8.0, FreeTDS's name of 7.1, is 7.1), so that a login never
// falls back to the older protocols that wait for a reply without end,
// and exchanges UTF-8. Raises EDatabaseError naming the key, never a value.
DriverConnection driver_connection(const std::string& connection_string, bool read_only);

// Why a connection may not be handed to the driver manager ("" when it
// may). Every attribute must be one its driver is known to take for
// choosing a server, a database and a user, or for reading: for the
// SQLite driver Database, Timeout, StepAPI, NoCreat, NoTXN, NoWCHAR,
// ShortNames, LongNames, BigInt, JDConv, FKSupport; for FreeTDS Server,
// Address, Port, Database, UID, PWD, TDS_Version (7.0 to 7.4),
// ClientCharset (UTF-8), Timeout, ConnectTimeout; for another registered
// driver Server, Port, Database, UID, PWD; for all DRIVER and Description.
// Each only at values that keep a run's memory and time in their usual
// bounds: StepAPI only 1 (0 has the SQLite driver read a whole result
// into memory first), the time-outs whole numbers a driver can count.
// DRIVER must be the absolute path driver_connection gives. No key may
// come twice; every value is measured (connection_value_problem) and must
// be one its driver reads back unchanged from the text driver_string
// builds: no NUL anywhere; for the SQLite driver no ';' and no '{' at the
// start; for FreeTDS only characters of ISO 8859-1 (the one character set
// it reads a connection string in; a Database beyond it is chosen after
// the login: database_after_login); for a driver other than SQLite's no
// '}' in a value that needs braces (one holding ';', beginning with '{' or
// with blanks at either end). The answer names the key, never a value.
std::string driver_connection_problem(const DriverConnection& connection);

// The text the driver is to read for `connection`: each attribute as
// KEY=VALUE; in order, a value of a driver other than SQLite's in braces
// where it needs them. Raises EDatabaseError with the connection's problem
// (driver_connection_problem), and when the text is longer than the driver
// manager takes (32,767 characters, a SQLSMALLINT).
std::string driver_string(const DriverConnection& connection);

// The bytes the driver manager is handed for `connection`, through its
// narrow entry point: driver_string's text in UTF-8, or in ISO 8859-1 for
// FreeTDS, which reads a connection string in no other character set. The
// driver manager reads a narrow text byte by byte, as the driver does, so
// no character of a value can be a ';', '=' or brace to either of them (a
// wide text it narrows a UTF-16 unit at a time for itself: U+013B became
// ';' and U+013D '=', and it read a DRIVER of the value's choosing).
std::string driver_manager_text(const DriverConnection& connection);

// A FreeTDS database whose name holds a character beyond ISO 8859-1: it
// is left out of driver_manager_text's text and chosen once the login is
// done, through the driver's wide entry point (the connection's current
// catalog), which carries any name. "" when the text carries the database.
std::string database_after_login(const DriverConnection& connection);

// The problem of a connection string (driver_connection's refusal), "" when
// it may be used.
std::string connection_string_problem(const std::string& connection_string);

}  // namespace data
