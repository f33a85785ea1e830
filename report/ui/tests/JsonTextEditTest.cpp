// Changes made in a JSON document's own text: only the changed values
// differ, in the document's own layout; nlohmann's reading of the result is
// the oracle of its meaning.

#include "report/ui/tool/JsonTextEdit.h"

#include <gtest/gtest.h>

#include <functional>

using report::JsonTextEdit;
using Json = JsonTextEdit::Json;

TEST(JsonTextEdit, ChangesOnlyWhatDiffersInTheDocumentsLayout) {
    // Written as nlohmann's dump(4) would, and on a few hand-made lines.
    const std::string indented = "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n"
                                 "            \"y\"\n        ]\n    },\n    \"d\": true\n}\n";
    const std::string inline_ = "{\"a\": 1, \"b\": {\"c\": [\"x\", \"y\"]},\n \"d\": true}";
    struct Case {
        const char* what;
        const std::string* text;
        std::function<void(JsonTextEdit&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"an equal value", &indented, [](JsonTextEdit& e) { e.set({"b"}, Json::parse(R"({"c": ["x", "y"]})")); },
         indented},
        {"one array element", &indented, [](JsonTextEdit& e) { e.set({"b", "c", std::size_t(1)}, "z"); },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"z\"\n        ]\n    },\n"
         "    \"d\": true\n}\n"},
        {"an object of the same keys, one changed", &indented,
         [](JsonTextEdit& e) { e.set({}, Json::parse(R"({"a": 2, "b": {"c": ["x", "y"]}, "d": true})")); },
         "{\n    \"a\": 2,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"y\"\n        ]\n    },\n"
         "    \"d\": true\n}\n"},
        {"a new member, indented", &indented, [](JsonTextEdit& e) { e.set({"e"}, "new"); },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"y\"\n        ]\n    },\n"
         "    \"d\": true,\n    \"e\": \"new\"\n}\n"},
        {"a new member on the lines of the last", &inline_, [](JsonTextEdit& e) { e.set({"e"}, 3); },
         "{\"a\": 1, \"b\": {\"c\": [\"x\", \"y\"]},\n \"d\": true,\n \"e\": 3}"},
        {"a new member in a one-member object", &inline_, [](JsonTextEdit& e) { e.set({"b", "f"}, false); },
         "{\"a\": 1, \"b\": {\"c\": [\"x\", \"y\"], \"f\": false},\n \"d\": true}"},
        {"new objects on the way", &inline_, [](JsonTextEdit& e) { e.set({"g", "h"}, Json::array({"1", "2"})); },
         "{\"a\": 1, \"b\": {\"c\": [\"x\", \"y\"]},\n \"d\": true,\n \"g\": {\"h\": [\"1\", \"2\"]}}"},
        {"an array of another length", &inline_, [](JsonTextEdit& e) { e.set({"b", "c"}, Json::array({"x"})); },
         "{\"a\": 1, \"b\": {\"c\": [\"x\"]},\n \"d\": true}"},
        // A list on lines of its own (a layout's Strings and DATA) keeps
        // them: an element added goes on a line of its own, one removed
        // goes with its line.
        {"an element added to a list on lines", &indented,
         [](JsonTextEdit& e) { e.set({"b", "c"}, Json::array({"x", "y", "w"})); },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"y\",\n"
         "            \"w\"\n        ]\n    },\n    \"d\": true\n}\n"},
        {"an element removed from a list on lines", &indented,
         [](JsonTextEdit& e) { e.set({"b", "c"}, Json::array({"y"})); },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"y\"\n        ]\n    },\n"
         "    \"d\": true\n}\n"},
        {"a list on lines emptied and given two", &indented,
         [](JsonTextEdit& e) {
             e.set({"b", "c"}, Json::array());
             e.set({"b", "c"}, Json::array({"p", "q"}));
         },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\"p\", \"q\"]\n    },\n    \"d\": true\n}\n"},
        {"an element added to a one-element list on lines", &indented,
         [](JsonTextEdit& e) {
             e.set({"b", "c"}, Json::array({"x"}));
             e.set({"b", "c"}, Json::array({"x", "v"}));
         },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"v\"\n        ]\n"
         "    },\n    \"d\": true\n}\n"},
        {"the first member removed", &indented, [](JsonTextEdit& e) { e.erase({"a"}); },
         "{\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"y\"\n        ]\n    },\n"
         "    \"d\": true\n}\n"},
        {"the last member removed", &indented, [](JsonTextEdit& e) { e.erase({"d"}); },
         "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            \"x\",\n            \"y\"\n        ]\n    }\n}\n"},
        {"the only member removed", &inline_, [](JsonTextEdit& e) { e.erase({"b", "c"}); },
         "{\"a\": 1, \"b\": {},\n \"d\": true}"},
        {"a missing member removed", &inline_, [](JsonTextEdit& e) { e.erase({"b", "zz"}); }, inline_},
        {"a member in an emptied object", &inline_,
         [](JsonTextEdit& e) {
             e.erase({"b", "c"});
             e.set({"b", "c"}, 1);
         },
         "{\"a\": 1, \"b\": {\"c\": 1},\n \"d\": true}"},
        {"keys and strings with escapes", &inline_, [](JsonTextEdit& e) { e.set({"q\"k"}, "a \"b\" \\ c"); },
         "{\"a\": 1, \"b\": {\"c\": [\"x\", \"y\"]},\n \"d\": true,\n \"q\\\"k\": \"a \\\"b\\\" \\\\ c\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonTextEdit edit(*c.text);
        c.change(edit);
        EXPECT_EQ(edit.text(), c.expected);
        EXPECT_TRUE(Json::accept(edit.text()));
    }
    EXPECT_THROW(JsonTextEdit("{\"a\": "), std::exception);
    // The JSON reader stops at a NUL byte; the editor takes no such text.
    EXPECT_THROW(JsonTextEdit(std::string("3\0\x06garbage\n:", 12)), std::runtime_error);
    // An element of an array under an object that is missing cannot be
    // made: the change is refused and the text stays as it was.
    JsonTextEdit edit(inline_);
    EXPECT_THROW(edit.set({"x", "y", std::size_t(0)}, "v"), std::runtime_error);
    EXPECT_EQ(edit.text(), inline_);
}
