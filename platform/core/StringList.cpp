/*
 * Implements the string lists. TStrings builds its copying, moving, searching, text, delimited and
 * name=value forms on a few virtual primitives (Count, Get, Insert, Delete, Clear, GetObject,
 * PutObject), so a subclass only has to supply those. TStringList keeps its lines and objects in a
 * vector and wraps each change in changing()/changed(): OnChanging and OnChange fire only outside
 * BeginUpdate/EndUpdate, while ItemsChanged runs on every change. A sorted TStringList places new
 * lines through the binary search Find and refuses Put and Insert. Loading decodes the bytes as
 * UTF-8 when they are valid, and as Windows-1252 otherwise.
 */
#include "platform/core/StringList.h"
#include "platform/core/detail/Files.h"

#include "platform/core/ClassBuilder.h"
#include "platform/core/CodePages.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <numeric>

namespace {
// Shared by every bounds check, so all of them raise the same EListError, carrying the bad index.
[[noreturn]] void index_error(int index) { throw EListError(Format("List index out of bounds (%d)", {index})); }
}  // namespace

// ----------------------------------------------------------------- TStrings

TClass TStrings::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TStrings, TPersistent>("TStrings").Build();
    return &info;
}
TClass TStrings::ClassType() const { return StaticClass(); }

// Done as a delete and a reinsert at the same index, keeping the line's object, so a subclass that
// has only Insert and Delete still gets Put.
void TStrings::Put(int index, const std::string& s) {
    TObject* obj = GetObject(index);
    Delete(index);
    InsertObject(index, s, obj);
}

TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

// The base PutObject drops the object, so a list without object storage keeps only the line.
void TStrings::InsertObject(int index, const std::string& s, TObject* obj) {
    Insert(index, s);
    PutObject(index, obj);
}

int TStrings::Add(const std::string& s) {
    int i = Count();
    Insert(i, s);
    return i;
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
    int i = Add(s);
    PutObject(i, obj);
    return i;
}

void TStrings::AddStrings(const TStrings& other) {
    // copy first: `other` may be this list
    std::vector<std::pair<std::string, TObject*>> lines;
    for (int i = 0; i < other.Count(); ++i) lines.emplace_back(other.Get(i), other.GetObject(i));
    for (auto& l : lines) AddObject(l.first, l.second);
}

// Returning early on self-assignment is needed: Clear would otherwise empty the source before
// AddStrings copies it.
void TStrings::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TStrings*>(source)) {
        if (s == this) return;
        Clear();
        AddStrings(*s);
        return;
    }
    TPersistent::Assign(source);
}

// Reads both lines and both objects before writing either. On a sorted TStringList, the Put calls
// raise EStringListError.
void TStrings::Exchange(int a, int b) {
    std::string sa = Get(a), sb = Get(b);
    TObject *oa = GetObject(a), *ob = GetObject(b);
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
}

// The target index counts positions after the removal. For A B C, Move(0, 2) deletes A to give B
// C, then inserts at 2, giving B C A.
void TStrings::Move(int cur, int to) {
    if (cur == to) return;
    std::string s = Get(cur);
    TObject* o = GetObject(cur);
    Delete(cur);
    InsertObject(to, s, o);
}

// Lines are compared byte for byte with !=, not through CompareStrings, and objects are ignored.
bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

// Only the first separator counts, and lines without a separator are skipped. The name is compared
// with CompareStrings, so it is case-insensitive by default.
int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string line = Get(i);
        std::size_t p = line.find(NameValueSeparator);
        if (p != std::string::npos && CompareStrings(std::string_view(line).substr(0, p), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// Every line, the last one included, gets CR LF, so an empty list gives "" and a list holding one
// empty line gives "\r\n".
std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        out += "\r\n";
    }
    return out;
}

// The updates are bracketed so a TStringList fires no OnChanging/OnChange per line; EndUpdate
// fires nothing either.
void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        Add(std::string(text.substr(start, i - start)));
        // A CR LF pair is one break, but LF CR is two: "a\n\nb" gives a, "", b, and a trailing
        // break adds no empty line.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    EndUpdate();
}

std::string TStrings::DelimitedText() const {
    // A single empty line is written as two quote characters, so it reads back as one item rather
    // than as an empty list.
    if (Count() == 1 && Get(0).empty()) return std::string(2, QuoteChar);
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        bool quote = false;
        for (char c : s)
            if (static_cast<unsigned char>(c) <= ' ' || c == Delimiter || c == QuoteChar) quote = true;
        if (i) out += Delimiter;
        if (quote) {
            out += QuoteChar;
            for (char c : s) {
                // An inner quote is doubled: x"y becomes "x""y".
                if (c == QuoteChar) out += c;
                out += c;
            }
            out += QuoteChar;
        } else {
            out += s;
        }
    }
    return out;
}

void TStrings::SetDelimitedText(std::string_view text) {
    // NUL is not a blank, so it stays inside an unquoted item.
    auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
    BeginUpdate();
    Clear();
    std::size_t p = 0;
    while (p < text.size() && blank(text[p])) ++p;
    while (p < text.size()) {
        std::string item;
        // A doubled quote inside quotes yields one quote. An unclosed quote takes the rest of the
        // text.
        if (text[p] == QuoteChar) {
            ++p;
            while (p < text.size()) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < text.size() && text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            std::size_t start = p;
            while (p < text.size() && !blank(text[p]) && text[p] != Delimiter) ++p;
            item.assign(text.substr(start, p - start));
        }
        Add(item);
        while (p < text.size() && blank(text[p])) ++p;
        if (p < text.size() && text[p] == Delimiter) {
            // An empty item is added only when the delimiter is the very last character ("a,"
            // gives a and ""). "a,,b" gives a, "", b, because the second comma starts an empty
            // unquoted item.
            if (p + 1 == text.size()) Add("");
            do ++p;
            while (p < text.size() && blank(text[p]));
        }
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    // Briefly overwrites Delimiter and QuoteChar on a const list, then restores them before
    // returning.
    TStrings& self = const_cast<TStrings&>(*this);
    char d = self.Delimiter, q = self.QuoteChar;
    self.Delimiter = ',';
    self.QuoteChar = '"';
    std::string r = DelimitedText();
    self.Delimiter = d;
    self.QuoteChar = q;
    return r;
}

void TStrings::SetCommaText(std::string_view text) {
    char d = Delimiter, q = QuoteChar;
    Delimiter = ',';
    QuoteChar = '"';
    // Restores the caller's Delimiter and QuoteChar on an exception too, then rethrows.
    try {
        SetDelimitedText(text);
    } catch (...) {
        Delimiter = d;
        QuoteChar = q;
        throw;
    }
    Delimiter = d;
    QuoteChar = q;
}

// Splits at the first separator: for "a=b=c", Names gives "a" and ValueFromIndex gives "b=c".
std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    std::size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    std::size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStrings::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

// An empty value deletes the first matching line, or does nothing when there is none. Otherwise
// the line is rebuilt with the current NameValueSeparator.
void TStrings::SetValues(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line = std::string(name) + NameValueSeparator + std::string(value);
    if (i < 0) Add(line);
    else Put(i, line);
}

namespace {
std::string decode_text(std::string bytes) {
    // A leading UTF-8 byte order mark is dropped before the validity check.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    if (core::is_valid_utf8(bytes)) return bytes;
    return core::to_utf8(bytes, core::CodePage::Windows1252);
}
}  // namespace

void TStrings::LoadFromFile(const std::string& file_name) { SetText(decode_text(core::detail::read_file(file_name))); }
void TStrings::SaveToFile(const std::string& file_name) const { core::detail::save_file(file_name, Text()); }

void TStrings::LoadFromStream(TStream& stream) {
    const std::int64_t size = stream.Size();
    std::string bytes;
    // A negative Size marks a stream that cannot seek. It is read until Read gives zero or less. A
    // failure is told from the end by LastError changing from the value the failed seek left.
    if (size < 0) {
        // Unsized (a pipe): what it gives up to its end.
        const int seek_error = stream.LastError();  // the failed seek of Size()
        char buf[0x10000];
        for (std::int64_t n; (n = stream.Read(buf, sizeof buf)) > 0;) bytes.append(buf, std::size_t(n));
        if (stream.LastError() != seek_error) throw EReadError("Stream read error");
    } else {
        // Reads from the current position to the end, not from the start. ReadBuffer raises
        // EReadError when the stream gives fewer bytes.
        const std::int64_t n = size - stream.Position();
        bytes.assign(std::size_t(n > 0 ? n : 0), '\0');
        if (n > 0) stream.ReadBuffer(bytes.data(), n);
    }
    SetText(decode_text(std::move(bytes)));
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string t = Text();
    // Writes at the stream's current position. WriteBuffer raises EWriteError on a short write.
    stream.WriteBuffer(t.data(), std::int64_t(t.size()));
}

// -------------------------------------------------------------- TStringList

TClass TStringList::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TStringList, TStrings>("TStringList").Build();
    return &info;
}
TClass TStringList::ClassType() const { return StaticClass(); }

void TStringList::changing() {
    // Events are held back while update_count_ is above zero, but changed() still calls
    // ItemsChanged every time.
    if (update_count_ == 0) OnChanging(this);
}
void TStringList::changed() {
    ItemsChanged();
    if (update_count_ == 0) OnChange(this);
}

void TStringList::check(int index) const {
    if (index < 0 || index >= int(items_.size())) index_error(index);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

std::string TStringList::Get(int index) const {
    check(index);
    return items_[std::size_t(index)].s;
}

const std::string& TStringList::at(int index) const {
    check(index);
    return items_[std::size_t(index)].s;
}

// Refused on a sorted list even when the new line would keep the order. This is checked before the
// index.
void TStringList::Put(int index, const std::string& s) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    check(index);
    changing();
    items_[std::size_t(index)].s = s;
    changed();
}

TObject* TStringList::GetObject(int index) const {
    check(index);
    return items_[std::size_t(index)].obj;
}

void TStringList::PutObject(int index, TObject* obj) {
    check(index);
    changing();
    items_[std::size_t(index)].obj = obj;
    changed();
}

// No bounds check here: callers pass an index already checked, or one taken from the size or from
// Find.
void TStringList::insert_item(int index, const std::string& s, TObject* obj) {
    changing();
    items_.insert(items_.begin() + index, Item{s, obj});
    changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* obj) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    // index may equal the count, which appends.
    if (index < 0 || index > int(items_.size())) index_error(index);
    insert_item(index, s, obj);
}

void TStringList::Delete(int index) {
    check(index);
    changing();
    items_.erase(items_.begin() + index);
    changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no events.
    if (items_.empty()) return;
    changing();
    items_.clear();
    changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* obj) {
    int index;
    if (!sorted_) {
        index = int(items_.size());
    } else if (Find(s, index)) {
        switch (duplicates_) {
        case dupIgnore: return index;
        case dupError: throw EStringListError("String list does not allow duplicates");
        case dupAccept: break;
        }
    }
    insert_item(index, s, obj);
    return index;
}

bool TStringList::Find(std::string_view s, int& index) const {
    // binary search; for duplicates the first equal line is found
    int lo = 0, hi = int(items_.size()) - 1;
    bool found = false;
    // Example: for a, b, c and "bb", mid 1 gives lo 2, mid 2 gives hi 1, and the answer is 2. When
    // an equal line is found and duplicates_ is not dupAccept, lo = mid ends the loop at that
    // line. With dupAccept the search narrows on to the leftmost equal line.
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(items_[std::size_t(mid)].s, s);
        if (c < 0) lo = mid + 1;
        else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (duplicates_ != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(std::string_view s) const {
    if (!sorted_) return TStrings::IndexOf(s);
    int i;
    return Find(s, i) ? i : -1;
}

void TStringList::Sort() {
    changing();
    // A stable sort keeps equal lines in their order. CompareStrings makes the order follow the
    // case sensitivity.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
    changed();
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    if (items_.size() < 2) return;
    changing();
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than items, because compare reads the list at the original
    // positions while sorting. The items are reordered only afterwards.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(items_[std::size_t(i)]);
    items_ = std::move(sorted);
    changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Sorts before setting the flag. Turning sorting off keeps the current order.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool cs) {
    if (cs == case_sensitive_) return;
    case_sensitive_ = cs;
    // ItemsChanged runs because the way lines compare changed, even when no line moves.
    ItemsChanged();
    if (sorted_) Sort();
}
