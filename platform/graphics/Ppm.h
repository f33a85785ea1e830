#pragma once
// Binary PPM pictures (P6, maxval 255), as the tools read them.

#include <cstdint>
#include <span>

#include "platform/graphics/Bitmap.h"

namespace graphics {
// Decodes a binary PPM file into a 24-bit bitmap; EInvalidGraphic on bad
// data (another maxval, a picture past kMaxBitmapPixels, too few pixels).
void ppm_decode(std::span<const uint8_t> data, TBitmap& out);
}  // namespace graphics
