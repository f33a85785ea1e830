// libFuzzer target over INI files: any bytes, stored as the file, must read
// (sections, their keys and values, each value as every kind) and take
// writes, never a crash, a hang or a runaway allocation. Each write changes
// what it writes and nothing else: the key just written reads as written,
// and every other section and value reads as before (checked against the
// file as it read before the write, changed as the write says: a key
// replaced where it stood or added last in its section, a section added
// last, a key or a section taken out). The writes: a key of a new or
// existing section "Fuzz", the first key of the file's first section given
// a value of its own (ASCII, Windows-1252 or beyond it, by the input's
// size), the key of "Fuzz" again named with blanks around it, then the
// first section's first key deleted and the section erased.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/IniFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "platform/os/Files.h"

namespace {

// The sections compared after a write, first ones first: each read costs a
// read of the whole file.
constexpr int kSections = 64;

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // key, value; in file order
};

// The file as it reads: its sections (each name once, the first section of
// a name), each with its keys and values.
std::vector<Section> read_all(const TIniFile& ini) {
    std::vector<Section> out;
    TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count() && s < kSections; ++s) {
        Section section{sections[s], {}};
        TStringList lines;
        ini.ReadSectionValues(section.name, lines);
        for (int k = 0; k < lines.Count(); ++k) {
            const std::string& line = lines[k];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) __builtin_trap();  // a value line is always key=value
            section.values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
        out.push_back(std::move(section));
    }
    return out;
}

// Names as the file compares them, for the ASCII names the writes give
// ("Fuzz", "Key"); the others are compared whole, as read.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

Section* find(std::vector<Section>& file, const std::string& name) {
    for (auto& s : file)
        if (same_name(s.name, name)) return &s;
    return nullptr;
}

void expect(const TIniFile& ini, const std::vector<Section>& want) {
    const std::vector<Section> got = read_all(ini);
    if (got.size() != want.size()) __builtin_trap();
    for (std::size_t s = 0; s < got.size(); ++s)
        if (got[s].name != want[s].name || got[s].values != want[s].values) __builtin_trap();
}

// Writes `key`=`value` into `section` (names given without blanks) and
// checks the file against what it read before.
void write(TIniFile& ini, const std::string& given_section, const std::string& given_key, const std::string& section,
           const std::string& key, const std::string& value) {
    std::vector<Section> want = read_all(ini);
    const bool complete = want.size() < std::size_t(kSections);
    ini.WriteString(given_section, given_key, value);
    if (ini.ReadString(given_section, given_key, "") != value) __builtin_trap();
    if (ini.ReadString(section, key, "") != value) __builtin_trap();
    if (Section* s = find(want, section)) {
        bool replaced = false;
        for (auto& [k, v] : s->values)
            if (same_name(k, key)) {
                k = key;
                v = value;
                replaced = true;
                break;
            }
        if (!replaced) s->values.emplace_back(key, value);
    } else if (complete) {
        want.push_back({section, {{key, value}}});
    } else {
        return;  // a section past those compared
    }
    if (!complete) {
        std::vector<Section> got = read_all(ini);
        if (got.size() < want.size()) __builtin_trap();
        got.resize(want.size());
        for (std::size_t s = 0; s < got.size(); ++s)
            if (got[s].name != want[s].name || got[s].values != want[s].values) __builtin_trap();
        return;
    }
    expect(ini, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = os::create_temp_file("ini_fuzz_");
    TFileStream(path, fmCreate).WriteBuffer(data, int64_t(size));
    TIniFile ini(path);
    try {
        TStringList sections;
        ini.ReadSections(sections);
        for (int s = 0; s < sections.Count() && s < 16; ++s) {
            const std::string section = sections[s];
            TStringList keys, values;
            ini.ReadSection(section, keys);
            ini.ReadSectionValues(section, values);
            for (int k = 0; k < keys.Count() && k < 16; ++k) {
                const std::string key = keys[k];
                (void)ini.ReadString(section, key, "");
                (void)ini.ReadInteger(section, key, 0);
                (void)ini.ReadBool(section, key, false);
                (void)ini.ReadFloat(section, key, 0);
                (void)ini.ReadDate(section, key, 0);
                (void)ini.ValueExists(section, key);
            }
        }
        write(ini, "Fuzz", "Key", "Fuzz", "Key", "value 1");
        if (sections.Count() > 0) {
            const std::string first = sections[0];
            TStringList keys;
            ini.ReadSection(first, keys);
            static const char* const values[] = {"value 2", "Preço ½", "日本"};
            if (keys.Count() > 0) write(ini, first, keys[0], first, keys[0], values[size % 3]);
        }
        write(ini, " Fuzz ", "\tKey ", "Fuzz", "Key", "value 3");
        if (sections.Count() > 0) {
            const std::string first = sections[0];
            TStringList keys;
            ini.ReadSection(first, keys);
            std::vector<Section> want = read_all(ini);
            if (keys.Count() > 0 && want.size() < std::size_t(kSections)) {
                ini.DeleteKey(first, keys[0]);
                Section* s = find(want, first);
                if (!s || s->values.empty()) __builtin_trap();
                s->values.erase(s->values.begin());
                expect(ini, want);
            }
            want = read_all(ini);
            if (want.size() < std::size_t(kSections)) {
                ini.EraseSection(first);
                for (auto it = want.begin(); it != want.end(); ++it)
                    if (it->name == first) {
                        want.erase(it);
                        break;
                    }
                expect(ini, want);
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
