/*
 * Works out what kind of archive a file holds and where inside it the archive begins, from its
 * first bytes, signatures found by scanning, and the ZIP end, central and local records.
 * DetectArcType opens the file through DetectFile and reads up to 32767 head bytes. Files starting
 * "MZ" go to DetectExecutable and all others to DetectPlain. Both lean on ClassifyArcSignature,
 * FindZipStructures, ScanArcSignature and the tar and uue tests, which leave their findings in
 * shared members: ArchiveOffset, FoundParts, the copied ZIP headers and ArcType. File_ points at
 * the open DetectFile only while DetectArcType runs, and for ace, arj, jar and rar archives the
 * volume letter and number then come from the file name.
 */
#include "archive/arcDetect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "archive/arcDiskManager.h"
#include "platform/core/ByteOrder.h"

namespace archive {

// When the open fails, file_ stays empty and every ReadAt returns an empty string; a negative
// reported size is stored as 0.
DetectFile::DetectFile(const std::string& Path) : file_(TFileStream::TryOpen(Path, fmOpenRead, nullptr, true)) {
    if (file_) size_ = std::max<std::int64_t>(file_->Size(), 0);
}

DetectFile::~DetectFile() = default;

// Clips Count to the bytes left after Offset, then shrinks the result to what the read returned.
// Example: size 100, Offset 90, Count 32 gives at most 10 bytes. A negative or past-the-end Offset
// gives an empty string.
std::string DetectFile::ReadAt(std::int64_t Offset, std::size_t Count) const {
    std::string out;
    if (!file_ || Offset < 0 || Offset >= size_) return out;
    Count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count), size_ - Offset));
    out.resize(Count);
    const std::int64_t got = file_->ReadAt(Offset, out.data(), static_cast<std::int64_t>(Count));
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    return out;
}

// Stops at a NUL or after Length characters, and skips any character that is not an octal digit
// instead of stopping at it. Example: "0000644 " gives 6*64 + 4*8 + 4 = 420.
std::uint32_t OctalToInt(const char* Field, std::size_t Length) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < Length && Field[i] != '\0'; ++i)
        if (Field[i] >= '0' && Field[i] <= '7') v = v * 8 + static_cast<std::uint32_t>(Field[i] - '0');
    return v;
}

} // namespace archive

namespace {

using archive::DetectFile;

using core::get_le16;
using core::get_le32;
// The four bytes at `at`, or 0 when the text is shorter.
std::uint32_t get_le32(const std::string& s, std::size_t at) {
    // Bounds-checked overload, so short reads near the end of a file compare as 0 and match no
    // signature.
    return at + 4 <= s.size() ? get_le32(s.data() + at) : 0;
}

// Reads the word little-endian: byte 0 must be 'P', byte 1 'K' or 'L', and bytes 2 and 3 the given
// pair. The 'L' form is what is_pl flags before headers are passed to DecryptHeader.
bool is_sig(std::uint32_t v, std::uint8_t third, std::uint8_t fourth) {
    std::uint8_t b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF, b3 = v >> 24;
    return b0 == 'P' && (b1 == 'K' || b1 == 'L') && b2 == third && b3 == fourth;
}
bool is_end_sig(std::uint32_t v) { return is_sig(v, 5, 6); }
bool is_central_sig(std::uint32_t v) { return is_sig(v, 1, 2); }
bool is_local_sig(std::uint32_t v) { return is_sig(v, 3, 4); }
bool is_pl(std::uint32_t v) { return ((v >> 8) & 0xFF) == 'L'; }

// Needs 14 bytes because the seven-character marker sits at offset 7.
bool ace_marker(const std::string& head) { return head.size() >= 14 && head.compare(7, 7, "**ACE**") == 0; }

// Maps a relative virtual address of a PE image to a file offset; -1 when no
// section holds it.
std::int64_t rva_to_offset(const std::string& file, std::size_t sections, int count, std::uint32_t rva) {
    // Each section header is 40 bytes: virtual size at +8, virtual address at +12, raw size at
    // +16, raw pointer at +20. The span uses the larger size. Example: vaddr 0x2000, raw_ptr
    // 0x600, rva 0x2010 gives 0x610.
    for (int i = 0; i < count; ++i) {
        std::size_t s = sections + static_cast<std::size_t>(i) * 40;
        if (s + 40 > file.size()) break;
        std::uint32_t vsize = get_le32(file, s + 8), vaddr = get_le32(file, s + 12), raw_size = get_le32(file, s + 16),
                      raw_ptr = get_le32(file, s + 20);
        std::uint32_t span = std::max(vsize, raw_size);
        if (rva >= vaddr && rva - vaddr < span) return static_cast<std::int64_t>(raw_ptr) + (rva - vaddr);
    }
    return -1;
}

// Finds entry Id of the resource directory at DirOffset (relative to Base);
// its OffsetToData field, or 0 when absent. First entry when Id is 0.
std::uint32_t resource_entry(const std::string& file, std::int64_t base, std::uint32_t dir, std::uint32_t id) {
    // A resource directory has a 16-byte header with its named-entry count at +12 and id count at
    // +14, followed by 8-byte entries; the loop is capped at 4096 entries. Named entries (high bit
    // set) never match a nonzero id. The returned value has its high bit set when it points to a
    // subdirectory.
    std::size_t at = static_cast<std::size_t>(base) + dir;
    if (at + 16 > file.size()) return 0;
    std::size_t named = get_le16(file.data() + at + 12), ids = get_le16(file.data() + at + 14);
    for (std::size_t i = 0; i < named + ids && i < 4096; ++i) {
        std::size_t e = at + 16 + i * 8;
        if (e + 8 > file.size()) return 0;
        std::uint32_t name = get_le32(file, e);
        if (id == 0 || (!(name & 0x80000000u) && name == id)) return get_le32(file, e + 4);
    }
    return 0;
}

} // namespace

namespace archive {

// Follows the PE path: DOS header, PE header, optional header, resource directory, type 6, block
// 1, first language, data entry. Any check that fails returns an empty vector. UTF-16 units of
// 0x80 and above become '?', and each string is cut to MaxChars.
std::vector<std::string> PeStringResources(const std::string& Image, int Count, std::size_t MaxChars) {
    std::vector<std::string> out;
    if (Image.size() < 0x40 || Image.compare(0, 2, "MZ") != 0) return out;
    // The PE header offset is stored at 0x3C; the 4-byte signature and 20-byte file header come
    // before the optional header at pe + 24.
    std::size_t pe = get_le32(Image, 0x3C);
    if (pe + 24 > Image.size() || Image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return out;
    int sections = get_le16(Image.data() + pe + 6);
    std::size_t opt = pe + 24, opt_size = get_le16(Image.data() + pe + 20);
    if (opt + 2 > Image.size()) return out;
    std::uint16_t magic = get_le16(Image.data() + opt);
    // 0x10B (PE32) has its data directories at +96 and their count at +92; 0x20B (PE32+) at +112
    // and +108. The resource table is the third 8-byte directory, at dirs + 16, which is why at
    // least 3 directories are required.
    std::size_t dirs = magic == 0x10B ? opt + 96 : magic == 0x20B ? opt + 112 : 0;
    std::size_t ndirs_at = magic == 0x10B ? opt + 92 : opt + 108;
    if (dirs == 0 || ndirs_at + 4 > Image.size() || get_le32(Image, ndirs_at) < 3 || dirs + 24 > Image.size()) return out;
    std::uint32_t res_rva = get_le32(Image, dirs + 16);
    if (res_rva == 0) return out;
    std::size_t section_table = opt + opt_size;
    std::int64_t base = rva_to_offset(Image, section_table, sections, res_rva);
    if (base < 0) return out;
    // Type 6 (string tables), block 1 (strings 0 to 15), first language.
    std::uint32_t types = resource_entry(Image, base, 0, 6);
    // A set high bit marks a subdirectory; the low 31 bits are its offset from base.
    if (!(types & 0x80000000u)) return out;
    std::uint32_t block = resource_entry(Image, base, types & 0x7FFFFFFFu, 1);
    if (!(block & 0x80000000u)) return out;
    std::uint32_t lang = resource_entry(Image, base, block & 0x7FFFFFFFu, 0);
    // The language entry must be a leaf pointing at a data entry (RVA at +0, size at +4), not
    // another directory.
    if (lang == 0 || (lang & 0x80000000u)) return out;
    std::size_t data_entry = static_cast<std::size_t>(base) + lang;
    if (data_entry + 8 > Image.size()) return out;
    std::int64_t data = rva_to_offset(Image, section_table, sections, get_le32(Image, data_entry));
    std::uint32_t size = get_le32(Image, data_entry + 4);
    if (data < 0) return out;
    // Clamped to the image, since only the first 1 MiB may have been read.
    std::size_t pos = static_cast<std::size_t>(data), end = std::min(Image.size(), pos + size);
    // Each string is a 16-bit length followed by that many UTF-16 units. Id 0 is read but not
    // returned, so Count 7 walks ids 0 to 7 and yields at most 7 strings. pos advances by the full
    // length even when the text was cut short.
    for (int id = 0; id <= Count && pos + 2 <= end; ++id) {
        std::size_t len = get_le16(Image.data() + pos);
        pos += 2;
        std::string text;
        for (std::size_t k = 0; k < len && pos + 2 * k + 1 < end; ++k) {
            std::uint16_t c = get_le16(Image.data() + pos + 2 * k);
            if (text.size() < MaxChars) text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        pos += 2 * len;
        if (id >= 1) out.push_back(text);
    }
    return out;
}

// Skips leading spaces, takes an optional sign, then '$' or "0x" for hex, decimal otherwise. Value
// is always written with the digits read before any stop. Example: "$1E00" gives 7680 and true;
// "12ab" gives 12 and false; "" or "-" gives 0 and false.
bool ParseOffsetText(const std::string& Text, std::int64_t& Value) {
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ') ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
    int radix = 10;
    if (i < Text.size() && Text[i] == '$') {
        radix = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    }
    std::int64_t v = 0;
    bool any = false, ok = true;
    for (; i < Text.size(); ++i) {
        char c = Text[i];
        int d = c >= '0' && c <= '9' ? c - '0' : radix == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) {
            ok = false;
            break;
        }
        v = v * radix + d;
        any = true;
    }
    Value = negative ? -v : v;
    return ok && any;
}

} // namespace archive

namespace {

// Read size for the end-record search and for each scanning chunk.
constexpr std::int64_t kWindow = 32768;

} // namespace

namespace archive {

// Returns atNA when CheckArchiveDrive rejects FileName_. For DriveType 2, a volume label whose
// first word, uppercased, is "PKBACK#" gives atZipDS. Every other case gives atZipMV.
TArcType TArcDetect::SpannedArchiveTest() {
    TDiskManager checker;
    if (!CheckArchiveDrive(checker, FileName_, nullptr, nullptr, nullptr)) return atNA;
    if (checker.DriveType == 2) {
        std::string label = checker.VolumeLabel;
        std::string first = label.substr(0, label.find(' '));
        for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return first == "PKBACK#" ? atZipDS : atZipMV;
    }
    return atZipMV;
}

// Value is the first four bytes read little-endian. Through by_mode, Mode 1 picks the plain type,
// Mode 0 the self-extractor type, and any other Mode atNA. Some branches ignore Mode, set
// ArchiveOffset to 7716, or run the spanned-drive test and the ZIP record search as side effects.
TArcType TArcDetect::ClassifyArcSignature(int Mode, std::uint32_t Value) {
    auto by_mode = [Mode](TArcType plain, TArcType exe) {
        return Mode == 1 ? plain : Mode == 0 ? exe : atNA;
    };
    const std::uint8_t b0 = Value & 0xFF, b1 = (Value >> 8) & 0xFF, b2 = (Value >> 16) & 0xFF,
                       b3 = Value >> 24;
    auto first2 = [&](std::uint8_t x, std::uint8_t y) { return b0 == x && b1 == y; };

    // Checked before the general 'P' branch so this word yields atUnknown rather than atZip.
    if (Value == 0x35474B50u) return atUnknown; // "PKG5"
    if (Value == 0x8C655D13u) return by_mode(atMsGZ, atUnsupported);
    if (Value == 0x07054842u) return by_mode(atBh, atBhExe);
    if (Value == 0x21726152u) return by_mode(atRar, atRarExe);
    if (Value == 0x4643534Du) return by_mode(atCab, atUnsupported);
    if (Value == 0x5754DFB7u) {
        if (Mode == 0) ArchiveOffset = 7716;
        return by_mode(atArc, atArcExe);
    }
    // Only bytes 2 and 3 are compared here, and this runs before the two-byte prefix tests.
    if (b2 == 0x2D && b3 == 0x6C) return by_mode(atLha, atLhaExe);
    if (first2(0x1A, 0x02) || first2(0x1A, 0x1E)) return by_mode(atArc, atUnsupported);
    if (first2(0x1A, 0x08) || first2(0x1A, 0x09)) return by_mode(atArc, atArcExe);
    if (first2(0x1A, 0x0A) || first2(0x1A, 0x0B)) return by_mode(atPak, atPakExe);
    if (first2(0x1F, 0x1E) || first2(0x25, 0x21) || first2(0x1F, 0x8B) || first2(0x1F, 0x9D) ||
        first2(0x1F, 0x9E) || first2(0x1F, 0xA0))
        return by_mode(atGZip, atUnsupported);
    if (first2('H', 'A')) return by_mode(atHA, atUnsupported);
    if (first2('Z', 'O')) return by_mode(atZoo, atUnsupported);
    if (first2(0xB7, 0x92) || first2(0xB7, 0xDF)) {
        ArchiveOffset = 7716;
        return atArcExe;
    }
    if (first2(0x60, 0xEA)) return by_mode(atArj, atArjExe);
    // Within the 'P' family: bytes 1,2 run the spanned test and fill the ZIP records through File_
    // when a file is open; bytes 7,8 run only the spanned test; two listed pairs are rejected;
    // anything else is plain or self-extracting ZIP.
    if (b0 == 'P' && (b1 == 'K' || b1 == 'L')) {
        if (b2 == 1 && b3 == 2) {
            TArcType t = SpannedArchiveTest();
            if (File_) FindZipStructures(*File_);
            return t;
        }
        if (b2 == 7 && b3 == 8) return SpannedArchiveTest();
        if ((b2 == 0x47 && b3 == 0x34) || (b2 == 0x43 && b3 == 0x49)) return atNA;
        return by_mode(atZip, atZipExe);
    }
    return atNA;
}

// Searches the last 32 KiB (or the file from offset 1 when it is smaller) backwards for the last
// end record, then checks for a central header. Returns the central header offset when found, 0
// when that read falls short, otherwise the first local header found from the start, or -1 when
// none is found.
std::int64_t TArcDetect::FindZipStructures(DetectFile& File) {
    const std::int64_t size = File.Size();
    if (size <= 0) return 0;
    std::int64_t start = size > kWindow ? size - kWindow : 1;
    std::string window = File.ReadAt(start, static_cast<std::size_t>(size - start));
    FoundParts = 0;

    std::int64_t end_at = -1;
    for (std::int64_t i = static_cast<std::int64_t>(window.size()) - 22; i >= 1; --i) {
        if (!is_end_sig(get_le32(window.data() + i))) continue;
        std::memcpy(EndRecord, window.data() + i, 22);
        if (is_pl(get_le32(EndRecord)) && DecryptHeader) DecryptHeader(EndRecord + 4, 18);
        end_at = start + i;
        EndPosition = end_at + 22;
        FoundParts = fpEndRecord;
        break;
    }

    if (end_at >= 0) {
        // Tries the recorded central directory offset first, then the end record position minus
        // the directory size (at +12). The difference becomes DirectoryShift. Example: recorded
        // 1000, end record at 9000, size 500 gives at 8500 and shift 7500, which is added to the
        // central header's local header offset at +42.
        std::int64_t recorded = get_le32(EndRecord + 16);
        std::int64_t at = recorded;
        std::string ch = File.ReadAt(at, 46);
        if (ch.size() < 46 || !is_central_sig(get_le32(ch, 0))) {
            at = end_at - static_cast<std::int64_t>(get_le32(EndRecord + 12));
            ch = File.ReadAt(at, 46);
            if (ch.size() < 46) return 0;
        }
        if (is_central_sig(get_le32(ch, 0))) {
            DirectoryShift = static_cast<std::int32_t>(at - recorded);
            std::memcpy(CentralHeader, ch.data(), 46);
            FoundParts |= fpCentralDirectory;
            if (is_pl(get_le32(CentralHeader)) && DecryptHeader) DecryptHeader(CentralHeader + 4, 42);
            std::string lh = File.ReadAt(static_cast<std::int64_t>(get_le32(CentralHeader + 42)) + DirectoryShift, 30);
            if (lh.size() == 30 && is_local_sig(get_le32(lh, 0))) {
                std::memcpy(LocalHeader, lh.data(), 30);
                FoundParts |= fpLocalHeader;
            }
            return at;
        }
    }

    // No usable end record: look for the first local header from the start.
    const std::int64_t chunk = std::min<std::int64_t>(kWindow, size - start);
    for (int c = 0; c < 4; ++c) {
        std::string data = File.ReadAt(c * chunk, static_cast<std::size_t>(chunk));
        if (data.empty()) return c == 0 ? 0 : -1;
        for (std::size_t i = 0; i + 4 <= data.size(); ++i) {
            if (is_local_sig(get_le32(data.data() + i))) {
                std::string lh = File.ReadAt(c * chunk + static_cast<std::int64_t>(i), 30);
                std::memcpy(LocalHeader, lh.data(), lh.size());
                FoundParts = fpLocalHeader;
                return c * chunk + static_cast<std::int64_t>(i);
            }
        }
    }
    return -1;
}

// Scans up to six 32 KiB windows from StartOffset and stops at the first signature found, setting
// ArcType. It returns where that archive begins, 0 when nothing is found. The ACE marker sits 7
// bytes into its header and the lh marker 2 bytes in, hence P - 7 and P - 2. A start at offset 0
// means a plain type, any other start a self-extractor.
std::int64_t TArcDetect::ScanArcSignature(DetectFile& File, std::int64_t StartOffset) {
    const std::int64_t size = File.Size();
    if (StartOffset >= size) return 0;
    std::int64_t base = StartOffset;
    for (int c = 0; c < 6 && base < size; ++c) {
        std::string data = File.ReadAt(base, static_cast<std::size_t>(kWindow));
        if (data.empty()) break;
        const auto* d = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::size_t n = data.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t P = base + static_cast<std::int64_t>(i);
            if (d[i] == '*' && i + 5 <= n && std::memcmp(d + i + 1, "*ACE", 4) == 0 && P + 5 < size) {
                ArcType = P == 7 ? atAce : atAceExe;
                return P - 7;
            }
            if (d[i] == '-' && i + 5 <= n && d[i + 1] == 'l' && d[i + 2] == 'h' && d[i + 4] == '-' &&
                P + 5 < size) {
                ArcType = P == 2 ? atLha : atLhaExe;
                return P - 2;
            }
            if (i + 8 <= n && get_le32(d + i) == 0x07054842u && get_le32(d + i + 4) != 0x84C3940Fu) {
                ArcType = P == 0 ? atBh : atBhExe;
                return P;
            }
            // For ZIP, FindZipStructures' positive result replaces the signature position.
            if (i + 8 <= n && get_le32(d + i) == 0x04034B50u && get_le32(d + i + 4) != 0x003D0B74u) {
                ArcType = StartOffset == 0 ? atZip : atZipExe;
                std::int64_t at = FindZipStructures(File);
                return at > 0 ? at : P;
            }
            if (i + 4 <= n && get_le32(d + i) == 0x21726152u) {
                ArcType = P == 0 ? atRar : atRarExe;
                return P;
            }
            // An ARJ match needs a second marker at the position given by the 16-bit header size
            // plus 10, inside the same window.
            if (i + 4 <= n && d[i] == 0x60 && d[i + 1] == 0xEA) {
                std::size_t next = i + get_le16(d + i + 2) + 10;
                if (next + 2 <= n && next + 2 <= static_cast<std::size_t>(kWindow) && d[next] == 0x60 &&
                    d[next + 1] == 0xEA) {
                    ArcType = P == 0 ? atArj : atArjExe;
                    return P;
                }
            }
        }
        base += static_cast<std::int64_t>(n);
    }
    return 0;
}

// Matches only at the start of the first 5000 bytes or right after a newline.
bool TArcDetect::UueTest(DetectFile& File) {
    std::string head = File.ReadAt(0, 5000);
    for (std::size_t i = 0; i + 7 <= head.size(); ++i) {
        if (i != 0 && head[i - 1] != '\n') continue;
        if (head.compare(i, 7, "begin 6") == 0 || head.compare(i, 7, "begin 7") == 0) return true;
    }
    return false;
}

// When byte 156 of the first block is 'V' and the file is at least 1024 bytes, the second block is
// checked instead and ArchiveOffset becomes 512. The checksum sums all 512 bytes, counting the
// 8-byte field at 148 as spaces, and is compared with its stored octal value. On a mismatch
// ArchiveOffset is reset to -1.
bool TArcDetect::TarTest(DetectFile& File) {
    if (File.Size() <= 512) return false;
    std::string h = File.ReadAt(0, 512);
    if (h.size() == 512 && h[156] == 'V' && File.Size() >= 1024) {
        ArchiveOffset = 512;
        h = File.ReadAt(512, 512);
    }
    if (h.size() < 512) return false;
    std::uint32_t stored = archive::OctalToInt(h.data() + 148, 8);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20u : static_cast<std::uint8_t>(h[i]);
    if (stored == sum) return true;
    ArchiveOffset = -1;
    return false;
}

// Tries in order, returning at the first hit: 0x1A markers at fixed stub ends, an lh marker at
// 1947, a local header at 7612 or 25661, offsets from string resources, data after the DOS image,
// a ZIP end-record search, then a scan from 17000.
TArcType TArcDetect::DetectExecutable(DetectFile& File, const std::string& Head) {
    const std::int64_t size = File.Size();
    // Offsets where the common self-extractor stubs end.
    for (std::int64_t at : {6674, 6867, 7716, 8601, 13138}) {
        // The offsets ascend, so a file too short for one is too short for every later one.
        if (size < at + 3) break;
        std::string two = File.ReadAt(at, 2);
        if (two.size() < 2 || static_cast<std::uint8_t>(two[0]) != 0x1A) continue;
        std::uint8_t k = static_cast<std::uint8_t>(two[1]);
        if (k == 0x08 || k == 0x09 || k == 0x0A || k == 0x0B) {
            ArchiveOffset = at;
            return (k == 0x08 || k == 0x09) ? atArcExe : atPakExe;
        }
    }
    if (size > 1949) {
        std::string six = File.ReadAt(1947, 6);
        // The marker sits 2 bytes into the header, so the archive begins at 1945.
        if (six.size() == 6 && six.compare(0, 3, "-lh") == 0 && six[4] == '-') {
            ArchiveOffset = 1945;
            return atLhaExe;
        }
    }
    for (std::int64_t at : {7612, 25661}) {
        if (size > at + 4 && get_le32(File.ReadAt(at, 4), 0) == 0x04034B50u) {
            ArchiveOffset = at;
            return atZipExe;
        }
    }

    // Offsets named by the executable's string resources 1 to 7.
    std::string image = File.ReadAt(0, static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)));
    // ArchiveOffset takes each parsed value even when the parse failed. The loop stops at the
    // first empty, invalid or out-of-range string. For ZIP kinds, any found records replace the
    // offset with FindZipStructures' result.
    for (const std::string& text : archive::PeStringResources(image, 7, 5)) {
        if (text.empty()) break;
        std::int64_t at = 0;
        bool whole = archive::ParseOffsetText(text, at);
        ArchiveOffset = at;
        if (!whole || at < 0 || at >= size) break;
        std::string probe = File.ReadAt(at, 14);
        if (ace_marker(probe)) return atAceExe;
        if (probe.size() == 14) {
            TArcType t = ClassifyArcSignature(0, get_le32(probe, 0));
            if (t != atNA) {
                if (t == atJar || t == atJarExe || t == atZip || t == atZipExe) {
                    std::int64_t found = FindZipStructures(File);
                    if (FoundParts != 0) ArchiveOffset = found;
                }
                return t;
            }
        }
    }

    // End of the DOS image: what is appended after it.
    if (Head.size() >= 6) {
        // From the DOS header: byte count of the last page at +2, page count at +4. Example: 3
        // pages with last 100 gives 1536 - 412 = 1124 bytes of image.
        std::int64_t last = get_le16(Head.data() + 2), pages = get_le16(Head.data() + 4);
        std::int64_t image = pages * 512;
        if (last != 0) image -= 512 - last;
        if (image > 0 && size > image + 4) {
            std::string four = File.ReadAt(image, 4);
            if (four.size() == 4) {
                ArchiveOffset = image;
                // Two bytes 0x60 0xEA at +2 move the start 2 bytes on. A ZIP local signature is
                // left to the end-record search below, and only types IsRealArcType accepts are
                // returned here.
                if (static_cast<std::uint8_t>(four[2]) == 0x60 && static_cast<std::uint8_t>(four[3]) == 0xEA)
                    ArchiveOffset += 2;
                if (size > ArchiveOffset + 4) {
                    std::string sig = File.ReadAt(ArchiveOffset, 4);
                    if (sig.size() == 4 && get_le32(sig, 0) != 0x04034B50u) {
                        TArcType t = ClassifyArcSignature(0, get_le32(sig, 0));
                        if (archive::IsRealArcType(t)) return t;
                    }
                }
            }
        }
    }

    std::memset(EndRecord, 0, 4);
    ArchiveOffset = FindZipStructures(File);
    // A positive offset from the ZIP record search counts as a self-extracting ZIP.
    if (ArchiveOffset > 0) return atZipExe;

    // ScanArcSignature sets ArcType only on a match, so it is cleared first and stays atNA when
    // nothing is found.
    ArcType = atNA;
    ArchiveOffset = ScanArcSignature(File, 17000);
    return ArcType;
}

// Leading zero bytes are skipped; when there are some and "-l" appears at 130, LHA at 128 is
// reported. Otherwise the four bytes after the zeros, zero-padded when fewer, are classified in
// Mode 1. Types IsRealArcType rejects fall through to the ACE, uue, tar and ZIP end-record tests.
TArcType TArcDetect::DetectPlain(DetectFile& File, const std::string& Head) {
    std::size_t zeros = 0;
    while (zeros < Head.size() && Head[zeros] == 0) ++zeros;
    if (zeros > 0 && Head.size() - zeros > 132 && Head.size() > 131 && Head[130] == '-' && Head[131] == 'l') {
        ArchiveOffset = 128;
        return atLha;
    }
    TArcType type = atNA;
    if (zeros < Head.size()) {
        std::uint8_t sig[4] = {0, 0, 0, 0};
        std::memcpy(sig, Head.data() + zeros, std::min<std::size_t>(4, Head.size() - zeros));
        type = ClassifyArcSignature(1, get_le32(sig));
        // Open errors and the atUnknown signature are passed back unchanged.
        if (type == atFileOpenErr || type == atUnknown) return type;
        if (type == atJar || type == atJarExe || type == atZip || type == atZipExe) {
            ArchiveOffset = FindZipStructures(File);
            // With no local header and offset 0, the archive is taken to start after the leading
            // zeros.
            if (!(FoundParts & fpLocalHeader) && ArchiveOffset == 0) {
                ArchiveOffset = static_cast<std::int64_t>(zeros);
                FoundParts |= fpLocalHeader;
            }
        } else if (type == atZipDS || type == atZipMV) {
            ArchiveOffset = FindZipStructures(File);
            if (FoundParts == 0) FoundParts = fpLocalHeader;
        } else if (ace_marker(Head)) {
            type = atAce;
        }
    }
    if (archive::IsRealArcType(type)) return type;

    if (ace_marker(Head)) return atAce;
    if (UueTest(File)) return atUUE;
    if (TarTest(File)) return atTar;
    ArchiveOffset = FindZipStructures(File);
    // A zero disk number at +4 of the end record means a single-volume ZIP; anything else goes to
    // the spanned test.
    if (ArchiveOffset > 0) return get_le16(EndRecord + 4) == 0 ? atZip : SpannedArchiveTest();
    return type;
}

// EndPosition, DirectoryShift and ArcType are reset even for an empty name; the other results are
// reset only once a name is given. Files under 20 bytes give atNA.
TArcType TArcDetect::DetectArcType(const std::string& FileName) {
    EndPosition = 0;
    DirectoryShift = 0;
    ArcType = atNA;
    if (FileName.empty()) return atNA;
    ArchiveOffset = -1;
    FoundParts = 0;
    ArchiveDate = 0;
    FileName_ = FileName;
    try {
        DetectFile file(FileName);
        if (!file.IsOpen()) return atNA;
        File_ = &file;
        // Clears File_ on every exit from this block, including exceptions, so it never points at
        // the destroyed DetectFile.
        struct Reset {
            archive::DetectFile*& f;
            ~Reset() { f = nullptr; }
        } reset{File_};
        ArchiveSize = file.Size();
        if (ArchiveSize < 20) return atNA;
        std::string head = file.ReadAt(0, 32767);
        TArcType type = head.compare(0, 2, "MZ") == 0 ? DetectExecutable(file, head) : DetectPlain(file, head);
        // A signature may name where its archive begins (a stub's known
        // length): past the file's end, no archive of that kind is there.
        if (type != atNA && ArchiveOffset >= ArchiveSize) {
            type = atNA;
            ArchiveOffset = -1;
        }
        ArcType = type;
        if (archive::IsRealArcType(type)) {
            // -1 means no step placed the archive, so a recognised type starts at 0.
            if (ArchiveOffset == -1) ArchiveOffset = 0;
            // The extension runs from the last '.', '/' or '\\'. Example: "a/b.JAR" gives ".jar",
            // turning atZip into atJar.
            std::string ext = FileName.substr(FileName.find_last_of("./\\") == std::string::npos
                                                  ? FileName.size()
                                                  : FileName.find_last_of("./\\"));
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (type == atZip && ext == ".jar") ArcType = type = atJar;
            // An unreadable date (-1) is stored as 0.
            std::int32_t when = archive::FileDosDateTime(file.Handle(), 0);
            ArchiveDate = when == -1 ? 0 : when;
            DeriveVolumeParts(FileName);
        }
        return type;
    } catch (...) {
        return ArcType;
    }
}

// Reads ArcType, so it runs after the type is set. Other types return with VolumeLetter untouched
// and VolumeNumber 0. When a letter is set and the extension ends in digits, VolumeNumber is those
// digits plus 1 and VolumeLetter is the extension's first character. Example: rar "backup.r05"
// gives 6 and 'r'.
void TArcDetect::DeriveVolumeParts(const std::string& ArchiveFile) {
    VolumeNumber = 0;
    switch (ArcType) {
    case atAce: VolumeLetter = 'C'; break;
    case atArj: VolumeLetter = 'a'; break;
    case atJar: case atJarExe: VolumeLetter = 'j'; break;
    case atRar: case atRarExe: VolumeLetter = 'q'; break;
    default: return;
    }
    if (ArchiveFile.empty()) return;
    std::string name = ArchiveFile.substr(ArchiveFile.find_last_of("/\\") == std::string::npos
                                              ? 0
                                              : ArchiveFile.find_last_of("/\\") + 1);
    std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // With no extension a default is used; it has no digits, so ARJ gets 1 and the others 0.
    if (ext.empty()) {
        switch (ArcType) {
        case atAce: ext = "Ace"; break;
        case atArj: ext = "Arj"; break;
        case atRar: case atRarExe: ext = "Rar"; break;
        default: ext = "Jar"; break;
        }
    }
    std::size_t digits = ext.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(ext[digits - 1]))) --digits;
    if (digits < ext.size()) {
        std::string tail = ext.substr(digits);
        // Keeps at most the last nine digits so stoi stays within int range.
        if (tail.size() > 9) tail = tail.substr(tail.size() - 9);
        VolumeNumber = std::stoi(tail) + 1;
        VolumeLetter = ext[0];
    } else {
        VolumeNumber = ArcType == atArj ? 1 : 0;
    }
}

} // namespace archive
