// libFuzzer target over the layout reader through a run into a page stream:
// any bytes, stored as a layout file, must be refused by the reader, refused
// by the run, or run into a page stream file that holds the pages the run
// answers, never a crash, a hang or a runaway allocation. The heap an input
// takes is judged against its size (HeapWatch.h): a layout of 128 KiB may
// take tens of MB, never hundreds (an expression compiler that copied what
// remained of its text at every level of the grammar took 380 MB for one
// expression of that size). The layout's datasets read the SQLite file
// named by the environment variable LAYOUT_FUZZ_DB (none when it is unset):
// seeds.sh makes one of enough rows to fill several pages, columns and
// groups. Its mutants are layouts (LayoutMutator.cpp): a byte mutator's die
// in the JSON reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Streams.h"
#include "platform/data/Startup.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/Files.h"
#include "report/engine/HeadlessRun.h"
#include "report/engine/Startup.h"
#include "report/pages/BRPageStream.h"
#include "tests/fuzz/HeapWatch.h"

namespace {

// The heap a layout of `size` bytes may take while it is read and run: the
// seeds take about a megabyte, 700 expressions on a detail band (114 KB)
// 8.5 MB; a layout of 128 KiB may take 32 MiB.
std::size_t heap_budget(std::size_t size) { return (std::size_t(16) << 20) + 128 * size; }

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
    static const bool counting = fuzz_support::HeapWatch::install();  // before the units start threads
    static Units units;
    (void)counting;
    TFileStream(units.layout, fmCreate).WriteBuffer(data, int64_t(size));
    report::RunRequest request;
    request.layout = units.layout;
    request.database = units.database;
    request.target = report::RunTarget::PageStream;
    request.output = units.pages;
    const fuzz_support::HeapWatch heap;
    try {
        const report::RunResult result = report::run_layout(request);
        // A run that answers pages has written them.
        TBRPageList written;
        written.OpenStoredPages(units.pages);
        if (result.pages < 1 || written.PageCount() != result.pages) __builtin_trap();
    } catch (const Exception&) {
    }
    os::remove_file(units.pages);
    if (heap.peak() > heap_budget(size)) {
        std::fprintf(stderr, "layout_fuzz: a layout of %zu bytes took %zu bytes of heap (%zu allowed)\n", size,
                     heap.peak(), heap_budget(size));
        __builtin_trap();
    }
    return 0;
}
