#pragma once
// Records metafile pages on a thread of its own, beside the program that
// draws them. The drawing side draws each page on the recorder's canvas as
// it would on a TMetafileCanvas; the canvas queues the calls, with the pen,
// brush, font, alignment and clip they use, and the recording thread plays
// them on a TMetafileCanvas, so a page's bytes are exactly those that canvas
// records. Finished pages reach the page sink in order, on the recording
// thread.
//
// What the drawing side still does: a text is measured there (the canvas's
// PenPos moves to its end, and each of its characters has been measured on
// the drawing thread before the recording thread asks for it). A bitmap is
// recorded on the drawing side, once the recording thread has caught up.
// The recording thread never makes a font face: the text it records was
// measured in that font on the drawing side first.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"

namespace graphics {

class PageRecorder {
public:
    // Takes each finished page, in order, on the recording thread (the
    // page's storage is the next page's afterwards). What it raises stops
    // the recording: the pages after it are dropped, and the failure is
    // raised on the drawing side by every later call that hands calls over
    // or waits for the recording: StartPage, FinishPage, Finish, a bitmap
    // drawn on the canvas, and any drawing call that fills a page's queue of
    // calls (every 256 KiB of them). It is never forgotten: each such call
    // raises it again.
    using PageSink = std::function<void(const TMetafile& page)>;

    explicit PageRecorder(PageSink sink);
    // Drops the pages not yet recorded and ends the thread.
    ~PageRecorder();
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;

    // Starts a page of width x height pixels and answers the canvas to draw
    // it on, new for each page (a fresh canvas's pen, brush, font and
    // alignment). A page is open until FinishPage.
    TCanvas& StartPage(int width, int height);
    // Ends the open page: its canvas refuses further drawing, and the page
    // goes on to be recorded and handed to the sink.
    void FinishPage();
    bool PageOpen() const;
    // Waits until every finished page has reached the sink, then raises
    // what the recording raised, if anything.
    void Finish();

private:
    struct Buffer;
    class Queue;
    class Canvas;
    // The recorder's way to the metafile canvas's drawing primitives.
    static void set_pixel(TMetafileCanvas& c, int x, int y, TColor color);
    static void fill_rect(TMetafileCanvas& c, const TRect& r, TColor color);
    static void line(TMetafileCanvas& c, TPoint from, TPoint to);
    static void shape(TMetafileCanvas& c, const TRect& r, int cw, int ch);
    static void text(TMetafileCanvas& c, int x, int y, std::string_view s);
    std::unique_ptr<Queue> queue_;
    std::unique_ptr<Buffer> calls_;  // the open page's calls, the drawing side's own
    std::unique_ptr<Canvas> canvas_;
};

}  // namespace graphics
