/*
 * Implements the ADO-style connection and query components on top of an ODBC link, plus a
 * per-thread count of read-only scopes. A connection keeps a list of the queries attached to it.
 * Attaching, detaching or destroying either side updates that list, and closing the connection
 * closes its queries first. Each component registers its published properties, with defaults and
 * ranges, through ClassBuilder. When a connection is streamed in with Connected set, the open
 * waits until Loaded. A query opens its connection on demand, checks read-only commands, runs the
 * command with its time-out and returns the first result set that has columns.
 */
#include "platform/data/ADODB.h"

#include "platform/data/CommandClock.h"

#include <algorithm>
#include <limits>

#include "platform/core/ClassBuilder.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DBTables.h"
#include "platform/data/SqliteReadOnly.h"

namespace data {
namespace {
// This is the nesting depth of live ReadOnlyComponents objects on this thread. Because it is
// thread_local, active() only sees scopes opened on the calling thread.
thread_local int read_only_scopes = 0;
}
ReadOnlyComponents::ReadOnlyComponents() { ++read_only_scopes; }
ReadOnlyComponents::~ReadOnlyComponents() { --read_only_scopes; }
bool ReadOnlyComponents::active() { return read_only_scopes > 0; }
}  // namespace data

// ---------------------------------------------------------------- TADOConnection

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {}

// The class information is built once, in a function-local static, and every call returns the same
// pointer. Both time-outs default to 30 and 15 seconds respectively and must not be negative.
TClass TADOConnection::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TADOConnection, TComponent>("TADOConnection")
            .Integer("CommandTimeout", &TADOConnection::CommandTimeout, &TADOConnection::SetCommandTimeout)
            .Default(30)
            .Range(0, std::numeric_limits<int>::max())
            .Bool("Connected", &TADOConnection::Connected, &TADOConnection::SetConnected)
            .String("ConnectionString", &TADOConnection::ConnectionString, &TADOConnection::SetConnectionString)
            .Integer("ConnectionTimeout", &TADOConnection::ConnectionTimeout, &TADOConnection::SetConnectionTimeout)
            .Default(15)
            .Range(0, std::numeric_limits<int>::max())
            .Bool("LoginPrompt", &TADOConnection::LoginPrompt, &TADOConnection::SetLoginPrompt)
            .Default(true)
            .String("Provider", &TADOConnection::Provider, &TADOConnection::SetProvider)
            .Build();
    return &info;
}

TClass TADOConnection::ClassType() const { return StaticClass(); }

// During loading, SetConnected only records the wanted state. Opening here waits until every
// streamed property, including the connection string, is set. The flag is cleared before Open, so
// an Open that throws does not leave it set.
void TADOConnection::Loaded() {
    TComponent::Loaded();
    if (stream_connected_) {
        stream_connected_ = false;
        Open();
    }
}

// Close closes every attached query first. Each query's back pointer is then cleared, so it never
// reaches a destroyed connection.
TADOConnection::~TADOConnection() {
    Close();
    for (TADOQuery* q : queries_) q->connection_ = nullptr;
}

// An unchanged value is ignored. Otherwise the link and its queries are closed, so the next Open
// uses the new text.
void TADOConnection::SetConnectionString(const std::string& text) {
    if (text == connection_string_) return;
    Close();
    connection_string_ = text;
}

// Changing the mode closes the connection, because read_only_ is applied only when Open builds the
// driver connection.
void TADOConnection::SetReadOnly(bool value) {
    if (value == read_only_) return;
    Close();
    read_only_ = value;
}

void TADOConnection::SetConnected(bool connected) {
    if (InState(csLoading)) {
        stream_connected_ = connected;
        return;
    }
    if (connected)
        Open();
    else
        Close();
}

// Open does nothing when already connected.
void TADOConnection::Open() {
    if (Connected()) return;
    std::string text = connection_string_;
    auto pairs = data::parse_connection_string(text);
    bool has_provider = false, odbc_form = false;
    for (const auto& [key, value] : pairs) {
        std::string k = key;
        std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
        has_provider |= k == "provider";
        odbc_form |= k == "driver" || k == "dsn" || k == "filedsn";
    }
    // The Provider property is prefixed only when the text names neither a provider nor a driver,
    // DSN or FILEDSN, with keys compared case-insensitively. Example: provider "X" with "Data
    // Source=a.db" becomes "Provider=X;Data Source=a.db".
    if (!has_provider && !odbc_form && !provider_.empty()) text = "Provider=" + provider_ + ";" + text;
    int timeout = connection_timeout_;
    // A login time-out that is zero, negative or above the driver's maximum is replaced by that
    // maximum.
    if (timeout <= 0 || timeout > data::kMaxTimeoutSeconds) timeout = data::kMaxTimeoutSeconds;
    // The connection checked is the one handed to the driver.
    const data::DriverConnection driver = data::driver_connection(text, read_only_);
    data::check_connection_database(driver);
    try {
        odbc_.connect(driver, timeout);
    } catch (const data::OdbcError& e) {
        // The SQLite driver's reasons ("connect failed") name no file. (A
        // connection string is never itself taken for a file's name: it may
        // hold a password.)
        const std::string file = data::sqlite_database_file(driver);
        // Without a SQLite file the driver error is rethrown unchanged. Otherwise its message is
        // prefixed with the file name and the diagnostics are kept.
        if (file.empty()) throw;
        throw data::OdbcError(file + ": " + e.Message(), e.Diagnostics());
    }
}

void TADOConnection::Close() {
    for (TADOQuery* q : queries_) q->Close();
    odbc_.disconnect();
}

// ---------------------------------------------------------------- TADOQuery

TADOQuery::TADOQuery(TComponent* AOwner) : TDataSet(AOwner), sql_(std::make_unique<TStringList>()) {}

TClass TADOQuery::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TADOQuery, TDataSet>("TADOQuery")
            .Integer("CommandTimeout", &TADOQuery::CommandTimeout, &TADOQuery::SetCommandTimeout)
            .Default(30)
            .Range(0, std::numeric_limits<int>::max())
            .Component("Connection", &TADOQuery::Connection, &TADOQuery::SetConnection)
            .Enum("LockType", {"ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic", "ltBatchOptimistic"},
                  &TADOQuery::LockType, &TADOQuery::SetLockType)
            .Default(static_cast<int>(ltOptimistic))
            .Strings("SQL", &TADOQuery::SQL, &TADOQuery::SetSQL)
            .Build();
    return &info;
}

TClass TADOQuery::ClassType() const { return StaticClass(); }

TADOQuery::~TADOQuery() { SetConnection(nullptr); }

// Moves the query between the connections' lists. The query is closed and removed from the old
// list before joining the new one, so it is never in more than one list. Passing nullptr only
// detaches, which the destructor relies on.
void TADOQuery::SetConnection(TADOConnection* connection) {
    if (connection == connection_) return;
    Close();
    if (connection_) {
        auto& list = connection_->queries_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    connection_ = connection;
    if (connection_) connection_->queries_.push_back(this);
}

std::unique_ptr<data::RowSource> TADOQuery::OpenCursor(const data::ColumnAdjuster& adjust) {
    // Messages from the previous run are cleared before anything can throw.
    messages_.clear();
    if (!connection_) throw EDatabaseError(error_text("no connection"));
    // What keeps a read-only query's connection from opening, or its
    // command from running, is told of the query. Over the SQLite driver
    // SQLite itself says whether the command only reads; another driver's
    // command is read for words that write.
    try {
        if (!connection_->Connected()) connection_->Open();
        if (ReadOnly() && !data::check_reading_command(connection_->odbc(), CommandText()))
            if (std::string problem = data::read_only_command_problem(CommandText()); !problem.empty())
                throw EDatabaseError(problem);
    } catch (const data::ECommandStopped& e) {
        // Ctrl-C stopped the connect: still a stop.
        if (!ReadOnly()) throw;
        throw data::ECommandStopped(error_text(e.Message()));
    } catch (const data::OdbcError& e) {
        if (!ReadOnly()) throw;
        throw data::OdbcError(error_text(e.Message()), e.Diagnostics());
    } catch (const EDatabaseError& e) {
        if (!ReadOnly()) throw;
        throw EDatabaseError(error_text(e.Message()));
    }
    // A command time-out longer than the driver can count is no limit.
    int timeout = command_timeout_;
    // A negative value is also treated as no limit.
    if (timeout < 0 || timeout > data::kMaxTimeoutSeconds) timeout = 0;
    data::BatchResult result = connection_->odbc().execute(CommandText(), timeout, adjust);
    // The diagnostics are stored before the failure checks, so they stay readable after a throw.
    messages_ = result.diagnostics;
    if (!result.stopped.empty()) throw data::ECommandStopped(error_text(result.stopped));
    if (result.failed) {
        std::string text = data::error_text(result.diagnostics);
        // A driver that found the link dead may only say "Unknown error".
        const bool told = std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                                      [](const data::Diagnostic& d) { return d.state.rfind("08", 0) == 0; });
        if (result.link_lost && !told)
            text += (text.empty() ? "" : "\n") + std::string("The connection to the server was lost.");
        throw data::OdbcError(text.empty() ? error_text("the command failed") : text, result.diagnostics);
    }
    // Results without columns are skipped, and the first set that has columns is moved into a
    // buffered row source.
    for (auto& set : result.results)
        if (!set.columns.empty()) return std::make_unique<data::BufferedRows>(std::move(set));
    // Reached when the batch produced no result set with columns.
    throw EDatabaseError(error_text("the command returned no result set"));
}
