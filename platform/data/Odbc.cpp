#include "platform/data/Odbc.h"

#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/data/CommandClock.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/SqlBrowser.h"
#include "platform/data/Sqlite.h"
#include "platform/data/SqliteReadOnly.h"
#include "platform/os/Interrupt.h"
#include "platform/os/OpenFiles.h"
#include "platform/os/SharedLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <sql.h>
#include <sqlite3.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <sys/stat.h>

namespace data {

namespace {

std::vector<SQLWCHAR> to_wide(const std::string& text);
std::vector<SQLCHAR> to_narrow(const std::string& text);
std::string from_wide(const SQLWCHAR* text, size_t count);

// The narrow and the wide entry points alike, for the routines that read a
// driver's text of either width.
SQLRETURN diag_rec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, SQLCHAR* state, SQLINTEGER* native,
                   SQLCHAR* text, SQLSMALLINT size, SQLSMALLINT* len) {
    return SQLGetDiagRec(type, handle, i, state, native, text, size, len);
}
SQLRETURN diag_rec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, SQLWCHAR* state, SQLINTEGER* native,
                   SQLWCHAR* text, SQLSMALLINT size, SQLSMALLINT* len) {
    return SQLGetDiagRecW(type, handle, i, state, native, text, size, len);
}
SQLRETURN describe_col(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size, SQLSMALLINT* len,
                       SQLSMALLINT* type, SQLULEN* column_size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    return SQLDescribeCol(stmt, column, name, size, len, type, column_size, digits, nullable);
}
SQLRETURN describe_col(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT size, SQLSMALLINT* len,
                       SQLSMALLINT* type, SQLULEN* column_size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    return SQLDescribeColW(stmt, column, name, size, len, type, column_size, digits, nullable);
}
SQLRETURN column_label(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* text, SQLSMALLINT bytes, SQLSMALLINT* len) {
    return SQLColAttribute(stmt, column, SQL_DESC_LABEL, text, bytes, len, nullptr);
}
SQLRETURN column_label(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* text, SQLSMALLINT bytes, SQLSMALLINT* len) {
    return SQLColAttributeW(stmt, column, SQL_DESC_LABEL, text, bytes, len, nullptr);
}

// A driver's text as UTF-8: a narrow one is UTF-8 already (invalid bytes
// become U+FFFD), a wide one UTF-16.
std::string from_driver(const SQLCHAR* text, size_t count) {
    return core::utf16_to_utf8(core::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(text), count)));
}
std::string from_driver(const SQLWCHAR* text, size_t count) { return from_wide(text, count); }

// The length a driver gave for a text, within the buffer it wrote into.
size_t given_length(SQLSMALLINT len, size_t buffer) {
    return std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(len, 0)), buffer - 1);
}

// Record `i` of a handle, asked again with room for its whole text when the
// first buffer was too small.
template <class Char>
SQLRETURN read_diagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, Diagnostic& d) {
    Char state[6] = {};
    std::vector<Char> text(1024);
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN rc = diag_rec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &len);
    if (rc == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(text.size())) {
        text.resize(static_cast<size_t>(len) + 1);
        rc = diag_rec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &len);
    }
    if (!SQL_SUCCEEDED(rc)) return rc;
    d.state = from_driver(state, 5);
    d.text = from_driver(text.data(), given_length(len, text.size()));
    d.native = native;
    return rc;
}

// The records of a handle. `narrow`: the driver has no wide entry points and
// writes UTF-8 (the driver manager would widen its bytes one by one).
std::vector<Diagnostic> read_diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrow) {
    std::vector<Diagnostic> out;
    for (SQLSMALLINT i = 1;; ++i) {
        Diagnostic d;
        const SQLRETURN rc = narrow ? read_diagnostic<SQLCHAR>(type, handle, i, d)
                                    : read_diagnostic<SQLWCHAR>(type, handle, i, d);
        if (!SQL_SUCCEEDED(rc)) break;
        // "01xxx" are warnings and informational messages; everything else is an error.
        d.error = d.state.rfind("01", 0) != 0;
        out.push_back(std::move(d));
    }
    return out;
}

// A result column's name and type, its name asked again with room for it
// all when the first buffer was too small.
template <class Char>
SQLRETURN describe_column(SQLHSTMT stmt, SQLUSMALLINT column, std::string& column_name, SQLSMALLINT* type,
                          SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    std::vector<Char> name(256);
    SQLSMALLINT len = 0;
    SQLRETURN rc =
        describe_col(stmt, column, name.data(), static_cast<SQLSMALLINT>(name.size()), &len, type, size, digits, nullable);
    if (SQL_SUCCEEDED(rc) && len >= static_cast<SQLSMALLINT>(name.size())) {
        name.resize(static_cast<size_t>(len) + 1);
        rc = describe_col(stmt, column, name.data(), static_cast<SQLSMALLINT>(name.size()), &len, type, size, digits,
                          nullable);
    }
    if (!SQL_SUCCEEDED(rc)) return rc;
    column_name = from_driver(name.data(), given_length(len, name.size()));
    // The name a result gives its column, whole: its label. (The SQLite
    // driver names a column by what follows the last '.' of its label:
    // "x.y" was "y", printf('%.2f', 1.5) "5)".)
    std::vector<Char> label(256);
    SQLSMALLINT bytes = 0;
    SQLRETURN got = column_label(stmt, column, label.data(), static_cast<SQLSMALLINT>(label.size() * sizeof(Char)), &bytes);
    std::size_t units = static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(Char);
    if (SQL_SUCCEEDED(got) && units >= label.size() && (units + 1) * sizeof(Char) <= 32767) {
        label.resize(units + 1);
        got = column_label(stmt, column, label.data(), static_cast<SQLSMALLINT>(label.size() * sizeof(Char)), &bytes);
        units = static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(Char);
    }
    if (SQL_SUCCEEDED(got) && units > 0) column_name = from_driver(label.data(), std::min(units, label.size() - 1));
    return rc;
}

void append(std::vector<Diagnostic>& to, std::vector<Diagnostic> from) {
    for (auto& d : from) to.push_back(std::move(d));
}

// After a call that failed: its records are errors even when the driver gave
// them all informational states.
void mark_failure(std::vector<Diagnostic>& diagnostics, size_t from) {
    for (size_t i = from; i < diagnostics.size(); ++i)
        if (diagnostics[i].error) return;
    for (size_t i = from; i < diagnostics.size(); ++i) diagnostics[i].error = true;
}

ValueKind kind_of(SQLSMALLINT type, bool& wide, bool& long_data) {
    wide = false;
    long_data = false;
    switch (type) {
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        wide = true;
        return ValueKind::Text;
    case SQL_WLONGVARCHAR:
        wide = long_data = true;
        return ValueKind::Text;
    case SQL_LONGVARCHAR:
        long_data = true;
        return ValueKind::Text;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return ValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ValueKind::Float;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ValueKind::Decimal;
    case SQL_BIT:
        return ValueKind::Boolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ValueKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ValueKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ValueKind::DateTime;
    case SQL_LONGVARBINARY:
        long_data = true;
        return ValueKind::Binary;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return ValueKind::Binary;
    case SQL_GUID:
        return ValueKind::Guid;
    default:
        return ValueKind::Text;
    }
}

// The room the first piece of a value is read into; a longer value is
// read whole in one more call once the driver tells its length.
constexpr std::size_t kWideUnits = 4096, kByteUnits = 8192;

// The most one value may hold.
std::string value_too_long(std::size_t units, const char* what) {
    return "a value of " + std::to_string(units) + " " + what + " is longer than a value may be (" +
           std::to_string(kMaxValueBytes) + " bytes)";
}

// Reads a column of the current row whole with SQLGetData into `out` (the
// value's units, an end NUL not kept). `terminated`: the driver ends every
// piece with a NUL unit (text), which is not data. The first piece is read
// into `first`, a buffer kept from value to value, and a value that fits
// there is copied out at its own size: most values are short, and a buffer
// of the first piece's size made for each of them (and kept as its
// capacity) cost a hundred times the time the SQLite shell takes to print
// a computed text. When the value does not fit and the driver tells how long
// it is, `out` is made the value's length and the rest comes in one more
// call, straight after the first piece (a driver may convert the whole value
// again for each piece: a piece at a time made a long value quadratic), so a
// long value is held once; a value longer than kMaxValueBytes raises
// EDatabaseError. False (diagnostics kept) for an error, and for NULL.
template <class Out>
bool get_data(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, bool terminated, Out& out,
              std::vector<char>& first, bool narrow, std::vector<Diagnostic>& diagnostics) {
    using Unit = typename Out::value_type;
    const std::size_t end_unit = terminated ? 1 : 0;
    // Where the driver writes next, and the units there; `taken` units of
    // the value come before it. Until a value outgrows it, the first piece's buffer.
    Unit* at = reinterpret_cast<Unit*>(first.data());
    std::size_t size = first.size() / sizeof(Unit);
    std::size_t taken = 0;
    bool in_first = true;
    for (;;) {
        const std::size_t room = size - end_unit;
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, column, c_type, at, static_cast<SQLLEN>(size * sizeof(Unit)), &ind);
        if (rc == SQL_NO_DATA) {
            if (in_first)
                out.clear();
            else
                out.resize(taken);
            return true;
        }
        if (rc == SQL_ERROR) {
            append(diagnostics, read_diagnostics(SQL_HANDLE_STMT, stmt, narrow));
            return false;
        }
        if (ind == SQL_NULL_DATA) return false;
        if (rc == SQL_SUCCESS_WITH_INFO) {
            bool truncated = false;
            for (auto& d : read_diagnostics(SQL_HANDLE_STMT, stmt, narrow)) {
                if (d.state == "01004")
                    truncated = true;
                else
                    diagnostics.push_back(std::move(d));
            }
            if (truncated) {
                // What was left before this piece, when the driver tells.
                const std::size_t left = ind >= 0 ? static_cast<std::size_t>(ind) / sizeof(Unit) : 0;
                if (taken + std::max(left, room) > kMaxValueBytes)
                    throw EDatabaseError(value_too_long(taken + std::max(left, room),
                                                       sizeof(Unit) == 1 ? "bytes" : "characters"));
                const std::size_t grown = left > room ? taken + left + end_unit : (taken + size) * 2;
                if (in_first) {
                    out.resize(grown);
                    std::memcpy(out.data(), at, room * sizeof(Unit));
                    in_first = false;
                } else {
                    out.resize(grown);
                }
                taken += room;
                at = out.data() + taken;
                size = out.size() - taken;
                continue;
            }
        }
        std::size_t units = 0;
        if (ind == SQL_NO_TOTAL) {
            // A driver that cannot tell: text ends at its NUL; bytes came
            // as whole buffers above.
            if (terminated)
                while (units < room && at[units] != 0) ++units;
        } else {
            units = std::min(static_cast<std::size_t>(ind) / sizeof(Unit), room);
        }
        if (in_first)
            out.assign(at, at + units);
        else
            out.resize(taken + units);
        return true;
    }
}

// The room the first piece of a value is read into (kByteUnits bytes, or
// kWideUnits wide characters).
static_assert(kWideUnits * sizeof(SQLWCHAR) == kByteUnits);
std::vector<char> first_piece_buffer() { return std::vector<char>(kByteUnits); }

// Reads a column of the current row as text: as narrow text from a driver
// that speaks UTF-8 narrow (`narrow`: the SQLite driver; read so, a long
// value is held once), else through wide characters (FreeTDS's narrow text
// is in its own default character set, not UTF-8).
Value read_text(SQLHSTMT stmt, SQLUSMALLINT column, bool narrow, std::vector<Diagnostic>& diagnostics,
                std::vector<SQLWCHAR>& wide, std::vector<char>& first) {
    if (narrow) {
        std::string value;
        if (!get_data(stmt, column, SQL_C_CHAR, true, value, first, narrow, diagnostics)) return std::nullopt;
        return value;
    }
    const bool got = get_data(stmt, column, SQL_C_WCHAR, true, wide, first, narrow, diagnostics);
    Value value;
    if (got) value = from_wide(wide.data(), wide.size());
    if (wide.capacity() > kWideUnits) std::vector<SQLWCHAR>().swap(wide);
    return value;
}

// Reads a binary column of the current row whole.
Value read_bytes(SQLHSTMT stmt, SQLUSMALLINT column, bool narrow, std::vector<Diagnostic>& diagnostics,
                 std::vector<char>& first) {
    std::string value;
    if (!get_data(stmt, column, SQL_C_BINARY, false, value, first, narrow, diagnostics)) return std::nullopt;
    return value;
}

// Rows a block holds: enough to make the per-call cost of the driver small,
// few enough that a block of wide rows stays small.

// Reads one result of a statement: describes its columns, binds the columns
// it can and fetches a block of rows at a time. Integer and floating-point
// columns are bound to typed buffers; when every column is bound the driver
// fills a whole block in one call (SQL_ATTR_ROW_ARRAY_SIZE). Other columns
// are read a row at a time with SQLGetData, as text (or bytes).
class Fetcher {
public:
    // `narrow`: the driver speaks UTF-8 through its narrow entry points
    // and has no wide ones. `engine`: the SQLite connection of the SQLite
    // driver, null for another driver.
    Fetcher(SQLHSTMT stmt, SQLHDBC dbc, bool narrow, sqlite3* engine)
        : stmt_(stmt), dbc_(dbc), narrow_(narrow), engine_(engine) {}
    ~Fetcher() { unbind(); }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    void describe(SQLSMALLINT count, std::vector<Diagnostic>& diagnostics) {
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
            SQLSMALLINT type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            std::string column_name;
            const SQLRETURN rc =
                narrow_ ? describe_column<SQLCHAR>(stmt_, c, column_name, &type, &size, &digits, &nullable)
                        : describe_column<SQLWCHAR>(stmt_, c, column_name, &type, &size, &digits, &nullable);
            if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR)
                append(diagnostics, read_diagnostics(SQL_HANDLE_STMT, stmt_, narrow_));
            ColumnInfo info;
            info.name = std::move(column_name);
            info.sql_type = type;
            info.size = size;
            info.kind = kind_of(type, info.wide, info.long_data);
            info.storage = storage_of(info.kind);
            columns_.push_back(std::move(info));
        }
    }

    std::vector<ColumnInfo>& columns() { return columns_; }

    // Decides which columns are bound and how many rows a fetch brings.
    void bind() {
        const size_t n = columns_.size();
        bound_.assign(n, Buffer{});
        bool all = n > 0;
        for (const auto& c : columns_) all = all && c.storage != Storage::Text;
        SQLULEN rows = 1;
        if (all) {
            SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
            SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{kBlockRows}), 0);
            SQLULEN granted = 1;
            if (SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) && granted >= 1)
                rows = std::min(granted, SQLULEN{kBlockRows});
            if (rows > 1) {
                status_.assign(rows, SQL_ROW_SUCCESS);
                SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0);
                SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
            } else {
                SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
            }
        }
        array_rows_ = rows;
        // Without a whole-row binding, bound columns may only come before the
        // ones read with SQLGetData, unless the driver allows any order.
        SQLUINTEGER extensions = 0;
        SQLGetInfo(dbc_, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr);
        const bool any_column = (extensions & SQL_GD_ANY_COLUMN) != 0;
        bool prefix = true;
        for (size_t i = 0; i < n; ++i) {
            const ColumnInfo& c = columns_[i];
            if (c.storage == Storage::Text) {
                prefix = false;
                continue;
            }
            if (!all && !prefix && !any_column) continue;
            Buffer& b = bound_[i];
            b.ind.assign(rows, 0);
            SQLRETURN rc;
            if (c.storage == Storage::Integer) {
                // As text: a driver converting to an integer itself cuts what
                // is none (the SQLite driver reads 2.5 as 2 and 1e20 as 1).
                b.chars.assign(rows * kIntegerText, '\0');
                rc = SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, b.chars.data(),
                                SQLLEN{kIntegerText}, b.ind.data());
            } else {
                b.reals.assign(rows, 0);
                rc = SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_C_DOUBLE, b.reals.data(), sizeof(double),
                                b.ind.data());
            }
            b.bound = SQL_SUCCEEDED(rc);
            if (!b.bound && rows > 1) {
                // A driver that refuses a binding cannot fill blocks here: read row by row.
                unbind();
                bound_.assign(n, Buffer{});
                array_rows_ = 1;
                return;
            }
        }
    }

    // Fills `block` with up to a block of rows; false at the end of the result
    // (or at a failed fetch, whose messages go to `diagnostics`).
    bool fetch(RowBlock& block, std::vector<Diagnostic>& diagnostics) {
        const size_t n = columns_.size();
        block.rows = 0;
        block.bytes = 0;
        block.columns.assign(n, ColumnValues{});
        if (done_) return false;
        if (array_rows_ > 1) {
            fetched_ = 0;
            SQLRETURN rc = SQLFetch(stmt_);
            if (!fetched_ok(rc, diagnostics)) return false;
            for (SQLULEN r = 0; r < fetched_; ++r) {
                if (status_[r] == SQL_ROW_NOROW) continue;
                const bool error = status_[r] == SQL_ROW_ERROR;
                for (size_t c = 0; c < n; ++c)
                    block.bytes += take_bound(block.columns[c], columns_[c].storage, bound_[c], r, error);
                ++block.rows;
            }
            return block.rows > 0 || !done_;
        }
        while (!block_full(block)) {
            SQLRETURN rc = SQLFetch(stmt_);
            if (!fetched_ok(rc, diagnostics)) break;
            for (size_t c = 0; c < n; ++c) {
                ColumnValues& v = block.columns[c];
                block.bytes += bound_[c].bound ? take_bound(v, columns_[c].storage, bound_[c], 0, false)
                                               : read_unbound(v, static_cast<SQLUSMALLINT>(c + 1), columns_[c], diagnostics);
            }
            ++block.rows;
        }
        return block.rows > 0;
    }

    void unbind() {
        if (stmt_ == SQL_NULL_HSTMT) return;
        SQLFreeStmt(stmt_, SQL_UNBIND);
        if (array_rows_ > 1) {
            SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
        }
    }

private:
    // The room for an integer column's text a row: a 64-bit integer's 20
    // characters and more; a longer text is no integer (its first
    // characters name it).
    static constexpr std::size_t kIntegerText = 64;

    struct Buffer {
        bool bound = false;
        std::vector<char> chars;  // integer columns, as text, kIntegerText a row
        std::vector<double> reals;
        std::vector<SQLLEN> ind;
    };

    bool fetched_ok(SQLRETURN rc, std::vector<Diagnostic>& diagnostics) {
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return false;
        }
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR)
            append(diagnostics, read_diagnostics(SQL_HANDLE_STMT, stmt_, narrow_));
        if (!SQL_SUCCEEDED(rc)) {
            done_ = true;
            failed_ = true;
            return false;
        }
        return true;
    }

public:
    // A fetch failed: the rows handed over so far are not the whole result.
    bool failed() const { return failed_; }

private:

    // Takes an integer column's text; answers the bytes of text kept.
    static std::size_t take_integer_text(ColumnValues& v, const char* text, SQLLEN length) {
        std::size_t n = std::strlen(text);  // a long text is cut at the buffer's end
        if (length >= 0) n = std::min(n, std::size_t(length));
        return append_integer_text(v, std::string_view(text, n));
    }

    static std::size_t take_bound(ColumnValues& v, Storage storage, const Buffer& b, SQLULEN r, bool error) {
        const bool null = error || b.ind[r] == SQL_NULL_DATA;
        if (storage == Storage::Integer && !null)
            return take_integer_text(v, b.chars.data() + r * kIntegerText, b.ind[r]);
        v.nulls.push_back(null ? 1 : 0);
        if (storage == Storage::Integer)
            v.ints.push_back(0);
        else
            v.reals.push_back(null ? 0.0 : b.reals[r]);
        return 0;
    }

    // Reads a column fetching left unbound; answers the bytes of text kept.
    std::size_t read_unbound(ColumnValues& v, SQLUSMALLINT column, const ColumnInfo& info,
                             std::vector<Diagnostic>& diagnostics) {
        if (info.storage != Storage::Text) {
            SQLLEN ind = 0;
            SQLRETURN rc;
            double d = 0;
            char text[kIntegerText] = {};
            if (info.storage == Storage::Integer)
                rc = SQLGetData(stmt_, column, SQL_C_CHAR, text, SQLLEN{kIntegerText}, &ind);
            else
                rc = SQLGetData(stmt_, column, SQL_C_DOUBLE, &d, sizeof d, &ind);
            if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR)
                append(diagnostics, read_diagnostics(SQL_HANDLE_STMT, stmt_, narrow_));
            const bool null = !SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA;
            if (info.storage == Storage::Integer && !null) return take_integer_text(v, text, ind);
            v.nulls.push_back(null ? 1 : 0);
            if (info.storage == Storage::Integer)
                v.ints.push_back(0);
            else
                v.reals.push_back(null ? 0.0 : d);
            return 0;
        }
        Value value = info.kind == ValueKind::Binary ? read_bytes(stmt_, column, narrow_, diagnostics, first_)
                                                     : read_text(stmt_, column, narrow_, diagnostics, wide_, first_);
        if (value && info.kind != ValueKind::Binary) whole_text(*value, column);
        v.nulls.push_back(value ? 0 : 1);
        v.texts.push_back(value ? std::move(*value) : std::string());
        return v.texts.back().size();
    }

    // The SQLite driver hands a text only up to its first NUL character (it
    // copies each row's values as C strings); the statement it steps
    // through stands on that row and holds the whole value, which is taken
    // from there: the one statement of the connection that is running, with
    // this result's columns, whose value begins with what the driver gave
    // and a NUL after it (every connection has the driver step through
    // its results: StepAPI=1).
    void whole_text(std::string& value, SQLUSMALLINT column) const {
        if (!engine_) return;
        sqlite3_stmt* running = nullptr;
        for (sqlite3_stmt* s = sqlite3_next_stmt(engine_, nullptr); s; s = sqlite3_next_stmt(engine_, s)) {
            if (!sqlite3_stmt_busy(s)) continue;
            if (running) return;
            running = s;
        }
        const int i = column - 1;
        if (!running || sqlite3_column_count(running) != static_cast<int>(columns_.size()) ||
            sqlite3_column_type(running, i) != SQLITE_TEXT)
            return;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(running, i));
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(running, i));
        if (!text || bytes <= value.size() || text[value.size()] != '\0' ||
            value.compare(0, value.size(), text, value.size()) != 0)
            return;
        value.assign(text, bytes);
    }

    SQLHSTMT stmt_;
    SQLHDBC dbc_;
    std::vector<ColumnInfo> columns_;
    std::vector<Buffer> bound_;
    std::vector<SQLUSMALLINT> status_;
    SQLULEN fetched_ = 0;
    SQLULEN array_rows_ = 1;
    bool done_ = false;
    bool failed_ = false;
    const bool narrow_;
    sqlite3* const engine_;
    std::vector<SQLWCHAR> wide_;
    std::vector<char> first_ = first_piece_buffer();
};

// Reads one result of a statement a block at a time, handing each block to
// `sink` as it comes, or else keeping it in `kept`. The clock stands while
// the sink works; the reading stops (false) once the command is to stop.
bool read_result(SQLHSTMT stmt, SQLHDBC dbc, bool narrow, sqlite3* engine, SQLSMALLINT count, std::vector<Diagnostic>& diagnostics,
                 const ColumnAdjuster& adjust, CommandClock& clock, BatchSink* sink, ResultSet* kept) {
    Fetcher fetcher(stmt, dbc, narrow, engine);
    fetcher.describe(count, diagnostics);
    if (adjust)
        for (auto& c : fetcher.columns()) adjust(c);
    fetcher.bind();
    auto to_sink = [&](auto&& call) {
        clock.pause();
        call();
        clock.start();
    };
    if (sink)
        to_sink([&] { sink->begin_result(fetcher.columns()); });
    else
        kept->columns = fetcher.columns();
    std::size_t first = 0;
    for (;;) {
        if (clock.stop_wanted()) return false;
        RowBlock block;
        if (!fetcher.fetch(block, diagnostics)) break;
        block.first = first;
        first += block.rows;
        if (sink)
            to_sink([&] { sink->take_rows(block); });
        else
            kept->blocks.push_back(std::move(block));
    }
    fetcher.unbind();
    if (sink) to_sink([&] { sink->end_result(); });
    return !clock.stop_wanted();
}

// UTF-8 to the driver manager's 16-bit wide characters (invalid bytes become U+FFFD).
std::vector<SQLWCHAR> to_wide(const std::string& text) {
    static_assert(std::is_same_v<SQLWCHAR, std::uint16_t>, "the driver manager's wide characters are UTF-16 units");
    std::vector<SQLWCHAR> out = core::utf8_to_utf16(text);
    out.push_back(0);
    return out;
}

// UTF-8 for a narrow entry point: its bytes, NUL-ended.
std::vector<SQLCHAR> to_narrow(const std::string& text) {
    std::vector<SQLCHAR> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// The driver manager's 16-bit wide characters to UTF-8 (lone surrogates become U+FFFD).
std::string from_wide(const SQLWCHAR* text, size_t count) {
    return core::utf16_to_utf8(std::span<const std::uint16_t>(text, count));
}

// Runs a command text: as UTF-8 through the narrow entry point to a driver
// that has no wide one (the driver manager would narrow a wide text a
// character at a time: U+0127 becomes an apostrophe, and the driver would
// run another command than the one checked), else as UTF-16.
SQLRETURN exec_direct(SQLHSTMT stmt, const std::string& sql, bool narrow) {
    if (narrow) {
        std::vector<SQLCHAR> text = to_narrow(sql);
        return SQLExecDirect(stmt, text.data(), static_cast<SQLINTEGER>(sql.size()));
    }
    std::vector<SQLWCHAR> wide = to_wide(sql);
    return SQLExecDirectW(stmt, wide.data(), static_cast<SQLINTEGER>(wide.size() - 1));
}

struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Statement() {
        if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// The SQLite driver decides from a statement's first word whether it hands
// over rows, and either way it can be wrong: an INSERT, UPDATE or DELETE
// with RETURNING, or a VALUES, it runs as a change and drops what the
// statement returns ("1 row changed", no rows); a statement that returns
// nothing but begins as a query does (WITH ... INSERT, a PRAGMA that sets a
// value), it keeps for the rows it steps through and never runs ("0 rows
// changed", nothing changed). Such a statement, one of a text that holds
// nothing else, is prepared here on the driver's own SQLite connection, to
// be run there by the engine: when the engine says it returns no columns,
// or says it returns columns and the driver, asked on a statement of its
// own that is prepared and never run, says it hands over none. Null for any
// other text (the driver runs it), and for a file that stayed locked while
// the engine waited its busy time-out (`locked` is set then: the driver
// would wait as long again).
sqlite3_stmt* statement_for_the_engine(sqlite3* engine, SQLHDBC dbc, const std::string& sql, bool narrow, bool& locked) {
    locked = false;
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(engine, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK || !statement) {
        locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        sqlite3_finalize(statement);
        return nullptr;
    }
    // Nothing but blanks and comments after it (a text of several
    // statements is the driver's to refuse).
    bool alone = true;
    if (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        alone = sqlite3_prepare_v2(engine, tail, -1, &next, nullptr) == SQLITE_OK && !next;
        sqlite3_finalize(next);
    }
    SQLSMALLINT handed = 1;
    if (alone && sqlite3_column_count(statement) == 0) return statement;
    if (alone) {
        Statement probe;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &probe.h))) {
            SQLRETURN rc;
            if (narrow) {
                std::vector<SQLCHAR> text = to_narrow(sql);
                rc = SQLPrepare(probe.h, text.data(), static_cast<SQLINTEGER>(sql.size()));
            } else {
                std::vector<SQLWCHAR> wide = to_wide(sql);
                rc = SQLPrepareW(probe.h, wide.data(), static_cast<SQLINTEGER>(wide.size() - 1));
            }
            if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(SQLNumResultCols(probe.h, &handed))) handed = 1;
        }
    }
    if (!alone || handed > 0) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Runs a statement prepared on the driver's SQLite connection there, by the
// engine, its columns described and its values read as those of a SQLite
// file read directly (described as the driver describes them); its rows go
// to `sink` a block at a time, the clock standing while the sink works, or
// are kept in the result. A statement without columns is a change: the
// rows it changed are said as the driver says them. A failure is kept in
// `out` as the driver tells one ("TEXT (CODE)"); a stop (the watch
// interrupted the engine) too.
void run_on_engine(sqlite3_stmt* statement, const ColumnAdjuster& adjust, CommandClock& clock, BatchSink* sink,
                   BatchResult& out) {
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{statement};
    sqlite3* db = sqlite3_db_handle(statement);
    const auto failed = [&] {
        out.failed = true;
        if (clock.stop_wanted()) {
            out.stopped = clock.reason();
            return;
        }
        out.diagnostics.push_back(Diagnostic{
            "HY000", 0, std::string(sqlite3_errmsg(db)) + " (" + std::to_string(sqlite3_errcode(db)) + ")", true});
    };
    auto to_sink = [&](auto&& call) {
        clock.pause();
        call();
        clock.start();
    };
    const int count = sqlite3_column_count(statement);
    if (count == 0) {
        // The rows the statement itself changed: sqlite3_changes() keeps
        // the last change's count through a statement that changes no row
        // (a CREATE, a PRAGMA), the connection's total does not.
        const sqlite3_int64 before = sqlite3_total_changes64(db);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        if (sqlite3_reset(statement) != SQLITE_OK) return failed();
        const SQLLEN rows = sqlite3_total_changes64(db) == before ? 0 : SQLLEN(sqlite3_changes64(db));
        out.changed.push_back(rows);
        if (sink) to_sink([&] { sink->rows_changed(rows); });
        return;
    }
    const std::vector<ColumnInfo> columns = sqlite_columns(statement, adjust);
    ResultSet kept;
    if (sink)
        to_sink([&] { sink->begin_result(columns); });
    else
        kept.columns = columns;
    std::size_t first = 0;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        RowBlock block;
        block.first = first;
        block.columns.assign(columns.size(), ColumnValues{});
        while (!block_full(block)) {
            rc = sqlite3_step(statement);
            if (rc != SQLITE_ROW) break;
            for (int c = 0; c < count; ++c)
                block.bytes += take_sqlite_value(statement, c, columns[std::size_t(c)], block.columns[std::size_t(c)]);
            ++block.rows;
        }
        first += block.rows;
        if (block.rows == 0) continue;
        if (sink)
            to_sink([&] { sink->take_rows(block); });
        else
            kept.blocks.push_back(std::move(block));
    }
    if (sink)
        to_sink([&] { sink->end_result(); });
    else
        out.results.push_back(std::move(kept));
    if (rc != SQLITE_DONE) failed();
}

bool lost_connection(const std::vector<Diagnostic>& diagnostics, size_t from) {
    for (size_t i = from; i < diagnostics.size(); ++i) {
        const auto& s = diagnostics[i].state;
        if (s.rfind("08", 0) == 0 || s == "HYT00" || s == "HYT01") return true;
    }
    return false;
}

// Whether the driver has found the link to the server broken.
bool connection_dead(SQLHDBC dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

// Two failed calls that gave the same records, all of the driver's own (no
// server message number): the driver is stuck where it was, not moving on
// through the batch's statements, which may well fail alike one after another.
bool same_driver_failure(const std::vector<Diagnostic>& now, const std::vector<Diagnostic>& before) {
    if (now.empty() || now.size() != before.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].native != 0 || now[i].state != before[i].state || now[i].text != before[i].text) return false;
    }
    return true;
}

}  // namespace


Storage storage_of(ValueKind kind) {
    switch (kind) {
    case ValueKind::Integer: return Storage::Integer;
    case ValueKind::Float: return Storage::Real;
    default: return Storage::Text;
    }
}

namespace {

// Whether a real is a whole number a 64-bit integer holds; `out` is it then.
// The bounds are kept alike on both sides, short of 2^63 either way: the
// SQLite ODBC driver gives a real as text of 15 digits, and the text of
// -2^63 (-9.22337203685478e+18) reads back past the least integer, so a file
// read directly and through the driver take the same reals as integers.
bool whole_int64(double d, std::int64_t& out) {
    if (!(std::fabs(d) < 9223372036854775808.0) || d != std::trunc(d)) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

void keep_text(ColumnValues& v, std::uint8_t mark, std::string_view text) {
    v.not_numbers.emplace_back(v.nulls.size(), std::string(text));
    v.nulls.push_back(mark);
    v.ints.push_back(0);
}

}  // namespace

std::size_t append_integer_text(ColumnValues& v, std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    std::int64_t i = 0;
    if (b != e) {
        auto r = std::from_chars(b, e, i);
        if (r.ec == std::errc() && r.ptr == e) {
            v.nulls.push_back(0);
            v.ints.push_back(i);
            return 0;
        }
        double d = 0;
        auto rd = std::from_chars(b, e, d);
        // (A number past a double's range is still a number, too large.)
        if ((rd.ec == std::errc() || rd.ec == std::errc::result_out_of_range) && rd.ptr == e && !std::isnan(d)) {
            if (rd.ec == std::errc() && whole_int64(d, i)) {
                v.nulls.push_back(0);
                v.ints.push_back(i);
                return 0;
            }
            if (rd.ec != std::errc() || std::isfinite(d)) {
                keep_text(v, kNotAnInteger, text);
                return text.size();
            }
        }
    }
    keep_text(v, kNotANumber, text);
    return text.size();
}

void append_integer_real(ColumnValues& v, double d) {
    std::int64_t i = 0;
    if (whole_int64(d, i)) {
        v.nulls.push_back(0);
        v.ints.push_back(i);
        return;
    }
    char buf[64];
    // A whole real no integer holds is written as a real (-9.223372036854776e+18),
    // never in digits an integer would be written in.
    auto res = std::isfinite(d) && d == std::trunc(d) ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific)
                                                      : std::to_chars(buf, buf + sizeof buf, d);
    keep_text(v, std::isfinite(d) ? kNotAnInteger : kNotANumber, std::string_view(buf, std::size_t(res.ptr - buf)));
}

void append_text_row(RowBlock& block, const std::vector<ColumnInfo>& columns, const Row& row) {
    if (block.columns.size() != columns.size()) block.columns.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        ColumnValues& v = block.columns[c];
        const Value* value = c < row.size() ? &row[c] : nullptr;
        const bool null = !value || !value->has_value();
        const std::string text = null ? std::string() : **value;
        std::int64_t i = 0;
        double d = 0;
        if (!null && columns[c].storage == Storage::Integer) {
            auto r = std::from_chars(text.data(), text.data() + text.size(), i);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty())
                throw EDatabaseError("'" + text + "' is not an integer");
        } else if (!null && columns[c].storage == Storage::Real) {
            auto r = std::from_chars(text.data(), text.data() + text.size(), d);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty())
                throw EDatabaseError("'" + text + "' is not a number");
        }
        v.nulls.push_back(null ? 1 : 0);
        switch (columns[c].storage) {
        case Storage::Integer: v.ints.push_back(i); break;
        case Storage::Real: v.reals.push_back(d); break;
        case Storage::Text: v.texts.push_back(text); break;
        }
    }
    ++block.rows;
}

std::size_t ResultSet::row_count() const {
    std::size_t n = 0;
    for (const auto& b : blocks) n += b.rows;
    return n;
}

bool BufferedRows::next_block(RowBlock& block) {
    if (next_ >= result_.blocks.size()) {
        block = RowBlock{};
        return false;
    }
    block = result_.blocks[next_++];
    return true;
}

namespace {

// A parameter's value in the form its binding reads it; kept until the
// statement is freed.
struct ParamBuffer {
    SQLLEN ind = 0;
    std::int64_t integer = 0;
    double real = 0;
    std::vector<SQLWCHAR> wide;
    SQL_DATE_STRUCT date{};
    SQL_TIME_STRUCT time{};
    SQL_TIMESTAMP_STRUCT stamp{};
};

std::vector<Diagnostic> bind_params(SQLHSTMT stmt, const std::vector<Param>& params, std::vector<ParamBuffer>& buffers,
                                    bool narrow) {
    buffers.assign(params.size(), ParamBuffer{});
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        ParamBuffer& b = buffers[i];
        b.ind = p.null ? SQL_NULL_DATA : 0;
        SQLSMALLINT ctype = SQL_C_WCHAR, sqltype = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER ptr = nullptr;
        SQLLEN length = 0;
        Word y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
        switch (p.kind) {
        case ValueKind::Integer:
        case ValueKind::Boolean:
            b.integer = p.kind == ValueKind::Boolean ? (p.integer != 0 ? 1 : 0) : p.integer;
            ctype = SQL_C_SBIGINT, sqltype = SQL_BIGINT, size = 19, ptr = &b.integer;
            break;
        case ValueKind::Float:
        case ValueKind::Decimal:
            b.real = p.real;
            ctype = SQL_C_DOUBLE, sqltype = SQL_DOUBLE, size = 15, ptr = &b.real;
            break;
        case ValueKind::Date:
            if (!p.null) DecodeDate(p.real, y, mo, d);
            b.date = {static_cast<SQLSMALLINT>(y), mo, d};
            ctype = SQL_C_TYPE_DATE, sqltype = SQL_TYPE_DATE, size = 10, ptr = &b.date;
            break;
        case ValueKind::Time:
            if (!p.null) DecodeTime(p.real, h, mi, se, ms);
            b.time = {h, mi, se};
            ctype = SQL_C_TYPE_TIME, sqltype = SQL_TYPE_TIME, size = 8, ptr = &b.time;
            break;
        case ValueKind::DateTime:
            if (!p.null) DecodeDateTime(p.real, y, mo, d, h, mi, se, ms);
            b.stamp = {static_cast<SQLSMALLINT>(y), mo, d, h, mi, se, static_cast<SQLUINTEGER>(ms) * 1000000u};
            ctype = SQL_C_TYPE_TIMESTAMP, sqltype = SQL_TYPE_TIMESTAMP, size = 23, digits = 3, ptr = &b.stamp;
            break;
        default:
            b.wide = core::utf8_to_utf16(p.null ? std::string() : p.text);
            size = std::max<SQLULEN>(1, b.wide.size());
            length = static_cast<SQLLEN>(b.wide.size() * sizeof(SQLWCHAR));
            if (!p.null) b.ind = length;
            b.wide.push_back(0);
            sqltype = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            ptr = b.wide.data();
            length += sizeof(SQLWCHAR);
            break;
        }
        SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, ctype, sqltype, size,
                                        digits, ptr, length, &b.ind);
        if (!SQL_SUCCEEDED(rc)) {
            auto diags = read_diagnostics(SQL_HANDLE_STMT, stmt, narrow);
            mark_failure(diags, 0);
            return diags;
        }
    }
    return {};
}

}  // namespace

struct OdbcConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

namespace {

// The SQLite connections opened on this thread while a driver connects:
// SQLite calls every automatic extension as it opens a connection, the
// SQLite driver's too (it uses the process's SQLite library), so a command
// of that driver can be stopped by the SQLite engine.
thread_local std::vector<sqlite3*>* opened_here = nullptr;

extern "C" int note_opened_connection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    if (opened_here) opened_here->push_back(db);
    return SQLITE_OK;
}

void watch_sqlite_opens() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&note_opened_connection));
    });
}

}  // namespace

OdbcConnection::OdbcConnection() : h_(std::make_unique<Handles>()) {}

OdbcConnection::~OdbcConnection() {
    disconnect();
    if (h_->dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    if (h_->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
}

void OdbcConnection::connect(const DriverConnection& connection, int login_timeout) {
    disconnect();
    note_driver_manager_files();
    if (login_timeout < 1) login_timeout = 1;
    if (login_timeout > kMaxTimeoutSeconds) login_timeout = kMaxTimeoutSeconds;
    // The connect, a named instance's lookup included, is bounded by the
    // login time-out and ends on Ctrl-C, whatever the driver does.
    ConnectWatch watch(login_timeout);
    DriverConnection driver = connection;
    // A named instance's port is asked for here, within the login time
    // (FreeTDS would ask for 16 s whatever it is); the driver gets the rest.
    const auto start = std::chrono::steady_clock::now();
    with_instance_port(driver, login_timeout);
    const auto spent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    login_timeout = std::max(1, login_timeout - static_cast<int>(spent.count()));
    // The SQLite driver waits on a locked file (its Timeout, in
    // milliseconds, 100 s unless set) as it connects and again around
    // each statement, sleeping on whatever Ctrl-C or the command's clock
    // say: it is told to wait a millisecond. The waiting is SQLite's own
    // (its busy time-out, the login time-out, set once connected), which
    // ends once the command is to stop (stop_lock_waits_with_their_command).
    if (driver.kind == DriverKind::sqlite) driver.set("Timeout", "1");
    // What the driver reads is built here, from the checked attributes.
    const std::string text = driver_string(driver);
    // A fresh connection handle for every attempt: a failed attempt leaves nothing behind.
    if (h_->dbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
        h_->dbc = SQL_NULL_HDBC;
    }
    if (h_->env == SQL_NULL_HENV) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env)))
            throw OdbcError("The ODBC driver manager cannot be initialised.", {});
        SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
        auto diags = read_diagnostics(SQL_HANDLE_ENV, h_->env, false);
        throw OdbcError(diags.empty() ? "The ODBC driver manager cannot open a connection." : error_text(diags),
                        diags);
    }
    SQLSetConnectAttr(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout)), 0);
    // Through the narrow entry point, for every driver: the driver manager
    // reads the bytes as they are, as the driver does, so no character of a
    // value can be a delimiter to either. A wide text it would narrow a
    // UTF-16 unit at a time for its own reading (U+013B becoming ';'), and
    // it would read other keys, a second DRIVER among them, than those
    // checked.
    std::string bytes = driver_manager_text(driver);
    SQLSMALLINT out_len = 0;
    watch_sqlite_opens();
    stop_lock_waits_with_their_command();
    std::vector<sqlite3*> opened;
    opened_here = &opened;
    SQLRETURN rc = SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(bytes.data()),
                                    static_cast<SQLSMALLINT>(bytes.size()), nullptr, 0, &out_len,
                                    SQL_DRIVER_NOPROMPT);
    // Texts go to a driver with wide (UTF-16) entry points through them
    // (FreeTDS reads a narrow text in its own default character set, which
    // garbles names outside ASCII), and narrow, as UTF-8, to a driver that
    // has none (the SQLite driver): the driver manager would narrow a wide
    // text for it a character at a time. Its messages, a failed connect's
    // too, are read so. The library asked is the one the driver manager
    // loaded for the connect (it holds it until the handle is freed), never
    // loaded here.
    {
        const os::SharedLibrary library = os::SharedLibrary::find_loaded(*driver.find("DRIVER"));
        narrow_ = library.symbol("SQLExecDirectW") == nullptr;
    }
    // A database the text could not carry is chosen now, through the wide
    // entry point, within the login's time.
    std::vector<Diagnostic> catalog_failure;
    if (const std::string database = database_after_login(driver); SQL_SUCCEEDED(rc) && !database.empty()) {
        std::vector<SQLWCHAR> name = to_wide(database);
        if (!SQL_SUCCEEDED(SQLSetConnectAttrW(h_->dbc, SQL_ATTR_CURRENT_CATALOG, name.data(),
                                              static_cast<SQLINTEGER>((name.size() - 1) * sizeof(SQLWCHAR))))) {
            catalog_failure = read_diagnostics(SQL_HANDLE_DBC, h_->dbc, narrow_);
            SQLDisconnect(h_->dbc);
            rc = SQL_ERROR;
        }
    }
    opened_here = nullptr;
    watch.finish();
    std::fill(bytes.begin(), bytes.end(), '\0');
    // A connect that failed as Ctrl-C came (a wait on a locked file ends
    // at once then) was stopped, whether the watch saw it yet or not.
    const bool interrupted = watch.interrupted() || (!SQL_SUCCEEDED(rc) && os::interrupt_requested());
    if (const std::string stopped = interrupted ? connection_stopped_text() : watch.stopped(); !stopped.empty()) {
        // The watch ended the connect (a connection made as it did is no
        // use: its link was shut down).
        if (SQL_SUCCEEDED(rc)) SQLDisconnect(h_->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
        h_->dbc = SQL_NULL_HDBC;
        if (interrupted) throw ECommandStopped(stopped);
        throw OdbcError(stopped, {});
    }
    if (!SQL_SUCCEEDED(rc)) {
        auto diags = catalog_failure.empty() ? read_diagnostics(SQL_HANDLE_DBC, h_->dbc, narrow_) : catalog_failure;
        mark_failure(diags, 0);
        SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
        h_->dbc = SQL_NULL_HDBC;
        throw OdbcError(diags.empty() ? "Cannot connect to the data source." : error_text(diags), diags);
    }
    connected_ = true;
    sockets_ = watch.opened();
    // The one SQLite connection a SQLite driver opened; one value may take
    // no more than kMaxValueBytes there.
    if (opened.size() == 1 && LowerCase(info_text(SQL_DRIVER_NAME)).find("sqlite") != std::string::npos) {
        sqlite_ = opened.front();
        sqlite3_limit(sqlite_, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxValueBytes));
        // The file the engine opened, whatever name or URI the string gave
        // it, is an input: no output of the process may go into it.
        if (const char* file = sqlite3_db_filename(sqlite_, "main"); file && *file) {
            try {
                os::note_read_file(file, true);
            } catch (...) {
                disconnect();
                throw;
            }
        }
        // A command waits on a locked file for the login time-out, through
        // SQLite's busy handler, whose sleeps end once the command is to
        // stop (the driver's own handler slept on, Ctrl-C or not).
        sqlite3_busy_timeout(sqlite_, login_timeout * 1000);
    }
}

std::string OdbcConnection::info_text(unsigned short what) const {
    if (!connected_) return {};
    if (narrow_) {
        std::vector<SQLCHAR> text(4096);
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(h_->dbc, what, text.data(), static_cast<SQLSMALLINT>(text.size()), &bytes)))
            return {};
        return std::string(reinterpret_cast<const char*>(text.data()),
                           std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)),
                                                 text.size() - 1));
    }
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(h_->dbc, what, text.data(), static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR)),
                                   &bytes)))
        return {};
    const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) /
                                                        sizeof(SQLWCHAR), text.size() - 1);
    return from_wide(text.data(), units);
}

void OdbcConnection::disconnect() {
    // The driver manager frees a connection's statements with it: end the cursors first.
    while (!cursors_.empty()) cursors_.back()->release();
    sqlite_ = nullptr;
    if (connected_) {
        SQLDisconnect(h_->dbc);
        connected_ = false;
    }
    sockets_.clear();
}

void OdbcConnection::cut_link() {
    if (sockets_.empty()) return;
    shut_down_sockets(sockets_);
    disconnect();
}

BatchResult OdbcConnection::execute(const std::string& sql, int query_timeout, const ColumnAdjuster& adjust,
                                    BatchSink* sink) {
    BatchResult out;
    if (!connected_) throw OdbcError("The connection is not open.", {});
    check_command_text(sql);
    Statement stmt;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h_->dbc, &stmt.h))) {
        auto diags = read_diagnostics(SQL_HANDLE_DBC, h_->dbc, narrow_);
        throw OdbcError(diags.empty() ? "Cannot run a command on this connection." : error_text(diags), diags);
    }
    if (query_timeout < 0 || query_timeout > kMaxTimeoutSeconds) query_timeout = 0;
    SQLSetStmtAttr(stmt.h, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(query_timeout)), 0);

    CommandClock clock(query_timeout, sqlite_, sockets_);
    CommandClock::Running running(clock);
    if (sqlite_) {
        bool locked = false;
        if (sqlite3_stmt* engine = statement_for_the_engine(sqlite_, h_->dbc, sql, narrow_, locked)) {
            run_on_engine(engine, adjust, clock, sink, out);
            clock.disarm();
            return out;
        }
        if (locked) {
            out.failed = true;
            if (clock.stop_wanted())
                out.stopped = clock.reason();
            else
                out.diagnostics.push_back(Diagnostic{"HY000", 0,
                                                     std::string(sqlite3_errmsg(sqlite_)) + " (" +
                                                         std::to_string(sqlite3_errcode(sqlite_)) + ")",
                                                     true});
            clock.disarm();
            return out;
        }
    }
    SQLRETURN rc = exec_direct(stmt.h, sql, narrow_);
    // A searched UPDATE or DELETE that matched no row answers SQL_NO_DATA:
    // it ran, changing nothing; later statements of the batch may follow.
    if (rc == SQL_NO_DATA) {
        out.changed.push_back(0);
        if (sink) {
            clock.pause();
            sink->rows_changed(0);
            clock.start();
        }
        rc = SQLMoreResults(stmt.h);
    }
    bool link_lost = false;
    // The records of the last call that failed, to tell a driver stuck on the
    // same failure from a batch whose statements fail one after another.
    std::vector<Diagnostic> last_failure;
    for (;;) {
        size_t before = out.diagnostics.size();
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR)
            append(out.diagnostics, read_diagnostics(SQL_HANDLE_STMT, stmt.h, narrow_));
        // A command that had its time (the SQLite engine interrupted it) or
        // that Ctrl-C stopped goes no further.
        if (clock.stop_wanted()) {
            out.stopped = clock.reason();
            break;
        }
        if (rc == SQL_ERROR) {
            mark_failure(out.diagnostics, before);
            out.failed = true;
            // An error record with nothing to say, a broken link, or the driver
            // failing again exactly as before: nothing more will come.
            if (out.diagnostics.size() == before || lost_connection(out.diagnostics, before)) break;
            if (connection_dead(h_->dbc)) {
                link_lost = true;
                break;
            }
            std::vector<Diagnostic> failure(out.diagnostics.begin() + static_cast<std::ptrdiff_t>(before),
                                            out.diagnostics.end());
            if (same_driver_failure(failure, last_failure)) {
                // Told once already; a statement stuck half-read leaves the
                // link of no further use either.
                out.diagnostics.resize(before);
                link_lost = true;
                break;
            }
            last_failure = std::move(failure);
        } else {
            last_failure.clear();
        }
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE) break;
        if (SQL_SUCCEEDED(rc)) {
            SQLSMALLINT count = 0;
            if (SQL_SUCCEEDED(SQLNumResultCols(stmt.h, &count)) && count > 0) {
                before = out.diagnostics.size();
                ResultSet kept;
                const bool whole = read_result(stmt.h, h_->dbc, narrow_, sqlite_, count, out.diagnostics, adjust, clock, sink, &kept);
                if (!sink) out.results.push_back(std::move(kept));
                if (!whole) {
                    out.stopped = clock.reason();
                    break;
                }
                if (lost_connection(out.diagnostics, before)) break;
                if (out.diagnostics.size() != before && connection_dead(h_->dbc)) {
                    mark_failure(out.diagnostics, before);
                    link_lost = true;
                    break;
                }
            } else {
                SQLLEN rows = -1;
                if (!SQL_SUCCEEDED(SQLRowCount(stmt.h, &rows))) rows = -1;
                out.changed.push_back(rows);
                if (sink) {
                    clock.pause();
                    sink->rows_changed(rows);
                    clock.start();
                }
            }
        }
        rc = SQLMoreResults(stmt.h);
    }
    clock.disarm();
    if (!out.stopped.empty()) out.failed = true;
    for (const auto& d : out.diagnostics) {
        if (d.error) out.failed = true;
        if (d.state.rfind("08", 0) == 0) link_lost = true;
    }
    // A command stopped over the network has its link cut: freeing its
    // statement would have the driver ask the server to cancel it and wait
    // for the answer, as long as the server takes. The server rolls back
    // what the session was changing.
    const bool cut = !out.stopped.empty() && !sockets_.empty();
    if (cut) shut_down_sockets(sockets_);
    if (out.failed && !link_lost) link_lost = cut || connection_dead(h_->dbc);
    // A broken link cannot run another command: the next open connects afresh.
    out.link_lost = link_lost;
    if (link_lost) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt.h);
        stmt.h = SQL_NULL_HSTMT;
        disconnect();
    }
    return out;
}


// ---------------------------------------------------------------- cursors

struct OdbcConnection::Cursor::State {
    std::unique_ptr<CommandClock> clock;
    Statement stmt;
    std::unique_ptr<Fetcher> fetcher;
    std::vector<ColumnInfo> columns;
    std::vector<ParamBuffer> params;
    std::vector<Diagnostic> diagnostics;
};

OdbcConnection::Cursor::Cursor(OdbcConnection* connection) : connection_(connection), s_(std::make_unique<State>()) {}

OdbcConnection::Cursor::~Cursor() { release(); }

void OdbcConnection::Cursor::release() {
    // The connection may close after this: the watch lets go of it first.
    if (s_->clock) s_->clock->disarm();
    if (s_->fetcher) {
        s_->fetcher->unbind();
        s_->fetcher.reset();
    }
    if (s_->stmt.h != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, s_->stmt.h);
        s_->stmt.h = SQL_NULL_HSTMT;
    }
    if (connection_) {
        auto& list = connection_->cursors_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        connection_ = nullptr;
    }
}

const std::vector<ColumnInfo>& OdbcConnection::Cursor::columns() const { return s_->columns; }

const std::vector<Diagnostic>& OdbcConnection::Cursor::diagnostics() const { return s_->diagnostics; }

bool OdbcConnection::Cursor::next_block(RowBlock& block) {
    if (!s_->fetcher) {
        block = RowBlock{};
        if (!connection_ && s_->stmt.h == SQL_NULL_HSTMT && !s_->columns.empty() && !finished_)
            throw OdbcError("The connection is not open.", {});
        return false;
    }
    CommandClock& clock = *s_->clock;
    auto stop = [&] {
        const std::string reason = clock.reason();
        OdbcConnection* connection = connection_;
        // Over the network the link is cut first (CommandClock.h).
        if (connection) shut_down_sockets(connection->sockets_);
        release();
        finished_ = true;
        if (connection) connection->cut_link();
        throw ECommandStopped(reason);
    };
    if (clock.stop_wanted()) stop();
    size_t before = s_->diagnostics.size();
    bool more;
    {
        CommandClock::Running running(clock);
        more = s_->fetcher->fetch(block, s_->diagnostics);
    }
    if (s_->fetcher->failed() && clock.stop_wanted()) stop();
    if (s_->fetcher->failed()) {
        std::vector<Diagnostic> failure(s_->diagnostics.begin() + static_cast<std::ptrdiff_t>(before),
                                        s_->diagnostics.end());
        mark_failure(failure, 0);
        std::string text = error_text(failure);
        OdbcConnection* connection = connection_;
        release();
        finished_ = true;
        if (connection && connection_dead(connection->h_->dbc)) connection->disconnect();
        throw OdbcError(text.empty() ? "Reading the rows failed." : text, std::move(failure));
    }
    if (!more) {
        // The whole result is read: the statement is of no further use.
        release();
        finished_ = true;
    }
    return more;
}

std::unique_ptr<OdbcConnection::Cursor> OdbcConnection::open_cursor(const std::string& sql,
                                                                    const std::vector<Param>& params,
                                                                    int query_timeout, const ColumnAdjuster& adjust) {
    if (!connected_) throw OdbcError("The connection is not open.", {});
    check_command_text(sql);
    std::unique_ptr<Cursor> cursor(new Cursor(this));
    Cursor::State& st = *cursor->s_;
    if (query_timeout < 0 || query_timeout > kMaxTimeoutSeconds) query_timeout = 0;
    st.clock = std::make_unique<CommandClock>(query_timeout, sqlite_, sockets_);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h_->dbc, &st.stmt.h))) {
        auto diags = read_diagnostics(SQL_HANDLE_DBC, h_->dbc, narrow_);
        throw OdbcError(diags.empty() ? "Cannot run a command on this connection." : error_text(diags), diags);
    }
    cursors_.push_back(cursor.get());
    SQLSetStmtAttr(st.stmt.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(query_timeout)),
                   0);
    auto fail = [&](std::vector<Diagnostic> diags, const char* fallback) {
        if (st.clock->stop_wanted()) {
            const std::string reason = st.clock->reason();
            shut_down_sockets(sockets_);
            cursor->release();
            cut_link();
            throw ECommandStopped(reason);
        }
        mark_failure(diags, 0);
        std::string text = error_text(diags);
        cursor->release();
        if (connection_dead(h_->dbc)) disconnect();
        throw OdbcError(text.empty() ? fallback : text, std::move(diags));
    };
    if (auto diags = bind_params(st.stmt.h, params, st.params, narrow_); !diags.empty())
        fail(std::move(diags), "A parameter cannot be bound.");
    CommandClock::Running running(*st.clock);
    SQLRETURN rc = exec_direct(st.stmt.h, sql, narrow_);
    for (;;) {
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) {
            auto diags = read_diagnostics(SQL_HANDLE_STMT, st.stmt.h, narrow_);
            if (rc == SQL_ERROR) fail(std::move(diags), "The command failed.");
            append(st.diagnostics, std::move(diags));
        }
        if (!SQL_SUCCEEDED(rc)) break;
        SQLSMALLINT count = 0;
        if (SQL_SUCCEEDED(SQLNumResultCols(st.stmt.h, &count)) && count > 0) {
            st.fetcher = std::make_unique<Fetcher>(st.stmt.h, h_->dbc, narrow_, sqlite_);
            st.fetcher->describe(count, st.diagnostics);
            if (adjust)
                for (auto& c : st.fetcher->columns()) adjust(c);
            st.fetcher->bind();
            st.columns = st.fetcher->columns();
            return cursor;
        }
        rc = SQLMoreResults(st.stmt.h);
    }
    cursor->release();
    throw EDatabaseError("the command returned no result set");
}

namespace {

std::string without_prefixes(std::string text) {
    // Drop the "[vendor][component]..." prefixes that drivers put before the message.
    while (!text.empty() && text[0] == '[') {
        auto end = text.find(']');
        if (end == std::string::npos) break;
        text.erase(0, end + 1);
    }
    return text;
}

}  // namespace

std::string error_text(const std::vector<Diagnostic>& diagnostics) {
    // The server's own error messages, each once, in the order the driver gives them;
    // failing those, the driver's first error (or first message).
    std::vector<std::string> texts;
    for (const auto& d : diagnostics) {
        if (!d.error || d.native == 0) continue;
        std::string t = without_prefixes(d.text);
        if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
    }
    if (texts.empty()) {
        const Diagnostic* pick = nullptr;
        for (const auto& d : diagnostics)
            if (d.error) {
                pick = &d;
                break;
            }
        if (!pick && !diagnostics.empty()) pick = &diagnostics.front();
        return pick ? without_prefixes(pick->text) : std::string();
    }
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "\n") + t;
    return out;
}

void check_command_text(const std::string& sql) {
    if (const std::size_t nul = sql.find('\0'); nul != std::string::npos)
        throw EDatabaseError("the command text holds a NUL character (at byte " + std::to_string(nul + 1) +
                             "): only the text before it would run");
}

std::string find_driver(const std::string& library) {
    static const char* const dirs[] = {TAMBLERO_ODBC_DRIVER_DIR, "/usr/lib/odbc", "/usr/local/lib/odbc",
                                       "/usr/lib64", "/usr/local/lib"};
    for (const char* dir : dirs) {
        std::string path = std::string(dir) + "/" + library;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

}  // namespace data
