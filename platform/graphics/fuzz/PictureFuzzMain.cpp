// libFuzzer target over the picture readers the tools take bitmaps from:
// BMP (TBitmap::LoadFromBmp), binary PPM (graphics::ppm_decode) and JPEG
// (graphics::jpeg_decode). Every reader is given the same bytes; any input
// must end in a bitmap whose every row can be read, or in Exception, never
// a crash, a hang, a runaway allocation or another exception.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Ppm.h"

namespace {

// Reads every byte of the bitmap's rows, so that a size that disagrees with
// the pixels held is seen by the address sanitizer.
void touch(TBitmap& bitmap) {
    if (bitmap.Empty()) return;
    const int height = bitmap.GetHeight();
    const int width = bitmap.GetWidth();
    if (width <= 0 || height <= 0) __builtin_trap();
    unsigned sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        const int bytes = (width * bitmap.BitsPerPixel() + 7) / 8;
        for (int x = 0; x < bytes; ++x) sum += row[x];
    }
    (void)sum;
}

template <typename Read>
void read(Read reader) {
    try {
        TBitmap bitmap;
        reader(bitmap);
        touch(bitmap);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    read([&](TBitmap& b) { b.LoadFromBmp(bytes); });
    read([&](TBitmap& b) { graphics::ppm_decode(bytes, b); });
    read([&](TBitmap& b) { graphics::jpeg_decode(bytes, b); });
    return 0;
}
