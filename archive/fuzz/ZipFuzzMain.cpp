// libFuzzer target over the ZIP reader as the passes that open an existing
// archive use it: the bytes, stored as the archive, are listed (the read
// pass), have entries deleted, get a file added or refreshed, or have their
// comments read (and, with bit 4, the archive comment changed). Any archive,
// however damaged, must end in a result or in one of the archive errors
// through OnError, never a crash, a hang, a runaway allocation or an
// exception out of the pass.
//
// And what the tool promises of an update: a pass that reports an error
// leaves the file byte for byte; a pass that writes keeps every entry it did
// not name byte for byte. An entry here is found in the old bytes without
// the reader: a local header whose name, extra field and data (its sizes in
// the header) lie inside the file, not inside another such entry; its bytes
// must be somewhere in the new file.
//
// The first byte picks the pass (low two bits: list, delete, compress,
// comments) and how it runs (bit 2: in memory rather than in a temporary
// file; bit 3: with a password; bit 4: refresh rather than add, or a new
// archive comment; bit 5: delete every entry rather than those named "*a*").
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/arcZip.h"
#include "platform/core/Streams.h"
#include "platform/os/Files.h"

using namespace archive;

namespace {

struct Files {
    std::string archive = os::create_temp_file("zip_fuzz_");
    std::string source = os::create_temp_file("zip_fuzz_add_");
    Files() {
        const std::string text = "a file to add, a file to add, a file to add\n";
        TFileStream(source, fmCreate).WriteBuffer(text.data(), int64_t(text.size()));
    }
};

void walk(TZip& zip, TSwitch pass) {
    zip.Switch = pass;
    zip.OnRead = [&zip](TZipCommon&, int64_t, int) {
        const TEntryReport& e = zip.EntryReport();
        (void)e.FileName.size();
        (void)e.MethodName.size();
    };
    zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t, uint32_t,
                           int, int, bool& replace) { replace = true; };
    zip.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string&, bool& rename) { rename = false; };
    (void)zip.Compress();
}

void comments(TZip& zip, bool change) {
    const int count = zip.OpenArchiveDirectory();
    std::string text;
    int length = 0;
    zip.GetArchiveComment(text, length);
    for (int n = 0; n < count; ++n) {
        std::string name, comment;
        zip.GetFileComment(n, name, length, comment);
    }
    if (change) {
        zip.SetArchiveComment(text + " changed");
        zip.SaveDirectoryChanges();
    }
}

uint32_t le16(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The byte ranges of the entries in Bytes that a pass must keep: each local
// header with its name, extra field and data, unless Named says the pass
// names it. An entry inside the bytes of another goes with that one; after a
// named entry whose size follows its data (flag bit 3, sizes 0) nothing is
// known, and nothing more is asked. Only entries in front of Before count.
std::vector<std::pair<std::size_t, std::size_t>> entries_to_keep(const std::string& b, std::size_t before,
                                                                  const std::function<bool(const std::string&)>& named) {
    std::vector<std::pair<std::size_t, std::size_t>> keep;
    std::size_t covered = 0;
    for (std::size_t at = 0; at + 30 <= before; ++at) {
        if (std::memcmp(&b[at], "PK\3\4", 4) != 0 || at < covered) continue;
        const std::size_t head = at + 30 + le16(b, at + 26) + le16(b, at + 28);
        if (head > b.size()) continue;
        const bool described = !(le16(b, at + 6) & 8) || le32(b, at + 18) != 0;
        const std::size_t end = head + (described ? le32(b, at + 18) : 0);
        if (end > b.size()) continue;
        const bool is_named = named(b.substr(at + 30, le16(b, at + 26)));
        if (!described && is_named) break;
        if (!is_named) keep.emplace_back(at, end);
        // A data descriptor may follow the data.
        covered = (le16(b, at + 6) & 8) ? end + 16 : end;
    }
    return keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Files files;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    const std::string old(reinterpret_cast<const char*>(data + 1), size - 1);
    TFileStream(files.archive, fmCreate).WriteBuffer(old.data(), int64_t(old.size()));

    TZip zip;
    zip.SetArcType(atZip);
    zip.MatchCase = true;
    zip.DefaultExt.clear();
    zip.Threads = 1;
    zip.SetArchiveFile(files.archive);
    bool reported = false;
    zip.OnError = [&reported](TZipCommon&, const std::string&, const std::string&, const std::string&, int) {
        reported = true;
    };
    if (how & 4) zip.CompressionMethod = cmInMemory;
    if (how & 8) zip.Password = "secret";
    switch (how & 3) {
        case 0:
            walk(zip, swRead);
            break;
        case 1:
            zip.FileSpec.Add(how & 32 ? "*" : "*a*");
            walk(zip, swDelete);
            break;
        case 2:
            zip.PathArguments = true;
            zip.FileSpec.Add(files.source);
            walk(zip, how & 16 ? swRefresh : swAdd);
            break;
        default:
            comments(zip, how & 16);
            break;
    }

    const std::string now = os::read_file(files.archive);
    if (now == old) return 0;
    if (reported) __builtin_trap();  // a refused update changed the archive
    // What the pass names: the entries a delete matches, the added file.
    std::function<bool(const std::string&)> named = [](const std::string&) { return false; };
    std::size_t before = old.size();
    if ((how & 3) == 1) {
        named = [how](const std::string& name) { return (how & 32) || name.find('a') != std::string::npos; };
        // A deleted entry's central record goes, with whatever it holds.
        const std::size_t central = old.find("PK\1\2");
        if (central != std::string::npos) before = central;
    } else if ((how & 3) == 2) {
        named = [](const std::string& name) { return name.find("zip_fuzz_add_") != std::string::npos; };
    }
    for (const auto& [at, end] : entries_to_keep(old, before, named))
        if (now.find(old.substr(at, end - at)) == std::string::npos) __builtin_trap();  // an entry was lost
    return 0;
}
