#include "platform/data/Sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/core/DateUtils.h"
#include "platform/data/CommandClock.h"
#include "platform/data/DBTables.h"
#include "platform/data/SqliteReadOnly.h"
#include "platform/os/Process.h"

namespace data {

namespace {

struct TypeRow {
    const char* name;  // the declared type without its size, upper case
    ValueKind kind;
    int sql_type;
    std::size_t size;  // 0: the declared size, else 255
    bool long_data;
};

// How the SQLite ODBC driver describes declared types; anything else is text of 255.
constexpr TypeRow kTypes[] = {
    {"INTEGER", ValueKind::Integer, 4, 10, false},
    {"INT", ValueKind::Integer, 4, 10, false},
    {"INT8", ValueKind::Integer, 4, 10, false},
    {"BIGINT", ValueKind::Integer, -5, 20, false},
    {"SMALLINT", ValueKind::Integer, 5, 6, false},
    {"TINYINT", ValueKind::Integer, -6, 4, false},
    {"REAL", ValueKind::Float, 8, 54, false},
    {"FLOAT", ValueKind::Float, 8, 54, false},
    {"DOUBLE", ValueKind::Float, 8, 54, false},
    {"DOUBLE PRECISION", ValueKind::Float, 8, 54, false},
    {"NUMERIC", ValueKind::Float, 8, 54, false},
    {"TEXT", ValueKind::Text, -1, 65536, true},
    {"LONGVARCHAR", ValueKind::Text, -1, 65536, true},
    {"VARCHAR", ValueKind::Text, 12, 0, false},
    {"NVARCHAR", ValueKind::Text, 12, 0, false},
    {"CHAR", ValueKind::Text, 12, 0, false},
    {"DECIMAL", ValueKind::Text, 12, 0, false},
    {"BOOLEAN", ValueKind::Boolean, -7, 1, false},
    {"BIT", ValueKind::Boolean, -7, 1, false},
    {"DATE", ValueKind::Date, 91, 10, false},
    {"TIME", ValueKind::Time, 92, 8, false},
    {"DATETIME", ValueKind::DateTime, 93, 32, false},
    {"TIMESTAMP", ValueKind::DateTime, 93, 32, false},
    {"BLOB", ValueKind::Binary, -4, 255, true},
    {"VARBINARY", ValueKind::Binary, -3, 0, false},
};

std::string error_of(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// A result read in blocks. Once a result has filled a whole block, the next
// block is read on a thread of the cursor's own while the caller works
// through this one (with more than one processor): the statement is only
// stepped by that thread meanwhile, and the connection, opened serialized,
// is held for the block, so other statements on it wait their turn. What the
// reading raises, the next call raises.
class Cursor : public RowSource {
public:
    Cursor(sqlite3_stmt* stmt, std::vector<ColumnInfo> columns, int timeout)
        : stmt_(stmt), columns_(std::move(columns)), clock_(timeout, sqlite3_db_handle(stmt)) {}
    ~Cursor() override {
        stop_reading_ahead();
        // The connection may close with the statement: the watch lets go first.
        clock_.disarm();
        sqlite3_finalize(stmt_);
    }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    bool next_block(RowBlock& block) override {
        const bool more = ahead_ ? take_ahead(block) : fill(block);
        if (more && !ahead_asked_ && block_full(block)) {
            ahead_asked_ = true;
            ahead_allowed_ = os::available_processors() > 1;
        }
        if (more && !done_ && block_full(block) && ahead_allowed_) read_ahead();
        return more;
    }

private:
    bool fill(RowBlock& block) {
        const std::size_t n = columns_.size();
        block.rows = 0;
        block.bytes = 0;
        block.columns.assign(n, ColumnValues{});
        if (done_) return false;
        sqlite3* db = sqlite3_db_handle(stmt_);
        sqlite3_mutex* held = sqlite3_db_mutex(db);
        struct Hold {
            sqlite3_mutex* m;
            explicit Hold(sqlite3_mutex* mutex) : m(mutex) { if (m) sqlite3_mutex_enter(m); }
            ~Hold() { if (m) sqlite3_mutex_leave(m); }
        } hold(held);
        // The watch interrupts the statement once the command is to stop.
        CommandClock::Running running(clock_);
        if (clock_.stop_wanted()) {
            done_ = true;
            throw ECommandStopped(clock_.reason());
        }
        while (!block_full(block)) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE) {
                done_ = true;
                break;
            }
            if (rc != SQLITE_ROW) {
                done_ = true;
                if (clock_.stop_wanted()) throw ECommandStopped(clock_.reason());
                throw EDatabaseError(error_of(db));
            }
            for (std::size_t c = 0; c < n; ++c)
                block.bytes += take_sqlite_value(stmt_, static_cast<int>(c), columns_[c], block.columns[c]);
            ++block.rows;
        }
        return block.rows > 0;
    }

    // Starts reading the next block (the reading thread made at the first).
    void read_ahead() {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
            ready_ = false;
        }
        ahead_ = true;
        if (!reader_.joinable()) reader_ = std::thread([this] { read(); });
        else changed_.notify_all();
    }

    // The block read ahead, once read, into `block` (its storage kept for
    // the next one); what the reading raised is raised here.
    bool take_ahead(RowBlock& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
        ahead_ = false;
        if (failure_) {
            std::exception_ptr failure = std::move(failure_);
            failure_ = nullptr;
            std::rethrow_exception(failure);
        }
        const std::size_t first = block.first;
        std::swap(block, next_);
        block.first = first;
        return next_has_;
    }

    void read() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return wanted_ || stopping_; });
            if (stopping_) return;
            wanted_ = false;
            lock.unlock();
            bool has = false;
            std::exception_ptr failure;
            try {
                has = fill(next_);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            next_has_ = has;
            failure_ = failure;
            ready_ = true;
            changed_.notify_all();
        }
    }

    void stop_reading_ahead() {
        if (!reader_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }

    sqlite3_stmt* stmt_;
    std::vector<ColumnInfo> columns_;
    CommandClock clock_;
    bool done_ = false;  // the statement has no more rows (the reader sets it while it reads)
    // Whether reading ahead can help: asked once, at the first full block.
    bool ahead_allowed_ = false, ahead_asked_ = false;
    bool ahead_ = false;  // a block is being read ahead (the caller's own)
    // Shared with the reading thread, under mutex_.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false, ready_ = false, stopping_ = false;
    RowBlock next_;
    bool next_has_ = false;
    std::exception_ptr failure_;
};

std::string two_digits(unsigned a, unsigned b, unsigned c, char sep) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02u%c%02u%c%02u", a, sep, b, sep, c);
    return buf;
}

// Dates and times bound as the text SQLite's date functions read.
std::string date_param(TDateTime v) {
    Word y = 0, m = 0, d = 0;
    DecodeDate(v, y, m, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
    return buf;
}

std::string time_param(TDateTime v, bool with_msec) {
    Word h = 0, mi = 0, s = 0, ms = 0;
    DecodeTime(v, h, mi, s, ms);
    std::string out = two_digits(h, mi, s, ':');
    if (with_msec && ms) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03u", unsigned(ms));
        out += buf;
    }
    return out;
}

void bind(sqlite3_stmt* stmt, int index, const Param& p) {
    int rc = SQLITE_OK;
    if (p.null) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (p.kind) {
        case ValueKind::Integer:
        case ValueKind::Boolean: rc = sqlite3_bind_int64(stmt, index, p.integer); break;
        case ValueKind::Float:
        case ValueKind::Decimal: rc = sqlite3_bind_double(stmt, index, p.real); break;
        case ValueKind::Date: rc = sqlite3_bind_text(stmt, index, date_param(p.real).c_str(), -1, SQLITE_TRANSIENT); break;
        case ValueKind::Time:
            rc = sqlite3_bind_text(stmt, index, time_param(p.real, false).c_str(), -1, SQLITE_TRANSIENT);
            break;
        case ValueKind::DateTime:
            rc = sqlite3_bind_text(stmt, index, (date_param(p.real) + " " + time_param(p.real, true)).c_str(), -1,
                                   SQLITE_TRANSIENT);
            break;
        default:
            rc = sqlite3_bind_text(stmt, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) throw EDatabaseError(error_of(sqlite3_db_handle(stmt)));
}

}  // namespace

std::size_t take_sqlite_value(sqlite3_stmt* stmt, int c, const ColumnInfo& info, ColumnValues& v) {
    const int type = sqlite3_column_type(stmt, c);
    bool null = type == SQLITE_NULL;
    if (info.storage == Storage::Integer) {
        // An integer column holds what SQLite keeps there: a real or a
        // text that is no whole number is kept as it is (kNotAnInteger,
        // kNotANumber), never cut to an integer.
        switch (type) {
        case SQLITE_NULL:
            v.nulls.push_back(1);
            v.ints.push_back(0);
            return 0;
        case SQLITE_INTEGER:
            v.nulls.push_back(0);
            v.ints.push_back(sqlite3_column_int64(stmt, c));
            return 0;
        case SQLITE_FLOAT: {
            const std::size_t kept = v.not_numbers.size();
            append_integer_real(v, sqlite3_column_double(stmt, c));
            return v.not_numbers.size() > kept ? v.not_numbers.back().second.size() : 0;
        }
        default: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            return append_integer_text(
                v, std::string_view(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) : 0));
        }
        }
    }
    if (info.storage != Storage::Text) {
        // Text in a real column counts when it is a number; other text
        // is kept as it is, and reading it as a number says so (never a
        // made-up 0).
        double d = 0;
        bool refused = false;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            const std::string_view stored(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) : 0);
            std::string text(stored);
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
            size_t start = 0;
            while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
            const char* b = text.data() + start;
            const char* e = text.data() + text.size();
            if (b != e && *b == '+') ++b;
            auto r = std::from_chars(b, e, d);
            const bool ok = r.ec == std::errc() && r.ptr == e && b != e;
            if (!ok) {
                refused = true;
                v.not_numbers.emplace_back(v.nulls.size(), stored);
            }
        } else if (!null) {
            d = sqlite3_column_double(stmt, c);
        }
        null = null || refused;
        v.nulls.push_back(refused ? kNotANumber : null ? 1 : 0);
        v.reals.push_back(null ? 0.0 : d);
        return refused ? v.not_numbers.back().second.size() : 0;
    }
    v.nulls.push_back(null ? 1 : 0);
    if (null) {
        v.texts.emplace_back();
    } else if (info.kind == ValueKind::Binary) {
        const void* p = sqlite3_column_blob(stmt, c);
        v.texts.emplace_back(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    } else {
        const unsigned char* p = sqlite3_column_text(stmt, c);
        v.texts.emplace_back(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    }
    return v.texts.back().size();
}

std::vector<ColumnInfo> sqlite_columns(sqlite3_stmt* stmt, const ColumnAdjuster& adjust) {
    std::vector<ColumnInfo> columns;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        const char* declared = sqlite3_column_decltype(stmt, c);
        ColumnInfo info = sqlite_column(name ? name : "", declared ? declared : "");
        if (adjust) adjust(info);
        columns.push_back(std::move(info));
    }
    return columns;
}

ColumnInfo sqlite_column(const std::string& name, const std::string& declared_type) {
    std::string type;
    for (char c : declared_type) type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t size = 0;
    auto paren = type.find('(');
    if (paren != std::string::npos) {
        for (std::size_t i = paren + 1; i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])); ++i)
            size = size * 10 + static_cast<std::size_t>(type[i] - '0');
        type.erase(paren);
    }
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.erase(0, 1);
    ColumnInfo c;
    c.name = name;
    c.kind = ValueKind::Text;
    c.sql_type = 12;
    c.size = 255;
    for (const auto& row : kTypes) {
        if (type != row.name) continue;
        c.kind = row.kind;
        c.sql_type = row.sql_type;
        c.size = row.size ? row.size : (size ? size : 255);
        c.long_data = row.long_data;
        break;
    }
    c.storage = storage_of(c.kind);
    return c;
}

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const std::string& path, bool read_only) {
    close();
    check_database_file(path);
    // Serialized: a cursor reading ahead steps its statement on a thread of its own.
    int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    stop_lock_waits_with_their_command();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = error_of(db);
        sqlite3_close_v2(db);
        throw EDatabaseError(text);
    }
    sqlite3_busy_timeout(db, 15000);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxValueBytes));
    db_ = db;
}

void SqliteDatabase::close() {
    // A connection with statements still open is closed when the last one ends.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::unique_ptr<RowSource> SqliteDatabase::open_cursor(const std::string& sql, const std::vector<Param>& params,
                                                       int timeout, const ColumnAdjuster& adjust) {
    if (!db_) throw EDatabaseError("The connection is not open.");
    check_command_text(sql);
    // Only reading, and only SQLite's own functions: the engine decides.
    sqlite3_stmt* stmt = prepare_reading_statement(db_, sql);
    struct Guard {
        sqlite3_stmt*& s;
        ~Guard() {
            if (s) sqlite3_finalize(s);
        }
    } guard{stmt};
    const int count = sqlite3_column_count(stmt);
    if (count == 0) throw EDatabaseError("the command returned no result set");
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt))
        throw EDatabaseError("the command has " + std::to_string(sqlite3_bind_parameter_count(stmt)) +
                             " parameter markers for " + std::to_string(params.size()) + " values");
    for (std::size_t i = 0; i < params.size(); ++i) bind(stmt, static_cast<int>(i + 1), params[i]);
    auto cursor = std::make_unique<Cursor>(stmt, sqlite_columns(stmt, adjust), timeout);
    stmt = nullptr;
    return cursor;
}

}  // namespace data
