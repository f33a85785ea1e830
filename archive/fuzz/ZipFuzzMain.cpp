// libFuzzer target over the ZIP reader as the passes that open an existing
// archive use it: the bytes, stored as the archive, are listed (the read
// pass), have entries deleted, get a file added or refreshed, or have their
// comments read (and, with bit 4, the archive comment changed). Any archive,
// however damaged, must end in a result or in one of the archive errors
// through OnError, never a crash, a hang, a runaway allocation or an
// exception out of the pass.
//
// And what the tool promises of an update (RewriteCheck.h): a pass that
// reports an error leaves the file byte for byte; a pass that writes leaves
// an archive that reads back, listing every entry it did not name with the
// name, CRC, sizes, method, encryption, attributes, extra field and comment
// the old archive listed (and nothing else it did not name), each one's
// local bytes still in the file.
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
#include "archive/fuzz/RewriteCheck.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Files files;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    const std::string old(reinterpret_cast<const char*>(data + 1), size - 1);
    TFileStream(files.archive, fmCreate).WriteBuffer(old.data(), int64_t(old.size()));
    const auto before = rewrite_check::List(files.archive);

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
    rewrite_check::Named named = [](const std::string&) { return false; };
    std::size_t before_directory = old.size();
    if ((how & 3) == 1) {
        named = [how](const std::string& name) { return (how & 32) || name.find('a') != std::string::npos; };
        // A deleted entry's central record goes, with whatever it holds.
        const std::size_t central = old.find("PK\1\2");
        if (central != std::string::npos) before_directory = central;
    } else if ((how & 3) == 2) {
        named = [](const std::string& name) { return name.find("zip_fuzz_add_") != std::string::npos; };
    }
    const std::string broken =
        rewrite_check::Check(old, now, before, rewrite_check::List(files.archive), named, before_directory);
    if (!broken.empty()) __builtin_trap();  // an entry the pass did not name was lost or changed
    return 0;
}
