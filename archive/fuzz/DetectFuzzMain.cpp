// libFuzzer target over archive type detection as `archive-tool detect`
// runs it: the bytes, stored under one of the names a detection looks at
// (a ZIP, a spanned part, an executable, a volume of another archiver),
// are classified. Any file must end in a type (atNA included) and figures
// the tool can print (a size that is the file's, an offset within it, a
// printable volume letter), never a crash, a hang, a runaway allocation or
// an exception.
//
// The first byte picks the file's extension (kNames).
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/arcDetect.h"
#include "archive/arcTypes.h"
#include "platform/core/Streams.h"
#include "platform/os/Files.h"

using namespace archive;

namespace {

constexpr const char* kNames[] = {".zip", ".z01", ".exe", ".a02", ".r00", ".tar", ".gz", ".lzh", ".cab", ".uue", ""};

struct Folder {
    std::string path = os::create_temp_dir(os::temp_dir(), "detect_fuzz_");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    if (size == 0) return 0;
    const char* ext = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    const std::string file = folder.path + "/archive" + ext;
    TFileStream(file, fmCreate).WriteBuffer(data + 1, int64_t(size - 1));
    TArcDetect d;
    const TArcType type = d.DetectArcType(file);
    if (d.ArchiveSize != int64_t(size - 1)) __builtin_trap();
    if (type != atNA && d.ArchiveOffset >= d.ArchiveSize) __builtin_trap();
    (void)ArcTypeName(type);
    if (d.VolumeLetter != 0 && (d.VolumeLetter < 0x20 || d.VolumeLetter > 0x7e)) __builtin_trap();
    os::remove_file(file);
    return 0;
}
