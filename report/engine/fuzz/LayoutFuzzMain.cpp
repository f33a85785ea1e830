// libFuzzer target over the layout reader through a run into a page stream:
// any bytes, stored as a layout file, must be refused by the reader, refused
// by the run, or run into a page stream file, never a crash, a hang or a
// runaway allocation. The layout's datasets read the SQLite file named by
// the environment variable LAYOUT_FUZZ_DB (none when it is unset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "platform/data/Startup.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/Files.h"
#include "report/engine/HeadlessRun.h"
#include "report/engine/Startup.h"

namespace {

struct Units {
    graphics::qt::GraphicsScope qt;
    std::string layout = os::create_temp_file("layout_fuzz_");
    std::string pages = layout + ".brp";
    std::string database;
    Units() {
        data::unit_startup();
        report::unit_startup();
        if (const char* db = std::getenv("LAYOUT_FUZZ_DB")) database = db;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Units units;
    TFileStream(units.layout, fmCreate).WriteBuffer(data, int64_t(size));
    report::RunRequest request;
    request.layout = units.layout;
    request.database = units.database;
    request.target = report::RunTarget::PageStream;
    request.output = units.pages;
    try {
        (void)report::run_layout(request);
    } catch (const Exception&) {
    }
    os::remove_file(units.pages);
    return 0;
}
