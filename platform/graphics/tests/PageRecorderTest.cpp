// Pages recorded on the recorder's thread: the same bytes as a metafile
// canvas records, in order; a failure of the sink reaches the drawing side.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/graphics/PageRecorder.h"
#include "platform/graphics/tests/FixedFontEngine.h"
#include "platform/graphics/tests/SamplePage.h"

namespace {

using PageRecorderTest = test_support::FixedFontTest;

// Drawings a page may hold, each on a canvas as a fresh page gives it.
void sample(TCanvas& c) { graphics::test::draw_sample_page(c); }

// Many texts and fills in changing fonts, colours and clips: more calls
// than the recorder hands on at once.
void crowded(TCanvas& c) {
    for (int i = 0; i < 6000; ++i) {
        if (i % 7 == 0) c.SetClipRect(TRect{0, i % 500, 700, 900});
        if (i % 11 == 0) c.ResetClip();
        c.Font.Height = -10 - i / 1000;
        c.Font.Color = TColor(i % 5);
        c.Font.Style = i % 13 == 0 ? 1 << fsBold : 0;
        c.TextAlign = i % 2 ? TA_RIGHT | TA_TOP : TA_LEFT | TA_TOP;
        c.Brush.Style = i % 17 == 0 ? bsSolid : bsClear;
        c.TextOut(10 + i % 600, i % 1000, "Row " + std::to_string(i) + " çà 𝄞");
        c.Brush.Style = bsSolid;
        c.Brush.Color = TColor(0x10000 * (i % 200));
        c.FillRect(TRect{i % 300, i % 900, i % 300 + 40, i % 900 + 10});
    }
}

// Text followed by a line from where the text ended.
void pen_after_text(TCanvas& c) {
    c.Font.Name = "Arial";
    c.TextOut(40, 60, "WWw");
    c.LineTo(300, 60);
    c.TextRect(TRect{0, 100, 30, 120}, 2, 102, "not moving the pen");
    c.LineTo(300, 120);
}

std::vector<uint8_t> on_metafile_canvas(void (*draw)(TCanvas&), int width, int height) {
    TMetafile page;
    page.SetWidth(width);
    page.SetHeight(height);
    {
        TMetafileCanvas c(page);
        draw(c);
    }
    return page.RecordedBytes();
}

}  // namespace

TEST_F(PageRecorderTest, PagesAreTheBytesAMetafileCanvasRecordsInOrder) {
    struct Page {
        void (*draw)(TCanvas&);
        int width, height;
    };
    const Page pages[] = {{sample, 794, 1123}, {crowded, 794, 1123}, {sample, 1123, 794},
                          {pen_after_text, 400, 300}, {crowded, 794, 1123}, {sample, 794, 1123}};
    std::vector<std::vector<uint8_t>> recorded;
    std::vector<std::pair<int, int>> sizes;
    graphics::PageRecorder recorder([&](const TMetafile& page) {
        recorded.push_back(page.RecordedBytes());
        sizes.emplace_back(page.PageWidth(), page.PageHeight());
    });
    for (const Page& p : pages) {
        TCanvas& c = recorder.StartPage(p.width, p.height);
        EXPECT_TRUE(recorder.PageOpen());
        p.draw(c);
        recorder.FinishPage();
        EXPECT_FALSE(recorder.PageOpen());
    }
    recorder.Finish();
    ASSERT_EQ(recorded.size(), std::size(pages));
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i], std::make_pair(pages[i].width, pages[i].height));
        EXPECT_EQ(recorded[i], on_metafile_canvas(pages[i].draw, pages[i].width, pages[i].height));
    }
}

TEST_F(PageRecorderTest, ThePenEndsWhereTheTextEndsAndAClosedPageRefusesDrawing) {
    graphics::PageRecorder recorder([](const TMetafile&) {});
    TCanvas& c = recorder.StartPage(100, 100);
    TMetafile page;
    TMetafileCanvas direct(page);
    for (TCanvas* canvas : {&c, static_cast<TCanvas*>(&direct)}) {
        canvas->Font.Name = "Arial";
        canvas->TextOut(5, 7, "WaW");
    }
    EXPECT_EQ(c.PenPos.X, direct.PenPos.X);
    EXPECT_EQ(c.PenPos.Y, 7);
    // Told of each change as a metafile canvas tells it.
    int changes[2] = {0, 0};
    TCanvas* canvases[2] = {&c, &direct};
    for (int i = 0; i < 2; ++i) {
        canvases[i]->OnChanging = [&changes, i] { ++changes[i]; };
        canvases[i]->TextOut(0, 0, "x");
        canvases[i]->FillRect(TRect{0, 0, 5, 5});
        TBitmap bits(2, 2, pf24bit);
        canvases[i]->StretchDraw(TRect{0, 0, 4, 4}, bits);
        canvases[i]->StretchDraw(TRect{0, 0, 0, 4}, bits);
    }
    EXPECT_EQ(changes[0], changes[1]);
    EXPECT_GE(changes[0], 3);
    recorder.FinishPage();
    EXPECT_THROW(c.TextOut(0, 0, "late"), EInvalidGraphicOperation);
    EXPECT_THROW(c.FillRect(TRect{0, 0, 5, 5}), EInvalidGraphicOperation);
    recorder.Finish();
}

// What the sink raises stops the recording: later pages are dropped and the
// drawing side hears of it at its next page or at the end, every time.
TEST_F(PageRecorderTest, ASinkFailureReachesTheDrawingSide) {
    std::vector<int> taken;
    graphics::PageRecorder recorder([&](const TMetafile& page) {
        if (taken.size() == 2) throw EWriteError("Disk full");
        taken.push_back(page.PageWidth());
    });
    bool raised = false;
    int drawn = 0;
    try {
        for (int n = 1; n <= 200; ++n) {
            sample(recorder.StartPage(n, 100));
            ++drawn;
            recorder.FinishPage();
        }
        recorder.Finish();
    } catch (const EWriteError& e) {
        raised = true;
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_TRUE(raised);
    EXPECT_LT(drawn, 200);
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    EXPECT_THROW(recorder.Finish(), EWriteError);
    EXPECT_THROW(recorder.StartPage(1, 1), EWriteError);
}

// A recorder dropped with pages still queued, or with a page open, ends
// without recording them.
TEST_F(PageRecorderTest, DroppedWithPagesQueued) {
    int taken = 0;
    {
        graphics::PageRecorder recorder([&](const TMetafile&) { ++taken; });
        for (int n = 0; n < 3; ++n) {
            crowded(recorder.StartPage(100, 100));
            recorder.FinishPage();
        }
        sample(recorder.StartPage(100, 100));
    }
    EXPECT_LE(taken, 3);
}
