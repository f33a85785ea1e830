// Metafile pages replayed by the Qt player against the same drawing done
// straight on QtCanvas.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/EmfRecords.h"
#include "platform/graphics/qt/MetafilePlayer.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/graphics/tests/SamplePage.h"

namespace {

// The page in pixels at 96 dpi; the scaled test expects 192 dpi to give twice this, 640 by 480.
constexpr int kPlayWidth = 320, kPlayHeight = 240;

// The sample page drawn straight on a white QtCanvas over a QImage, the reference each replay is
// compared with.
QImage direct() {
    QImage image(kPlayWidth, kPlayHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    graphics::qt::QtCanvas canvas(p);
    graphics::test::draw_sample_page(canvas);
    return image;
}

// The same sample page recorded on a metafile canvas of the same size, so direct and replayed
// drawing start from one set of calls.
std::unique_ptr<TMetafile> recorded() {
    auto page = std::make_unique<TMetafile>();
    page->SetWidth(kPlayWidth);
    page->SetHeight(kPlayHeight);
    TMetafileCanvas canvas(*page);
    graphics::test::draw_sample_page(canvas);
    return page;
}

}  // namespace

TEST(MetafilePlayer, ReplayAtScaleOneMatchesTheCanvasPixelForPixel) {
    graphics::qt::GraphicsScope engine;
    QImage want = direct();
    auto page = recorded();
    QImage got = graphics::qt::render_metafile(*page);
    ASSERT_EQ(got.size(), want.size());
    // differ counts pixels unlike the direct drawing; inked counts non-white ones, so two blank
    // pages cannot pass as a match.
    int differ = 0, inked = 0;
    for (int y = 0; y < kPlayHeight; ++y)
        for (int x = 0; x < kPlayWidth; ++x) {
            differ += got.pixel(x, y) != want.pixel(x, y);
            inked += want.pixel(x, y) != qRgb(255, 255, 255);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 5000);
    // The page also loads back from its bytes and plays the same.
    TMetafile back;
    // The page is rebuilt from its serialized bytes, and the replay must give an image equal to
    // got.
    back.SetBytes(page->Bytes());
    EXPECT_EQ(graphics::qt::render_metafile(back), got);
    // TMetafile::Draw on a QtCanvas goes through the player.
    QImage viaDraw(kPlayWidth, kPlayHeight, QImage::Format_RGB32);
    viaDraw.fill(Qt::white);
    {
        QPainter p(&viaDraw);
        graphics::qt::QtCanvas canvas(p);
        canvas.Draw(0, 0, *page);
    }
    EXPECT_EQ(viaDraw, got);
}

TEST(MetafilePlayer, ScaledReplayKeepsThePageInItsTarget) {
    graphics::qt::GraphicsScope engine;
    auto page = recorded();
    // 192 dpi is twice the page's 96, so the image doubles and a point inside the yellow rectangle
    // moves to (90, 90).
    QImage big = graphics::qt::render_metafile(*page, 192);
    EXPECT_EQ(big.size(), QSize(2 * kPlayWidth, 2 * kPlayHeight));
    // The yellow rectangle's inside, doubled.
    EXPECT_EQ(QColor(big.pixel(90, 90)), QColor(255, 255, 0));
    // Nothing drawn outside a target rectangle.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // Plays into a half-size target at (100, 100); every pixel outside x 100..259 and y
        // 100..219 must stay white.
        graphics::qt::play_metafile(*page, p, QRectF(100, 100, kPlayWidth / 2, kPlayHeight / 2));
    }
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (x < 100 || y < 100 || x >= 100 + kPlayWidth / 2 || y >= 100 + kPlayHeight / 2) {
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
    // A resolution of 0 is refused with an exception instead of giving an image.
    EXPECT_THROW(graphics::qt::render_metafile(*page, 0), EInvalidGraphicOperation);
}

TEST(MetafilePlayer, RecordsWithLyingFieldsAndUnknownRecordsAreSkipped) {
    graphics::qt::GraphicsScope engine;
    auto page = recorded();
    std::vector<uint8_t> b = page->Bytes();
    // Every text and bitmap record gets counts and offsets far past its end,
    // and every object handle a stranger one; an unknown record type too.
    size_t at = core::get_le32(&b[4]);
    while (at < b.size()) {
        uint32_t type = core::get_le32(&b[at]), size = core::get_le32(&b[at + 4]);
        if (type == graphics::emf::EXTTEXTOUTW) {
            core::put_le32(&b[at + 44], 0x7FFFFFFF);
            core::put_le32(&b[at + 72], 0xFFFFFF00);
        } else if (type == graphics::emf::STRETCHDIBITS) {
            core::put_le32(&b[at + 48], size - 4);
            core::put_le32(&b[at + 60], 0xFFFFFFFF);
        } else if (type == graphics::emf::SELECTOBJECT) {
            core::put_le32(&b[at + 8], 0x7FFFFFFF);
        } else if (type == graphics::emf::SETBKMODE) {
            // Overwrites the record's type field, turning it into a type the player does not know.
            core::put_le32(&b[at], 0x4242);
        }
        at += size;
    }
    TMetafile bad;
    bad.SetBytes(b);
    QImage image = graphics::qt::render_metafile(bad);
    // Only the size is checked: the damaged records must be skipped without an exception or a
    // crash.
    EXPECT_EQ(image.size(), QSize(kPlayWidth, kPlayHeight));
}

TEST(MetafilePlayer, RandomlyDamagedPagesPlayOrAreRefused) {
    graphics::qt::GraphicsScope engine;
    const std::vector<uint8_t> good = recorded()->Bytes();
    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 rng(130);
    int played = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> b = good;
        for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) {
            // Offsets below 108 are never touched, and one to eight bytes change per round.
            size_t at = 108 + rng() % (b.size() - 108);  // the header stays, so most pages still load
            // Odd rounds write a random byte, even rounds flip one bit of the byte already there.
            b[at] = round % 2 ? uint8_t(rng()) : uint8_t(b[at] ^ (1u << (rng() % 8)));
        }
        TMetafile page;
        try {
            page.SetBytes(b);
        } catch (const EInvalidGraphic&) {
            continue;
        }
        // Every third round plays at 48 dpi, so the scaled path also meets damaged records.
        QImage image = graphics::qt::render_metafile(page, round % 3 ? 96 : 48);
        EXPECT_FALSE(image.isNull());
        ++played;
    }
    // At least 50 of the 300 pages must load, so refusing every page cannot pass the test.
    EXPECT_GT(played, 50);
}
