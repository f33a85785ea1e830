/*
 * Decodes a binary PPM (P6) into a 24-bit bitmap: it reads the width, height and maxval header
 * numbers, checks them against the bytes present, then copies each row with its channel order
 * reversed.
 */
#include "platform/graphics/Ppm.h"

#include <cctype>
#include <cstddef>

namespace graphics {

void ppm_decode(std::span<const uint8_t> b, TBitmap& out) {
    // Starts after the two-byte magic, which is checked before the first number is read.
    size_t at = 2;
    auto number = [&]() {
        for (;;) {
            while (at < b.size() && std::isspace(b[at])) ++at;
            if (at < b.size() && b[at] == '#')
                while (at < b.size() && b[at] != '\n') ++at;
            else
                break;
        }
        long v = 0;
        size_t start = at;
        while (at < b.size() && std::isdigit(b[at]) && v < 1000000) v = v * 10 + (b[at++] - '0');
        if (at == start) throw EInvalidGraphic("Bitmap image is not valid");
        return v;
    };
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6') throw EInvalidGraphic("Bitmap image is not valid");
    long w = number(), h = number(), maxval = number();
    ++at;  // the single white-space character before the pixels
    // At least w*h*3 pixel bytes must follow the header: a 2 x 3 picture needs 18.
    if (w <= 0 || h <= 0 || maxval != 255 || w * h > kMaxBitmapPixels || at > b.size() ||
        b.size() - at < size_t(w * h * 3))
        throw EInvalidGraphic("Bitmap image is not valid");
    TBitmap bmp(int(w), int(h), pf24bit);
    for (long y = 0; y < h; ++y) {
        uint8_t* row = bmp.ScanLine(int(y));
        const uint8_t* p = &b[at + size_t(y * w * 3)];
        for (long x = 0; x < w; ++x, p += 3, row += 3) {
            // Reverses each pixel's three bytes.
            row[0] = p[2];
            row[1] = p[1];
            row[2] = p[0];
        }
    }
    out.Assign(&bmp);
}

}  // namespace graphics
