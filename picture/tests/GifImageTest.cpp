// The GIF picture object: assignment, drawing, registration, stored data.
#include <gtest/gtest.h>

#include "picture/GfxUtils.h"
#include "picture/PicConst.h"
#include "picture/PicGIF.h"
#include "picture/Startup.h"
#include "picture/tests/GifBuilder.h"
#include "platform/core/ClassBuilder.h"
#include "platform/graphics/Clipboard.h"
#include "platform/graphics/Cursors.h"

using giftest::Gif;

namespace {

// Wraps the vector in a TByteReader and hands it to LoadFromStream, the virtual loader TGraphic
// declares and Sketch below overrides.
void load_gif(TGIFImage& gif, const std::vector<uint8_t>& bytes) {
    TByteReader r(bytes);
    gif.LoadFromStream(r);
}

// 4 x 2 picture over a 2-bit table, index 2 transparent.
std::vector<uint8_t> small_transparent() {
    // Screen 4 by 2 with a 2-bit global table, so four colours. The graphic control block marks
    // index 2 transparent, and the pixels are LZW-coded with code size 2. Rows come out as 0 1 2 3
    // and 2 2 1 0, so three of the eight pixels are transparent.
    Gif g(4, 2, 2);
    g.gce(0, 0, 2).image(4, 2, {0, 1, 2, 3, 2, 2, 1, 0}, 2).trailer();
    return g.b;
}

// A graphic that cannot be turned into a bitmap by assignment and draws a cross.
class Sketch : public TGraphic {
public:
    // Builds the class record once, on the first call, in a function-local static and returns its
    // address. Every call and ClassType therefore give the same TClass value, which class lookups
    // compare against.
    static TClass StaticClass() {
        static const TClassInfo info = core::ClassBuilder<Sketch, TGraphic>("TSketch").Build();
        return &info;
    }
    TClass ClassType() const override { return StaticClass(); }
    // Draws only a diagonal from the rectangle's top-left corner, as long as the shorter side. For
    // the 3 by 2 size reported below, that is (0,0) and (1,1), leaving (2,0) untouched.
    void Draw(TCanvas& canvas, const TRect& rect) override {
        for (int i = 0; i < rect.Width() && i < rect.Height(); ++i) canvas.SetPixel(rect.Left + i, rect.Top + i, clBlue);
    }
    // Never empty, with a fixed 3 by 2 size. The setters ignore their argument, so a frame made
    // from this graphic gets a 3 by 2 bitmap whatever is asked.
    bool GetEmpty() override { return false; }
    int GetWidth() override { return 3; }
    int GetHeight() override { return 2; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TByteReader&) override {}
    void SaveToStream(std::vector<uint8_t>&) override {}
};

// Paints the whole bitmap with bg through the canvas brush, so later checks can tell drawn pixels
// from untouched ones.
void fill(TBitmap& b, TColor bg) {
    b.Canvas().Brush.Color = bg;
    b.Canvas().FillRect(TRect{0, 0, b.GetWidth(), b.GetHeight()});
}

}  // namespace

TEST(GifImage, EmptyImage) {
    TGIFImage gif;
    EXPECT_TRUE(gif.Empty());
    EXPECT_EQ(gif.Width(), 0);
    EXPECT_EQ(gif.Height(), 0);
    EXPECT_EQ(gif.ActiveFrame, -1);
    TBitmap target(3, 3, pf24bit);
    fill(target, clRed);
    // Drawing an image with no frames leaves the target as it was, so the centre pixel keeps the
    // red fill.
    target.Canvas().StretchDraw(TRect{0, 0, 3, 3}, gif);
    EXPECT_EQ(target.Pixel(1, 1), clRed);
    // asking for the bitmap appends one empty frame and makes it current
    auto& bmp = gif.CurrentBitmap();
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(gif.FrameCount(), 1);
    EXPECT_EQ(gif.ActiveFrame, 0);
}

TEST(GifImage, SizeCannotBeChanged) {
    TGIFImage gif;
    // Loops over both setters through member-function pointers. FAIL runs only if a call returns
    // instead of throwing, and each setter must throw with the same message.
    for (auto set : {&TGIFImage::SetWidth, &TGIFImage::SetHeight}) {
        try {
            (gif.*set)(10);
            FAIL();
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Cannot change the Size of a GIF image");
        }
    }
}

TEST(GifImage, AssignShareAndEquals) {
    TGIFImage a, b;
    load_gif(a, small_transparent());
    // Assign shares rather than copies: afterwards both images hold the same frame data pointer,
    // as checked below, and each compares equal to the other.
    b.Assign(&a);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(b.Equals(a));
    EXPECT_EQ(b.FrameCount(), 1);
    EXPECT_EQ(b.FrameAt(0).FrameData, a.FrameAt(0).FrameData);
    EXPECT_EQ(b.FrameAt(0).TransparentIndex, 2);
    EXPECT_EQ(b.LogicalWidth, 4);
    // self-assignment changes nothing
    auto shared = a.SharedData;
    // Assigning an image to itself keeps the same SharedData pointer and the same single frame.
    a.Assign(&a);
    EXPECT_EQ(a.SharedData, shared);
    EXPECT_EQ(a.FrameCount(), 1);
    // reading new data ends the sharing
    load_gif(b, small_transparent());
    // b has read the very same bytes again, yet it no longer equals a, so Equals does not go by
    // byte content alone.
    EXPECT_FALSE(a.Equals(b));
}

TEST(GifImage, AssignToBitmapCarriesTransparency) {
    TGIFImage gif;
    load_gif(gif, small_transparent());
    TBitmap bmp;
    // Converting to a bitmap keeps the palette indices and turns the frame's transparent index
    // into the bitmap's transparent colour. Pixel (2,0) holds index 2, the transparent one in
    // small_transparent's first row.
    bmp.Assign(&gif);
    EXPECT_EQ(bmp.GetWidth(), 4);
    EXPECT_TRUE(bmp.Transparent());
    EXPECT_EQ(bmp.TransparentColor(), gif.FrameAt(0).TransparentKey);
    EXPECT_EQ(bmp.PixelIndex(2, 0), 2);
}

TEST(GifImage, AssignFromBitmapAndFrame) {
    TBitmap bmp(5, 4, pf24bit);
    bmp.SetPixel(1, 1, clRed);
    TGIFImage gif;
    gif.Assign(&bmp);
    EXPECT_EQ(gif.FrameCount(), 1);
    // One frame made from a bitmap gives version 1. Appending a second frame below raises it to 2,
    // and AppendFrame answers the new frame's index.
    EXPECT_EQ(gif.GifVersion, 1);
    EXPECT_EQ(gif.Width(), 5);
    EXPECT_EQ(gif.LogicalWidth, 5);
    EXPECT_EQ(gif.CurrentBitmap().Pixel(1, 1), clRed);
    EXPECT_EQ(gif.AppendFrame(&bmp), 1);
    EXPECT_EQ(gif.GifVersion, 2);
    // an image made from one frame of another copies the screen data
    TGIFImage src;
    load_gif(src, small_transparent());
    TGIFImage one;
    // Built from a lone frame, the new image gets its own shared data holding a copy of the
    // source's four-entry global table, and the frame is flagged as carrying a local table.
    one.Assign(&src.FrameAt(0));
    EXPECT_EQ(one.FrameCount(), 1);
    EXPECT_EQ(one.SharedData->GlobalTable.Count, 4);
    EXPECT_NE(one.SharedData, src.SharedData);
    EXPECT_TRUE(one.FrameAt(0).UsesLocalTable);  // copied from another image
}

TEST(GifImage, FrameFromGraphicThatCannotBecomeABitmap) {
    TGIFImage gif;
    Sketch sketch;
    // Sketch is not turned into a bitmap by assignment. The frame's bitmap therefore holds
    // Sketch's drawing at its reported 3 by 2 size, blue on the diagonal.
    gif.AppendFrame(&sketch);
    auto& bmp = gif.CurrentBitmap();
    ASSERT_EQ(bmp.GetWidth(), 3);
    ASSERT_EQ(bmp.GetHeight(), 2);
    EXPECT_EQ(bmp.Pixel(0, 0), clBlue);
    EXPECT_EQ(bmp.Pixel(1, 1), clBlue);
    // Off the diagonal, so Sketch never touches it and it keeps the value the bitmap held before
    // drawing.
    EXPECT_EQ(bmp.Pixel(2, 0), TColor(0xFF00FF));
}

TEST(GifImage, DrawTransparentAndOpaque) {
    TGIFImage gif;
    load_gif(gif, small_transparent());
    auto colour = [&](int i) { return gif.FrameAt(0).FrameData->LocalTable.Color(i); };
    TBitmap target(8, 4, pf24bit);
    fill(target, clWhite);
    // The 4 by 2 image stretched to 8 by 4 doubles each pixel both ways. Target (4,0) comes from
    // source (2,0), index 2, so the white background shows through. Target (7,3) comes from source
    // (3,1), index 0.
    target.Canvas().StretchDraw(TRect{0, 0, 8, 4}, gif);
    EXPECT_EQ(target.Pixel(0, 0), colour(0));
    EXPECT_EQ(target.Pixel(4, 0), clWhite);  // index 2 shows the background
    EXPECT_EQ(target.Pixel(7, 3), colour(0));
    // with the image's transparent flag cleared it is drawn opaque
    gif.SetTransparent(false);
    target.Canvas().StretchDraw(TRect{0, 0, 8, 4}, gif);
    // The same target pixel, now painted in palette colour 2.
    EXPECT_EQ(target.Pixel(4, 0), colour(2));
}

TEST(GifImage, TransparencyGoesByPaletteIndex) {
    // entries 1 and 3 hold the same colour; only index 3 is transparent
    Gif g(4, 1, 2);
    // The global table starts after the 13 bytes of signature and screen descriptor, three bytes
    // per entry. These three lines copy entry 3's red, green and blue into entry 1.
    g.b[13 + 3 * 1] = g.b[13 + 3 * 3];
    g.b[13 + 3 * 1 + 1] = g.b[13 + 3 * 3 + 1];
    g.b[13 + 3 * 1 + 2] = g.b[13 + 3 * 3 + 2];
    g.gce(0, 0, 3).image(4, 1, {0, 1, 2, 3}, 2).trailer();
    TGIFImage gif;
    load_gif(gif, g.b);
    TBitmap target(4, 1, pf24bit);
    fill(target, clWhite);
    target.Canvas().StretchDraw(TRect{0, 0, 4, 1}, gif);
    EXPECT_EQ(target.Pixel(1, 0), gif.FrameAt(0).FrameData->LocalTable.Color(1));
    // Pixel 1 shares the transparent entry's colour but is still drawn, so the key is matched by
    // palette index, not by colour.
    EXPECT_EQ(target.Pixel(3, 0), clWhite);
}

TEST(GifImage, MaskedStretchKeys) {
    // clDefault takes the bottom-left pixel as the key
    TBitmap bmp(2, 2, pf24bit);
    bmp.SetPixel(0, 0, clRed);
    bmp.SetPixel(1, 0, clLime);
    bmp.SetPixel(0, 1, clBlue);
    bmp.SetPixel(1, 1, clRed);
    TBitmap target(2, 2, pf24bit);
    fill(target, clWhite);
    // The bottom-left pixel of bmp is (0,1), blue, so blue becomes the key. Red at (0,0) is drawn
    // even with these zero extents, while (0,1) leaves the white target showing.
    StretchBitmapMasked(target.Canvas(), 0, 0, 0, 0, bmp, 0, 0, 0, 0, clDefault);
    EXPECT_EQ(target.Pixel(0, 0), clRed);
    EXPECT_EQ(target.Pixel(0, 1), clWhite);
    // a monochrome bitmap always keys on white, whatever colour is given
    TBitmap mono(2, 1, pf24bit);
    mono.SetPixel(0, 0, clWhite);
    mono.SetPixel(1, 0, clBlack);
    mono.SetMonochrome(true);
    TBitmap t2(2, 1, pf24bit);
    fill(t2, clRed);
    // The white pixel is the key although clBlack is passed. So (0,0) keeps the red fill and the
    // black pixel is drawn.
    StretchBitmapMasked(t2.Canvas(), 0, 0, 2, 1, mono, 0, 0, 2, 1, clBlack);
    EXPECT_EQ(t2.Pixel(0, 0), clRed);
    EXPECT_EQ(t2.Pixel(1, 0), clBlack);
    // clNone draws opaque
    TBitmap t3(2, 2, pf24bit);
    fill(t3, clWhite);
    StretchBitmapMasked(t3.Canvas(), 0, 0, 2, 2, bmp, 0, 0, 2, 2, clNone);
    EXPECT_EQ(t3.Pixel(0, 1), clBlue);
}

TEST(GifImage, ExtensionsAndComments) {
    TGIFFrame frame(nullptr);
    EXPECT_EQ(frame.FindCommentLines(false), nullptr);
    // SetFrameComment stores the lines as a comment extension on the frame's list, which
    // LastExtensionOfKind then finds. The list holds no graphic control extension, and a null list
    // answers null.
    frame.SetFrameComment({"one", "two"});
    ASSERT_NE(frame.FindCommentLines(false), nullptr);
    EXPECT_EQ(frame.FindCommentLines(false)->size(), 2u);
    EXPECT_EQ(LastExtensionOfKind(frame.ExtensionList.get(), ekComment)->Kind, ekComment);
    EXPECT_EQ(LastExtensionOfKind(frame.ExtensionList.get(), ekGraphicControl), nullptr);
    EXPECT_EQ(LastExtensionOfKind(nullptr, ekComment), nullptr);
    TExtension a, b;
    a.Kind = ekComment;
    a.DataLines = std::vector<std::string>{"x"};
    b.Assign(a);
    EXPECT_EQ(b.DataLines->at(0), "x");
    TExtension none;
    none.Kind = ekApplication;
    b.Assign(none);  // a source without lines leaves the target's lines
    EXPECT_EQ(b.Kind, ekApplication);
    EXPECT_EQ(b.DataLines->at(0), "x");
}

TEST(GifImage, RegistrationAndStoredPictureData) {
    // Shutting the unit down first unregisters the GIF class, so stored data naming it fails to
    // read until unit_startup registers it again.
    picture::unit_shutdown();
    Gif g(4, 2, 2);
    g.image(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 2).trailer();
    // Stored picture data is the class name after a one-byte length (9 for "TGIFImage"), then the
    // GIF byte count as four little-endian bytes, then the GIF itself.
    std::vector<uint8_t> stored{9, 'T', 'G', 'I', 'F', 'I', 'm', 'a', 'g', 'e'};
    for (int i = 0; i < 4; ++i) stored.push_back(uint8_t(g.b.size() >> (8 * i)));
    stored.insert(stored.end(), g.b.begin(), g.b.end());
    TPicture picture;
    EXPECT_THROW(picture.ReadStoredData(stored), EInvalidGraphic);  // not registered yet
    picture::unit_startup();
    picture.ReadStoredData(stored);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TGIFImage");
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(TPicture::FindExtension("GIF"), TGIFImage::StaticClass());
    // Class lookup by name ignores case.
    EXPECT_EQ(GetClass("tgifimage"), TGIFImage::StaticClass());
    EXPECT_EQ(GetClass("TGIFFrame"), TGIFFrame::StaticClass());
    EXPECT_TRUE(TGIFImage::StaticClass()->InheritsFrom(TPersistent::StaticClass()));
    EXPECT_EQ(TPicture::FileFormatDescription("gif"), "CompuServe GIF Image");
    EXPECT_EQ(TPicture::FindClipboardFormat(picture::GifClipboardFormat()), TGIFImage::StaticClass());
    EXPECT_EQ(graphics::clipboard().FormatName(picture::GifClipboardFormat()), "GIF Image");
    auto* hand = graphics::cursors().Cursor(crHandPoint);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->HotSpot.X, 6);
    EXPECT_EQ(hand->HotSpot.Y, 16);
    ASSERT_NE(graphics::cursors().Cursor(crDragHand), nullptr);
    EXPECT_EQ(graphics::cursors().Cursor(crDragHand)->HotSpot.X, 15);
}

// The pointing hand's hot spot is the tip of its finger: a drawn pixel with
// nothing drawn beyond it in the direction the finger points (left); the
// grabbing hand's lies on the hand.
TEST(GifImage, CursorHotSpotsLieOnTheirHands) {
    picture::unit_startup();
    auto drawn = [](const graphics::CursorImage& c, int x, int y) {
        // The AND mask has 32-pixel rows of four bytes, most significant bit first, and a cleared
        // bit marks a drawn pixel. For (6,16) that is byte 64, mask 0x02.
        return (c.AndMask[size_t(y * 4 + x / 8)] & (0x80 >> (x & 7))) == 0;
    };
    const auto* hand = graphics::cursors().Cursor(crHandPoint);
    ASSERT_NE(hand, nullptr);
    ASSERT_EQ(hand->HotSpot.X, 6);
    ASSERT_EQ(hand->HotSpot.Y, 16);
    EXPECT_TRUE(drawn(*hand, 6, 16));
    // Columns 0 to 5 must be empty in every row, so column 6, the hot spot's, is the leftmost
    // drawn one.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_FALSE(drawn(*hand, x, y)) << x << "," << y;
    const auto* grab = graphics::cursors().Cursor(crDragHand);
    ASSERT_NE(grab, nullptr);
    EXPECT_TRUE(drawn(*grab, grab->HotSpot.X, grab->HotSpot.Y));
}

TEST(GifImage, ClipboardReadsGifImageData) {
    picture::unit_startup();
    auto bytes = small_transparent();
    std::vector<uint8_t> data;
    // Clipboard GIF data carries a four-byte little-endian length ahead of the GIF bytes, the same
    // prefix ReadData checks in the reader tests.
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(bytes.size() >> (8 * i)));
    data.insert(data.end(), bytes.begin(), bytes.end());
    auto& board = graphics::clipboard();
    board.Clear();
    board.SetData(picture::GifClipboardFormat(), data);
    TGIFImage gif;
    gif.LoadFromClipboardFormat(picture::GifClipboardFormat(), {}, {});
    EXPECT_EQ(gif.FrameCount(), 1);
    EXPECT_EQ(gif.ActiveFrame, 0);
    // Loading from the clipboard reads the frame but leaves its bitmap null until it is first
    // asked for. The width therefore comes from the stream, not from decoded pixels.
    EXPECT_EQ(gif.FrameAt(0).FrameBitmap, nullptr);  // not decoded yet
    EXPECT_EQ(gif.Width(), 4);
    // without GIF data the clipboard bitmap is taken
    board.Clear();
    TBitmap bmp(3, 3, pf24bit);
    TClipboardData clip{bmp.SaveToBmp()};
    TGIFImage fromBitmap;
    // With no GIF data on the clipboard, the bitmap data in clip is read instead, and the image
    // takes that bitmap's width.
    fromBitmap.LoadFromClipboardFormat(graphics::CF_BITMAP, clip, {});
    EXPECT_EQ(fromBitmap.Width(), 3);
}
