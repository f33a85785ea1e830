#include "platform/data/DBTables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/ClassBuilder.h"
#include "platform/core/SysUtils.h"
#include "platform/data/CommandClock.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/SqliteReadOnly.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"

namespace data {

namespace {

bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string sql_without_markers(const std::string& sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    const size_t n = sql.size();
    // Copies a quoted run up to its closing `close` (a doubled one stays inside).
    auto copy_quoted = [&](char close) {
        out += sql[i++];
        while (i < n) {
            char c = sql[i++];
            out += c;
            if (c == close) {
                if (i < n && sql[i] == close) {
                    out += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            copy_quoted(c);
        } else if (c == '[') {
            copy_quoted(']');
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string::npos ? n : end;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            out += "::";
            i += 2;
        } else if (c == ':' && i + 1 < n && ident_start(sql[i + 1])) {
            size_t start = ++i;
            while (i < n && ident_char(sql[i])) ++i;
            names.push_back(sql.substr(start, i - start));
            out += '?';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool is_connection_string(const std::string& database_name) {
    const auto pairs = parse_connection_string(database_name);
    // A name that gives a password is never taken for a file's: it would
    // be shown as one.
    for (const auto& [key, value] : pairs)
        if (is_password_key(key)) return true;
    // It begins with a pair (empty pieces aside): "x;Database=y.db" is a
    // file's name.
    const std::size_t start = database_name.find_first_not_of(" \t;");
    if (start == std::string::npos) return false;
    const std::size_t first = database_name.find_first_of("=;", start);
    if (first == std::string::npos || database_name[first] == ';') return false;
    for (const auto& [key, value] : pairs)
        if (is_connection_key(key)) return true;
    return false;
}

void check_database_file(const std::string& path) {
    struct stat st {};
    // A name that is no file is not shown: it may be a connection string
    // mistyped, a password in it.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) throw EDatabaseError(kNoSuchDatabase);
    // A FIFO or a device would hold the open for ever, a folder is no database.
    if (!S_ISREG(st.st_mode)) throw EDatabaseError(path + " is not a database file");
    // SQLite takes an empty file for a database without pages and, opening
    // it, deletes the write-ahead log or the journal beside it (read-only
    // too): the rows that log holds would be lost. An empty file with nothing
    // beside it is an empty database.
    if (st.st_size == 0)
        for (const char* companion : {"-wal", "-journal"}) {
            struct stat beside {};
            if (::lstat((path + companion).c_str(), &beside) == 0)
                throw EDatabaseError(path + " is not a database file: it is empty, and opening it would delete " +
                                     path + companion);
        }
    // A file the drivers cannot read is said with its reason (the SQLite
    // driver says only "connect failed").
    if (const int error = os::read_open_error(path)) throw EDatabaseError(path + ": " + std::strerror(error));
    // A database read is an input, its companions with it: no output of
    // the process may go into them (standard output appended to it, standard
    // error, a file the command writes).
    os::note_read_file(path, true);
}

std::string sqlite_database_file(const DriverConnection& connection) {
    if (connection.kind != DriverKind::sqlite) return {};
    const std::string* database = connection.find("Database");
    return database ? sqlite_file_of_value(*database) : std::string();
}

std::string sqlite_database_file(const std::string& database_name) {
    if (!is_connection_string(database_name)) return database_name;
    // What the driver reads: the string, then its data source's entries;
    // of a key given twice, the first.
    // One that cannot be read names no file here: connecting says why.
    ConnectionPairs pairs;
    try {
        pairs = connection_attributes(database_name);
    } catch (const EDatabaseError&) {
        return {};
    }
    bool sqlite = false, found = false;
    std::string file;
    for (const auto& [key, value] : pairs) {
        const std::string k = LowerCase(key);
        sqlite |= k == "driver" && is_sqlite_driver(value);
        if (k != "database" || found) continue;
        found = true;
        file = sqlite_file_of_value(value);
    }
    return sqlite ? file : std::string();
}

void check_connection_database(const DriverConnection& connection) {
    if (const std::string file = sqlite_database_file(connection); !file.empty()) check_database_file(file);
}

}  // namespace data

// ---------------------------------------------------------------- TDBDataSet

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() { Close(); }

TClass TDBDataSet::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TDBDataSet, TDataSet>("TDBDataSet")
                                       .String("DatabaseName", &TDBDataSet::DatabaseName, &TDBDataSet::SetDatabaseName)
                                       .Abstract()
                                       .Build();
    return &info;
}

TClass TDBDataSet::ClassType() const { return StaticClass(); }

void TDBDataSet::SetDatabaseName(const std::string& name) {
    if (name == database_name_) return;
    Close();
    odbc_.disconnect();
    sqlite_.close();
    database_name_ = name;
}

void TDBDataSet::SetReadOnlyDatabase(bool value) {
    if (value == read_only_) return;
    Close();
    odbc_.disconnect();
    sqlite_.close();
    read_only_ = value;
}

bool TDBDataSet::is_sqlite_file() const { return !data::is_connection_string(database_name_); }

void TDBDataSet::open_file(data::SqliteDatabase& database) const {
    if (database_name_.empty()) throw EDatabaseError(error_text("no database name"));
    try {
        database.open(database_name_, read_only_);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(error_text(e.Message()));
    }
}

void TDBDataSet::connect(data::OdbcConnection& connection) const {
    try {
        const data::DriverConnection driver = data::driver_connection(database_name_, read_only_);
        data::check_connection_database(driver);
        connection.connect(driver, 15);
    } catch (const data::ECommandStopped& e) {
        throw data::ECommandStopped(error_text(e.Message()));
    } catch (const data::OdbcError& e) {
        throw data::OdbcError(error_text(e.Message()), e.Diagnostics());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(error_text(e.Message()));
    }
}

std::unique_ptr<data::RowSource> TDBDataSet::OpenCursor(const data::ColumnAdjuster& adjust) {
    std::vector<data::Param> params = Bindings();
    std::string command = Command();
    if (is_sqlite_file()) {
        if (!sqlite_.is_open()) open_file(sqlite_);
        try {
            return sqlite_.open_cursor(command, params, kCommandTimeout, adjust);
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(error_text(e.Message()));
        }
    }
    if (!odbc_.connected()) connect(odbc_);
    try {
        // Over the SQLite driver SQLite itself says whether the command only
        // reads; another driver's command is read for words that write.
        if (!(read_only_ && data::check_reading_command(odbc_, command)))
            if (std::string problem = data::read_only_command_problem(command); !problem.empty())
                throw EDatabaseError(problem);
        return odbc_.open_cursor(command, params, kCommandTimeout, adjust);
    } catch (const data::ECommandStopped& e) {
        throw data::ECommandStopped(error_text(e.Message()));
    } catch (const data::OdbcError& e) {
        throw data::OdbcError(error_text(e.Message()), e.Diagnostics());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(error_text(e.Message()));
    }
}

std::size_t TDBDataSet::CountRecords() {
    std::string command = Command();
    while (!command.empty() && (command.back() == ';' || std::isspace(static_cast<unsigned char>(command.back()))))
        command.pop_back();
    try {
        const std::string sql = "SELECT COUNT(*) FROM (" + command + "\n) counted_rows";
        const data::ColumnAdjuster as_integer = [](data::ColumnInfo& c) {
            c.kind = data::ValueKind::Integer;
            c.storage = data::Storage::Integer;
        };
        data::OdbcConnection counter;
        data::SqliteDatabase file;
        std::unique_ptr<data::RowSource> cursor;
        if (is_sqlite_file()) {
            open_file(file);
            cursor = file.open_cursor(sql, Bindings(), kCommandTimeout, as_integer);
        } else {
            connect(counter);
            if (read_only_) data::check_reading_command(counter, sql);
            cursor = counter.open_cursor(sql, Bindings(), kCommandTimeout, as_integer);
        }
        data::RowBlock block;
        if (cursor->next_block(block) && block.rows == 1 && block.columns.size() == 1 &&
            cursor->columns()[0].storage == data::Storage::Integer && !block.columns[0].nulls[0])
            return static_cast<std::size_t>(block.columns[0].ints[0]);
    } catch (const data::ECommandStopped& e) {
        throw data::ECommandStopped(error_text(e.Message()));
    } catch (const EDatabaseError&) {
        // Not a command the database can count over: count its rows.
    }
    return TDataSet::CountRecords();
}

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(TComponent* AOwner)
    : TDBDataSet(AOwner), sql_(std::make_unique<TStringList>()), params_(std::make_unique<TParams>()) {
    sql_->OnChange = [this](TObject*) {
        Close();
        sync();
    };
}

TQuery::~TQuery() {
    Close();
    sql_->OnChange.Clear();
}

TClass TQuery::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TQuery, TDBDataSet>("TQuery")
            .Strings("FieldKinds", &TQuery::FieldKinds, &TQuery::SetFieldKinds)
            .Strings("SQL", &TQuery::SQL, &TQuery::SetSQL)
            .Collection("Params", &TQuery::Params, &TQuery::SetParams)
            .Bool("UniDirectional", &TQuery::UniDirectional, &TQuery::SetUniDirectional)
            .Build();
    return &info;
}

TClass TQuery::ClassType() const { return StaticClass(); }

TParams* TQuery::Params() const {
    sync();
    return params_.get();
}

void TQuery::sync() const {
    std::string text = sql_->Text();
    if (text == parsed_) return;
    parsed_ = text;
    command_ = data::sql_without_markers(text, marks_);
    // The parameters in order of first appearance; those already there keep
    // their type and value.
    TParams fresh;
    for (const auto& name : marks_) {
        if (fresh.FindParam(name)) continue;
        TParam* p = fresh.AddParam(name);
        if (TParam* old = params_->FindParam(name)) p->Assign(old);
    }
    params_->Assign(&fresh);
}

std::string TQuery::Command() const {
    sync();
    return command_;
}

std::vector<data::Param> TQuery::Bindings() const {
    sync();
    std::vector<data::Param> out;
    out.reserve(marks_.size());
    for (const auto& name : marks_) {
        TParam* p = params_->FindParam(name);
        if (!p) throw EDatabaseError(error_text("Parameter '" + name + "' not found"));
        try {
            out.push_back(p->ToBinding());
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(error_text(e.Message()));
        }
    }
    return out;
}

// ---------------------------------------------------------------- TTable

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

TClass TTable::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TTable, TDBDataSet>("TTable")
                                       .Strings("FieldKinds", &TTable::FieldKinds, &TTable::SetFieldKinds)
                                       .String("TableName", &TTable::TableName, &TTable::SetTableName)
                                       .Build();
    return &info;
}

TClass TTable::ClassType() const { return StaticClass(); }

void TTable::SetTableName(const std::string& name) {
    if (name == table_name_) return;
    Close();
    table_name_ = name;
}

std::string TTable::Command() const {
    if (table_name_.empty()) throw EDatabaseError(error_text("no table name"));
    // Each part of the name quoted, a quote inside doubled: the name is never SQL.
    std::string quoted;
    size_t start = 0;
    for (;;) {
        size_t dot = table_name_.find('.', start);
        std::string part = table_name_.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty()) throw EDatabaseError(error_text("'" + table_name_ + "' is not a table name"));
        std::string q = "\"";
        for (char c : part) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += (quoted.empty() ? "" : ".") + q + "\"";
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return "SELECT * FROM " + quoted;
}
