#pragma once
// The keys a connection may use. A connection string, from a layout, a
// tool's command line or a data source it names, selects a driver, a
// server, a database and a user, and says how the connection reads; a key
// that does anything else (loads a library, sets the process's environment,
// writes a log or a trace) is refused before the driver manager sees the
// string. The rule allows what is known, per driver, rather than refusing
// what is known to be harmful: each driver has more keys than any list of
// harmful ones.

#include "platform/os/Files.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace data {

// Notes the settings files the driver manager reads (os::note_read_file),
// before it reads them, as `odbcinst -j` lists them: in ODBCSYSINI's folder
// (else /etc) the drivers' file (ODBCINSTINI names it, else odbcinst.ini)
// and the system's data sources (odbc.ini); the user's drivers
// (~/.odbcinst.ini) and data sources (ODBCINI, else ~/.odbc.ini). They are
// inputs of the command like any file it reads: no output replaces them.
void note_driver_manager_files();

// The most bytes a file data source (FILEDSN=) may hold: a settings file's.
inline constexpr std::size_t kMaxDataSourceFile = os::kMaxSettingsFile;

// Whether `key` (any case, trimmed) is a key of a connection string: one a
// connection may use, or one of the SQL Server form (Provider, Data Source,
// Initial Catalog, User ID, Password).
bool is_connection_key(const std::string& key);

// Whether `key` (any case, trimmed) gives a password: PWD or Password.
bool is_password_key(const std::string& key);

// The entries of a file data source: the "key=value" lines of its [ODBC]
// section, in order. The file is read as a small settings file (a regular
// file of at most kMaxDataSourceFile bytes, never waited on): EDatabaseError
// naming the file and the reason when it cannot be read so.
std::vector<std::pair<std::string, std::string>> file_data_source_entries(const std::string& path);

// The attributes a connection string gives a driver, in order: its own and
// the entries of the data source it names (DSN=, from odbc.ini) or of its
// file data source (FILEDSN=), those the string does not give itself (the
// driver reads the string's first).
std::vector<std::pair<std::string, std::string>> driver_attributes(const std::string& connection_string);

// Whether a driver, by its name or library path (or the library a driver
// registered under that name uses), is the SQLite ODBC driver.
bool is_sqlite_driver(const std::string& driver);

// Why an ODBC connection string may not be handed to the driver manager
// ("" when it may). Every key of the string and of the data source it
// names must be one its driver is known to take for choosing a server, a
// database and a user, or for reading: for the SQLite driver Database,
// Timeout, StepAPI, NoCreat, NoTXN, NoWCHAR, ShortNames, LongNames, BigInt,
// JDConv, FKSupport; for FreeTDS Server, Address, Port, Database, UID, PWD,
// TDS_Version, ClientCharset, Timeout, ConnectTimeout; for another
// registered driver Server, Port, Database, UID, PWD; for all DRIVER, DSN
// and Description. DRIVER must be a driver registered in odbcinst.ini, or
// the path of an installed driver library; DSN a data source of odbc.ini.
// A key given twice is refused (drivers take the first, the reader here the
// last), and so is, for the SQLite driver, which knows no braces, a ';' in
// a value other than the database's. Every value is measured before the
// driver manager sees it (DRIVER at most 1,000 bytes, which unixODBC copies
// into a fixed buffer; DSN 32; Database 16,384; any other 1,024), and the
// whole string (32,767 UTF-16 units, a SQLSMALLINT). The answer names the
// key, never a value.
std::string connection_string_problem(const std::string& odbc_string);

}  // namespace data
