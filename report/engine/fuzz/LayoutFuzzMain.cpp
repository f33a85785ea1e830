// libFuzzer target over the layout reader through a run into a page stream:
// any bytes, stored as a layout file, must be refused by the reader, refused
// by the run, or run into a page stream file that holds the pages the run
// answers, never a crash, a hang or a runaway allocation. The layout's
// datasets read the SQLite file named by the environment variable
// LAYOUT_FUZZ_DB (none when it is unset). Its mutants are layouts
// (LayoutMutator.cpp): a byte mutator's die in the JSON reader.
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
#include "report/pages/BRPageStream.h"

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
        const report::RunResult result = report::run_layout(request);
        // A run that answers pages has written them.
        TBRPageList written;
        written.OpenStoredPages(units.pages);
        if (result.pages < 1 || written.PageCount() != result.pages) __builtin_trap();
    } catch (const Exception&) {
    }
    os::remove_file(units.pages);
    return 0;
}
