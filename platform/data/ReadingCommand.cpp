#include "platform/data/ReadingCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace data {

namespace {

const char* const kNotRead = "the command would change the database";
const char* const kOneStatement = "only one SQL statement allowed";

// T-SQL's reserved keywords: none of them is a name unless quoted, so a
// statement that begins with one cannot be taken for part of the one before.
const std::set<std::string_view>& reserved_words() {
    static const std::set<std::string_view> words = {
        "add", "all", "alter", "and", "any", "as", "asc", "authorization", "backup", "begin", "between", "break",
        "browse", "bulk", "by", "cascade", "case", "check", "checkpoint", "close", "clustered", "coalesce", "collate",
        "column", "commit", "compute", "constraint", "contains", "containstable", "continue", "convert", "create",
        "cross", "current", "current_date", "current_time", "current_timestamp", "current_user", "cursor", "database",
        "dbcc", "deallocate", "declare", "default", "delete", "deny", "desc", "disk", "distinct", "distributed",
        "double", "drop", "dump", "else", "end", "errlvl", "escape", "except", "exec", "execute", "exists", "exit",
        "external", "fetch", "file", "fillfactor", "for", "foreign", "freetext", "freetexttable", "from", "full",
        "function", "goto", "grant", "group", "having", "holdlock", "identity", "identity_insert", "identitycol", "if",
        "in", "index", "inner", "insert", "intersect", "into", "is", "join", "key", "kill", "left", "like", "lineno",
        "load", "merge", "national", "nocheck", "nonclustered", "not", "null", "nullif", "of", "off", "offsets", "on",
        "open", "opendatasource", "openquery", "openrowset", "openxml", "option", "or", "order", "outer", "over",
        "percent", "pivot", "plan", "precision", "primary", "print", "proc", "procedure", "public", "raiserror", "read",
        "readtext", "reconfigure", "references", "replication", "restore", "restrict", "return", "revert", "revoke",
        "right", "rollback", "rowcount", "rowguidcol", "rule", "save", "schema", "securityaudit", "select",
        "semantickeyphrasetable", "semanticsimilaritydetailstable", "semanticsimilaritytable", "session_user", "set",
        "setuser", "shutdown", "some", "statistics", "system_user", "table", "tablesample", "textsize", "then", "to",
        "top", "tran", "transaction", "trigger", "truncate", "try_convert", "tsequal", "union", "unique", "unpivot",
        "update", "updatetext", "use", "user", "values", "varying", "view", "waitfor", "when", "where", "while", "with",
        "within", "writetext"};
    return words;
}

// The reserved keywords a query that only reads is written with.
const std::set<std::string_view>& reading_words() {
    static const std::set<std::string_view> words = {
        "all", "and", "any", "as", "asc", "between", "browse", "by", "case", "coalesce", "collate", "contains",
        "containstable", "convert", "cross", "current_date", "current_time", "current_timestamp", "current_user", "desc",
        "distinct", "double", "else", "end", "escape", "except", "exists", "for", "freetext", "freetexttable", "from",
        "full", "group", "having", "identitycol", "in", "inner", "intersect", "is", "join", "left", "like", "national",
        "not", "null", "nullif", "of", "on", "openxml", "option", "or", "order", "outer", "over", "percent", "pivot",
        "precision", "right", "rowguidcol", "select", "semantickeyphrasetable", "semanticsimilaritydetailstable",
        "semanticsimilaritytable", "session_user", "some", "system_user", "tablesample", "then", "to", "top",
        "try_convert", "union", "unpivot", "user", "values", "varying", "when", "where", "with", "within"};
    return words;
}

// The reserved keywords that stand for a value (a function's name among them).
const std::set<std::string_view>& value_words() {
    static const std::set<std::string_view> words = {
        "null", "coalesce", "nullif", "convert", "try_convert", "left", "right", "contains", "freetext",
        "containstable", "freetexttable", "openxml", "semantickeyphrasetable", "semanticsimilaritydetailstable",
        "semanticsimilaritytable", "current_date", "current_time", "current_timestamp", "current_user", "session_user",
        "system_user", "user", "identitycol", "rowguidcol"};
    return words;
}

// The words of FOR XML, FOR JSON and FOR BROWSE.
const std::set<std::string_view>& for_words() {
    static const std::set<std::string_view> words = {
        "raw", "auto", "explicit", "path", "elements", "xsinil", "absent", "root", "type", "binary", "base64",
        "xmldata", "xmlschema", "include_null_values", "without_array_wrapper"};
    return words;
}

enum class Kind { word, name, literal, variable, symbol, open, close };

struct Token {
    Kind kind = Kind::symbol;
    std::string text;       // a word in lower case; a symbol's characters; "(" or "{" for a group
    std::size_t match = 0;  // a group's opening: the index of its closing
    bool reserved = false;  // a word that is a reserved keyword
    bool reading = false;   // a reserved keyword a query that only reads uses
};

// A character of UTF-8 text at `i` (moved past it); 0xFFFFFFFF for bytes
// that are no character.
std::uint32_t code_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int more = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (more < 0) return 0xFFFFFFFF;
    std::uint32_t cp = c & (0x3F >> more);
    for (; more > 0; --more) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFFFFFF;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// A letter a name may hold beyond ASCII's: the letters of the Latin,
// Greek, Cyrillic, Hebrew and Arabic alphabets and of CJK, kana and
// Hangul. Any other character outside quotes (a space or a punctuation
// mark of another script the server may read as its ASCII likeness) is
// not told apart, and refused.
bool letter_beyond_ascii(std::uint32_t cp) {
    return cp == 0xAA || cp == 0xB5 || cp == 0xBA || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) ||
           cp == 0x386 || (cp >= 0x388 && cp <= 0x3FF && cp != 0x3F6) || (cp >= 0x400 && cp <= 0x481) ||
           (cp >= 0x48A && cp <= 0x52F) || (cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x620 && cp <= 0x64A) ||
           (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x30A1 && cp <= 0x30FA) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3);
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The command text as the server reads it, in tokens; a parenthesis or an
// escape's brace holds the index of its closing. `problem` says what cannot
// be read so.
struct Tokens {
    std::vector<Token> list;
    std::string problem;
};

Tokens tokenize(std::string_view s) {
    Tokens out;
    std::vector<std::size_t> open;
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < n ? s[k] : '\0'; };
    auto push = [&](Kind kind, std::string text) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        out.list.push_back(std::move(t));
    };
    // A quoted run from i, closed by `close` (doubled inside); false when it never closes.
    auto quoted = [&](char close) {
        for (++i; i < n; ++i) {
            if (s[i] != close) continue;
            if (at(i + 1) == close) {
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        return false;
    };
    // The driver turns {call ...} into a procedure's run, wherever it
    // stands but in quotes: refused in a comment too.
    auto driver_call = [&](std::size_t k) {
        if (s[k] != '{') return false;
        ++k;
        while (k < n && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r' || s[k] == '\n')) ++k;
        if (k < n && s[k] == '?') return true;
        std::string word;
        while (k < n && word.size() < 4 && ascii_letter(s[k]))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k++])));
        return word == "call";
    };
    while (i < n && out.problem.empty()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else if (c == '-' && at(i + 1) == '-') {
            // To the end of the line; any line end ends it (the earliest
            // reading shows the most of the text).
            for (i += 2; i < n; ++i) {
                const char d = s[i];
                if (d == '\n' || d == '\r' || d == '\v' || d == '\f') break;
                if (d == '\xC2' && at(i + 1) == '\x85') break;
                if (d == '\xE2' && at(i + 1) == '\x80' && (at(i + 2) == '\xA8' || at(i + 2) == '\xA9')) break;
                if (driver_call(i)) out.problem = kNotRead;
            }
        } else if (c == '/' && at(i + 1) == '*') {
            // Comments nest, as the server reads them.
            int depth = 1;
            for (i += 2; i < n && depth > 0;) {
                if (s[i] == '/' && at(i + 1) == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && at(i + 1) == '/') {
                    --depth;
                    i += 2;
                } else {
                    if (driver_call(i)) out.problem = kNotRead;
                    ++i;
                }
            }
            if (depth > 0) out.problem = kNotRead;
        } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'')) {
            if (c != '\'') ++i;
            if (!quoted('\'')) out.problem = kNotRead;
            push(Kind::literal, "'");
        } else if (c == '"' || c == '`') {
            if (!quoted(c)) out.problem = kNotRead;
            push(Kind::name, "\"");
        } else if (c == '[') {
            if (!quoted(']')) out.problem = kNotRead;
            push(Kind::name, "[");
        } else if (c == '(' || c == '{') {
            if (c == '{') {
                // An escape the driver or the server reads as a value, a
                // date, a function or an outer join; {call ...} and any
                // other are refused.
                std::size_t k = i + 1;
                while (k < n && (s[k] == ' ' || s[k] == '\t')) ++k;
                std::string word;
                while (k < n && ascii_letter(s[k])) word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k++])));
                if (word != "fn" && word != "d" && word != "t" && word != "ts" && word != "oj" && word != "escape") {
                    out.problem = kNotRead;
                    break;
                }
            }
            open.push_back(out.list.size());
            push(Kind::open, std::string(1, c));
            ++i;
        } else if (c == ')' || c == '}') {
            if (open.empty() || out.list[open.back()].text != (c == ')' ? "(" : "{")) {
                out.problem = kNotRead;
                break;
            }
            out.list[open.back()].match = out.list.size();
            open.pop_back();
            push(Kind::close, std::string(1, c));
            ++i;
        } else if (digit(c) || (c == '.' && digit(at(i + 1))) || (c == '$' && (digit(at(i + 1)) || at(i + 1) == '.'))) {
            if (c == '$') ++i;
            if (s[i] == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
                for (i += 2; i < n && std::isxdigit(static_cast<unsigned char>(s[i]));) ++i;
            } else {
                while (i < n && (digit(s[i]) || s[i] == '.')) ++i;
                if (i < n && (s[i] == 'e' || s[i] == 'E') &&
                    (digit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && digit(at(i + 2))))) {
                    i += 2;
                    while (i < n && digit(s[i])) ++i;
                }
            }
            push(Kind::literal, "0");
        } else if (c == '?') {
            // A marker of a value bound to the command.
            push(Kind::literal, "?");
            ++i;
        } else {
            std::size_t k = i;
            const std::uint32_t cp = code_point(s, k);
            const bool starts = ascii_letter(c) || c == '_' || c == '#' || c == '@' || c == '$' ||
                                (cp >= 0x80 && letter_beyond_ascii(cp));
            if (starts) {
                const std::size_t start = i;
                i = k;
                while (i < n) {
                    const char d = s[i];
                    if (ascii_letter(d) || digit(d) || d == '_' || d == '#' || d == '@' || d == '$') {
                        ++i;
                        continue;
                    }
                    std::size_t e = i;
                    const std::uint32_t more = code_point(s, e);
                    if (more < 0x80 || !letter_beyond_ascii(more)) break;
                    i = e;
                }
                std::string word(s.substr(start, i - start));
                for (char& ch : word)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                if (word == "@" || word == "@@" || word == "$") {
                    out.problem = kNotRead;
                    break;
                }
                Token t;
                t.kind = word[0] == '@' ? Kind::variable : Kind::word;
                t.reserved = t.kind == Kind::word && reserved_words().count(word) != 0;
                t.reading = t.reserved && reading_words().count(word) != 0;
                t.text = std::move(word);
                out.list.push_back(std::move(t));
                continue;
            }
            static const char* const kTwo[] = {"<=", ">=", "<>", "!=", "!<", "!>", "::", "+=", "-=",
                                               "*=", "/=", "%=", "&=", "^=", "|="};
            bool two = false;
            for (const char* op : kTwo)
                if (c == op[0] && at(i + 1) == op[1]) two = true;
            if (two) {
                push(Kind::symbol, std::string(s.substr(i, 2)));
                i += 2;
            } else if (std::string_view(",.;*=<>+-/%&|^~").find(c) != std::string_view::npos) {
                push(Kind::symbol, std::string(1, c));
                ++i;
            } else {
                out.problem = kNotRead;
            }
        }
    }
    if (out.problem.empty() && !open.empty()) out.problem = kNotRead;
    return out;
}

// Reads the statement of a token list at the top level, where a statement
// may end and another begin without a ';' between them: every word must
// stand where a query that only reads has it, and nothing that could begin
// another statement may follow where the query could end.
class Judge {
public:
    explicit Judge(const std::vector<Token>& tokens) : t_(tokens), end_(tokens.size()) {}

    std::string problem() {
        skip_semicolons();
        if (i_ >= end_) return "the command is empty";
        if (!statement()) return second_ ? kOneStatement : kNotRead;
        skip_semicolons();
        if (i_ < end_) return kOneStatement;
        return {};
    }

private:
    enum class Clause { list, from, on, where, group_by, having, order_by, query, tail };
    // What may come next: an operand (after an operator, a comma, a
    // clause's keyword), what follows an operand, what follows an alias, a
    // name (after '.', '::', AS or COLLATE).
    enum class State { operand, after, alias, name };

    bool word(std::size_t k, std::string_view w) const {
        return k < end_ && t_[k].kind == Kind::word && t_[k].text == w;
    }
    bool symbol(std::size_t k, std::string_view s) const {
        return k < end_ && t_[k].kind == Kind::symbol && t_[k].text == s;
    }
    bool open(std::size_t k) const { return k < end_ && t_[k].kind == Kind::open; }
    // A group's first token begins a query.
    bool query_group(std::size_t k) const {
        return open(k) && t_[k].text == "(" && (word(k + 1, "select") || word(k + 1, "with") || open(k + 1) ||
                                                word(k + 1, "values"));
    }
    void past_group() { i_ = t_[i_].match + 1; }
    void skip_semicolons() {
        while (symbol(i_, ";")) ++i_;
    }
    // One operand of a fixed place (TOP's count, OFFSET's, a period's
    // bound): a literal, a variable, a group, a function's call.
    bool single_operand() {
        if (i_ < end_ && (t_[i_].kind == Kind::literal || t_[i_].kind == Kind::variable)) {
            ++i_;
            return true;
        }
        if (open(i_)) {
            past_group();
            return true;
        }
        if (i_ < end_ && t_[i_].kind == Kind::word && !t_[i_].reserved && open(i_ + 1)) {
            ++i_;
            past_group();
            return true;
        }
        return false;
    }

    bool statement() {
        if (word(i_, "with") && !common_table_expressions()) return false;
        if (word(i_, "select")) return select_core() && clauses();
        if (query_group(i_)) {
            past_group();
            clause_ = Clause::query;
            state_ = State::after;
            return clauses();
        }
        if (word(i_, "values")) {
            ++i_;
            for (;;) {
                if (!open(i_)) return false;
                past_group();
                if (!symbol(i_, ",")) break;
                ++i_;
            }
            clause_ = Clause::query;
            state_ = State::after;
            return clauses();
        }
        return false;
    }

    // WITH [XMLNAMESPACES (...),] name [(columns)] AS (query), ...
    bool common_table_expressions() {
        ++i_;
        for (;;) {
            if (word(i_, "xmlnamespaces") && open(i_ + 1)) {
                ++i_;
                past_group();
            } else {
                if (i_ >= end_ || !(t_[i_].kind == Kind::name || (t_[i_].kind == Kind::word && !t_[i_].reserved)))
                    return false;
                ++i_;
                if (open(i_)) past_group();
                if (!word(i_, "as") || !query_group(i_ + 1)) return false;
                ++i_;
                past_group();
            }
            if (!symbol(i_, ",")) return true;
            ++i_;
        }
    }

    // SELECT [ALL | DISTINCT] [TOP n [PERCENT] [WITH TIES]]
    bool select_core() {
        ++i_;
        if (word(i_, "all") || word(i_, "distinct")) ++i_;
        if (word(i_, "top")) {
            ++i_;
            if (!single_operand()) return false;
            if (word(i_, "percent")) ++i_;
            if (word(i_, "with") && word(i_ + 1, "ties")) i_ += 2;
        }
        clause_ = Clause::list;
        state_ = State::operand;
        return true;
    }

    bool clause_word(std::string_view w) {
        if (w == "from") return enter(Clause::from);
        if (w == "where") return enter(Clause::where);
        if (w == "having") return enter(Clause::having);
        if ((w == "group" || w == "order") && word(i_ + 1, "by")) {
            ++i_;
            return enter(w == "group" ? Clause::group_by : Clause::order_by);
        }
        return false;
    }
    bool enter(Clause clause) {
        ++i_;
        clause_ = clause;
        state_ = State::operand;
        return true;
    }
    bool aliases() const { return clause_ == Clause::list || clause_ == Clause::from; }
    bool tables() const { return clause_ == Clause::from || clause_ == Clause::on; }
    bool ended() const { return state_ == State::after || state_ == State::alias; }

    // [INNER | LEFT | RIGHT | FULL [OUTER] | CROSS | OUTER] [hint] JOIN | APPLY
    bool join(std::string_view w) {
        ++i_;
        const bool apply_may = w == "cross" || w == "outer";
        if ((w == "left" || w == "right" || w == "full") && word(i_, "outer")) ++i_;
        if (w != "cross" && w != "outer" &&
            (word(i_, "hash") || word(i_, "merge") || word(i_, "loop") || word(i_, "remote")))
            ++i_;
        if (word(i_, "join") || (apply_may && word(i_, "apply"))) return enter(Clause::from);
        return false;
    }

    // FOR SYSTEM_TIME ALL | AS OF x | FROM x TO y | BETWEEN x AND y | CONTAINED IN (x, y)
    bool period() {
        i_ += 2;
        if (word(i_, "all")) {
            ++i_;
        } else if (word(i_, "as") && word(i_ + 1, "of")) {
            i_ += 2;
            if (!single_operand()) return false;
        } else if (word(i_, "from") || word(i_, "between")) {
            const std::string_view join_word = word(i_, "from") ? "to" : "and";
            ++i_;
            if (!single_operand() || !word(i_, join_word)) return false;
            ++i_;
            if (!single_operand()) return false;
        } else if (word(i_, "contained") && word(i_ + 1, "in") && open(i_ + 2)) {
            i_ += 2;
            past_group();
        } else {
            return false;
        }
        state_ = State::after;
        return true;
    }

    // FOR XML | JSON | BROWSE and their options.
    bool for_clause() {
        i_ += 2;
        for (;;) {
            if (i_ < end_ && t_[i_].kind == Kind::word && for_words().count(t_[i_].text) != 0) {
                ++i_;
                if (open(i_)) past_group();
            } else if (symbol(i_, ",")) {
                ++i_;
            } else {
                break;
            }
        }
        clause_ = Clause::tail;
        state_ = State::alias;
        return true;
    }

    // The clauses of the query, up to its end (';' or the text's end).
    bool clauses() {
        while (i_ < end_ && !symbol(i_, ";")) {
            const Token& t = t_[i_];
            if (t.kind == Kind::symbol) {
                if (!symbol_token(t.text)) return false;
            } else if (t.kind == Kind::open) {
                // An operand's group, a function's arguments, OVER's,
                // a table's hints, a derived table's column names.
                if (state_ == State::alias && clause_ != Clause::from) {
                    second_ = true;
                    return false;
                }
                past_group();
                if (state_ != State::alias) state_ = State::after;
            } else if (t.kind == Kind::close) {
                return false;
            } else if (t.kind != Kind::word) {
                // A literal, a variable, a quoted name.
                if (state_ == State::operand || state_ == State::name) {
                    state_ = state_ == State::name && alias_name_ ? State::alias : State::after;
                    alias_name_ = false;
                } else if (state_ == State::after && aliases() && t.kind != Kind::variable &&
                           (t.kind == Kind::name || (clause_ == Clause::list && t.text == "'"))) {
                    state_ = State::alias;
                } else {
                    return false;
                }
                ++i_;
            } else if (!word_token(t)) {
                return false;
            }
        }
        return case_depth_ == 0;
    }

    bool symbol_token(const std::string& s) {
        ++i_;
        if (s == ",") {
            state_ = State::operand;
        } else if (s == "." || s == "::") {
            state_ = State::name;
            alias_name_ = false;
        } else if (s == "*" && (state_ == State::operand || state_ == State::name)) {
            state_ = State::after;  // every column
        } else if ((s == "-" || s == "+" || s == "~") && state_ == State::operand) {
            // a sign
        } else {
            state_ = State::operand;  // an operator
        }
        return true;
    }

    bool word_token(const Token& t) {
        const std::string& w = t.text;
        if (state_ == State::name) {
            // A name after '.', '::', AS or COLLATE, whatever its spelling.
            ++i_;
            state_ = alias_name_ ? State::alias : State::after;
            alias_name_ = false;
            return true;
        }
        if (clause_word(w)) return true;
        if (w == "union" || w == "except" || w == "intersect") {
            ++i_;
            if (w == "union" && word(i_, "all")) ++i_;
            if (word(i_, "select")) return select_core();
            if (!query_group(i_)) return false;
            past_group();
            clause_ = Clause::query;
            state_ = State::after;
            return true;
        }
        if (w == "option" && open(i_ + 1)) {
            ++i_;
            past_group();
            clause_ = Clause::tail;
            state_ = State::alias;
            return true;
        }
        if (w == "for") {
            if (word(i_ + 1, "xml") || word(i_ + 1, "json") || word(i_ + 1, "browse")) return for_clause();
            if (word(i_ + 1, "system_time") && tables() && ended()) return period();
            return false;
        }
        if (w == "case" && state_ == State::operand) {
            ++i_;
            ++case_depth_;
            return true;
        }
        if ((w == "when" || w == "then" || w == "else") && case_depth_ > 0) {
            ++i_;
            state_ = State::operand;
            return true;
        }
        if (w == "end" && case_depth_ > 0) {
            ++i_;
            --case_depth_;
            state_ = State::after;
            return true;
        }
        if (state_ == State::operand) return operand_word(t);
        // After an operand or an alias: what goes on with the query.
        if (w == "and" || w == "or" || w == "not" || w == "is" || w == "in" || w == "like" || w == "escape" ||
            w == "between") {
            ++i_;
            state_ = State::operand;
            return true;
        }
        if (w == "as" || w == "collate") {
            ++i_;
            alias_name_ = w == "as" && aliases();
            state_ = State::name;
            return true;
        }
        if ((w == "over" && open(i_ + 1)) || (w == "within" && word(i_ + 1, "group") && open(i_ + 2))) {
            i_ += w == "over" ? 1 : 2;
            past_group();
            state_ = State::after;
            return true;
        }
        if (w == "asc" || w == "desc") {
            ++i_;
            return true;
        }
        if (tables()) {
            if (w == "join" || w == "inner" || w == "left" || w == "right" || w == "full" || w == "cross" ||
                w == "outer")
                return join(w);
            if (w == "on") return enter(Clause::on);
            if ((w == "pivot" || w == "unpivot") && open(i_ + 1)) {
                ++i_;
                past_group();
                clause_ = Clause::from;
                state_ = State::after;
                return true;
            }
            if (w == "tablesample") {
                ++i_;
                if (word(i_, "system")) ++i_;
                if (!open(i_)) return false;
                past_group();
                if (word(i_, "repeatable")) {
                    ++i_;
                    if (!open(i_)) return false;
                    past_group();
                }
                return true;
            }
            if (w == "with" && open(i_ + 1)) {  // a table's hints
                ++i_;
                past_group();
                return true;
            }
        }
        if (clause_ == Clause::group_by && w == "with" && (word(i_ + 1, "rollup") || word(i_ + 1, "cube"))) {
            i_ += 2;
            return true;
        }
        // OFFSET n ROWS FETCH NEXT n ROWS ONLY (LIMIT n, elsewhere).
        if (!t.reserved && (w == "offset" || w == "limit") && clause_ != Clause::list) {
            ++i_;
            clause_ = Clause::tail;
            state_ = State::operand;
            return true;
        }
        if (clause_ == Clause::tail && (w == "row" || w == "rows" || w == "only")) {
            ++i_;
            state_ = State::alias;
            return true;
        }
        if (clause_ == Clause::tail && w == "fetch" && (word(i_ + 1, "next") || word(i_ + 1, "first"))) {
            i_ += 2;
            state_ = State::operand;
            return true;
        }
        // An alias: a name that is no keyword, once, after the operand.
        if (!t.reserved && state_ == State::after && aliases()) {
            ++i_;
            state_ = State::alias;
            return true;
        }
        if (w == "select" || w == "with") second_ = true;
        return false;
    }

    // A word where an operand is wanted: a column's, a table's or a
    // function's name, a keyword of a value or a predicate. A reserved
    // keyword of another statement stands there only as a name (`select
    // backup, set from t`): before the server could begin a statement with
    // it, the query would have to end, and it cannot end where an operand
    // is wanted.
    bool operand_word(const Token& t) {
        const std::string& w = t.text;
        if (w == "not" || w == "distinct" || w == "all") {
            ++i_;
            if (w == "all" && open(i_)) {
                past_group();
                state_ = State::after;
            }
            return true;
        }
        if ((w == "exists" || w == "any" || w == "some") && open(i_ + 1)) {
            ++i_;
            past_group();
            state_ = State::after;
            return true;
        }
        if (w == "grouping" && word(i_ + 1, "sets")) {
            i_ += 2;
            return true;
        }
        if (t.reserved && !value_words().count(w)) {
            if (open(i_ + 1)) return false;
            if (t.reading) return false;
        }
        ++i_;
        state_ = State::after;
        return true;
    }

    const std::vector<Token>& t_;
    const std::size_t end_;
    std::size_t i_ = 0;
    Clause clause_ = Clause::list;
    State state_ = State::operand;
    bool alias_name_ = false;  // the name awaited is an alias
    int case_depth_ = 0;
    bool second_ = false;  // what was refused begins a second statement
};

}  // namespace

std::string read_only_command_problem(const std::string& sql) {
    const Tokens tokens = tokenize(sql);
    if (!tokens.problem.empty()) return tokens.problem;
    const std::vector<Token>& t = tokens.list;
    // Wherever they stand, inside parentheses too: SELECT ... INTO makes a
    // table, NEXT VALUE FOR moves a sequence on, a reserved keyword of
    // another statement called as a function runs a text elsewhere
    // (OPENQUERY, OPENROWSET, OPENDATASOURCE) or is none, and a ';' inside
    // parentheses ends nothing that reads.
    int depth = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind == Kind::open) ++depth;
        if (t[k].kind == Kind::close) --depth;
        if (t[k].kind == Kind::symbol && t[k].text == ";" && depth > 0) return kNotRead;
        if (t[k].kind != Kind::word) continue;
        if (t[k].text == "into") return kNotRead;
        if (t[k].reserved && !t[k].reading && k + 1 < t.size() && t[k + 1].kind == Kind::open) return kNotRead;
        if (t[k].text == "next" && k + 2 < t.size() && t[k + 1].kind == Kind::word && t[k + 1].text == "value" &&
            t[k + 2].kind == Kind::word && t[k + 2].text == "for")
            return kNotRead;
    }
    return Judge(t).problem();
}

}  // namespace data
