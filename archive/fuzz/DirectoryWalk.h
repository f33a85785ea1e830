#pragma once
// A walk of a ZIP archive's end record and central directory that shares no
// code with the archive reader (arcZipRead.cpp): what the ZIP fuzz program
// holds the reader's listing against. It takes the directory only where the
// format leaves no choice: the end record whose comment ends the bytes, one
// disk, the directory ending where the end record begins and holding
// exactly the records it counts, each whole. Anything else is no directory
// this walk reads (`parsed` false), which a reader may only take with a word
// (a rebuild said, or a refusal).
//
// Besides, a plain walk over the local headers from the first byte (entries
// whose sizes are in their headers) tells where the entries lie, and the
// bytes of an entry are read back through zlib.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace archive::directory_walk {

inline uint32_t le16(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
}
inline uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// One central record: its fixed fields, and its name, extra field and
// comment when they lie inside the directory.
struct Record {
    std::size_t at = 0;  // where it begins in the bytes
    uint16_t made_by = 0, needed = 0, flags = 0, method = 0, disk = 0, internal = 0;
    uint32_t dos_time = 0;  // time in the low 16 bits, date in the high ones
    uint32_t crc = 0, packed = 0, size = 0, external = 0, offset = 0;
    std::string name, extra, comment;
    bool whole = false;  // name, extra field and comment inside the directory
};

struct Directory {
    bool parsed = false;     // the end record's directory, exactly
    bool scrambled = false;  // headers scrambled with the header keys ("PL"): not this walk's to read
    std::string comment;     // the archive comment
    std::size_t begins = 0, ends = 0;  // the directory's bytes
    // Every record read; when the directory does not parse, those before
    // the one it failed at and that one's fixed part (when its name is
    // inside the directory).
    std::vector<Record> records;
};

inline Directory Walk(const std::string& b) {
    Directory d;
    if (b.size() < 22) return d;
    const std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    std::size_t end = std::string::npos;
    for (std::size_t at = b.size() - 22 + 1; at-- > lowest;) {
        if (b.compare(at, 4, "PL\5\6") == 0) d.scrambled = true;
        if (end == std::string::npos && b.compare(at, 4, "PK\5\6") == 0 && at + 22 + le16(b, at + 20) == b.size())
            end = at;
    }
    if (end == std::string::npos) return d;
    d.comment = b.substr(end + 22);
    const uint32_t count = le16(b, end + 10), size = le32(b, end + 12);
    if (le16(b, end + 4) != 0 || le16(b, end + 6) != 0 || le16(b, end + 8) != count || size > end) return d;
    d.begins = end - size;
    d.ends = end;
    std::size_t at = d.begins;
    for (uint32_t n = 0; n < count; ++n) {
        if (at + 46 > end) return d;
        if (b.compare(at, 4, "PL\1\2") == 0) d.scrambled = true;
        if (b.compare(at, 4, "PK\1\2") != 0) return d;
        Record r;
        r.at = at;
        r.made_by = static_cast<uint16_t>(le16(b, at + 4));
        r.needed = static_cast<uint16_t>(le16(b, at + 6));
        r.flags = static_cast<uint16_t>(le16(b, at + 8));
        r.method = static_cast<uint16_t>(le16(b, at + 10));
        r.dos_time = le32(b, at + 12);
        r.crc = le32(b, at + 16);
        r.packed = le32(b, at + 20);
        r.size = le32(b, at + 24);
        r.disk = static_cast<uint16_t>(le16(b, at + 34));
        r.internal = static_cast<uint16_t>(le16(b, at + 36));
        r.external = le32(b, at + 38);
        r.offset = le32(b, at + 42);
        const std::size_t name = le16(b, at + 28), extra = le16(b, at + 30), comment = le16(b, at + 32);
        if (at + 46 + name > end) return d;
        r.name = b.substr(at + 46, name);
        r.whole = at + 46 + name + extra + comment <= end;
        if (r.whole) {
            r.extra = b.substr(at + 46 + name, extra);
            r.comment = b.substr(at + 46 + name + extra, comment);
        }
        d.records.push_back(r);
        if (!r.whole || r.disk != 0) return d;
        at += 46 + name + extra + comment;
    }
    d.parsed = at == end && (count > 0 || size == 0);
    return d;
}

// Where the entries whose sizes are in their local headers lie, walked from
// the first byte: each local header's offset, and where the walk stopped
// (at an entry whose sizes follow its data, or at bytes that are no local
// header).
struct LocalRun {
    std::vector<std::size_t> headers;
    std::size_t stops = 0;
};

inline LocalRun WalkLocalHeaders(const std::string& b) {
    LocalRun run;
    std::size_t at = 0;
    while (at + 30 <= b.size() && b.compare(at, 4, "PK\3\4") == 0 && !(le16(b, at + 6) & 8)) {
        const std::size_t next = at + 30 + le16(b, at + 26) + le16(b, at + 28) + le32(b, at + 18);
        if (next > b.size()) break;
        run.headers.push_back(at);
        at = next;
    }
    run.stops = at;
    return run;
}

// The bytes entry R holds, read from its local header: stored or inflated
// (raw deflate); nothing for an encrypted entry or one that does not read.
inline std::optional<std::string> EntryBytes(const std::string& b, const Record& r) {
    if ((r.flags & 1) || r.offset + 30ull > b.size() || b.compare(r.offset, 4, "PK\3\4") != 0) return std::nullopt;
    const std::size_t data = r.offset + 30 + le16(b, r.offset + 26) + le16(b, r.offset + 28);
    if (data + r.packed > b.size()) return std::nullopt;
    const std::string packed = b.substr(data, r.packed);
    if (r.method == 0) return packed;
    if (r.method != 8) return std::nullopt;
    std::string out(r.size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

inline uint32_t Crc32(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace archive::directory_walk
