// libFuzzer target over page streams played onto a raster as
// `report-tool pages render` plays them: any bytes, stored as a page
// stream, are opened, and their first and last pages read and drawn into a
// picture. Every input must end in pictures or in a stream or metafile
// error, never a crash, a hang or a runaway allocation.
//
// The first byte picks the resolution (low two bits: 24, 48, 96 or 150 dpi).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Streams.h"
#include "platform/graphics/qt/MetafilePlayer.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/Files.h"
#include "report/pages/BRPageStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static graphics::qt::GraphicsScope qt;
    static const std::string path = os::create_temp_file("render_fuzz_");
    if (size == 0) return 0;
    constexpr double kDpi[] = {24, 48, 96, 150};
    const double dpi = kDpi[data[0] & 3];
    try {
        TFileStream(path, fmCreate).WriteBuffer(data + 1, int64_t(size - 1));
        TBRPageList list;
        list.OpenStoredPages(path);
        const int count = list.PageCount();
        for (int n = 1; n <= count; n += count > 1 ? count - 1 : 1) {
            try {
                if (auto page = list.ReadPage(n)) (void)graphics::qt::render_metafile(*page, dpi);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
