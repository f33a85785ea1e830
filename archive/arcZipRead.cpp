// TZip on existing archives: reading the directory, copying kept entries,
// renaming entries, the swRead walk and the directory-editing interface.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "archive/arcZip.h"
#include "platform/core/ByteOrder.h"
#include "platform/os/Files.h"

namespace archive {

namespace {

constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr std::size_t kEndSearch = 22 + 65535;  // an end record and the longest comment
constexpr const char* kCommentTooLong = "a comment holds at most 65,535 bytes";
constexpr std::size_t kReadWindow = 256 * 1024;

bool read_at(TStream32& s, int64_t pos, void* buf, int64_t n) {
    if (n == 0) return true;
    if (s.Seek(pos, soFromBeginning) != pos) return false;
    return s.Read(buf, n) == n;
}

// Whether an extra field holds a ZIP64 block (header id 1).
bool has_zip64_extra(const uint8_t* p, std::size_t n) {
    std::size_t at = 0;
    while (at + 4 <= n) {
        if (core::get_le16(p + at) == 0x0001) return true;
        at += 4 + core::get_le16(p + at + 2);
    }
    return false;
}

// The data descriptor in the Avail bytes at D, after an entry whose CRC and
// sizes are given: 16 with the optional signature, 12 without it, 0 when
// none is there, -1 for one with 8-byte sizes (ZIP64).
int descriptor_length(const uint8_t* d, int64_t avail, uint32_t crc, uint32_t csize, uint32_t usize) {
    if (avail < 12) return 0;
    if (avail >= 16 && core::get_le32(d) == kDescriptorSig && core::get_le32(d + 4) == crc &&
        core::get_le32(d + 8) == csize && core::get_le32(d + 12) == usize)
        return 16;
    if (core::get_le32(d) == crc && core::get_le32(d + 4) == csize && core::get_le32(d + 8) == usize) return 12;
    if (avail >= 24 && core::get_le32(d) == kDescriptorSig && core::get_le32(d + 4) == crc &&
        core::get_le32(d + 8) == csize && core::get_le32(d + 12) == 0 && core::get_le32(d + 16) == usize &&
        core::get_le32(d + 20) == 0)
        return -1;
    return 0;
}

// A CRC or size field of a local header beside the value its entry has (its
// central record's, or its data descriptor's): the same, or, with the sizes
// after the data (flag bit 3), 0.
bool local_field_agrees(uint32_t Local, uint32_t Known, uint32_t Flags) {
    return Local == Known || ((Flags & 8) != 0 && Local == 0);
}

TZipCipher header_cipher() {
    uint32_t keys[3];
    HeaderKeyTriple(keys);
    TZipCipher c;
    c.SetKeys(keys[0], keys[1], keys[2]);
    return c;
}

int64_t mtime_ns(const std::string& path, int64_t& size) {
    const auto st = os::file_status(path);
    if (!st) {
        size = -1;
        return 0;
    }
    size = st->size;
    return st->mtime_ns;
}

}  // namespace

// ---- reading the directory ------------------------------------------------

bool TZip::ReadOld(TStream32& Old, int64_t Pos, void* Buffer, std::size_t Count) {
    if (Pos < 0 || Count == 0) return Count == 0;
    if (Count > kReadWindow / 2) {
        read_window_pos_ = -1;
        return read_at(Old, Pos, Buffer, static_cast<int64_t>(Count));
    }
    const int64_t have = static_cast<int64_t>(read_window_.size());
    if (read_window_pos_ < 0 || Pos < read_window_pos_ || Pos + static_cast<int64_t>(Count) > read_window_pos_ + have) {
        read_window_.resize(kReadWindow);
        if (Old.Seek(Pos, soFromBeginning) != Pos) return false;
        const int64_t n = Old.Read(read_window_.data(), static_cast<int64_t>(kReadWindow));
        read_window_.resize(static_cast<std::size_t>(std::max<int64_t>(n, 0)));
        read_window_pos_ = Pos;
        if (n < static_cast<int64_t>(Count)) return false;
    }
    std::memcpy(Buffer, read_window_.data() + (Pos - read_window_pos_), Count);
    return true;
}

TZip::DirRead TZip::ReadDirectory(TStream32& Old, TCompHeaderObj& List) {
    List.Clear();
    int64_t dir_at = -1;
    read_window_pos_ = -1;
    start_offset_ = -1;
    data_end_ = 0;
    empty_begins_ = 0;
    dir_problem_.clear();
    rebuilt_.clear();
    archive_size_ = Old.GetSize();
    // An empty file holds no archive, not even one without entries (a pass
    // that updates one never reads it: it writes a new archive).
    if (archive_size_ <= 0) return DirRead::NotArchive;

    // The end record: the one whose comment ends the file, searched
    // backwards through the last 22 + 65,535 bytes, so that the longest
    // archive comment still finds it. A record whose comment ends elsewhere
    // belongs to something else (an archive in front of this one, or bytes
    // of a comment).
    const std::size_t window = static_cast<std::size_t>(std::min<int64_t>(archive_size_, kEndSearch));
    std::vector<uint8_t> tail(window);
    const int64_t tail_pos = archive_size_ - static_cast<int64_t>(window);
    uint8_t end[22];
    int64_t end_pos = -1;
    if (window >= 22 && read_at(Old, tail_pos, tail.data(), static_cast<int64_t>(window))) {
        const int64_t at = EndRecordEnding(tail.data(), window, end);
        if (at >= 0) end_pos = tail_pos + at;
    }
    if (end_pos >= 0) {
        const std::size_t at = static_cast<std::size_t>(end_pos - tail_pos);
        List.ArchiveComment.assign(reinterpret_cast<const char*>(&tail[at + 22]), core::get_le16(end + 20));
        // ZIP64 records: a locator in front of the end record, or the
        // saturated sizes that point to them. Counts of 0xFFFF without a
        // locator are plain counts: an archive may hold 65,535 entries.
        if (end_pos >= 20 && at >= 20 && core::get_le32(&tail[at - 20]) == kZip64LocatorSig) return DirRead::Zip64;
        if (end_pos >= 20 && at < 20) {
            uint8_t loc[4];
            if (read_at(Old, end_pos - 20, loc, 4) && core::get_le32(loc) == kZip64LocatorSig) return DirRead::Zip64;
        }
        if (core::get_le32(end + 12) == 0xFFFFFFFFu || core::get_le32(end + 16) == 0xFFFFFFFFu) return DirRead::Zip64;
        if (core::get_le16(end + 4) != 0 || core::get_le16(end + 6) != 0 || core::get_le16(end + 8) != core::get_le16(end + 10))
            return DirRead::Unsupported;  // one volume of a multi-disk archive
        const DirRead central = ReadCentralDirectory(Old, List, end, end_pos);
        if (central != DirRead::Damaged) return central;
        // A damaged central directory: the entries are found through
        // their local headers instead, up to where it begins.
        rebuilt_ = dir_problem_.empty() ? "the central directory is damaged" : dir_problem_;
        const std::string comment_bytes = List.ArchiveComment;
        List.Clear();
        List.ArchiveComment = comment_bytes;
        dir_at = std::min<int64_t>(core::get_le32(end + 16), end_pos);
    }
    dir_problem_.clear();
    const DirRead walked = WalkLocalHeaders(Old, List, dir_at);
    if (walked != DirRead::Ok) return walked;
    // What follows the walk's end is the directory: an entry there is one
    // the walk did not read.
    int64_t unread = 0;
    if (LocalSignatureIn(Old, data_end_, archive_size_, unread)) {
        dir_problem_ = "the entry at offset " + std::to_string(unread) + " lies after the central directory at offset " +
                       std::to_string(data_end_);
        return DirRead::Disagrees;
    }
    if (end_pos < 0) {
        end_pos = FindDamagedEndRecord(Old, List);
        rebuilt_ = end_pos >= 0 ? "the end record is damaged" : "no end record ends the file";
    }
    KeepIntactRecords(Old, List, data_end_, end_pos >= 0 ? end_pos : archive_size_);
    return DirRead::Ok;
}

int64_t TZip::EndRecordEnding(const uint8_t* Bytes, std::size_t Count, uint8_t* End) {
    if (Count < 22) return -1;
    for (std::size_t at = Count - 22 + 1; at-- > 0;) {
        const uint32_t sig = core::get_le32(Bytes + at);
        if (sig != kEndSig && sig != kEndSigPL) continue;
        std::memcpy(End, Bytes + at, 22);
        if (sig == kEndSigPL) {
            TZipCipher c = header_cipher();
            c.Decrypt(End + 4, 18);
        }
        if (at + 22 + core::get_le16(End + 20) == Count) return static_cast<int64_t>(at);
    }
    return -1;
}

int64_t TZip::FindDamagedEndRecord(TStream32& Old, TCompHeaderObj& List) {
    // An end record whose signature or comment length is damaged, or which
    // is cut short, is still known by its other fields: no disk numbers, the
    // walk's entry count, a directory beginning where the walk ended and
    // reaching the record. What its comment length leaves of the file is
    // the archive comment.
    const int64_t from = std::max<int64_t>(data_end_, archive_size_ - static_cast<int64_t>(kEndSearch));
    if (archive_size_ - from < 16) return -1;
    std::vector<uint8_t> buf(static_cast<std::size_t>(archive_size_ - from));
    if (!read_at(Old, from, buf.data(), static_cast<int64_t>(buf.size()))) return -1;
    const uint32_t count = static_cast<uint32_t>(List.Count());
    for (std::size_t at = 0; at + 16 <= buf.size(); ++at) {
        const uint8_t* e = &buf[at];
        const int64_t pos = from + static_cast<int64_t>(at);
        if (core::get_le32(e + 12) != static_cast<uint32_t>(pos - data_end_) || core::get_le16(e + 4) != 0 ||
            core::get_le16(e + 6) != 0 || core::get_le16(e + 8) != count || core::get_le16(e + 10) != count)
            continue;
        const std::size_t have = buf.size() - at;
        if (have >= 20 && core::get_le32(e + 16) != static_cast<uint32_t>(data_end_)) continue;
        if (have > 22) {
            const std::size_t comment = std::min<std::size_t>(core::get_le16(e + 20), have - 22);
            List.ArchiveComment.assign(reinterpret_cast<const char*>(e + 22), comment);
        }
        return pos;
    }
    return -1;
}

bool TZip::PrefixIsArchive(TStream32& Old, int64_t Length) {
    // Bytes in front of the entries are a stub, kept as they are; but when
    // they end with the end record of an archive that has entries, two
    // archives were joined, and reading only the last would lose the first.
    const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(Length, kEndSearch));
    if (n < 22) return false;
    std::vector<uint8_t> buf(n);
    if (!read_at(Old, Length - static_cast<int64_t>(n), buf.data(), static_cast<int64_t>(n))) return false;
    uint8_t end[22];
    if (EndRecordEnding(buf.data(), n, end) < 0 || core::get_le16(end + 10) == 0) return false;
    dir_problem_ = "another archive ends at offset " + std::to_string(Length) + ", in front of this one";
    return true;
}

TZip::DirRead TZip::ReadCentralDirectory(TStream32& Old, TCompHeaderObj& List, const uint8_t* End, int64_t EndPos) {
    const uint32_t count = core::get_le16(End + 10);
    const int64_t cd_size = core::get_le32(End + 12), cd_offset = core::get_le32(End + 16);
    // The directory ends where the end record begins. When it begins
    // further on than the end record says, the archive was appended to
    // other bytes (a stub joined in front): its offsets count from there.
    const int64_t cd_at = EndPos - cd_size;
    const int64_t shift = cd_at - cd_offset;
    if (cd_at < 0 || shift < 0) {
        dir_problem_ = "the central directory runs into the end record";
        return DirRead::Damaged;
    }
    if (count == 0) {
        if (cd_size != 0) return DirRead::Damaged;
        if (PrefixIsArchive(Old, cd_at)) return DirRead::Disagrees;
        // No entry is listed, so none may be between where the archive
        // begins and its directory; bytes in front of an archive whose end
        // record puts its directory at a smaller offset are another's (a
        // self-extractor's stub, whose code may hold a signature), as they
        // are in front of a first entry.
        int64_t unlisted = 0;
        if (LocalSignatureIn(Old, shift, cd_at, unlisted)) {
            dir_problem_ = "the entry at offset " + std::to_string(unlisted) + " is not in the central directory";
            return DirRead::Disagrees;
        }
        data_end_ = cd_at;
        start_offset_ = cd_at;
        empty_begins_ = shift;
        return DirRead::Ok;
    }
    std::vector<uint8_t> cd(static_cast<std::size_t>(cd_size));
    if (!read_at(Old, cd_at, cd.data(), cd_size)) return DirRead::Damaged;
    if (cd.size() < 4 || (core::get_le32(cd.data()) != kCentralSig && core::get_le32(cd.data()) != kCentralSigPL)) {
        dir_problem_ = "no central directory at offset " + std::to_string(cd_at) + ", where the end record puts it";
        return DirRead::Damaged;
    }
    List.Reserve(static_cast<int>(count) + 16);
    std::size_t at = 0;
    int64_t first = cd_at;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t sig = at + 46 <= cd.size() ? core::get_le32(&cd[at]) : 0;
        if (sig != kCentralSig && sig != kCentralSigPL) {
            dir_problem_ = "central record " + std::to_string(n + 1) + " of " + std::to_string(count) +
                           " is damaged or missing";
            return DirRead::Damaged;
        }
        const bool pl = sig == kCentralSigPL;
        TCompHeaderObj::Header image{};
        std::memcpy(image.data(), &cd[at], 46);
        TZipCipher cipher = header_cipher();
        if (pl) cipher.Decrypt(image.data() + 4, 42);
        const std::size_t name_len = core::get_le16(image.data() + 28), extra_len = core::get_le16(image.data() + 30),
                          comment_len = core::get_le16(image.data() + 32);
        if (at + 46 + name_len + extra_len + comment_len > cd.size()) {
            dir_problem_ = "central record " + std::to_string(n + 1) + " runs past the central directory";
            return DirRead::Damaged;
        }
        std::string raw(reinterpret_cast<const char*>(&cd[at + 46]), name_len);
        if (pl) cipher.Decrypt(raw.data(), raw.size());
        const uint8_t* extra = &cd[at + 46 + name_len];
        const uint32_t csize = core::get_le32(image.data() + 20), usize = core::get_le32(image.data() + 24),
                       stored_offset = core::get_le32(image.data() + 42);
        if (csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu || stored_offset == 0xFFFFFFFFu ||
            core::get_le16(image.data() + 34) == 0xFFFF || has_zip64_extra(extra, extra_len))
            return DirRead::Zip64;
        if (core::get_le16(image.data() + 34) != 0) return DirRead::Unsupported;
        const int64_t offset = stored_offset + shift;
        if (offset + 30 + static_cast<int64_t>(csize) > cd_at) {
            dir_problem_ = "the entry at offset " + std::to_string(offset) + " runs into the central directory";
            return DirRead::Damaged;
        }
        if (offset > TZip::kZip64Marker) return DirRead::Zip64;  // no 32-bit offset holds it
        // Offsets are kept from the file's start: a rewrite makes them so.
        core::put_le32(image.data() + 42, static_cast<uint32_t>(offset));
        TCompFileInfo info;
        info.Status = esKeep;
        info.FromArchive = true;
        info.Offset = info.OldOffset = offset;
        info.HeaderEncrypted = pl ? 1 : 0;
        info.Extra.assign(reinterpret_cast<const char*>(extra), extra_len);
        info.Comment.assign(reinterpret_cast<const char*>(extra + extra_len), comment_len);
        info.RawName = raw;
        info.SourceSize = usize;
        const bool utf8 = (core::get_le16(image.data() + 8) & 0x800) != 0;
        // Made on Unix (zip, this writer's names that are no UTF-8): the
        // name is its own bytes, not code page 850.
        const bool native = image[5] == 3;
        List.AddEntry(std::move(info), OemToAnsiName(raw, TranslateOemChar, utf8, native), 46, 0, image.data());
        archive_total_ += csize;
        first = std::min<int64_t>(first, offset);
        at += 46 + name_len + extra_len + comment_len;
    }
    // Records past the count the end record gives: entries the count leaves out.
    uint32_t records = count;
    for (std::size_t more = at; more + 46 <= cd.size();) {
        const uint32_t sig = core::get_le32(&cd[more]);
        if (sig != kCentralSig && sig != kCentralSigPL) break;
        ++records;
        uint8_t lengths[6];
        std::memcpy(lengths, &cd[more + 28], 6);
        if (sig == kCentralSigPL) {
            TZipCipher cipher = header_cipher();
            uint8_t head[42];
            std::memcpy(head, &cd[more + 4], 42);
            cipher.Decrypt(head, 42);
            std::memcpy(lengths, head + 24, 6);
        }
        more += 46 + core::get_le16(lengths) + core::get_le16(lengths + 2) + core::get_le16(lengths + 4);
    }
    if (records != count) {
        dir_problem_ = "the end record counts " + std::to_string(count) + " entries, the central directory holds " +
                       std::to_string(records);
        return DirRead::Disagrees;
    }
    if (at != cd.size()) {
        dir_problem_ = std::to_string(cd.size() - at) + " bytes lie between the central directory and the end record";
        return DirRead::Damaged;
    }
    if (PrefixIsArchive(Old, first)) return DirRead::Disagrees;
    const DirRead agree = CheckEntriesAgree(Old, List, cd_at);
    if (agree != DirRead::Ok) return agree;
    data_end_ = cd_at;
    start_offset_ = first;
    return DirRead::Ok;
}

TZip::DirRead TZip::CheckEntriesAgree(TStream32& Old, TCompHeaderObj& List, int64_t CdOffset) {
    std::vector<int> order(static_cast<std::size_t>(List.Count()));
    for (int i = 0; i < List.Count(); ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(),
              [&List](int a, int b) { return List.EntryInfo(a).OldOffset < List.EntryInfo(b).OldOffset; });
    int64_t pos = order.empty() ? CdOffset : List.EntryInfo(order.front()).OldOffset;
    int previous = -1;
    const auto disagree = [this](std::string problem) {
        dir_problem_ = std::move(problem);
        return DirRead::Disagrees;
    };
    // The entries, in offset order, must cover every byte from the first
    // local header to the directory: a gap, an overlap or a local header
    // that says otherwise than its central record is a second story.
    const auto gap_before = [&](int64_t to) {
        int64_t unlisted = 0;
        if (LocalSignatureIn(Old, pos, to, unlisted))
            return disagree("the entry at offset " + std::to_string(unlisted) + " is not in the central directory");
        return disagree(std::to_string(to - pos) + " bytes at offset " + std::to_string(pos) + " belong to no entry");
    };
    for (const int i : order) {
        const int64_t at = List.EntryInfo(i).OldOffset;
        if (previous >= 0 && at == List.EntryInfo(previous).OldOffset)
            return disagree("two central records name the entry at offset " + std::to_string(at));
        if (at < pos)
            return disagree("the entries at offsets " + std::to_string(List.EntryInfo(previous).OldOffset) + " and " +
                            std::to_string(at) + " overlap");
        if (at > pos) return gap_before(at);
        uint8_t h[30];
        const uint32_t sig = ReadOld(Old, at, h, 30) ? core::get_le32(h) : 0;
        if (sig != kLocalSig && sig != kLocalSigPL)
            return disagree("no entry begins at offset " + std::to_string(at) + ", where the central directory puts " +
                            List.Name(i));
        TZipCipher c = header_cipher();
        if (sig == kLocalSigPL) c.Decrypt(h + 4, 26);
        const TCompHeaderObj::Header& image = List.HeaderCopy(i);
        const int64_t name_len = core::get_le16(h + 26);
        std::string name(static_cast<std::size_t>(name_len), '\0');
        if (at + 30 + name_len > CdOffset || !ReadOld(Old, at + 30, name.data(), name.size()))
            return disagree("the local header of " + List.Name(i) + " runs into the central directory");
        if (sig == kLocalSigPL) c.Decrypt(name.data(), name.size());
        // Sizes kept in a ZIP64 block (as zip writes an entry it streams,
        // whose size it cannot know in advance) are ZIP64, not a second story.
        if (core::get_le32(h + 18) == 0xFFFFFFFFu || core::get_le32(h + 22) == 0xFFFFFFFFu) return DirRead::Zip64;
        if (const std::size_t extra_len = core::get_le16(h + 28); extra_len > 0 && sig == kLocalSig) {
            std::vector<uint8_t> extra(extra_len);
            if (at + 30 + name_len + static_cast<int64_t>(extra_len) <= CdOffset &&
                ReadOld(Old, at + 30 + name_len, extra.data(), extra_len) && has_zip64_extra(extra.data(), extra_len))
                return DirRead::Zip64;
        }
        const uint32_t flags = core::get_le16(image.data() + 8);
        bool same = name == List.EntryInfo(i).RawName && core::get_le16(h + 6) == flags &&
                    core::get_le16(h + 8) == core::get_le16(image.data() + 10) && (sig == kLocalSigPL) == (List.EntryInfo(i).HeaderEncrypted != 0);
        // CRC and sizes: the local header's, or with a data descriptor (flag
        // bit 3) zero there and given after the data.
        for (int field = 0; field < 3 && same; ++field)
            same = local_field_agrees(core::get_le32(h + 14 + 4 * field), core::get_le32(image.data() + 16 + 4 * field), flags);
        if (!same)
            return disagree("the local header at offset " + std::to_string(at) + " does not describe " + List.Name(i) +
                            " as its central record does");
        int64_t end = at + 30 + name_len + core::get_le16(h + 28) + core::get_le32(image.data() + 20);
        if (end > CdOffset) return disagree("the entry " + List.Name(i) + " runs into the central directory");
        if (flags & 8) {
            // The data descriptor, with its signature or without.
            const uint32_t crc = core::get_le32(image.data() + 16), csize = core::get_le32(image.data() + 20),
                           usize = core::get_le32(image.data() + 24);
            uint8_t d[24] = {};
            const int64_t avail = std::min<int64_t>(24, CdOffset - end);
            const int length =
                avail >= 12 && ReadOld(Old, end, d, static_cast<std::size_t>(avail)) ? descriptor_length(d, avail, crc, csize, usize) : 0;
            if (length < 0) return DirRead::Zip64;
            if (length == 0) return disagree("no data descriptor follows the data of " + List.Name(i));
            end += length;
        }
        pos = end;
        previous = i;
    }
    if (pos < CdOffset) return gap_before(CdOffset);
    return DirRead::Ok;
}

bool TZip::LocalSignatureIn(TStream32& Old, int64_t From, int64_t To, int64_t& At) {
    const int64_t chunk = 64 * 1024;
    std::vector<uint8_t> buf;
    for (int64_t scan = From; scan + 4 <= To; scan += chunk) {
        const int64_t n = std::min<int64_t>(chunk + 3, To - scan);
        buf.resize(static_cast<std::size_t>(n));
        if (!read_at(Old, scan, buf.data(), n)) return false;
        for (int64_t i = 0; i + 4 <= n; ++i) {
            const uint32_t sig = core::get_le32(&buf[static_cast<std::size_t>(i)]);
            if (sig == kLocalSig || sig == kLocalSigPL) {
                At = scan + i;
                return true;
            }
        }
    }
    return false;
}

void TZip::KeepIntactRecords(TStream32& Old, TCompHeaderObj& List, int64_t From, int64_t To) {
    if (From < 0 || To <= From || List.Count() == 0) return;
    std::vector<uint8_t> cd(static_cast<std::size_t>(To - From));
    if (!read_at(Old, From, cd.data(), To - From)) return;
    std::unordered_map<int64_t, int> at_offset;
    for (int i = 0; i < List.Count(); ++i) at_offset.emplace(List.EntryInfo(i).OldOffset, i);
    for (std::size_t at = 0; at + 46 <= cd.size(); ++at) {
        const uint32_t sig = core::get_le32(&cd[at]);
        if (sig != kCentralSig && sig != kCentralSigPL) continue;
        TCompHeaderObj::Header image{};
        std::memcpy(image.data(), &cd[at], 46);
        TZipCipher cipher = header_cipher();
        if (sig == kCentralSigPL) cipher.Decrypt(image.data() + 4, 42);
        const std::size_t name_len = core::get_le16(image.data() + 28), extra_len = core::get_le16(image.data() + 30),
                          comment_len = core::get_le16(image.data() + 32);
        if (at + 46 + name_len > cd.size()) continue;
        const auto found = at_offset.find(core::get_le32(image.data() + 42));
        if (found == at_offset.end()) continue;
        const int i = found->second;
        std::string raw(reinterpret_cast<const char*>(&cd[at + 46]), name_len);
        if (sig == kCentralSigPL) cipher.Decrypt(raw.data(), raw.size());
        TCompFileInfo& info = List.EntryInfo(i);
        TCompHeaderObj::Header& walked = List.HeaderCopy(i);
        // The record of this entry: the same name, flags, method, CRC and
        // sizes as its local header, at its offset.
        if (raw != info.RawName || (sig == kCentralSigPL) != (info.HeaderEncrypted != 0) ||
            std::memcmp(image.data() + 8, walked.data() + 8, 4) != 0 ||
            std::memcmp(image.data() + 16, walked.data() + 16, 12) != 0)
            continue;
        // Whole: the next record, the end record or the directory's end
        // follows it (a damaged length would take in bytes of the next),
        // and on this disk: a record that puts its entry on another is no
        // whole record of this archive's (a rewrite would carry a disk
        // number that makes the archive one volume of several).
        const std::size_t next = at + 46 + name_len + extra_len + comment_len;
        bool whole = next <= cd.size() && core::get_le16(image.data() + 34) == 0;
        if (whole && next < cd.size()) {
            const uint32_t after = next + 4 <= cd.size() ? core::get_le32(&cd[next]) : 0;
            whole = after == kCentralSig || after == kCentralSigPL || after == kEndSig || after == kEndSigPL;
        }
        if (!whole) {
            // Its lengths or disk number are damaged; what its fixed part
            // says of the entry still holds: the system it was made on and
            // its attributes (a Unix mode among them). The extra field
            // stays the local header's.
            std::memcpy(walked.data() + 4, image.data() + 4, 2);
            std::memcpy(walked.data() + 36, image.data() + 36, 6);
            const bool utf8 = (core::get_le16(walked.data() + 8) & 0x800) != 0;
            List.SetName(i, OemToAnsiName(raw, TranslateOemChar, utf8, walked[5] == 3));
            continue;
        }
        const uint8_t* extra = &cd[at + 46 + name_len];
        info.Extra.assign(reinterpret_cast<const char*>(extra), extra_len);
        info.Comment.assign(reinterpret_cast<const char*>(extra + extra_len), comment_len);
        walked = image;
        const bool utf8 = (core::get_le16(image.data() + 8) & 0x800) != 0;
        List.SetName(i, OemToAnsiName(raw, TranslateOemChar, utf8, image[5] == 3));
        at += 46 + name_len + extra_len + comment_len - 1;
    }
}

TZip::DirRead TZip::WalkLocalHeaders(TStream32& Old, TCompHeaderObj& List, int64_t DirAt) {
    int64_t pos = 0;
    const auto cut_short = [this](int64_t at) {
        dir_problem_ = "the file ends at offset " + std::to_string(archive_size_) + ", inside the entry at offset " +
                       std::to_string(at);
        return DirRead::Damaged;
    };
    for (;;) {
        uint8_t h[30];
        if (pos == archive_size_) break;
        if (pos + 4 > archive_size_ || !ReadOld(Old, pos, h, 4)) return cut_short(pos);
        const uint32_t sig = core::get_le32(h);
        if (sig != kLocalSig && sig != kLocalSigPL) break;  // the directory or foreign bytes: the walk ends
        if (pos + 30 > archive_size_ || !ReadOld(Old, pos, h, 30)) return cut_short(pos);
        const bool pl = sig == kLocalSigPL;
        TZipCipher cipher = header_cipher();
        if (pl) cipher.Decrypt(h + 4, 26);
        const int64_t name_len = core::get_le16(h + 26), extra_len = core::get_le16(h + 28);
        if (pos + 30 + name_len + extra_len > archive_size_) return cut_short(pos);
        std::string raw(static_cast<std::size_t>(name_len), '\0');
        std::string extra(static_cast<std::size_t>(extra_len), '\0');
        if (!ReadOld(Old, pos + 30, raw.data(), raw.size()) ||
            !ReadOld(Old, pos + 30 + name_len, extra.data(), extra.size()))
            return DirRead::Damaged;
        if (pl) cipher.Decrypt(raw.data(), raw.size());
        const uint16_t flags = static_cast<uint16_t>(core::get_le16(h + 6));
        uint32_t crc = core::get_le32(h + 14), csize = core::get_le32(h + 18), usize = core::get_le32(h + 22);
        if (csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu ||
            has_zip64_extra(reinterpret_cast<const uint8_t*>(extra.data()), extra.size()))
            return DirRead::Zip64;
        const int64_t data = pos + 30 + name_len + extra_len;
        int64_t descriptor = 0;
        if (flags & 8) {
            // Sizes follow the data: find the descriptor whose compressed
            // size is the distance from the data's start.
            bool found = false;
            if (csize == 0) {
                std::vector<uint8_t> buf;
                const int64_t chunk = 64 * 1024;
                for (int64_t scan = data; scan + 16 <= archive_size_ && !found; scan += chunk) {
                    const int64_t n = std::min<int64_t>(chunk + 15, archive_size_ - scan);
                    buf.resize(static_cast<std::size_t>(n));
                    if (!read_at(Old, scan, buf.data(), n)) return DirRead::Damaged;
                    for (int64_t i = 0; i + 16 <= n; ++i) {
                        const uint8_t* d = &buf[static_cast<std::size_t>(i)];
                        if (core::get_le32(d) == kDescriptorSig && core::get_le32(d + 8) == static_cast<uint32_t>(scan + i - data)) {
                            crc = core::get_le32(d + 4);
                            csize = core::get_le32(d + 8);
                            usize = core::get_le32(d + 12);
                            descriptor = 16;
                            found = true;
                            break;
                        }
                    }
                    read_window_pos_ = -1;
                }
            } else {
                uint8_t d[16];
                const int64_t at = data + csize;
                if (at + 16 <= archive_size_ && ReadOld(Old, at, d, 16) && core::get_le32(d) == kDescriptorSig &&
                    core::get_le32(d + 8) == csize) {
                    crc = core::get_le32(d + 4);
                    usize = core::get_le32(d + 12);
                    descriptor = 16;
                    found = true;
                } else if (at + 12 <= archive_size_ && ReadOld(Old, at, d, 12) && core::get_le32(d + 4) == csize) {
                    crc = core::get_le32(d);
                    usize = core::get_le32(d + 8);
                    descriptor = 12;
                    found = true;
                }
            }
            if (!found) {
                dir_problem_ = "no data descriptor follows the entry at offset " + std::to_string(pos);
                return DirRead::Damaged;
            }
            // What the local header gives beside the descriptor must agree
            // with it, by the rule the directory's own reader applies.
            const uint32_t given[3] = {crc, csize, usize};
            for (int field = 0; field < 3; ++field) {
                if (local_field_agrees(core::get_le32(h + 14 + 4 * field), given[field], flags)) continue;
                dir_problem_ = "the local header at offset " + std::to_string(pos) + " does not describe " +
                               OemToAnsiName(raw, TranslateOemChar, (flags & 0x800) != 0) +
                               " as its data descriptor does";
                return DirRead::Damaged;
            }
        }
        const int64_t next = data + csize + descriptor;
        if (next > archive_size_) return cut_short(pos);
        TCompHeaderObj::Header image{};
        core::put_le32(image.data(), kCentralSig);
        core::put_le16(image.data() + 4, 20);
        std::memcpy(image.data() + 6, h + 4, 26);  // version needed, flags ... extra length
        core::put_le32(image.data() + 16, crc);
        core::put_le32(image.data() + 20, csize);
        core::put_le32(image.data() + 24, usize);
        const bool folder = !raw.empty() && raw.back() == '/';
        core::put_le32(image.data() + 38, folder ? 0x10 : 0x20);
        core::put_le32(image.data() + 42, static_cast<uint32_t>(pos));
        TCompFileInfo info;
        info.Status = esKeep;
        info.FromArchive = true;
        info.Offset = info.OldOffset = pos;
        info.HeaderEncrypted = pl ? 1 : 0;
        info.Extra = extra;
        info.RawName = raw;
        info.SourceSize = usize;
        const bool utf8 = (flags & 0x800) != 0;
        List.AddEntry(info, OemToAnsiName(raw, TranslateOemChar, utf8), 46, 0, image.data());
        archive_total_ += csize;
        if (start_offset_ < 0) start_offset_ = pos;
        pos = next;
    }
    data_end_ = pos;
    if (List.Count() == 0) {
        // Not one entry: only an archive without entries may be updated.
        uint8_t sig[4];
        if (!(archive_size_ >= 22 && read_at(Old, pos, sig, 4) && core::get_le32(sig) == kEndSig)) return DirRead::NotArchive;
        start_offset_ = pos;
        return DirRead::Ok;
    }
    // The walk proves its entries only when it ends where the directory
    // begins: a central header or the end record, not before the offset an
    // end record gives, or the end of the file. Anything else is a damaged
    // local header, and the entries after it would be lost.
    const auto damaged_at = [this, pos] {
        dir_problem_ = "the entry at offset " + std::to_string(pos) + " is damaged";
        return DirRead::Damaged;
    };
    if (pos < DirAt) return damaged_at();
    if (pos < archive_size_) {
        uint8_t sig[4];
        if (!read_at(Old, pos, sig, 4)) return damaged_at();
        const uint32_t at = core::get_le32(sig);
        if (at != kCentralSig && at != kCentralSigPL && at != kEndSig && at != kEndSigPL) return damaged_at();
    }
    return DirRead::Ok;
}

void TZip::ReportDirRead(DirRead Result) {
    switch (Result) {
        case DirRead::Ok:
            // Read from the local headers: said, and the reader goes on.
            if (!rebuilt_.empty()) ReportError(archive_file_, rebuilt_, "0", E_REBUILT);
            return;
        case DirRead::Zip64: ReportError(archive_file_, "", "0", E_ZIP64); return;
        case DirRead::Damaged:
        case DirRead::Disagrees: ReportError(archive_file_, dir_problem_, "0", E_DAMAGED); return;
        case DirRead::NotArchive:
        case DirRead::Unsupported: ReportError(archive_file_, "", "0", E_INVALIDARC); return;
    }
}

bool TZip::ReadArchiveDirectory(TStream32& Old, TCompHeaderObj& List) {
    const DirRead result = ReadDirectory(Old, List);
    ReportDirRead(result);
    if (result != DirRead::Ok) {
        List.Clear();
        return false;
    }
    if (Switch == swDelete) {
        const std::vector<std::string> masks = Lines(FileSpec);
        // Names compared as Linux names are matched as the shell matches
        // them: a dot of the mask is one the name must have ("Makefile.*"
        // leaves "Makefile"), so a delete removes nothing the user did not
        // name. Otherwise a name without a dot matches as if it ended in
        // one, as on Windows.
        const bool windows_dots = !MatchCase;
        for (int i = 0; i < List.Count(); ++i) {
            const std::string& name = List.Name(i);
            for (const auto& line : masks) {
                if (line.empty()) continue;
                const std::string mask = PathArguments ? line : NormalizeSeparators(line);
                bool match = MatchesMask(name, mask, MatchCase, windows_dots);
                if (!match && windows_dots && mask.find('.') != std::string::npos && name.find('.') == std::string::npos)
                    match = MatchesMask(name + ".", mask, MatchCase);
                if (!match) continue;
                if (!IsExcluded(name, "")) {
                    List.EntryInfo(i).Status = esDeleted;
                    ++files_deleted_;
                }
                break;
            }
        }
    }
    return true;
}

// ---- copying entries ------------------------------------------------------

void TZip::Damaged(const std::string& EntryName, int Code) {
    ReportError(archive_file_, EntryName, "0", Code);
    throw EReported(ErrorText(Code));
}

void TZip::ReadOldLocalHeader(TStream32& Old, int Index, TCompHeaderObj& List, std::array<uint8_t, 30>& Header) {
    const TCompFileInfo& info = List.EntryInfo(Index);
    // A kept entry must start where the directory says it does.
    if (!ReadOld(Old, info.OldOffset, Header.data(), 30)) Damaged(List.Name(Index));
    const uint32_t sig = core::get_le32(Header.data());
    if (sig != kLocalSig && sig != kLocalSigPL) Damaged(List.Name(Index));
    if (sig == kLocalSigPL) {
        TZipCipher c = header_cipher();
        c.Decrypt(Header.data() + 4, 26);
    }
    const std::size_t extra_len = core::get_le16(Header.data() + 28);
    const uint32_t flags = core::get_le16(Header.data() + 6);
    if (!(flags & 8) && (core::get_le32(Header.data() + 18) == 0xFFFFFFFFu || core::get_le32(Header.data() + 22) == 0xFFFFFFFFu))
        Damaged(List.Name(Index), E_ZIP64);
    if (extra_len > 0) {
        std::vector<uint8_t> extra(extra_len);
        if (!ReadOld(Old, info.OldOffset + 30 + core::get_le16(Header.data() + 26), extra.data(), extra_len))
            Damaged(List.Name(Index));
        if (has_zip64_extra(extra.data(), extra_len)) Damaged(List.Name(Index), E_ZIP64);
    }
}

int64_t TZip::DescriptorLength(TStream32& Old, int64_t At, int Index, TCompHeaderObj& List) {
    const TCompHeaderObj::Header& image = List.HeaderCopy(Index);
    if (!(core::get_le16(image.data() + 8) & 8)) return 0;
    const uint32_t crc = core::get_le32(image.data() + 16), csize = core::get_le32(image.data() + 20), usize = core::get_le32(image.data() + 24);
    uint8_t d[24] = {};
    const int64_t avail = std::min<int64_t>(24, data_end_ - At);
    const int length =
        avail >= 12 && ReadOld(Old, At, d, static_cast<std::size_t>(avail)) ? descriptor_length(d, avail, crc, csize, usize) : 0;
    if (length < 0) Damaged(List.Name(Index), E_ZIP64);  // 8-byte sizes
    if (length == 0) Damaged(List.Name(Index));
    return length;
}

void TZip::WriteArchivePrefix(TStream32& Old, TStream32& Out) {
    run_length_ = 0;
    if (start_offset_ <= 0) return;
    Old.SetPosition(0);
    Out.Seek(0, soFromEnd);
    Out.CopyFrom(Old, nullptr, start_offset_, {});
}

void TZip::CopyEntry(TStream32& Old, TStream32& Out, int Index, TCompHeaderObj& List) {
    std::array<uint8_t, 30> local{};
    ReadOldLocalHeader(Old, Index, List, local);
    TCompFileInfo& info = List.EntryInfo(Index);
    TCompHeaderObj::Header& image = List.HeaderCopy(Index);
    // The central directory's sizes count: with a data descriptor the local
    // header may hold 0.
    int64_t length = 30 + core::get_le16(local.data() + 26) + core::get_le16(local.data() + 28) + core::get_le32(image.data() + 20);
    length += DescriptorLength(Old, info.OldOffset + length, Index, List);
    if (info.OldOffset + length > data_end_) Damaged(List.Name(Index));
    if (run_length_ > 0 && info.OldOffset != run_start_ + run_length_) FinishEntryCopies(Old, Out);
    if (run_length_ == 0) {
        run_start_ = info.OldOffset;
        run_out_ = Out.Seek(0, soFromEnd);
    }
    const int64_t offset = run_out_ + run_length_;
    if (offset >= kZip64Marker) RaiseError(archive_file_, List.Name(Index), "0", E_WRITE);
    info.Offset = offset;
    core::put_le32(image.data() + 42, static_cast<uint32_t>(offset));
    run_length_ += length;
}

void TZip::FinishEntryCopies(TStream32& Old, TStream32& Out) {
    if (run_length_ == 0) return;
    const int64_t length = run_length_;
    run_length_ = 0;
    Old.SetPosition(run_start_);
    Out.Seek(0, soFromEnd);
    Out.CopyFrom(Old, &cancel_, length, {});
    read_window_pos_ = -1;
}

void TZip::RenameEntry(TStream32& Old, TStream32& Out, int Index, TCompHeaderObj& List) {
    FinishEntryCopies(Old, Out);
    std::array<uint8_t, 30> local{};
    ReadOldLocalHeader(Old, Index, List, local);
    TCompFileInfo& info = List.EntryInfo(Index);
    TCompHeaderObj::Header& image = List.HeaderCopy(Index);
    entry_name_ = List.Name(Index);
    const StoredName name = EntryNameBytes(List.Name(Index));
    if (name.bytes.size() > 0xFFFF) RaiseError(archive_file_, List.Name(Index), "0", E_WRITE);
    const int64_t old_name_len = core::get_le16(local.data() + 26), extra_len = core::get_le16(local.data() + 28);
    int64_t rest = extra_len + core::get_le32(image.data() + 20);
    rest += DescriptorLength(Old, info.OldOffset + 30 + old_name_len + rest, Index, List);
    if (info.OldOffset + 30 + old_name_len + rest > data_end_) Damaged(List.Name(Index));

    // The language flag follows the new name, in both headers.
    const uint32_t flags = (core::get_le16(local.data() + 6) & ~0x800u) | (name.utf8 ? 0x800u : 0u);
    core::put_le16(local.data() + 6, flags);
    core::put_le16(image.data() + 8, flags);
    if (name.utf8 || name.native) MarkMadeOnUnix(image);
    core::put_le16(local.data() + 26, static_cast<uint32_t>(name.bytes.size()));
    std::string bytes(reinterpret_cast<const char*>(local.data()), 30);
    bytes += name.bytes;
    if (info.HeaderEncrypted) {
        TZipCipher c = header_cipher();
        c.Encrypt(bytes.data() + 4, bytes.size() - 4);
    }
    const int64_t offset = Out.Seek(0, soFromEnd);
    if (offset >= kZip64Marker) RaiseError(archive_file_, List.Name(Index), "0", E_WRITE);
    try {
        Out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        Old.SetPosition(info.OldOffset + 30 + old_name_len);
        if (rest > 0) Out.CopyFrom(Old, &cancel_, rest, {});
    } catch (const EStreamError&) {
        RaiseError(archive_file_, List.Name(Index), "0", E_WRITE);
        throw;
    }
    read_window_pos_ = -1;
    info.Offset = offset;
    info.RawName = name.bytes;
    core::put_le32(image.data() + 42, static_cast<uint32_t>(offset));
}

// ---- the swRead walk ------------------------------------------------------

void TZip::ListArchive(TStream32& Old) {
    TCompHeaderObj list;
    const DirRead result = ReadDirectory(Old, list);
    ReportDirRead(result);
    if (result != DirRead::Ok) return;
    for (int i = 0; i < list.Count() && !cancel_; ++i) {
        ReadEntryHook(list.Name(i));
        ++file_number_;
        ReportFromHeader(list, i);
        report_.Comment = list.EntryInfo(i).Comment;
        report_.Extra = list.EntryInfo(i).Extra;
        OnRead(*this, list.EntryInfo(i).OldOffset, file_number_);
    }
}

// ---- directory editing ----------------------------------------------------

int TZip::OpenArchiveDirectory() {
    file_number_ = 0;
    dir_list_.reset();
    if (archive_file_.empty()) return 0;
    TFileStream32 in(archive_file_, 0x20);
    if (in.Handle() < 0) {
        ReportError(archive_file_, "", "0", E_OPENFILE);
        return 0;
    }
    const TSwitch saved = Switch;
    Switch = swAdd;
    try {
        auto list = std::make_unique<TCompHeaderObj>();
        const DirRead result = ReadDirectory(in, *list);
        Switch = saved;
        ReportDirRead(result);
        if (result != DirRead::Ok) return 0;
        dir_data_end_ = data_end_;
        dir_empty_begins_ = empty_begins_;
        dir_mtime_ns_ = mtime_ns(archive_file_, dir_size_);
        dir_list_ = std::move(list);
        return dir_list_->Count();
    } catch (...) {
        Switch = saved;
        throw;
    }
}

void TZip::GetFileComment(int Index, std::string& Name, int& Length, std::string& Comment) {
    Name.clear();
    Comment.clear();
    Length = 0;
    if (!dir_list_ || Index < 0 || Index >= dir_list_->Count()) return;
    Name = dir_list_->Name(Index);
    Comment = dir_list_->EntryInfo(Index).Comment;
    Length = static_cast<int>(Comment.size());
}

void TZip::SetFileComment(int Index, const std::string& Comment) {
    if (!dir_list_ || Index < 0 || Index >= dir_list_->Count()) return;
    TCompFileInfo& info = dir_list_->EntryInfo(Index);
    if (info.Comment == Comment) return;
    if (Comment.size() > 0xFFFF) {
        // A comment length field holds 16 bits.
        ReportError(archive_file_, dir_list_->Name(Index) + ": " + kCommentTooLong, "0", E_WRITE);
        return;
    }
    info.Comment = Comment;
    core::put_le16(dir_list_->HeaderCopy(Index).data() + 32, static_cast<uint32_t>(Comment.size()));
    dir_list_->Modified = true;
}

int TZip::GetArchiveComment(std::string& Comment, int& Length) {
    Comment = dir_list_ ? dir_list_->ArchiveComment : std::string();
    Length = static_cast<int>(Comment.size());
    return Length;
}

void TZip::SetArchiveComment(const std::string& Comment) {
    if (!dir_list_ || dir_list_->ArchiveComment == Comment) return;
    if (Comment.size() > 0xFFFF) {
        ReportError(archive_file_, kCommentTooLong, "0", E_WRITE);
        return;
    }
    dir_list_->ArchiveComment = Comment;
    dir_list_->Modified = true;
}

void TZip::SaveDirectoryChanges() {
    if (cancel_ || !dir_list_ || !dir_list_->Modified) return;
    // Held until the changed archive has replaced the old one.
    ArchiveLock lock;
    if (!LockArchive(lock)) return;
    int64_t size = -1;
    const int64_t mtime = mtime_ns(archive_file_, size);
    if (size != dir_size_ || mtime != dir_mtime_ns_) {
        // Changed since its directory was read: the offsets no longer hold.
        ReportError(archive_file_, "", "0", E_DAMAGED);
        return;
    }
    TTempFileStream temp(GuardedHooks(&lock), GetTempDir(), archive_file_, TFileStream32::fmCreate);
    if (temp.Handle() < 0) {
        ReportError(archive_file_, temp.CreateError(), "0", E_OPENFILE);
        return;
    }
    TFileStream32 in(archive_file_, 0x20);
    if (in.Handle() < 0) {
        ReportError(archive_file_, "", "0", E_OPENFILE);
        temp.Discard();
        return;
    }
    bool committing = false;
    try {
        if (dir_data_end_ > 0) temp.CopyFrom(in, nullptr, dir_data_end_, {});
        file_number_ = dir_list_->Count();
        bool ok = true;
        if (file_number_ > 0) {
            ok = WriteDirectoryEnd(temp, *dir_list_);
        } else {
            std::array<uint8_t, 22> end{};
            core::put_le32(end.data(), kEndSig);
            // Its offsets count from where the archive began: what was in
            // front of it stays in front (a stub).
            core::put_le32(end.data() + 16, static_cast<uint32_t>(dir_data_end_ - dir_empty_begins_));
            core::put_le16(end.data() + 20, static_cast<uint32_t>(dir_list_->ArchiveComment.size()));
            temp.WriteBuffer(end.data(), 22);
            temp.WriteBuffer(dir_list_->ArchiveComment.data(), static_cast<int64_t>(dir_list_->ArchiveComment.size()));
        }
        if (!ok) {
            temp.Discard();
            return;
        }
        temp.FlushWrites();
        committing = true;
        temp.Commit();
    } catch (const EReported&) {
        temp.Discard();
        return;
    } catch (const Exception& e) {
        // In the words a pass uses for the same failure.
        ReportPassFailure(e, &temp, committing);
        temp.Discard();
        return;
    }
    dir_list_->Modified = false;
    dir_mtime_ns_ = mtime_ns(archive_file_, dir_size_);
}

}  // namespace archive
