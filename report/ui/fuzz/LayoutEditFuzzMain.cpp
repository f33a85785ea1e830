// libFuzzer target over the layout text editor that writes a builder's
// edits into a layout's own JSON text (JsonTextEdit): any document, given
// one change (a value set at a path, or a member removed), must end in a
// text that is still a JSON document, or in an exception before anything
// was changed; never a crash, a hang or text that no longer parses. In a
// document whose objects name no key twice, the value set is the one the
// text then holds at that path (members in any order: a layout is read by
// its keys).
//
// The first line is the change: the path (steps joined by '/', "#N" for an
// array's element N), a blank, then "-" to remove the member or the value
// as JSON; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/ui/tool/JsonTextEdit.h"

namespace {

using Json = report::JsonTextEdit::Json;

// Whether any object of the document names a key twice.
struct DuplicateKeys : nlohmann::json_sax<Json> {
    std::vector<std::set<std::string>> objects;
    bool found = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        objects.emplace_back();
        return true;
    }
    bool key(string_t& key) override {
        if (!objects.back().insert(key).second) found = true;
        return true;
    }
    bool end_object() override {
        objects.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The same value, objects compared by their keys.
bool same(const Json& a, const Json& b) { return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump()); }

bool has_duplicate_keys(const std::string& text) {
    DuplicateKeys sax;
    return !Json::sax_parse(text, &sax) || sax.found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) return 0;
    const std::string_view change = input.substr(0, end);
    const std::string document(input.substr(end + 1));
    const std::size_t blank = change.find(' ');
    if (blank == std::string_view::npos) return 0;
    report::JsonTextEdit::Path path;
    Json::json_pointer pointer;
    std::string_view steps = change.substr(0, blank);
    while (!steps.empty()) {
        const std::size_t slash = steps.find('/');
        const std::string step(steps.substr(0, slash));
        if (step.size() > 1 && step[0] == '#' && step.size() < 6 &&
            step.find_first_not_of("0123456789", 1) == std::string::npos) {
            path.emplace_back(std::size_t(std::stoul(step.substr(1))));
        } else {
            path.emplace_back(step);
        }
        // The pointer's step is the index as read ("#01" is element 1, and
        // "01" is no index a pointer takes), else the key.
        if (path.back().is_index)
            pointer /= path.back().index;
        else
            pointer /= step;
        steps = slash == std::string_view::npos ? std::string_view() : steps.substr(slash + 1);
    }
    const std::string value_text(change.substr(blank + 1));
    const bool erase = value_text == "-";
    if (!erase && !Json::accept(value_text)) return 0;
    try {
        report::JsonTextEdit edit(document);
        if (erase) {
            if (path.empty()) return 0;
            edit.erase(path);
        } else {
            edit.set(path, Json::parse(value_text));
        }
        if (!Json::accept(edit.text())) __builtin_trap();
        if (!erase && !has_duplicate_keys(document)) {
            const Json edited = Json::parse(edit.text());
            if (!edited.contains(pointer) || !same(edited.at(pointer), Json::parse(value_text))) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
