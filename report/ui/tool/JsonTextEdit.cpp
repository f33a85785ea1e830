/*
 * Edits JSON text where it stands, using byte offsets instead of writing the whole document again.
 * The constructor accepts the text only after the JSON reader has checked it, so Scanner can
 * assume valid JSON when it finds where keys, values, members and elements begin and end. locate
 * follows a Path of keys and indexes to a Place. set parses the old value found there; where both
 * the old and the new value are objects or non-empty arrays, it works member by member, so
 * anything unchanged keeps its bytes. Any other change is spliced in as json_one_line text. Each
 * splice moves later bytes, so every later step first scans text_ again.
 */
#include "report/ui/tool/JsonTextEdit.h"

#include <algorithm>

#include <stdexcept>
#include <string_view>

namespace report {

namespace {

using Json = JsonTextEdit::Json;

// Byte offsets into the scanned text: key_begin is at the key's opening quote and key_end is one
// past its closing quote. The value range is half-open. key holds the decoded key.
struct Member {
    std::size_t key_begin, key_end, value_begin, value_end;
    std::string key;
};

// Reads the places of values in a text already known to be JSON.
struct Scanner {
    // Only a reference is held, so offsets found by a Scanner are valid only until the text is
    // next changed.
    const std::string& t;

    std::size_t blanks(std::size_t p) const {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n' || t[p] == '\r')) ++p;
        return p;
    }
    // p must be at an opening quote. A backslash skips the byte after it, so an escaped quote does
    // not end the string. For "a\"b" at 0 the result is 6.
    std::size_t string_end(std::size_t p) const {
        for (++p; p < t.size(); ++p) {
            if (t[p] == '\\') ++p;
            else if (t[p] == '"') return p + 1;
        }
        throw std::runtime_error("unterminated string");
    }
    // Returns the half-open end of the value at p. For an object or array, nesting depth is
    // counted, and each string inside is skipped whole so that a bracket within it does not count;
    // for [1,{"x":"]"}] the result is the position after the final ']'. A number, true, false or
    // null ends at the first delimiter or blank.
    std::size_t value_end(std::size_t p) const {
        if (t[p] == '"') return string_end(p);
        if (t[p] == '{' || t[p] == '[') {
            int depth = 0;
            while (p < t.size()) {
                const char c = t[p];
                if (c == '"') {
                    p = string_end(p);
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                else if ((c == '}' || c == ']') && --depth == 0) return p + 1;
                ++p;
            }
            throw std::runtime_error("unterminated value");
        }
        while (p < t.size() && std::string_view(",]} \t\r\n").find(t[p]) == std::string_view::npos) ++p;
        return p;
    }
    // The members of the object at `p` ('{'); `close` gets the place of its '}'.
    std::vector<Member> members(std::size_t p, std::size_t& close) const {
        std::vector<Member> out;
        // Valid JSON means each member starts with a quoted key, and the first non-blank after
        // that key is ':'.
        p = blanks(p + 1);
        while (t[p] != '}') {
            Member m;
            m.key_begin = p;
            m.key_end = string_end(p);
            // The key goes through the JSON reader so that escapes are decoded, and a Path key is
            // compared with the decoded form.
            m.key = Json::parse(t.substr(p, m.key_end - p)).get<std::string>();
            m.value_begin = blanks(blanks(m.key_end) + 1);   // past ':'
            m.value_end = value_end(m.value_begin);
            out.push_back(m);
            p = blanks(m.value_end);
            // After the last member, p lands on '}'. That ends the loop, and close keeps that
            // offset.
            if (t[p] == ',') p = blanks(p + 1);
        }
        close = p;
        return out;
    }
    // The places of the elements of the array at `p` ('[').
    std::vector<std::size_t> elements(std::size_t p) const {
        // Collects the offset of each element's first byte; an empty array gives an empty list.
        std::vector<std::size_t> out;
        p = blanks(p + 1);
        while (t[p] != ']') {
            out.push_back(p);
            p = blanks(value_end(p));
            if (t[p] == ',') p = blanks(p + 1);
        }
        return out;
    }
};

// When found is false, resolved is the index of the first key that is missing, and container is
// the offset of the '{' that lacks it.
struct Place {
    bool found = false;
    std::size_t begin = 0, end = 0;   // the value, when found
    std::size_t resolved = 0;         // steps found
    std::size_t container = 0;        // else the object missing the next key
};

// Where the document begins: past a UTF-8 byte-order mark, which the JSON
// reader skips as well.
std::size_t document_start(const std::string& text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// Each step narrows p to the first byte of the child. The step kind must match the container and
// an index must be in range, otherwise an exception is thrown. A missing key is not an error: it
// returns a Place with found false.
Place locate(const std::string& text, const JsonTextEdit::Path& path) {
    const Scanner s{text};
    Place place;
    std::size_t p = s.blanks(document_start(text));
    for (; place.resolved < path.size(); ++place.resolved) {
        const JsonTextEdit::Step& step = path[place.resolved];
        if (!step.is_index) {
            const std::string* key = &step.key;
            if (text[p] != '{') throw std::runtime_error("not an object at " + *key);
            std::size_t close = 0;
            const std::vector<Member> members = s.members(p, close);
            const Member* found = nullptr;
            for (const Member& m : members)
                if (m.key == *key) found = &m;
            if (!found) {
                place.container = p;
                return place;
            }
            p = found->value_begin;
        } else {
            const std::size_t index = step.index;
            if (text[p] != '[') throw std::runtime_error("not an array");
            const std::vector<std::size_t> elements = s.elements(p);
            if (index >= elements.size()) throw std::runtime_error("no such element");
            p = elements[index];
        }
    }
    place.found = true;
    place.begin = p;
    place.end = s.value_end(p);
    return place;
}

}  // namespace

// Keys are written through Json so that quotes and escapes come out right. {"a":[1,2]} becomes
// {"a": [1, 2]}.
std::string json_one_line(const nlohmann::ordered_json& value) {
    std::string out;
    if (value.is_object()) {
        out = "{";
        for (auto it = value.begin(); it != value.end(); ++it)
            out += (it == value.begin() ? "" : ", ") + Json(it.key()).dump() + ": " + json_one_line(it.value());
        return out + "}";
    }
    if (value.is_array()) {
        out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + json_one_line(value[i]);
        return out + "]";
    }
    return value.dump();
}

JsonTextEdit::JsonTextEdit(std::string text) : text_(std::move(text)) {
    // The JSON reader takes a NUL byte for the end of the text: what follows
    // one would be taken for part of the last value and lost by an edit.
    if (text_.find('\0') != std::string::npos || !Json::accept(text_))
        throw std::runtime_error("not a JSON document");
}

void JsonTextEdit::set(const Path& path, const Json& value) {
    const Place place = locate(text_, path);
    if (!place.found) {
        // Objects missing on the way come as one new member of the deepest
        // object there is; an array's element cannot be made so.
        for (std::size_t i = place.resolved; i < path.size(); ++i)
            if (path[i].is_index) throw std::runtime_error("no such element");
        // Builds the missing objects from the inside out. For the path a.b.c where only a exists,
        // resolved is 1: the loop wraps value into {"c": value}, and the item becomes "b": {"c":
        // value}.
        Json member = value;
        for (std::size_t i = path.size(); i-- > place.resolved + 1;)
            member = Json{{path[i].key, member}};
        const std::string& key = path[place.resolved].key;
        const Scanner s{text_};
        std::size_t close = 0;
        const std::vector<Member> members = s.members(place.container, close);
        const std::string item = Json(key).dump() + ": " + json_one_line(member);
        // For an empty object, everything between the braces, blanks included, is replaced by the
        // item.
        if (members.empty()) {
            text_.replace(place.container + 1, close - place.container - 1, item);
            return;
        }
        // The separator before the last member, or the first member's lead.
        std::string separator;
        // The bytes between the last two members, such as ",\n    ", are copied so that the new
        // member gets the same line break and indentation.
        if (members.size() > 1) {
            separator = text_.substr(members[members.size() - 2].value_end,
                                     members.back().key_begin - members[members.size() - 2].value_end);
        } else {
            const std::string lead = text_.substr(place.container + 1, members[0].key_begin - place.container - 1);
            // For {\n  "a": 1\n} the lead is "\n  ", so the separator becomes ",\n  ". A lead
            // without a line break gives ", ".
            separator = lead.find('\n') != std::string::npos ? "," + lead : ", ";
        }
        // The insert goes right after the last value, ahead of any blanks and the '}'.
        text_.insert(members.back().value_end, separator + item);
        return;
    }
    const Json old = Json::parse(text_.substr(place.begin, place.end - place.begin));
    // When the values are equal, no byte changes.
    if (old == value) return;
    // Keys that are gone are erased first, then each new key is set. set appends a missing key or
    // recurses into one that exists, and each call locates its place in the current text again.
    if (old.is_object() && value.is_object()) {
        for (auto it = old.begin(); it != old.end(); ++it)
            if (!value.contains(it.key())) {
                Path sub = path;
                sub.push_back(it.key());
                erase(sub);
            }
        for (auto it = value.begin(); it != value.end(); ++it) {
            Path sub = path;
            sub.push_back(it.key());
            set(sub, it.value());
        }
        return;
    }
    // The array must be non-empty, since the separator is copied from around its elements. An
    // empty old array falls through to replacement.
    if (old.is_array() && value.is_array() && !old.empty()) {
        // The elements both have are changed one by one; those added go
        // after the last with the separator the array already uses (its
        // line breaks and indentation), those gone go with theirs.
        const std::size_t common = std::min(old.size(), value.size());
        for (std::size_t i = 0; i < common; ++i) {
            Path sub = path;
            sub.push_back(i);
            set(sub, value[i]);
        }
        // The element edits above shifted offsets, so the array is found again.
        const Place array = locate(text_, path);
        const Scanner s{text_};
        const std::vector<std::size_t> elements = s.elements(array.begin);
        if (value.size() < old.size()) {
            // Shrinking [1, 2, 3] to [1] erases from just after 1 to just after 3, separators
            // included. When common is 0, everything between the brackets goes.
            const std::size_t from = common == 0 ? array.begin + 1 : s.value_end(elements[common - 1]);
            const std::size_t to = common == 0 ? array.end - 1 : s.value_end(elements.back());
            text_.erase(from, to - from);
        } else if (value.size() > old.size()) {
            std::string separator;
            // The separator is copied from between the last two elements, or else from the lead
            // after '[', as done for object members.
            if (elements.size() > 1) {
                const std::size_t before = s.value_end(elements[elements.size() - 2]);
                separator = text_.substr(before, elements.back() - before);
            } else {
                const std::string lead = text_.substr(array.begin + 1, elements[0] - array.begin - 1);
                separator = lead.find('\n') != std::string::npos ? "," + lead : ", ";
            }
            std::string added;
            for (std::size_t i = common; i < value.size(); ++i) added += separator + json_one_line(value[i]);
            text_.insert(s.value_end(elements.back()), added);
        }
        return;
    }
    // A change of kind, a scalar, or an old empty array is replaced on one line.
    text_.replace(place.begin, place.end - place.begin, json_one_line(value));
}

void JsonTextEdit::erase(const Path& path) {
    if (path.empty()) throw std::runtime_error("the whole document cannot be removed");
    const Place parent = locate(text_, Path(path.begin(), path.end() - 1));
    // If the parent is missing or is not an object, nothing happens.
    if (!parent.found || text_[parent.begin] != '{') return;
    const std::string& key = path.back().key;
    const Scanner s{text_};
    std::size_t close = 0;
    const std::vector<Member> members = s.members(parent.begin, close);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].key != key) continue;
        // When it is the only member, everything between the braces is removed.
        if (members.size() == 1) text_.erase(parent.begin + 1, close - parent.begin - 1);
        else if (i + 1 < members.size()) text_.erase(members[i].key_begin, members[i + 1].key_begin - members[i].key_begin);
        else text_.erase(members[i - 1].value_end, members[i].value_end - members[i - 1].value_end);
        return;
    }
}

}  // namespace report
