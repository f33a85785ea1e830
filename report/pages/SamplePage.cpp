/*
 * Draws a demonstration page with a bold title, forty rows of entries and amounts, a few shapes
 * and a small picture stretched large. sample_page sets a metafile's size and records the drawing
 * through a metafile canvas, while draw_sample_page draws on any canvas. Every value comes from n,
 * so pages differ from each other but the same n always draws the same page.
 */
#include "report/pages/SamplePage.h"

#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"

namespace report {

void sample_page(TMetafile& page, int n) {
    page.SetWidth(kSamplePageWidth);
    page.SetHeight(kSamplePageHeight);
    TMetafileCanvas canvas(page);
    draw_sample_page(canvas, n);
}

void draw_sample_page(TCanvas& c, int n) {
    c.Font.Name = "Arial";
    c.Font.Height = -21;
    c.Font.Style = 1 << fsBold;
    c.Font.Color = clBlack;
    c.Brush.Style = bsClear;
    c.TextOut(40, 30, "Demonstrativo de cobrança - página " + std::to_string(n));
    c.Pen.Width = 2;
    c.MoveTo(40, 60);
    c.LineTo(754, 60);
    c.Pen.Width = 1;
    c.Font.Height = -12;
    c.Font.Style = 0;
    // A seed taken from n and advanced once per row, so row values repeat for the same page.
    unsigned seed = unsigned(n) * 2654435761u;
    for (int row = 0; row < 40; ++row) {
        int y = 80 + row * 24;
        seed = seed * 1103515245u + 12345u;
        long long cents = (seed >> 8) % 10000000;
        c.TextAlign = TA_LEFT | TA_TOP;
        c.TextOut(40, y, "Título " + std::to_string(n * 100 + row) + " — Sacado " + std::to_string(seed % 997));
        c.TextAlign = TA_RIGHT | TA_TOP;
        // Amounts are in cents: 123405 gives "1234" and "105".substr(1) = "05", so "1234,05" with
        // two decimals always.
        c.TextOut(754, y, std::to_string(cents / 100) + "," + std::to_string(100 + cents % 100).substr(1));
        // Every fifth row closes with a solid rule, the others with a dotted one.
        c.Pen.Style = row % 5 == 4 ? psSolid : psDot;
        c.MoveTo(40, y + 20);
        c.LineTo(754, y + 20);
    }
    // Resets the dotted pen and right alignment left by the last row before the boxes are drawn.
    c.Pen.Style = psSolid;
    c.TextAlign = TA_LEFT | TA_TOP;
    c.Brush.Style = bsSolid;
    c.Brush.Color = RGBColor(230, 230, 250);
    c.Rectangle(40, 1060, 400, 1100);
    c.Brush.Color = RGBColor(250, 230, 200);
    c.RoundRect(420, 1060, 600, 1100, 16, 16);
    c.Ellipse(620, 1060, 680, 1100);
    c.TextRect(TRect{44, 1066, 396, 1094}, 48, 1070, "Total da página " + std::to_string(n));
    // The bank's mark, a picture of a few pixels drawn large.
    TBitmap mark(4, 3, pf24bit);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) mark.SetPixel(x, y, RGBColor(uint8_t(60 * x), uint8_t(80 * y), uint8_t(40 * n)));
    c.StretchBitmap(TRect{700, 1060, 754, 1100}, mark, TRect{0, 0, 4, 3}, cmSrcCopy);
}

}  // namespace report
