// libFuzzer target over connection strings, as every connection reads them
// before the driver manager sees them: any text is read into the
// connection it asks for (driver_connection, plain and read-only), and the
// text a driver would be handed is built (driver_string). Each must end in
// a result or in Exception (EDatabaseError for what cannot be passed),
// never a crash, a hang or another exception. What is promised is checked
// on every text built: read back as the driver manager reads it and as its
// driver reads it (each reader below written from the drivers' measured
// behaviour, not from the builder), it gives exactly the attributes that
// were checked, in order, and only keys that driver may take.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"

namespace {

using Pairs = data::ConnectionPairs;

// unixODBC 2.3.11: KEY=VALUE up to ';'; a value in braces runs to a '}' that
// is not doubled ("}}" stands for '}'), and only ';' or the end may follow
// it (after anything else it reads no further key). Nothing when the text
// does not read to its end.
std::optional<Pairs> driver_manager_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos || text.find(';', i) < eq) return std::nullopt;
        std::string key = text.substr(i, eq - i), value;
        std::size_t p = eq + 1;
        if (p < text.size() && text[p] == '{') {
            for (++p;; ++p) {
                if (p >= text.size()) return std::nullopt;
                if (text[p] != '}') {
                    value += text[p];
                } else if (p + 1 < text.size() && text[p + 1] == '}') {
                    value += '}';
                    ++p;
                } else {
                    break;
                }
            }
            ++p;
            if (p < text.size() && text[p] != ';') return std::nullopt;
        } else {
            const std::size_t semi = text.find(';', p);
            value = text.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            p = semi == std::string::npos ? text.size() : semi;
        }
        out.emplace_back(std::move(key), std::move(value));
        i = p + 1;
    }
    return out;
}

// The SQLite ODBC driver (0.9998): after any run of ';', a key runs to the
// next '=' (across a ';'), its value to the next ';'; no quotes, no braces,
// no blanks trimmed.
std::optional<Pairs> sqlite_driver_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ';') ++i;
        if (i >= text.size()) break;
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        const std::size_t semi = text.find(';', eq + 1);
        out.emplace_back(text.substr(i, eq - i),
                         text.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1));
        i = semi == std::string::npos ? text.size() : semi;
    }
    return out;
}

// FreeTDS's ODBC driver (1.3.17): KEY=VALUE up to ';'; a value that begins
// with '{' runs to the first '}' followed by ';' or the end of the text,
// nothing unescaped.
std::optional<Pairs> freetds_reads(const std::string& text) {
    Pairs out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos || text.find(';', i) < eq) return std::nullopt;
        std::size_t p = eq + 1, end;
        std::string value;
        if (p < text.size() && text[p] == '{') {
            std::size_t close = p + 1;
            for (;; ++close) {
                close = text.find('}', close);
                if (close == std::string::npos) return std::nullopt;
                if (close + 1 == text.size() || text[close + 1] == ';') break;
            }
            value = text.substr(p + 1, close - p - 1);
            end = close + 1;
        } else {
            end = std::min(text.find(';', p), text.size());
            value = text.substr(p, end - p);
        }
        out.emplace_back(text.substr(i, eq - i), std::move(value));
        i = end + 1;
    }
    return out;
}

// The keys each driver may be given, as documented for connections.
bool allowed(data::DriverKind kind, const std::string& key) {
    const std::string k = LowerCase(key);
    auto in = [&](std::initializer_list<const char*> keys) {
        for (const char* name : keys)
            if (k == name) return true;
        return false;
    };
    if (in({"driver", "description"})) return true;
    switch (kind) {
        case data::DriverKind::sqlite:
            return in({"database", "timeout", "stepapi", "nocreat", "notxn", "nowchar", "shortnames", "longnames",
                       "bigint", "jdconv", "fksupport"});
        case data::DriverKind::freetds:
            return in({"server", "address", "port", "database", "uid", "pwd", "tds_version", "clientcharset",
                       "timeout", "connecttimeout"});
        default: return in({"server", "port", "database", "uid", "pwd"});
    }
}

bool same(const Pairs& read, const Pairs& checked) {
    if (read.size() != checked.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i)
        if (LowerCase(read[i].first) != LowerCase(checked[i].first) || read[i].second != checked[i].second)
            return false;
    return true;
}

void check_built(const data::DriverConnection& connection) {
    std::string text;
    try {
        text = data::driver_string(connection);
    } catch (const Exception&) {
        return;
    }
    // The driver manager finds the driver that was checked, and no other key of its own.
    const std::optional<Pairs> manager = driver_manager_reads(text);
    if (!manager || !same(*manager, connection.attributes)) __builtin_trap();
    const std::optional<Pairs> driver = connection.kind == data::DriverKind::sqlite    ? sqlite_driver_reads(text)
                                        : connection.kind == data::DriverKind::freetds ? freetds_reads(text)
                                                                                       : manager;
    if (!driver || !same(*driver, connection.attributes)) __builtin_trap();
    for (const auto& [key, value] : *driver)
        if (!allowed(connection.kind, key)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool read_only : {false, true}) {
        try {
            data::DriverConnection connection = data::driver_connection(text, read_only);
            check_built(connection);
            // What a connect adds (the SQLite driver's wait) is built alike.
            if (connection.kind == data::DriverKind::sqlite) {
                connection.set("Timeout", "15000");
                check_built(connection);
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
