// libFuzzer target over the ZIP reader as the passes that open an existing
// archive use it: the bytes, stored as the archive, are listed (the read
// pass), have entries deleted, get a file added or refreshed, or have their
// comments read. Any archive, however damaged, must end in a result or in
// one of the archive errors through OnError, never a crash, a hang, a
// runaway allocation or an exception out of the pass.
//
// The first byte picks the pass (low two bits: list, delete, compress,
// comments) and how it runs (bit 2: in memory rather than in a temporary
// file; bit 3: with a password; bit 4: refresh rather than add; bit 5:
// delete every entry rather than those named "*a*").
#include <cstddef>
#include <cstdint>
#include <string>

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

void comments(TZip& zip) {
    const int count = zip.OpenArchiveDirectory();
    std::string text;
    int length = 0;
    zip.GetArchiveComment(text, length);
    for (int n = 0; n < count; ++n) {
        std::string name, comment;
        zip.GetFileComment(n, name, length, comment);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Files files;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    TFileStream(files.archive, fmCreate).WriteBuffer(data + 1, int64_t(size - 1));

    TZip zip;
    zip.SetArcType(atZip);
    zip.MatchCase = true;
    zip.DefaultExt.clear();
    zip.Threads = 1;
    zip.SetArchiveFile(files.archive);
    zip.OnError = [](TZipCommon&, const std::string&, const std::string&, const std::string&, int) {};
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
            comments(zip);
            break;
    }
    return 0;
}
