/*
 * Reads a key=value connection string into ordered pairs and turns them into the attributes a
 * driver is to get, before they are checked (ConnectionKeys.h). connection_attributes measures
 * every value first, then takes one of two paths. An ODBC string keeps its own pairs and adds, for
 * keys it lacks, the entries of its file data source and then those of its registered data source.
 * Any other string is read as SQL Server's and rewritten as FreeTDS attributes. The remaining
 * functions take SQLite Database values apart: a path or "file:" URI, a database in memory, and a
 * path rewritten as a read-only URI.
 */
#include "platform/data/ConnectionString.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/SysUtils.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/DBErrors.h"
#include "platform/os/Files.h"

namespace data {

namespace {

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool starts_with_nocase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && LowerCase(s.substr(0, prefix.size())) == LowerCase(prefix);
}

// Gives the value of the last pair whose key, lower-cased, equals one of `names`, so the names
// must be written in lower case. The key is compared untrimmed, since parse_connection_string has
// already trimmed it. Null when none match. Example: the pairs Server=a; Data Source=b with the
// names {"data source", "server"} give b, the later pair.
const std::string* find_key(const ConnectionPairs& pairs, std::initializer_list<const char*> names) {
    // The last occurrence of a key wins, as with the providers.
    const std::string* found = nullptr;
    for (const auto& [key, value] : pairs)
        for (const char* name : names)
            if (LowerCase(key) == name) found = &value;
    return found;
}

bool has_key(const ConnectionPairs& pairs, const std::string& key) {
    const std::string k = LowerCase(key);
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return LowerCase(pair.first) == k; });
}

// The odbc.ini files the driver manager reads a data source from (the
// user's, then the system's), read first as small settings files: one
// that is a FIFO, a device or a huge file is refused before the driver
// manager would wait on it or read it without end.
void check_data_source_files() {
    // A file that stat cannot find is skipped. Any file that is there is read whole once, at most
    // 1 MiB (1 << 20 bytes), and a read failure ends the connection with the reason
    // os::read_small_file gave.
    for (const std::string& file : data_source_files()) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        try {
            (void)os::read_small_file(file, 1 << 20);
        } catch (const Exception& e) {
            throw EDatabaseError("the data sources cannot be read: " + e.Message());
        }
    }
}

// The entries of a data source of odbc.ini.
ConnectionPairs data_source_entries(const std::string& dsn) {
    check_data_source_files();
    ConnectionPairs out;
    // Asked with no key, the answer lists the section's keys, each ended by a NUL. The loop cuts
    // it at each NUL, skips empty pieces and asks for each key's value. Example:
    // "Driver\0Server\0" gives Driver and Server, and the loop then stops at the text's end.
    const std::string keys = odbc_profile_string(dsn, nullptr, "odbc.ini");
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = keys.find('\0', start);
        const std::string key = keys.substr(start, end == std::string::npos ? end : end - start);
        if (!key.empty()) out.emplace_back(key, odbc_profile_string(dsn, key.c_str(), "odbc.ini"));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The entries of a data source written after a string's own pairs, those
// the string does not give itself; every one measured.
void add_entries(ConnectionPairs& pairs, const ConnectionPairs& entries) {
    for (const auto& [key, value] : entries) {
        if (std::string problem = connection_value_problem(key, value); !problem.empty()) throw EDatabaseError(problem);
        if (!has_key(pairs, key)) pairs.emplace_back(key, value);
    }
}

ConnectionPairs odbc_attributes(const ConnectionPairs& given) {
    // Duplicates are refused first, so DSN and FILEDSN are each met at most once below. DSN and
    // FILEDSN only say where other attributes come from: they are taken out and never reach the
    // driver.
    if (std::string problem = repeated_key_problem(given); !problem.empty()) throw EDatabaseError(problem);
    ConnectionPairs pairs, file_entries;
    const std::string* dsn = nullptr;
    const std::string* file = nullptr;
    for (const auto& pair : given) {
        const std::string k = LowerCase(pair.first);
        if (k == "dsn") {
            if (!dsn) dsn = &pair.second;
        } else if (k == "filedsn") {
            if (!file) file = &pair.second;
        } else {
            pairs.push_back(pair);
        }
    }
    // A file data source may name a data source of its own.
    std::string file_dsn;
    // An empty FILEDSN reads no file; unless DRIVER comes from elsewhere, it ends in the "names no
    // DRIVER or DSN" error below. A DSN inside the file is kept for later, and a FILEDSN inside it
    // is dropped, so one file never leads to another.
    if (file && !file->empty())
        for (auto& [key, value] : file_data_source_entries(*file)) {
            const std::string k = LowerCase(key);
            if (k == "dsn")
                file_dsn = value;
            else if (k != "filedsn")
                file_entries.emplace_back(std::move(key), std::move(value));
        }
    // The string's own pairs first, as the drivers read them first.
    add_entries(pairs, file_entries);
    // A DSN in the string wins over one named in the file. The attributes end up ordered as the
    // string's pairs, then the file's, then the data source's, each adding only keys not yet
    // there. An empty DSN is never looked up, and it fails as unregistered.
    const std::string* source = dsn ? dsn : !file_dsn.empty() ? &file_dsn : nullptr;
    if (source) {
        if (std::string problem = connection_value_problem("DSN", *source); !problem.empty())
            throw EDatabaseError(problem);
        const ConnectionPairs entries = source->empty() ? ConnectionPairs() : data_source_entries(*source);
        if (entries.empty()) throw EDatabaseError("the connection's DSN is no data source registered on this system");
        add_entries(pairs, entries);
    }
    if (!has_key(pairs, "driver"))
        throw EDatabaseError(file ? "the file data source names no DRIVER or DSN"
                                  : "the connection's data source names no driver");
    return pairs;
}

ConnectionPairs sql_server_attributes(const ConnectionPairs& given) {
    // Of several Provider keys the last counts. An empty one, or one beginning with sqloledb,
    // sqlncli or msoledbsql in any case (a version may follow the prefix), is taken as SQL
    // Server's. Any other provider is refused.
    if (const std::string* provider = find_key(given, {"provider"})) {
        const std::string p = LowerCase(*provider);
        const bool sql_server = p.empty() || starts_with_nocase(p, "sqloledb") || starts_with_nocase(p, "sqlncli") ||
                                starts_with_nocase(p, "msoledbsql");
        if (!sql_server) throw EDatabaseError("Provider cannot be found. It may not be properly installed.");
    }
    std::string server;
    if (const std::string* ds = find_key(given, {"data source", "server", "address", "addr", "network address"}))
        server = *ds;
    // Data Source is read as [tcp:]host[\instance][,port]. Example: "tcp:db1\SQLEXPRESS,1433"
    // loses "tcp:" and splits at the comma into port 1433 and host "db1\SQLEXPRESS". It then
    // splits at the backslash into host db1 and instance SQLEXPRESS, so Server is db1 and Port
    // 1433. Without ",1433", Server would be "db1\SQLEXPRESS".
    if (starts_with_nocase(server, "tcp:")) server = trim(server.substr(4));
    std::string host = server, instance, port;
    if (auto comma = host.find(','); comma != std::string::npos) {
        port = trim(host.substr(comma + 1));
        host = trim(host.substr(0, comma));
    }
    if (auto slash = host.find('\\'); slash != std::string::npos) {
        instance = trim(host.substr(slash + 1));
        host = trim(host.substr(0, slash));
    }
    if (host == "." || LowerCase(host) == "(local)") host = "127.0.0.1";

    // The FreeTDS driver, as registered or as installed (driver_connection).
    ConnectionPairs out{{"DRIVER", "FreeTDS"}};
    // A port, when given, wins over an instance name (as with the SQL Server clients).
    out.emplace_back("Server", !instance.empty() && port.empty() ? host + "\\" + instance : host);
    if (!port.empty()) out.emplace_back("Port", port);
    // Only the keys found are added: a missing database, user or password is simply absent from
    // the attributes.
    if (const std::string* db = find_key(given, {"initial catalog", "database"})) out.emplace_back("Database", *db);
    if (const std::string* uid = find_key(given, {"user id", "uid", "user"})) out.emplace_back("UID", *uid);
    if (const std::string* pwd = find_key(given, {"password", "pwd"})) out.emplace_back("PWD", *pwd);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each '%' followed by two hex digits, in either case, becomes that byte; any other '%' is kept as
// it is. Example: "a%20b%zz" becomes "a b%zz".
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool is_uri(const std::string& value) { return value.rfind("file:", 0) == 0; }

// The path of a "file:" URI: up to its '?' or '#', an authority ("//" and
// a host, empty or "localhost") dropped, "%XX" decoded.
std::string uri_path(const std::string& uri) {
    // The '?' or '#' is searched for in the whole URI; "file:" holds neither, so any match lies
    // after the prefix.
    const std::size_t end = uri.find_first_of("?#");  // past the "file:" prefix
    std::string rest = uri.substr(5, end == std::string::npos ? end : end - 5);
    if (rest.rfind("//", 0) == 0) {
        const std::size_t slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return percent_decoded(rest);
}

// The value of the last parameter `name` of a "file:" URI's query, decoded.
// The query runs from the first '?' to the '#' of a fragment: a '?' after
// the '#' begins no query (SQLite reads "file:a.db#?mode=memory" as the
// file a.db).
std::string uri_parameter(const std::string& uri, const std::string& name) {
    const std::size_t question = uri.find('?');
    // find('#') is npos when there is no fragment, so any '?' passes this test then. A '?' that
    // comes only after a '#' gives no query.
    if (question == std::string::npos || question > uri.find('#')) return {};
    const std::size_t hash = uri.find('#', question);
    const std::string query = uri.substr(question + 1, hash == std::string::npos ? hash : hash - question - 1);
    std::string found;
    // Running up to start == query.size() lets an empty last piece be looked at too. Each '&'
    // piece is split at its first '=', its name and value are decoded, and a later match
    // overwrites an earlier one. Example: "file:x.db?mode=ro&mode=memory" gives "memory"; a bare
    // "mode" gives "".
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string item = query.substr(start, amp - start);
        const std::size_t eq = item.find('=');
        if (percent_decoded(item.substr(0, eq)) == name)
            found = eq == std::string::npos ? std::string() : percent_decoded(item.substr(eq + 1));
        start = amp + 1;
    }
    return found;
}

}  // namespace

ConnectionPairs parse_connection_string(const std::string& text) {
    ConnectionPairs out;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find_first_of("=;", i);
        if (eq == std::string::npos || text[eq] == ';') {
            // A piece without '=' carries nothing.
            i = eq == std::string::npos ? text.size() : eq + 1;
            continue;
        }
        std::string key = trim(text.substr(i, eq - i));
        size_t p = eq + 1;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        std::string value;
        // Inside quotes a doubled closing character stands for one, and a single one ends the
        // value, which is not trimmed. Text between the close and the next ';' is dropped, and an
        // unclosed quote takes the rest of the text. Example: "Server = {a;b}} c}x ; UID=u" gives
        // Server "a;b} c", then UID "u".
        if (p < text.size() && (text[p] == '"' || text[p] == '\'' || text[p] == '{')) {
            char open = text[p];
            char close = open == '{' ? '}' : open;
            ++p;
            while (p < text.size()) {
                if (text[p] == close) {
                    if (p + 1 < text.size() && text[p + 1] == close) {
                        value += close;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += text[p++];
            }
            size_t semi = text.find(';', p);
            i = semi == std::string::npos ? text.size() : semi + 1;
        } else {
            size_t semi = text.find(';', p);
            size_t end = semi == std::string::npos ? text.size() : semi;
            value = trim(text.substr(p, end - p));
            i = semi == std::string::npos ? text.size() : semi + 1;
        }
        if (!key.empty()) out.emplace_back(key, value);
    }
    return out;
}

std::string connection_value_problem(const std::string& key, const std::string& value) {
    const std::string k = LowerCase(key);
    const std::size_t limit = k == "driver" ? 1000 : k == "dsn" ? 32 : k == "database" ? 16384 : 1024;
    if (value.size() <= limit) return {};
    return "the value of " + connection_key_name(key) + " in the connection string is longer than a connection takes (" +
           std::to_string(value.size()) + " bytes, at most " + std::to_string(limit) + ")";
}

ConnectionPairs connection_attributes(const std::string& connection_string) {
    const ConnectionPairs given = parse_connection_string(connection_string);
    // Every value is measured before anything reads it.
    for (const auto& [key, value] : given)
        if (std::string problem = connection_value_problem(key, value); !problem.empty()) throw EDatabaseError(problem);
    // Any DRIVER, DSN or FILEDSN makes the string ODBC. Otherwise sql_server_attributes reads it
    // and always names FreeTDS as the driver.
    const bool odbc = has_key(given, "driver") || has_key(given, "dsn") || has_key(given, "filedsn");
    return odbc ? odbc_attributes(given) : sql_server_attributes(given);
}

// Every byte outside letters, digits and "/.-_~", bytes above 127 included, is written as '%' and
// two upper-case hex digits. Example: "/tmp/a b;c.db" becomes "file:/tmp/a%20b%3Bc.db?mode=ro".
std::string sqlite_read_only_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=ro";
}

bool sqlite_in_memory(const std::string& value) {
    if (value == ":memory:") return true;
    return is_uri(value) && (uri_path(value) == ":memory:" || uri_parameter(value, "mode") == "memory");
}

std::string sqlite_file_of_value(const std::string& value) {
    if (sqlite_in_memory(value)) return {};
    return is_uri(value) ? uri_path(value) : value;
}

}  // namespace data
