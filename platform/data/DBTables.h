#pragma once
// The datasets a report layout names: a query with `:NAME` parameters and a
// table, each over its own ODBC connection to the database its DatabaseName
// gives. Parameters are bound through the driver, never written into the
// command text.

#include <memory>
#include <string>
#include <vector>

#include "platform/data/ConnectionKeys.h"
#include "platform/data/DB.h"
#include "platform/data/ReadingCommand.h"
#include "platform/data/Sqlite.h"

// A dataset over a database named by text: a SQLite file path (read through
// the SQLite library), or a connection string over ODBC, which begins with
// one of its keys (SQL Server's "Data Source=...;Initial Catalog=...", or an
// ODBC one with DRIVER= or DSN=); any other name is a file, '=' and ';' in
// it included. Connects when it first opens. It only reads: the database
// is opened read-only and a command that would change it is refused before
// it runs.
class TDBDataSet : public TDataSet {
public:
    explicit TDBDataSet(TComponent* AOwner);
    ~TDBDataSet() override;
    static TClass StaticClass();
    TClass ClassType() const override;

    const std::string& DatabaseName() const { return database_name_; }
    void SetDatabaseName(const std::string& name);  // closes the dataset and its connection
    // Opens the database read-only (the default), so that no command can
    // change it even past the check of the command.
    bool ReadOnlyDatabase() const { return read_only_; }
    void SetReadOnlyDatabase(bool value);

protected:
    // The command that gives the rows, with `?` where a parameter goes.
    virtual std::string Command() const = 0;
    // The values of the command's `?` markers, in order.
    virtual std::vector<data::Param> Bindings() const { return {}; }
    std::unique_ptr<data::RowSource> OpenCursor(const data::ColumnAdjuster& adjust) override;
    // SELECT COUNT(*) over the command on a second connection; the default
    // count when the database cannot answer that.
    std::size_t CountRecords() override;
    // A dataset only reads, so its command can run again.
    bool CanRunAgain() const override { return true; }
    // The time the database may spend on the command, running it and
    // fetching its rows (a query's own, as a TADOQuery's default).
    static constexpr int kCommandTimeout = 30;

private:
    bool is_sqlite_file() const;
    void connect(data::OdbcConnection& connection) const;
    void open_file(data::SqliteDatabase& database) const;
    std::string database_name_;
    bool read_only_ = true;
    data::OdbcConnection odbc_;
    data::SqliteDatabase sqlite_;
};

// A query: its SQL may name parameters as `:NAME` (letters, digits and '_';
// text in quotes, brackets and comments is left alone, `::` is no marker).
// Setting SQL makes Params list the names in order of first appearance,
// keeping the type and value of a parameter already there.
class TQuery : public TDBDataSet {
public:
    explicit TQuery(TComponent* AOwner);
    ~TQuery() override;
    static TClass StaticClass();
    TClass ClassType() const override;

    TStrings* SQL() const { return sql_.get(); }
    void SetSQL(TStrings* lines) { sql_->Assign(lines); }
    TParams* Params() const;
    void SetParams(TParams* params) { Params()->Assign(params); }
    int ParamCount() const { return Params()->Count(); }
    TParam* ParamByName(const std::string& name) const { return Params()->ParamByName(name); }

protected:
    std::string Command() const override;
    std::vector<data::Param> Bindings() const override;

private:
    // Brings the command and the parameters up to the SQL's text (a list
    // changed between BeginUpdate and EndUpdate tells no one).
    void sync() const;
    std::unique_ptr<TStringList> sql_;
    std::unique_ptr<TParams> params_;
    mutable std::string parsed_;              // the SQL text the command was made from
    mutable std::string command_;             // the SQL with each marker a `?`
    mutable std::vector<std::string> marks_;  // the parameter name of each `?`, in order
};

// Every row of one table (TableName may be schema-qualified, "dbo.Orders").
class TTable : public TDBDataSet {
public:
    explicit TTable(TComponent* AOwner);
    static TClass StaticClass();
    TClass ClassType() const override;

    const std::string& TableName() const { return table_name_; }
    void SetTableName(const std::string& name);  // closes the table

protected:
    std::string Command() const override;

private:
    std::string table_name_;
};

namespace data {
// The SQL text with every `:NAME` marker replaced by `?`, and the names in order.
std::string sql_without_markers(const std::string& sql, std::vector<std::string>& names);
// True when a database name is a connection string: it begins with a
// KEY=VALUE pair (empty pieces aside) and, read as one, holds a key a
// connection string has (DRIVER, DSN, FILEDSN, Provider, Data Source,
// Server, Database, UID, ...: is_connection_key), wherever that key comes;
// and whenever it gives a password (is_password_key), so that it is never
// shown as a file's name.
bool is_connection_string(const std::string& database_name);
// What a database name that names no existing file is told by: the name is
// not shown, as it may be a connection string mistyped, a password in it.
inline constexpr const char* kNoSuchDatabase = "no such database: no file has the name given";
// Raises EDatabaseError unless `path` is an existing regular file (a link
// to one counts) that can be read: kNoSuchDatabase, "PATH is not a
// database file" (an empty file with a "-wal" or "-journal" beside it too,
// which SQLite would delete), "PATH: Permission denied"; EFCreateError when it is the
// file standard output goes into (os::refuse_output_over_inputs).
void check_database_file(const std::string& path);
// The SQLite file a database name reads: the name itself when it is no
// connection string; the first `Database` value of an ODBC string (or of
// its data source, DSN=) whose driver is SQLite's; "" for any other.
std::string sqlite_database_file(const std::string& database_name);
// The SQLite file a connection opens ("" for another driver's, or a
// database in memory).
std::string sqlite_database_file(const DriverConnection& connection);
// check_database_file for the SQLite file a connection opens, before the
// driver opens it (a FIFO would hold the driver's open for ever).
void check_connection_database(const DriverConnection& connection);
}  // namespace data
