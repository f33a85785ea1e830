/*
 * Reads and writes component trees as JSON documents, with binary properties as base64 text. To
 * read, a Reader walks the parsed nodes: it makes or checks each component, marks it loading and
 * reading, reads its properties in the class's declared order and recurses into the children.
 * Component references and event bindings are only recorded during the walk; finish sets them once
 * the whole tree exists, clears the reading state and calls Loaded on every component in load
 * order. On failure a new tree is deleted, and a given root is only taken out of loading state.
 * Writing walks the same properties and children while csWriting is set on the root.
 */
#include "platform/core/FormResource.h"
#include "platform/core/JsonDocument.h"
#include "platform/core/StringList.h"
#include "platform/core/detail/Files.h"

#include "platform/core/Collection.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace core {

using json = nlohmann::ordered_json;

// ------------------------------------------------------------------ base64

std::string base64_encode(const Bytes& data) {
    static const char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each 3 input bytes make 4 characters, so the size is known up front: 4 bytes give 8
    // characters.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    // A 1-byte tail gives 2 characters and "==", and a 2-byte tail gives 3 characters and one "=".
    if (i < data.size()) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= std::uint32_t(data[i + 1]) << 8;
        out += tbl[v >> 18];
        out += tbl[(v >> 12) & 63];
        out += i + 1 < data.size() ? tbl[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Bytes base64_decode(std::string_view text) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
    // After whitespace is dropped, only whole groups of four are accepted, padding included; empty
    // text gives no bytes.
    if (clean.size() % 4 != 0) throw EConvertError("Invalid base64 data");
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        int pad = 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + std::size_t(k)];
            int d;
            // '=' counts only in the third or fourth place of the last group. A data character
            // after it, or '=' anywhere else (val gives -1), is rejected.
            if (c == '=' && i + 4 == clean.size() && k >= 2) {
                ++pad;
                d = 0;
            } else {
                if (pad) throw EConvertError("Invalid base64 data");
                d = val(c);
                if (d < 0) throw EConvertError("Invalid base64 data");
            }
            v = (v << 6) | std::uint32_t(d);
        }
        // One '=' leaves 2 bytes of the group and two leave 1.
        out.push_back(std::uint8_t(v >> 16));
        if (pad < 2) out.push_back(std::uint8_t(v >> 8));
        if (pad < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

// ------------------------------------------------------------------ reading

namespace {

const TFormatSettings& invariant() {
    // A default-constructed TFormatSettings rather than the global one, so currency text read and
    // written does not depend on the process settings.
    static const TFormatSettings fs;
    return fs;
}

[[noreturn]] void bad_format() { throw EReadError("Invalid stream format"); }

// Children under children are read one level of the reader (and of the
// component tree's own walks) each: a document nested deeper is refused
// before it can exhaust the stack.
constexpr int kMaxNesting = 256;
// A component takes two levels of the document (its object and its list of
// children), its properties a few more: the document's own bound leaves
// room for every component the reader takes.
static_assert(2 * kMaxNesting + 16 <= kMaxJsonNesting);

// One pass of reading. loaded holds every component given loading state, in reading order, so
// finish, abandon and read_component can reach them. refs and events hold names until the tree is
// complete, because a reference may name a component read later.
struct Reader {
    TComponent* root = nullptr;
    std::vector<TComponent*> loaded;
    struct RefFixup {
        TObject* obj;
        const PropInfo* prop;
        std::string target;
        std::string where;
    };
    std::vector<RefFixup> refs;
    struct EventFixup {
        TObject* obj;
        const PropInfo* prop;
        std::string method;
        std::string where;
    };
    std::vector<EventFixup> events;

    [[noreturn]] static void prop_error(const std::string& where, const std::string& msg) {
        throw EReadError("Error reading " + where + ": " + msg);
    }

    // The keys of `props` in the order the class declares its properties
    // (the order they are written in), then any the class does not know:
    // a property whose reading resets another is read before it whatever
    // order the file holds them in.
    // A class's properties in declared order, made once a class (a layout
    // reads thousands of components of a few classes).
    static const std::vector<const PropInfo*>& declared_properties(TClass cls) {
        // The cache is shared between threads under this mutex. References to unordered_map
        // elements stay valid when other classes are inserted, so the returned vector outlives the
        // lock.
        static std::mutex mutex;
        static std::unordered_map<TClass, std::vector<const PropInfo*>> cache;
        std::lock_guard lock(mutex);
        auto it = cache.find(cls);
        if (it == cache.end()) it = cache.emplace(cls, cls->AllProperties()).first;
        return it->second;
    }

    static std::vector<std::pair<std::string, const json*>> in_declared_order(const TObject& obj, const json& props) {
        const auto& declared = declared_properties(obj.ClassType());
        std::vector<std::pair<std::size_t, std::pair<std::string, const json*>>> ranked;
        for (const auto& [k, v] : props.items()) {
            const PropInfo* p = obj.ClassType()->FindProperty(k);
            // A key the class does not know, or a property missing from the declared list, ranks
            // after all declared ones, and stable_sort keeps the file's order among equal ranks.
            // Unknown keys still fail in read_property, but only after the known ones are read.
            auto rank = static_cast<std::size_t>(std::find(declared.begin(), declared.end(), p) - declared.begin());
            if (!p) rank = declared.size();
            ranked.push_back({rank, {k, &v}});
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::string, const json*>> keys;
        for (auto& r : ranked) keys.push_back(std::move(r.second));
        return keys;
    }

    // A number outside its property's range ("Error reading S.Pen.Width:
    // 2147483647 is out of range (-37795 to 37795)").
    static std::string number_text(double d) {
        char buf[32];
        // to_chars writes the shortest text that reads back as the same double.
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, res.ptr);
    }
    // "(LO to HI)", a property's declared range.
    static std::string range_text(const PropInfo& p) {
        return "(" + number_text(p.range->first) + " to " + number_text(p.range->second) + ")";
    }
    static void check_range(const PropInfo& p, const PropValue& value, const std::string& where) {
        // Only integer and double values are compared with the range; NaN fails the double test
        // and is reported as out of range.
        const auto [lo, hi] = *p.range;
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            if (double(*i) < lo || double(*i) > hi) prop_error(where, std::to_string(*i) + " is out of range " + range_text(p));
        } else if (const auto* d = std::get_if<double>(&value)) {
            if (!(*d >= lo && *d <= hi)) prop_error(where, number_text(*d) + " is out of range " + range_text(p));
        }
    }

    void read_properties(TObject& obj, const json& props, const std::string& owner_path) {
        for (const auto& [k, v] : in_declared_order(obj, props)) read_property(obj, k, *v, owner_path);
    }

    void read_property(TObject& obj, const std::string& key, const json& v, const std::string& owner_path) {
        std::string where = owner_path + "." + key;
        // Messages name the property as the owner's path, a dot and the key.
        const PropInfo* p = obj.ClassType()->FindProperty(key);
        if (!p) prop_error(where, "Property " + key + " does not exist");
        auto invalid = [&]() { prop_error(where, "Invalid property value"); };
        try {
            PropValue value;
            switch (p->kind) {
            case PropKind::Integer:
                if (!v.is_number_integer()) invalid();
                // Past what 64 bits hold: read as a 64-bit number it would
                // come out negative.
                if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                    prop_error(where, std::to_string(v.get<std::uint64_t>()) + " is out of range" +
                                          (p->range ? " " + range_text(*p) : std::string()));
                value = v.get<std::int64_t>();
                break;
            case PropKind::Bool:
                if (!v.is_boolean()) invalid();
                value = v.get<bool>();
                break;
            case PropKind::Enum:
                if (!v.is_string()) invalid();
                value = enum_value(*p, v.get<std::string>());
                break;
            case PropKind::Set: {
                if (!v.is_array()) invalid();
                std::int64_t bits = 0;
                for (const auto& e : v) {
                    if (!e.is_string()) invalid();
                    std::int64_t i = enum_value(*p, e.get<std::string>());
                    // Bit 63 is the sign bit of the int64 set value, so enum indexes from 63 up
                    // are refused.
                    if (i >= 63) invalid();
                    bits |= std::int64_t(1) << i;
                }
                value = bits;
                break;
            }
            case PropKind::String:
                if (!v.is_string()) invalid();
                value = v.get<std::string>();
                break;
            case PropKind::Float:
            case PropKind::DateTime:
                if (!v.is_number()) invalid();
                value = v.get<double>();
                break;
            case PropKind::Currency: {
                Currency c;
                if (v.is_string()) {
                    // Text is read with the invariant settings, as write_value writes it; a plain
                    // number is accepted too.
                    c = StrToCurr(v.get<std::string>(), invariant());
                } else if (v.is_number()) {
                    c = Currency::FromDouble(v.get<double>());
                } else {
                    invalid();
                }
                value = c;
                break;
            }
            case PropKind::Binary:
                if (!v.is_string()) invalid();
                value = base64_decode(v.get<std::string>());
                break;
            case PropKind::Component:
                // null clears a reference at once, while a name is recorded in refs and set in
                // finish.
                if (v.is_null()) {
                    value = static_cast<TObject*>(nullptr);
                    break;
                }
                if (!v.is_string()) invalid();
                refs.push_back({&obj, p, v.get<std::string>(), where});
                return;
            case PropKind::Event:
                if (!v.is_string()) invalid();
                events.push_back({&obj, p, v.get<std::string>(), where});
                return;
            case PropKind::Strings: {
                if (!v.is_array()) invalid();
                // Strings, Collection and Object properties fill the object their getter returns
                // instead of calling a setter, so they return before the range check and the
                // setter.
                auto* target = dynamic_cast<TStrings*>(std::get<TObject*>(p->get(obj)));
                if (!target) invalid();
                target->BeginUpdate();
                target->Clear();
                for (const auto& line : v) {
                    if (!line.is_string()) invalid();
                    target->Add(line.get<std::string>());
                }
                target->EndUpdate();
                return;
            }
            case PropKind::Collection: {
                if (!v.is_array()) invalid();
                auto* target = dynamic_cast<TCollection*>(std::get<TObject*>(p->get(obj)));
                if (!target) invalid();
                // Existing items are dropped, and each array element becomes a new item whose
                // errors carry its index, as where[0].
                target->Clear();
                for (std::size_t i = 0; i < v.size(); ++i) {
                    const json& item = v[i];
                    if (!item.is_object()) invalid();
                    TCollectionItem* made = target->Add();
                    std::string item_where = where + "[" + std::to_string(i) + "]";
                    read_properties(*made, item, item_where);
                }
                return;
            }
            case PropKind::Object: {
                if (!v.is_object()) invalid();
                TObject* target = std::get<TObject*>(p->get(obj));
                if (!target) invalid();
                read_properties(*target, v, where);
                return;
            }
            }
            // The range is checked before the setter runs, so an out-of-range value is never set.
            if (p->range) check_range(*p, value, where);
            if (!p->set) prop_error(where, "Property " + p->name + " is read-only");
            p->set(obj, value);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            prop_error(where, e.Message());
        }
    }

    TComponent* read_node(const json& node, TComponent* instance, TComponent* owner, TComponent* parent,
                          int depth = 0) {
        if (!node.is_object() || !node.contains("class") || !node["class"].is_string()) bad_format();
        std::string cls_name = node["class"].get<std::string>();
        TComponent* comp = instance;
        if (!comp) {
            // A new component comes from the class registered under that name, owned by owner, and
            // it must descend from TComponent.
            TClass cls = FindClass(cls_name);
            if (!cls->InheritsFrom(TComponent::StaticClass())) bad_format();
            comp = static_cast<TComponent*>(cls->Create(owner));
        } else {
            // An existing instance must carry the node's class name in any case, or inherit from
            // the registered class of that name.
            TClass cls = GetClass(cls_name);
            if (!SameText(comp->ClassName(), cls_name) && !(cls && comp->InheritsFrom(cls))) bad_format();
        }
        // The state is set and the component listed before anything below can throw, so a failure
        // still reaches it for cleanup.
        comp->SetState(csLoading | csReading, true);
        loaded.push_back(comp);
        if (parent) comp->SetParentComponent(parent);
        // Error paths use the component's name, or its class name while it has none.
        std::string path = comp->Name().empty() ? cls_name : comp->Name();
        if (node.contains("name")) {
            if (!node["name"].is_string()) bad_format();
            try {
                comp->SetName(node["name"].get<std::string>());
            } catch (const Exception& e) {
                prop_error(path + ".Name", e.Message());
            }
            if (!comp->Name().empty()) path = comp->Name();
        }
        if (node.contains("properties")) {
            const json& props = node["properties"];
            if (!props.is_object()) bad_format();
            read_properties(*comp, props, path);
        }
        if (node.contains("children")) {
            const json& children = node["children"];
            if (!children.is_array()) bad_format();
            // Depth is checked only when there are children to read, so a leaf at depth
            // kMaxNesting is accepted.
            if (!children.empty() && depth >= kMaxNesting)
                prop_error(path, "components nested more than " + std::to_string(kMaxNesting) + " levels deep");
            // Children are owned by comp's ChildOwner and parented to comp.
            for (const auto& child : children) read_node(child, nullptr, comp->ChildOwner(), comp, depth + 1);
        }
        return comp;
    }

    TComponent* find_named(TComponent* c, std::string_view name) {
        // The walk is depth-first, with the component itself before its children, and compares
        // names without regard to case.
        if (SameText(c->Name(), name)) return c;
        for (int i = 0; i < c->ComponentCount(); ++i)
            if (TComponent* f = find_named(c->Components(i), name)) return f;
        return nullptr;
    }

    // The tree's components by upper-cased name, the first of a name in the
    // order find_named walks, made once for all the references: a layout of
    // many controls and references is not walked once per reference.
    std::unordered_map<std::string, TComponent*> named;
    void index_names(TComponent* c) {
        // Unnamed components are left out of the index.
        if (!c->Name().empty()) named.emplace(UpperCase(c->Name()), c);
        for (int i = 0; i < c->ComponentCount(); ++i) index_names(c->Components(i));
    }
    TComponent* find_reference(std::string_view name) {
        // An empty name has no index entry, so it is looked up by walking the tree.
        if (name.empty()) return find_named(root, name);
        if (auto it = named.find(UpperCase(name)); it != named.end()) return it->second;
        return find_named(root, name);  // one a reference's setter has made since
    }

    void finish() {
        // The index is built once the whole tree is read, and only when a reference needs it.
        if (!refs.empty()) index_names(root);
        for (const auto& r : refs) {
            TComponent* target = find_reference(r.target);
            // A name that matches no component fails the read with the referring property's path.
            if (!target) prop_error(r.where, "Component " + r.target + " not found");
            try {
                r.prop->set(*r.obj, PropValue(static_cast<TObject*>(target)));
            } catch (const Exception& e) {
                prop_error(r.where, e.Message());
            }
        }
        for (const auto& ev : events) {
            try {
                // Each handler is bound by its method name against the root component.
                ev.prop->set(*ev.obj, PropValue(MethodRef{root, ev.method}));
            } catch (const Exception& e) {
                prop_error(ev.where, e.Message());
            }
        }
        // csReading is cleared on every component before any Loaded runs, so each Loaded sees the
        // whole tree past reading. Loaded runs in reading order, a parent before its children.
        for (TComponent* c : loaded) c->SetState(csReading, false);
        for (TComponent* c : loaded) c->Loaded();
    }

    void abandon() {
        // components still alive keep no loading state
        for (TComponent* c : loaded) c->SetState(csLoading | csReading, false);
    }
};

// The parser's reason, without its own prefix and without the text it
// last read (which may be a whole line of the document): "line 1, column
// 67: syntax error while parsing value - invalid string: surrogate
// U+D800..U+DBFF must be followed by U+DC00..U+DFFF".
std::string parse_reason(const std::string& what) {
    // The text is first cut up to "parse error at " or, failing that, up to the bracketed
    // exception id. Then "...; last read: 'abc'; expected end of input" loses everything from ";
    // last read: '" through the closing quote, leaving "...; expected end of input". Without an
    // expected part, everything from "; last read" on goes.
    std::string reason = what;
    if (const auto at = reason.find("parse error at "); at != std::string::npos) reason.erase(0, at + 15);
    else if (const auto close = reason.find("] "); reason.starts_with("[json.exception") && close != std::string::npos)
        reason.erase(0, close + 2);
    if (const auto last = reason.find("; last read: '"); last != std::string::npos) {
        const auto expected = reason.find("'; expected ", last + 14);
        reason.erase(last, expected == std::string::npos ? std::string::npos : expected + 1 - last);
    }
    return reason;
}

json parse(std::string_view text) {
    try {
        // A parse error reports where and why, a document nested too deep reports EJsonTooDeep's
        // message, and any other JSON failure gives the bare invalid stream format.
        return parse_json_document<json>(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // The document is no JSON, or holds text no JSON may (a lone
        // surrogate): the reader says where and why.
        throw EReadError("Invalid stream format (" + parse_reason(e.what()) + ")");
    } catch (const EJsonTooDeep& e) {
        throw EReadError("Invalid stream format (" + e.Message() + ")");
    } catch (const json::exception&) {
        bad_format();
    }
}

}  // namespace

TComponent* read_component(std::string_view text, TComponent* owner) {
    json doc = parse(text);
    Reader r;
    TComponent* root = nullptr;
    try {
        root = r.read_node(doc, nullptr, owner, nullptr);
        r.root = root;
        r.finish();
    } catch (...) {
        // If read_node threw, root is still null, and the first loaded component is the one the
        // top node made. If nothing was made, root stays null and delete does nothing.
        if (!root && !r.loaded.empty()) root = r.loaded.front();
        delete root;
        throw;
    }
    return root;
}

void read_component_into(TComponent& root, std::string_view text) {
    json doc = parse(text);
    Reader r;
    r.root = &root;
    try {
        // The given root is filled in place and keeps its own owner; on failure it is not deleted,
        // only taken out of loading state.
        r.read_node(doc, &root, root.Owner(), nullptr);
        r.finish();
    } catch (...) {
        r.abandon();
        throw;
    }
}

TComponent* read_component_file(const std::string& file_name, TComponent* owner) {
    return read_component(core::detail::read_file(file_name), owner);
}

// ------------------------------------------------------------------ writing

namespace {

// write_value and write_props call each other for collection items and sub-objects.
json write_props(const TObject& obj, bool skip_name);

json write_value(const TObject& obj, const PropInfo& p, bool& present) {
    // present false leaves the property out of the document. That happens for a null or unnamed
    // component reference, an unbound event, an empty TStrings unless write_empty is set, an empty
    // collection, and a null sub-object or one with nothing to write.
    present = true;
    PropValue v = p.get(obj);
    switch (p.kind) {
    case PropKind::Integer: return std::get<std::int64_t>(v);
    case PropKind::Bool: return std::get<bool>(v);
    case PropKind::Enum: return enum_name(p, std::get<std::int64_t>(v));
    case PropKind::Set: {
        json arr = json::array();
        std::int64_t bits = std::get<std::int64_t>(v);
        // Only bits that have a name and are below 63 are written; any others are dropped.
        for (std::size_t i = 0; i < p.names.size() && i < 63; ++i)
            if (bits & (std::int64_t(1) << i)) arr.push_back(p.names[i]);
        return arr;
    }
    case PropKind::String: return std::get<std::string>(v);
    case PropKind::Float:
    case PropKind::DateTime: return std::get<double>(v);
    // Currency is written as text in the invariant settings and read back by StrToCurr in
    // read_property.
    case PropKind::Currency: return CurrToStr(std::get<Currency>(v), invariant());
    case PropKind::Binary: return base64_encode(std::get<Bytes>(v));
    case PropKind::Component: {
        auto* c = dynamic_cast<TComponent*>(std::get<TObject*>(v));
        if (!c || c->Name().empty()) break;
        return c->Name();
    }
    case PropKind::Event: {
        const auto& ref = std::get<MethodRef>(v);
        if (ref.name.empty()) break;
        return ref.name;
    }
    case PropKind::Strings: {
        auto* s = dynamic_cast<TStrings*>(std::get<TObject*>(v));
        if (!s || (s->Count() == 0 && !p.write_empty)) break;
        json arr = json::array();
        for (int i = 0; i < s->Count(); ++i) arr.push_back(s->Get(i));
        return arr;
    }
    case PropKind::Collection: {
        auto* c = dynamic_cast<TCollection*>(std::get<TObject*>(v));
        if (!c || c->Count() == 0) break;
        json arr = json::array();
        for (int i = 0; i < c->Count(); ++i) arr.push_back(write_props(*c->Items(i), false));
        return arr;
    }
    case PropKind::Object: {
        TObject* sub = std::get<TObject*>(v);
        if (!sub) break;
        json o = write_props(*sub, false);
        if (o.empty()) break;
        return o;
    }
    }
    present = false;
    return nullptr;
}

json write_props(const TObject& obj, bool skip_name) {
    json props = json::object();
    // Properties are written in declared order, the order the reader sorts into, and ordered_json
    // keeps that key order in the text.
    for (const PropInfo* p : obj.ClassType()->AllProperties()) {
        // A component skips Name here because its node carries it as "name"; collection items and
        // sub-objects keep it.
        if (skip_name && p->name == "Name") continue;
        if (!p->IsStored(obj)) continue;
        bool present;
        json v = write_value(obj, *p, present);
        if (present) props[p->name] = std::move(v);
    }
    return props;
}

json write_node(const TComponent& c) {
    json node = json::object();
    node["class"] = c.ClassName();
    // "name" is written even when it is empty.
    node["name"] = c.Name();
    node["properties"] = write_props(c, true);
    std::vector<TComponent*> children;
    c.GetChildren(children);
    if (!children.empty()) {
        json arr = json::array();
        for (TComponent* child : children) arr.push_back(write_node(*child));
        node["children"] = std::move(arr);
    }
    return node;
}

}  // namespace

std::string write_component(const TComponent& root) {
    // root is const, but its writing state is set for the duration and cleared on every exit.
    const_cast<TComponent&>(root).SetState(csWriting, true);
    std::string out;
    try {
        // dump(2) indents by two spaces, and the text ends in a newline.
        out = write_node(root).dump(2) + "\n";
    } catch (const json::exception&) {
        const_cast<TComponent&>(root).SetState(csWriting, false);
        throw EWriteError("Stream write error: a text property is not valid UTF-8");
    } catch (...) {
        const_cast<TComponent&>(root).SetState(csWriting, false);
        throw;
    }
    const_cast<TComponent&>(root).SetState(csWriting, false);
    return out;
}

void write_component_file(const TComponent& root, const std::string& file_name) {
    core::detail::save_file(file_name, write_component(root));
}

}  // namespace core
