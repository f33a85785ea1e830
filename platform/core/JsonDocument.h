#pragma once
// JSON documents as the programs read them (layouts, form resources,
// titles): nlohmann-json's document builder, holding the document to
// kMaxJsonNesting levels of objects and arrays while it is parsed.
//
// Parsing itself keeps its own stack, but a value is copied, compared and
// written out by recursion, one call for each level: a property of 60,000
// nested arrays (120 KB of text) took the stack to its end when the builder
// copied the object that held it, before any reader could look at it. A
// document is therefore refused at the first bracket past the bound, and
// what reaches a reader can be walked safely.

#include <cstddef>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/SysUtils.h"

namespace core {

// The deepest a document may nest objects and arrays. A layout's components
// nest two levels each (the component and its children), 256 deep at most,
// and their properties a few more.
inline constexpr std::size_t kMaxJsonNesting = 1024;

// A document nested deeper than kMaxJsonNesting: "objects and arrays nested
// more than 1024 levels deep".
TAMBLERO_EXCEPTION(EJsonTooDeep, EReadError)

[[noreturn]] inline void refuse_json_nesting() {
    throw EJsonTooDeep("objects and arrays nested more than " + std::to_string(kMaxJsonNesting) + " levels deep");
}

// nlohmann's document builder (its SAX interface), refusing a document that
// nests deeper than kMaxJsonNesting with EJsonTooDeep as the bracket past it
// is read. A reader with rules of its own derives from it and calls its
// members.
template <class Json>
class JsonDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    explicit JsonDocumentBuilder(Json& document) : Base(document) {}

    bool start_object(std::size_t n) {
        enter();
        return Base::start_object(n);
    }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        enter();
        return Base::start_array(n);
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

private:
    void enter() {
        if (++depth_ > kMaxJsonNesting) refuse_json_nesting();
    }
    std::size_t depth_ = 0;
};

// The document `input` holds (what Json::parse takes: a text, two
// iterators, a stream), as Json::parse reads it: json::parse_error for text
// that is no JSON, EJsonTooDeep for a document nested too deep.
template <class Json, class... Input>
Json parse_json_document(Input&&... input) {
    Json document;
    JsonDocumentBuilder<Json> builder(document);
    Json::sax_parse(std::forward<Input>(input)..., &builder);
    return document;
}

}  // namespace core
