// libFuzzer's custom mutator and crossover for layout_fuzz: mutants that are
// layouts. Byte flips make JSON the reader refuses at its first bracket, so
// most mutants of a byte mutator never reach the bands; these mutate the
// document's tree instead: a property given a boundary value of its type,
// components dropped, duplicated (renamed) and moved, band types and the
// band switches (ForceNewColumn, ForceNewPage, KeepOnOnePage, AlignToBottom,
// HasChild ...), child bands, references between components, short pages
// of several columns, classes swapped, components nested deep and values
// nested past what any document holds. One in ten mutants is a byte
// mutation of the text, so the reader's own refusals stay in reach.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/JsonDocument.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size) __attribute__((weak));

namespace {

using Json = nlohmann::ordered_json;
using Pointer = Json::json_pointer;

const char* const kBandTypes[] = {"rbTitle",       "rbPageHeader",  "rbDetail",    "rbPageFooter",
                                  "rbSummary",     "rbGroupHeader", "rbGroupFooter", "rbSubDetail",
                                  "rbColumnHeader", "rbOverlay",    "rbChild",     "rbNoSuch"};
const char* const kBandClasses[] = {"TBRBand", "TBRChildBand", "TBRGroup", "TBRSubDetail"};
const char* const kClasses[] = {"TBandReport", "TBRBand",  "TBRChildBand", "TBRGroup",  "TBRSubDetail",
                                "TBRExpr",     "TBRLabel", "TBRShape",     "TQuery",    "TTable",
                                "TADOQuery",   "TADOConnection", "TComponent", "TNoSuchClass"};
// The switches of bands, groups and sub-details, the ones that break
// columns and pages first (they are drawn more often).
const char* const kSwitches[] = {"ForceNewColumn", "ForceNewPage", "ForceNewColumn", "ForceNewPage",
                                 "KeepOnOnePage",  "AlignToBottom", "HasChild",     "Enabled",
                                 "ReprintOnNewPage", "PrintBefore", "PrintIfEmpty", "TransparentBand",
                                 "PreCaluculateBandHeight", "AutoStretch", "WordWrap", "AutoSize",
                                 "AlignToBand", "ResetAfterPrint"};
const char* const kReferences[] = {"DataSet", "Master", "FooterBand", "HeaderBand", "ParentBand", "LinkBand",
                                   "Connection"};
const long long kIntegers[] = {0,          1,          -1,          2,           3,          255,
                               256,        1000,       1001,        3072,        4096,       28346,
                               37795,      32767,      32768,       65535,       65536,      100000,
                               100001,     113386,     113387,      67108864,    2147483647, -2147483647 - 1,
                               2147483648, 4294967295, 4294967296LL, 9223372036854775807LL};
const double kFloats[] = {0.0, -0.0, 0.5, 1e-300, 5e-324, 1e300, -1e300, 1.7976931348623157e308, 2.5, 1e15, -1.5};
// Numbers written as text, as a size's Values are.
const char* const kNumberTexts[] = {"0",      "-1",     "1",    "0.5",  "10",    "50",    "99999",
                                    "100000", "100001", "-100000", "1e308", "1e-400", "5e-324", "NaN",
                                    "inf",    "",       "1,5",  " 1",   "0x10",  "1e5"};
const char* const kTexts[] = {"",
                              "'",
                              "x",
                              "PAGENUMBER",
                              "COLUMNNUMBER",
                              "STR(PAGENUMBER) + ' of ' + REPORTTITLE",
                              "SUM(Sales.amount)",
                              "1/0",
                              "COPY('abc', -5, 99)",
                              "IF(1, 'a', 'b')",
                              "'a' + 1",
                              "Sales.nosuch",
                              "\x01\x7f",
                              "\xc3\xa9\xe2\x82\xac",
                              "select id, name, amount from sales",
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) SELECT i FROM n",
                              "A4",
                              "Custom",
                              "poLandscape",
                              "taCenter",
                              "fsBold",
                              "psDash",
                              "brsCircle"};

class Mutator {
public:
    explicit Mutator(unsigned seed) : rng_(seed) {}

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    template <class T, std::size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[pick(N)];
    }
    bool chance(unsigned in) { return pick(in) == 0; }

    // Every component (an object with a "class") and where it stands.
    void components(const Json& node, const Pointer& at, std::vector<Pointer>& out) const {
        if (node.is_object()) {
            if (node.contains("class")) out.push_back(at);
            if (auto c = node.find("children"); c != node.end() && c->is_array())
                for (std::size_t i = 0; i < c->size(); ++i) components((*c)[i], at / "children" / i, out);
        }
    }
    // Every property value below a component's "properties" (nested objects
    // and array elements too), and where it stands.
    void values(const Json& node, const Pointer& at, std::vector<Pointer>& out) const {
        if (node.is_object()) {
            for (auto it = node.begin(); it != node.end(); ++it) {
                out.push_back(at / it.key());
                values(it.value(), at / it.key(), out);
            }
        } else if (node.is_array()) {
            for (std::size_t i = 0; i < node.size(); ++i) {
                out.push_back(at / i);
                values(node[i], at / i, out);
            }
        }
    }

    Json boundary_like(const Json& old) {
        if (chance(8)) {
            // Another kind of value altogether.
            switch (pick(6)) {
            case 0: return Json(one_of(kIntegers));
            case 1: return Json(one_of(kFloats));
            case 2: return Json(one_of(kTexts));
            case 3: return Json(chance(2));
            case 4: return Json::array({Json(one_of(kNumberTexts))});
            default: return Json::object();
            }
        }
        if (old.is_boolean()) return Json(!old.get<bool>());
        if (old.is_number_integer()) {
            // One past where it stands (a bound a layout came to), or a bound of a type.
            const long long v = old.is_number_unsigned() ? 0 : old.get<long long>();
            if (chance(3) && v > -(1LL << 62) && v < (1LL << 62)) return Json(v + (chance(2) ? 1 : -1));
            return Json(one_of(kIntegers));
        }
        if (old.is_number_float()) return Json(one_of(kFloats));
        if (old.is_string()) {
            const std::string& s = old.get_ref<const std::string&>();
            if (s.rfind("rb", 0) == 0) return Json(one_of(kBandTypes));
            if (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-'))
                return Json(chance(2) ? std::string(one_of(kNumberTexts)) : std::to_string(pick(2000)));
            if (chance(10)) return Json(std::string(2000 + pick(8000), 'W'));
            return Json(one_of(kTexts));
        }
        if (old.is_array()) {
            Json copy = old;
            if (copy.empty() || chance(3)) return Json::array();
            if (chance(2)) copy.push_back(copy[pick(copy.size())]);
            else copy.erase(copy.begin() + std::ptrdiff_t(pick(copy.size())));
            return copy;
        }
        return Json::object();
    }

    std::string name_of(const Json& component) const {
        auto n = component.find("name");
        return n != component.end() && n->is_string() ? n->get<std::string>() : std::string();
    }

    // A name no component of the document has.
    std::string fresh_name(const std::vector<Pointer>& all, const std::string& stem) {
        for (;;) {
            const std::string name = (stem.empty() ? std::string("C") : stem) + std::to_string(pick(100000));
            bool used = false;
            for (const Pointer& p : all) used = used || name_of(doc.at(p)) == name;
            if (!used) return name;
        }
    }

    Json& properties(Json& component) {
        Json& p = component["properties"];
        if (!p.is_object()) p = Json::object();
        return p;
    }
    Json& children(Json& component) {
        Json& c = component["children"];
        if (!c.is_array()) c = Json::array();
        return c;
    }

    std::vector<Pointer> bands(const std::vector<Pointer>& all) const {
        std::vector<Pointer> out;
        for (const Pointer& p : all) {
            const Json& c = doc.at(p).at("class");
            if (c.is_string()) {
                const std::string& cls = c.get_ref<const std::string&>();
                for (const char* b : kBandClasses) if (cls == b) out.push_back(p);
            }
        }
        return out;
    }

    // The bands a new column or page prints: column and page headers and
    // footers, groups (repeated on a new page) and child bands.
    std::vector<Pointer> reprinted(const std::vector<Pointer>& band_list) const {
        std::vector<Pointer> out;
        for (const Pointer& p : band_list) {
            const Json& band = doc.at(p);
            const std::string cls = band.at("class").get<std::string>();
            std::string type;
            if (auto props = band.find("properties"); props != band.end() && props->is_object())
                if (auto t = props->find("BandType"); t != props->end() && t->is_string()) type = t->get<std::string>();
            if (cls == "TBRChildBand" || cls == "TBRGroup" || type == "rbColumnHeader" || type == "rbPageHeader" ||
                type == "rbPageFooter")
                out.push_back(p);
        }
        return out;
    }

    // The report's page made short, of up to four columns.
    void short_page() {
        Json& page = properties(doc)["Page"];
        if (!page.is_object()) page = Json::object();
        page["PaperSize"] = "Custom";
        page["Columns"] = 1 + pick(4);
        const auto length = std::to_string(100 + pick(chance(2) ? 400 : 900)), margin = std::to_string(pick(60));
        page["Values"] = {margin, length, margin, std::to_string(300 + pick(3000)), margin, margin,
                          std::to_string(pick(80))};
    }

    // One mutation of the tree; false when there was nothing to mutate.
    bool mutate() {
        std::vector<Pointer> all;
        components(doc, Pointer(), all);
        if (all.empty()) return false;
        const std::vector<Pointer> band_list = bands(all);
        switch (pick(14)) {
        case 0:
        case 1: {  // a property value at a boundary of its type
            const Pointer& c = all[pick(all.size())];
            std::vector<Pointer> found;
            if (doc.at(c).contains("properties")) values(doc.at(c).at("properties"), c / "properties", found);
            if (found.empty()) return false;
            const Pointer& v = found[pick(found.size())];
            doc.at(v) = boundary_like(doc.at(v));
            return true;
        }
        case 2: {  // a component dropped
            if (all.size() < 2) return false;
            const Pointer p = all[1 + pick(all.size() - 1)];
            Json& list = doc.at(p.parent_pointer());
            list.erase(std::size_t(std::stoul(p.back())));
            return true;
        }
        case 3:
        case 4: {  // a component duplicated under a new name, or moved elsewhere
            if (all.size() < 2) return false;
            const Pointer p = all[1 + pick(all.size() - 1)];
            Json moved = doc.at(p);
            const bool duplicate = chance(2);
            if (duplicate) {
                moved["name"] = fresh_name(all, name_of(moved));
            } else {
                doc.at(p.parent_pointer()).erase(std::size_t(std::stoul(p.back())));
            }
            std::vector<Pointer> places;
            components(doc, Pointer(), places);
            Json& list = children(doc.at(places[pick(places.size())]));
            list.insert(list.begin() + std::ptrdiff_t(pick(list.size() + 1)), moved);
            return true;
        }
        case 5: {  // a band's type
            if (band_list.empty()) return false;
            properties(doc.at(band_list[pick(band_list.size())]))["BandType"] = one_of(kBandTypes);
            return true;
        }
        case 6:
        case 7: {  // a band's switch, half the time on a band a new column or page prints
            const std::vector<Pointer> again = reprinted(band_list);
            const bool reprint = !again.empty() && chance(2);
            const std::vector<Pointer>& from = reprint ? again : band_list;
            if (from.empty()) return false;
            properties(doc.at(from[pick(from.size())]))[one_of(kSwitches)] = !chance(4);
            // Such a band breaks pages that are short.
            if (reprint && chance(2)) short_page();
            return true;
        }
        case 8: {  // a child band following a band, which may break the column or page itself
            if (band_list.empty()) return false;
            Json& parent = doc.at(band_list[pick(band_list.size())]);
            properties(parent)["HasChild"] = true;
            Json props = {{"ParentBand", name_of(parent)},
                          {"Size", {{"Values", {std::to_string(pick(400)), std::to_string(pick(2000))}}}}};
            if (chance(2)) props[chance(2) ? "ForceNewColumn" : "ForceNewPage"] = true;
            children(doc).push_back({{"class", "TBRChildBand"}, {"name", fresh_name(all, "ChildBand")}, {"properties", props}});
            return true;
        }
        case 9: {  // a short page of a few columns
            short_page();
            return true;
        }
        case 10: {  // a reference to another component
            const Pointer& c = all[pick(all.size())];
            properties(doc.at(c))[one_of(kReferences)] = name_of(doc.at(all[pick(all.size())]));
            return true;
        }
        case 11: {  // another class
            doc.at(all[pick(all.size())])["class"] = one_of(kClasses);
            return true;
        }
        case 12: {  // a component nested in copies of itself
            const Pointer& c = all[pick(all.size())];
            Json inner = doc.at(c);
            inner.erase("children");
            const std::size_t depth = 2 + pick(chance(4) ? 300 : 20);
            Json chain = inner;
            for (std::size_t i = 0; i < depth; ++i) {
                Json outer = inner;
                outer["name"] = name_of(inner) + "N" + std::to_string(i);
                outer["children"] = Json::array({std::move(chain)});
                chain = std::move(outer);
            }
            children(doc.at(c)).push_back(std::move(chain));
            return true;
        }
        default: {  // a value nested past what a document may hold (written as text)
            const Pointer& c = all[pick(all.size())];
            properties(doc.at(c))[chance(2) ? "Tag" : "Caption"] = kDeepMark;
            deep_ = true;
            return true;
        }
        }
    }

    // The document as text, its deep value (if any) written out as brackets
    // up to the room there is; empty when it does not fit.
    std::string text(std::size_t max_size) {
        // Texts read from a document are UTF-8; any other would be no JSON.
        std::string out = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (!deep_) return out.size() <= max_size ? out : std::string();
        const std::string mark = Json(kDeepMark).dump();
        const std::size_t at = out.find(mark);
        if (at == std::string::npos) return std::string();
        const std::size_t room = max_size > out.size() ? (max_size - out.size() + mark.size()) / 2 : 0;
        if (room < 2) return std::string();
        const std::size_t levels = 1 + pick(std::min<std::size_t>(room, 70000));
        const bool objects = chance(3);
        std::string deep;
        if (objects) {
            // {"a": {"a": ... 0 ...}}: six bytes a level, fewer levels.
            const std::size_t n = std::max<std::size_t>(1, levels / 3);
            deep.reserve(n * 7 + 1);
            for (std::size_t i = 0; i < n; ++i) deep += "{\"a\":";
            deep += '0';
            deep.append(n, '}');
        } else {
            deep.assign(levels, '[');
            deep.append(levels, ']');
        }
        out.replace(at, mark.size(), deep);
        return out.size() <= max_size ? out : std::string();
    }

    Json doc;

private:
    static constexpr const char* kDeepMark = "\x01nested\x01";
    std::mt19937 rng_;
    bool deep_ = false;
};

// The document `data` holds, when it is one the reader would take up.
bool read(const uint8_t* data, std::size_t size, Json& doc) {
    try {
        doc = core::parse_json_document<Json>(data, data + size);
        return doc.is_object();
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t put(const std::string& text, uint8_t* data, std::size_t max_size) {
    if (text.empty() || text.size() > max_size) return 0;
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

std::size_t bytes_mutated(uint8_t* data, std::size_t size, std::size_t max_size) {
    return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, max_size) : size;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    Mutator m(seed);
    if (m.chance(10) || !read(data, size, m.doc)) return bytes_mutated(data, size, max_size);
    // A few changes at once now and then: a fault may need a switch and a
    // short page together.
    const std::size_t rounds = m.chance(4) ? 2 + m.pick(3) : 1;
    bool changed = false;
    for (std::size_t i = 0; i < rounds; ++i) changed = m.mutate() || changed;
    if (!changed) return bytes_mutated(data, size, max_size);
    const std::size_t n = put(m.text(max_size), data, max_size);
    return n != 0 ? n : bytes_mutated(data, size, max_size);
}

// A component of the second layout grafted into the first, in a place of
// its own; a plain splice of the two texts when either is no layout.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t max_out_size, unsigned int seed) {
    Mutator m(seed);
    Json other;
    if (read(data1, size1, m.doc) && read(data2, size2, other)) {
        std::vector<Pointer> given, places;
        m.components(other, Pointer(), given);
        m.components(m.doc, Pointer(), places);
        Json graft = other.at(given[m.pick(given.size())]);
        graft["name"] = m.fresh_name(places, m.name_of(graft));
        Json& list = m.children(m.doc.at(places[m.pick(places.size())]));
        list.insert(list.begin() + std::ptrdiff_t(m.pick(list.size() + 1)), std::move(graft));
        if (const std::size_t n = put(m.text(max_out_size), out, max_out_size)) return n;
    }
    const std::size_t head = m.pick(std::min(size1, max_out_size) + 1);
    const std::size_t tail = m.pick(std::min(size2, max_out_size - head) + 1);
    std::memcpy(out, data1, head);
    std::memcpy(out + head, data2 + (size2 - tail), tail);
    return head + tail;
}
