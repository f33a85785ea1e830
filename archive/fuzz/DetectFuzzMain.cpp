// libFuzzer target over archive type detection as `archive-tool detect`
// runs it: the bytes, stored under one of the names a detection looks at
// (a ZIP, a spanned part, an executable, a volume of another archiver),
// are classified and described as the tool's JSON. Any file must end in a
// type (atNA included) and figures within the file, never a crash, a hang,
// a runaway allocation or an exception.
//
// The first byte picks the file's extension (kNames).
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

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
    if (type != atNA && d.ArchiveOffset > d.ArchiveSize) __builtin_trap();
    const nlohmann::ordered_json doc = {
        {"type", ArcTypeName(type)},
        {"size", d.ArchiveSize},
        {"offset", d.ArchiveOffset},
        {"found_parts", int(d.FoundParts)},
        {"directory_shift", d.DirectoryShift},
        {"date", d.ArchiveDate},
        {"volume_letter", d.VolumeLetter ? std::string(1, d.VolumeLetter) : ""},
        {"volume_number", d.VolumeNumber},
    };
    (void)doc.dump();
    os::remove_file(file);
    return 0;
}
