// libFuzzer target over the metafile walk into the PDF writer: any bytes,
// taken as a recorded page (EMF), must be refused as a metafile or drawn
// into a PDF page, text of any script included (fonts subset, characters
// the font lacks from the fallback font), never a crash, a hang or a
// runaway allocation. The first byte picks the page's place and scale.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Streams.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/print/PdfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static graphics::qt::GraphicsScope qt;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    TMetafile page;
    TByteReader reader(std::span<const uint8_t>(data + 1, size - 1));
    try {
        page.LoadFromStream(reader);
    } catch (const Exception&) {
        return 0;
    }
    std::size_t written = 0;
    print::PdfSetup setup;
    setup.Title = "Fuzz";
    setup.Dpi = how & 1 ? 600 : 96;
    setup.Threads = 0;
    print::PdfWriter pdf([&written](const char*, std::size_t n) { written += n; }, setup);
    const int scale = setup.Dpi / 96;
    const int w = page.PageWidth() > 0 && page.PageWidth() < 4000 ? page.PageWidth() : 794;
    const int h = page.PageHeight() > 0 && page.PageHeight() < 4000 ? page.PageHeight() : 1123;
    const int x = how & 2 ? 40 : 0;
    try {
        pdf.DrawMetafile(page, TRect{x, x, x + w * scale, x + h * scale});
        if (how & 4) {
            pdf.NewPage();
            pdf.DrawMetafile(page, TRect{0, 0, w * scale / 2, h * scale / 2});
        }
        pdf.Finish();
    } catch (const Exception&) {
    }
    return 0;
}
