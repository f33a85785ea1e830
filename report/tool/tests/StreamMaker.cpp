/*
 * Writes a page-stream file for the print tests by driving a TBRPrinter against a FakeDevice.
 * Paper size, orientation and compression are set before BeginOutput, each page is drawn after its
 * StartNewPage, and the stream is saved only after EndOutput.
 */
#include "report/tool/tests/StreamMaker.h"

#include "report/print/BRPrntr.h"
#include "report/print/tests/FakeDevice.h"

namespace report::testing {

void make_stream(const std::string& file, int pages, TBRPaperSize size, TPrinterOrientation orientation, bool compress) {
    FakeDevice none;
    TBRPrinter p(nullptr, nullptr, &none);
    p.SetPaperSize(size);
    p.SetOrientation(orientation);
    p.SetCompression(compress);
    p.BeginOutput();
    // Pages count from 1, so the text reads "Page 1"; a count of zero or less draws nothing.
    for (int n = 1; n <= pages; ++n) {
        p.StartNewPage();
        TCanvas& c = *p.Canvas();
        // Read after StartNewPage, so the frame and diagonal, inset 150 from every edge, follow
        // the paper size and orientation set above.
        const int w = p.PagePaperWidth(), h = p.PagePaperLength();
        c.Pen.Color = clBlack;
        c.Pen.Width = 2;
        c.Brush.Style = bsClear;
        c.Rectangle(p.ToDeviceX(150), p.ToDeviceY(150), p.ToDeviceX(w - 150), p.ToDeviceY(h - 150));
        c.MoveTo(p.ToDeviceX(150), p.ToDeviceY(h - 150));
        c.LineTo(p.ToDeviceX(w - 150), p.ToDeviceY(150));
        c.Font.Name = "Arial";
        c.Font.SetSize(36);
        c.Font.Color = clBlack;
        c.TextOut(p.ToDeviceX(300), p.ToDeviceY(300), "Page " + std::to_string(n));
        c.Font.SetSize(12);
        c.TextOut(p.ToDeviceX(300), p.ToDeviceY(600), "of " + std::to_string(pages) + " pages");
    }
    p.EndOutput();
    p.SavePageStreamFile(file);
}

}  // namespace report::testing
