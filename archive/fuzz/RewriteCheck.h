#pragma once
// What an update of an archive promises of the entries it does not name
// (not deleted by its masks, not the file it adds or refreshes), checked
// from outside the pass: read back, the new archive lists each of them with
// the name, CRC, sizes, method (with its level), encryption, attributes
// (version made by, internal and external), extra field and comment the old
// archive listed, and no
// entry the pass did not name is there besides; and each one's local bytes
// (header, name, extra field, data) are still in the file. The ZIP fuzz
// program checks every pass it runs this way; the tests show the check
// catches rewrites that break those promises.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/arcZip.h"
#include "archive/fuzz/DirectoryWalk.h"
#include "platform/core/ByteOrder.h"

namespace archive::rewrite_check {

// One entry as the reader lists it (the swRead walk). Two are the same
// entry whatever their offsets (a rewrite moves entries).
struct Listed {
    std::string name, method_name, extra, comment;
    uint32_t crc = 0, external = 0;
    uint32_t dos_time = 0;  // time in the low 16 bits, date in the high ones
    int64_t packed = 0, size = 0;
    uint16_t method = 0, made_by = 0, internal = 0;
    bool encrypted = false;
    int64_t offset = 0;  // of its local header
    bool operator==(const Listed& o) const {
        return name == o.name && method_name == o.method_name && extra == o.extra && comment == o.comment &&
               crc == o.crc && external == o.external && dos_time == o.dos_time && packed == o.packed &&
               size == o.size && method == o.method && made_by == o.made_by && internal == o.internal &&
               encrypted == o.encrypted;
    }
};

// Whether an entry name is one the pass names (deletes, adds, refreshes).
using Named = std::function<bool(const std::string& Name)>;

// The entries of the archive at Path as the reader lists them; nothing when
// the reader refuses it. A directory rebuilt from the local headers (said
// with E_REBUILT) is listed. Codes, when given, gets every code reported.
inline std::optional<std::vector<Listed>> List(const std::string& Path, std::vector<int>* Codes = nullptr) {
    TZip zip;
    zip.SetArcType(atZip);
    zip.DefaultExt.clear();
    zip.SetArchiveFile(Path);
    zip.Switch = swRead;
    bool refused = false;
    std::vector<int> codes;
    zip.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&, int Code) {
        codes.push_back(Code);
        if (Code != E_REBUILT) refused = true;
    };
    std::vector<Listed> out;
    zip.OnRead = [&](TZipCommon&, int64_t Offset, int) {
        const TEntryReport& e = zip.EntryReport();
        out.push_back({e.FileName, e.MethodName, e.Extra, e.Comment, e.CRC, e.ExternalAttr, e.DosDate,
                       e.CompressedSize, e.UncompressedSize, e.Method, e.VersionMadeBy, e.InternalAttr, e.Encrypted,
                       Offset});
    };
    zip.Compress();
    if (Codes) *Codes = codes;
    if (refused) return std::nullopt;
    return out;
}

// Whether the reader's listing says what a walk that shares no code with it
// (DirectoryWalk.h) found in the directory: the same entries in the same
// order, with the same CRC, sizes, method, encryption, versions, attributes
// (a Unix mode among them), time, extra field and comment. "" when it does,
// else what differs.
inline std::string AgreesWithWalk(const directory_walk::Directory& Walked, const std::vector<Listed>& Listing) {
    if (Walked.records.size() != Listing.size())
        return "the directory holds " + std::to_string(Walked.records.size()) + " records, the reader lists " +
               std::to_string(Listing.size());
    for (std::size_t i = 0; i < Listing.size(); ++i) {
        const directory_walk::Record& r = Walked.records[i];
        const Listed& e = Listing[i];
        const bool encrypted = (r.flags & 1) != 0;
        if (e.crc != r.crc || e.size != r.size || e.packed + (e.encrypted ? 12 : 0) != r.packed ||
            e.method != r.method || e.encrypted != encrypted || e.made_by != r.made_by || e.internal != r.internal ||
            e.external != r.external || e.dos_time != r.dos_time || e.extra != r.extra || e.comment != r.comment)
            return "entry " + std::to_string(i + 1) + " (" + e.name + ") is listed otherwise than its record says";
    }
    return {};
}

namespace detail {

inline uint32_t le16(const std::string& b, std::size_t at) { return core::get_le16(b.data() + at); }
inline uint32_t le32(const std::string& b, std::size_t at) { return core::get_le32(b.data() + at); }

// Where the directory that the end record ending Bytes describes begins (a
// rewrite writes everything from there on anew); the size of Bytes when no
// end record ends them.
inline std::size_t DirectoryStart(const std::string& Bytes) {
    const std::size_t lowest = Bytes.size() > 22 + 65535 ? Bytes.size() - 22 - 65535 : 0;
    for (std::size_t at = Bytes.size() >= 22 ? Bytes.size() - 22 + 1 : 0; at-- > lowest;) {
        if (std::memcmp(&Bytes[at], "PK\5\6", 4) != 0 || at + 22 + le16(Bytes, at + 20) != Bytes.size()) continue;
        const std::size_t size = le32(Bytes, at + 12);
        return size <= at ? at - size : Bytes.size();
    }
    return Bytes.size();
}

}  // namespace detail

// The byte ranges of the entries in Bytes, found without the reader: each
// local header whose name, extra field and data (its sizes in the header) lie
// inside the file, not inside another such entry, unless Named says the pass
// names it. After a named entry whose size follows its data (flag bit 3,
// sizes 0) nothing is known, and nothing more is asked. Only entries in front
// of Before count.
inline std::vector<std::pair<std::size_t, std::size_t>> LocalEntries(const std::string& Bytes, std::size_t Before,
                                                                     const Named& IsNamed) {
    using detail::le16;
    using detail::le32;
    std::vector<std::pair<std::size_t, std::size_t>> keep;
    std::size_t covered = 0;
    for (std::size_t at = 0; at + 30 <= Before; ++at) {
        if (std::memcmp(&Bytes[at], "PK\3\4", 4) != 0 || at < covered) continue;
        const std::size_t head = at + 30 + le16(Bytes, at + 26) + le16(Bytes, at + 28);
        if (head > Bytes.size()) continue;
        const bool described = !(le16(Bytes, at + 6) & 8) || le32(Bytes, at + 18) != 0;
        const std::size_t end = head + (described ? le32(Bytes, at + 18) : 0);
        if (end > Bytes.size()) continue;
        const bool is_named = IsNamed(Bytes.substr(at + 30, le16(Bytes, at + 26)));
        if (!described && is_named) break;
        if (!is_named) keep.emplace_back(at, end);
        // A data descriptor may follow the data.
        covered = (le16(Bytes, at + 6) & 8) ? end + 16 : end;
    }
    return keep;
}

// What a rewrite broke, or "" when it kept every promise: Old and New are the
// archive's bytes before and after a pass that wrote, Before and After their
// listings (Before nothing where the reader refused the old bytes, which then
// held no entry to keep), IsNamed what the pass names, and LocalBefore how
// far into Old entries are looked for without the reader (a deleted entry's
// central record goes with whatever it holds). Of what reads as an entry
// without the reader, only what ends in front of the old directory (which a
// rewrite writes anew) and holds no entry the pass names (bytes that go with
// it) must still be in the new file: anything else is no entry of the
// archive the reader read (bytes of a stub in front of it, say).
inline std::string Check(const std::string& Old, const std::string& New,
                         const std::optional<std::vector<Listed>>& Before,
                         const std::optional<std::vector<Listed>>& After, const Named& IsNamed,
                         std::size_t LocalBefore) {
    if (!After) return "the rewritten archive cannot be read back";
    std::vector<bool> matched(After->size(), false);
    if (Before) {
        for (const Listed& entry : *Before) {
            if (IsNamed(entry.name)) continue;
            bool found = false;
            for (std::size_t i = 0; i < After->size() && !found; ++i) {
                if (matched[i] || !((*After)[i] == entry)) continue;
                matched[i] = found = true;
            }
            if (!found) {
                const bool listed = std::any_of(After->begin(), After->end(),
                                                [&](const Listed& e) { return e.name == entry.name; });
                return listed ? entry.name + " is listed with other fields than before"
                              : entry.name + " is no longer listed";
            }
        }
    }
    for (std::size_t i = 0; i < After->size(); ++i)
        if (!matched[i] && !IsNamed((*After)[i].name)) return (*After)[i].name + " is listed but was not there";
    std::vector<int64_t> named_at;
    if (Before)
        for (const Listed& entry : *Before)
            if (IsNamed(entry.name)) named_at.push_back(entry.offset);
    const std::size_t directory = detail::DirectoryStart(Old);
    for (const auto& entry : LocalEntries(Old, LocalBefore, IsNamed)) {
        const int64_t at = static_cast<int64_t>(entry.first), end = static_cast<int64_t>(entry.second);
        if (end > static_cast<int64_t>(directory) ||
            std::any_of(named_at.begin(), named_at.end(), [&](int64_t n) { return n >= at && n < end; }))
            continue;
        if (New.find(Old.substr(entry.first, entry.second - entry.first)) == std::string::npos)
            return "the entry at offset " + std::to_string(at) + " lost its bytes";
    }
    return {};
}

}  // namespace archive::rewrite_check
