#pragma once
// Changes made to a JSON document in its own text: a value is replaced
// where it stands, a member is added after the last one of its object in
// the object's own layout, a member is removed with its separator, and
// every other byte (indentation, key order, spelling of numbers) stays as
// the file has it, so a diff of the file shows what was changed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace report {

class JsonTextEdit {
public:
    using Json = nlohmann::ordered_json;
    // An object's key, or an array's index.
    struct Step {
        Step(std::string k) : key(std::move(k)) {}
        Step(const char* k) : key(k) {}
        Step(std::size_t i) : index(i), is_index(true) {}
        std::string key;
        std::size_t index = 0;
        bool is_index = false;
    };
    using Path = std::vector<Step>;

    // Raises when `text` is no JSON document.
    explicit JsonTextEdit(std::string text);

    // Makes the value at `path` equal `value`: an object or array of the
    // same shape is changed member by member, so what did not change keeps
    // its text; objects missing on the way are added.
    void set(const Path& path, const Json& value);
    // Removes the member at `path` (the last step a key); nothing when
    // there is none.
    void erase(const Path& path);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// `value` on one line, with a blank after each ':' and ','.
std::string json_one_line(const nlohmann::ordered_json& value);

}  // namespace report
