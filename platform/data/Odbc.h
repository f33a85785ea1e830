#pragma once
// The ODBC layer under the data-access components: one connection handle,
// batches run to their last result, and cursors that hand a result over in
// blocks of rows as they are fetched. Numbers are fetched as numbers, into
// bound buffers a block of rows at a time where every column can be bound.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/DBErrors.h"

struct sqlite3;

namespace data {

struct DriverConnection;

// How a column's values are read and shown.
enum class ValueKind { Text, Integer, Float, Decimal, Boolean, Date, Time, DateTime, Binary, Guid };

// How the values of a column are held once fetched.
enum class Storage { Integer, Real, Text };

// The storage a kind of value is fetched into: integers as 64-bit integers,
// floating-point values as doubles, everything else (decimals, truth values,
// dates and times, identifiers) as the driver's text; binary as bytes.
Storage storage_of(ValueKind kind);

struct ColumnInfo {
    std::string name;
    int sql_type = 0;       // the driver's SQL data type
    ValueKind kind = ValueKind::Text;
    std::size_t size = 0;   // the driver's column size
    bool wide = false;      // Unicode character type on the server
    bool long_data = false; // text or binary of unbounded length
    Storage storage = Storage::Text;
};

// A value as given in memory: UTF-8 text, bytes for binary, nothing for NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// The values of one column over a run of rows; only the vector of the
// column's storage is filled, and `nulls` marks the NULLs (1) and, in a
// numeric column, the values that were text and no number (kNotANumber):
// they are NULL as text, as the SQLite driver reads them, and reading one
// as a number or truth value raises, naming its text (kept in `not_numbers`).
constexpr std::uint8_t kNotANumber = 2;
// In an integer column, a number that is no whole number a 64-bit integer
// holds exactly (2.5, 1e20, text '2.5'): its text is kept in `not_numbers`;
// it reads as that text and as that number, and reading it as an integer
// raises, naming it, rather than cut it to one.
constexpr std::uint8_t kNotAnInteger = 3;
struct ColumnValues {
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> nulls;
    std::vector<std::pair<std::size_t, std::string>> not_numbers;  // row in the block, text; rows ascending
};

// A run of consecutive rows of a result, held column by column.
struct RowBlock {
    std::size_t first = 0;  // number of the block's first row in its result, from 0
    std::size_t rows = 0;
    std::size_t bytes = 0;  // of the texts and binary values it holds
    std::vector<ColumnValues> columns;
};

// A block holds at most this many rows, and ends after the row that takes
// its texts past kBlockBytes: a dataset keeps a block or two, so wide rows
// (a megabyte of text each) are held a few at a time, not 512.
constexpr std::size_t kBlockRows = 512;
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
inline bool block_full(const RowBlock& block) { return block.rows >= kBlockRows || block.bytes >= kBlockBytes; }

// The most one value (a text's characters, a binary value's bytes) may hold:
// a longer one is refused before it is held, by the SQLite engine itself on
// its connections (SQLITE_LIMIT_LENGTH), so that one value cannot take the
// memory (`zeroblob(999999999)` took 2 GB).
constexpr std::size_t kMaxValueBytes = std::size_t(256) << 20;

// Appends a value of an integer column given as text (a driver's, or a
// text SQLite keeps there): a whole number exactly, kNotAnInteger for another
// number, kNotANumber for text that is no number. Answers the bytes of text
// kept.
std::size_t append_integer_text(ColumnValues& v, std::string_view text);
// Appends a double read from an integer column: a whole number that a 64-bit
// integer holds is that integer, any other kNotAnInteger with its text.
void append_integer_real(ColumnValues& v, double d);

// Appends one row given as text (NULL as nothing) to a block of `columns`;
// text that does not fit an Integer or Real storage raises EDatabaseError.
void append_text_row(RowBlock& block, const std::vector<ColumnInfo>& columns, const Row& row);

// A result read in blocks, front to back.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Fills `block` (cleared first) with the next rows; false when none are left.
    virtual bool next_block(RowBlock& block) = 0;
};

// A result read whole, kept as blocks.
struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<RowBlock> blocks;
    std::size_t row_count() const;
};

// A RowSource over a result held in memory.
class BufferedRows : public RowSource {
public:
    explicit BufferedRows(ResultSet result) : result_(std::move(result)) {}
    const std::vector<ColumnInfo>& columns() const override { return result_.columns; }
    bool next_block(RowBlock& block) override;

private:
    ResultSet result_;
    std::size_t next_ = 0;
};

// A value bound to a `?` marker of a command. Dates and times are TDateTime
// values (days since 1899-12-30) in `real`.
struct Param {
    ValueKind kind = ValueKind::Text;  // Text, Integer, Float, Boolean, Date, Time or DateTime
    bool null = true;
    std::int64_t integer = 0;          // Integer; Boolean as 0 or 1
    double real = 0;                   // Float, Date, Time, DateTime
    std::string text;                  // Text
};

// Lets a caller change a described column (its kind, for instance) before
// its values are fetched.
using ColumnAdjuster = std::function<void(ColumnInfo&)>;

// Everything a batch gave back: its result sets (in order), the row counts of
// the statements that changed rows, and every message of the server and driver.
struct BatchResult {
    std::vector<ResultSet> results;     // empty when a BatchSink took them
    std::vector<std::int64_t> changed;  // rows of each statement without columns that ran (-1: not told)
    std::vector<Diagnostic> diagnostics;
    bool failed = false; // an error record came back somewhere in the batch
    bool link_lost = false; // the link to the server broke; the connection is closed
    // The batch was stopped before its end (failed is set too): why, as
    // CommandClock::reason() says it; "" when it was not.
    std::string stopped;
};

// Takes a batch's results as they are fetched, instead of their being kept in
// the BatchResult: each result with columns is begun, handed over a block of
// rows at a time and ended, so a caller that prints rows holds one block.
// What a sink raises ends the batch (the statement is freed) and leaves
// execute() as it was raised.
class BatchSink {
public:
    virtual ~BatchSink() = default;
    virtual void begin_result(const std::vector<ColumnInfo>& columns) = 0;
    virtual void take_rows(const RowBlock& block) = 0;
    virtual void end_result() {}
    // A statement without columns ran and changed `rows` rows (-1: the driver cannot tell).
    virtual void rows_changed(std::int64_t rows) { (void)rows; }
};

// Largest time-out, in seconds, that the drivers can hold (they count milliseconds in an int).
inline constexpr int kMaxTimeoutSeconds = 2147483;

// One ODBC connection (environment and connection handles). Not thread-safe.
class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects to `connection` (driver_connection, ConnectionKeys.h), the
    // text the driver reads built from its checked attributes
    // (driver_string); login_timeout in seconds (> 0) bounds the whole
    // connect, a named instance's lookup included, whatever the driver
    // does (ConnectWatch). Raises OdbcError with the driver's or server's
    // text, or saying the login time-out passed; ECommandStopped when
    // Ctrl-C stopped it; EDatabaseError for a connection that may not be
    // handed to the driver, naming the key. The string itself is never shown.
    void connect(const DriverConnection& connection, int login_timeout);
    void disconnect();
    bool connected() const { return connected_; }
    // A text the driver tells of this connection (SQLGetInfo: SQL_DRIVER_NAME,
    // SQL_DATABASE_NAME, ...); "" when it tells none or is not connected.
    std::string info_text(unsigned short what) const;

    // Runs one command text (which may hold several statements) to its last result.
    // query_timeout bounds the time the database spends on it, the time a
    // sink takes not counted (0: no limit); it is stopped then, or on
    // Ctrl-C (CommandClock.h). Errors of the server and the driver come back
    // in the result (failed, diagnostics, stopped); raises OdbcError only when
    // not connected, EDatabaseError for a text holding a NUL character (the
    // drivers would run only what comes before it) and for a value longer
    // than kMaxValueBytes.
    // `adjust` may change each described column before its values are fetched.
    // With a `sink`, each result goes to it as it is fetched and none is kept.
    BatchResult execute(const std::string& sql, int query_timeout, const ColumnAdjuster& adjust = {},
                        BatchSink* sink = nullptr);

    // Runs one command with `params` bound to its `?` markers in order and
    // opens its first result that has columns, to be read block by block as
    // the caller goes. Raises OdbcError with the server's or driver's text on
    // failure, EDatabaseError when the command gives no result with columns;
    // ECommandStopped, from here or from reading a block, once the database
    // has spent query_timeout on it (0: no limit) or Ctrl-C asked to stop.
    // The cursor must not outlive the connection; disconnecting ends it.
    class Cursor;
    std::unique_ptr<Cursor> open_cursor(const std::string& sql, const std::vector<Param>& params,
                                        int query_timeout, const ColumnAdjuster& adjust = {});

private:
    friend class Cursor;
    struct Handles;
    std::unique_ptr<Handles> h_;
    bool connected_ = false;
    // The SQLite connection the SQLite driver opened, which a command's
    // clock interrupts; null for another driver.
    sqlite3* sqlite_ = nullptr;
    // The driver has no wide entry points: every text goes to it, and
    // comes from it, narrow, as UTF-8.
    bool narrow_ = false;
    // The network sockets (by inode) the driver opened as it connected: a
    // command that is to stop has them shut down (CommandClock.h).
    std::vector<unsigned long> sockets_;
    // A command stopped: its link is cut (the driver would ask the server
    // to cancel and wait for the answer), and the connection closed.
    void cut_link();
    std::vector<Cursor*> cursors_;
};

// An open result of a command, fetched a block of rows at a time.
class OdbcConnection::Cursor : public RowSource {
public:
    ~Cursor() override;
    const std::vector<ColumnInfo>& columns() const override;
    bool next_block(RowBlock& block) override;
    // The messages of the driver and the server so far.
    const std::vector<Diagnostic>& diagnostics() const;

private:
    friend class OdbcConnection;
    struct State;
    explicit Cursor(OdbcConnection* connection);
    void release();
    OdbcConnection* connection_;
    std::unique_ptr<State> s_;
    bool finished_ = false;
};

// Raises EDatabaseError when a command text holds a NUL character: the
// drivers and SQLite read a text only up to it and would run the part
// before it alone.
void check_command_text(const std::string& sql);

// The message a person should read for a list of diagnostics: the server's error
// messages, one a line, or else the driver's first error, without the drivers'
// "[vendor][component]" prefixes.
std::string error_text(const std::vector<Diagnostic>& diagnostics);

// Full path of a driver library installed in the system's ODBC driver folder
// ("libtdsodbc.so", "libsqlite3odbc.so"), or empty when it is not there.
std::string find_driver(const std::string& library);

}  // namespace data
