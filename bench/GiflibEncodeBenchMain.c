/* Times giflib's encoder on the same work as gif_encode_bench: the frames of
 * a GIF file (read beforehand with DGifSlurp, not timed) written again with
 * EGifPutScreenDesc, EGifPutImageDesc and EGifPutLine into memory.
 * Usage: giflib_encode_bench FILE [REPEATS]; prints "best-ms bytes". */
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Growable memory sink that the giflib output callback appends to. */
struct Buffer {
    unsigned char* data;
    size_t size, cap;
};

/* giflib's output callback: it appends n bytes to the Buffer in UserData and returns n to report
   that all were taken. */
static int put(GifFileType* gif, const GifByteType* bytes, int n) {
    struct Buffer* b = gif->UserData;
    if (b->size + (size_t)n > b->cap) {
        /* Grows to twice the needed size; for example, size 10 plus n 20 gives a capacity of 60. */
        b->cap = (b->size + (size_t)n) * 2;
        b->data = realloc(b->data, b->cap);
    }
    memcpy(b->data + b->size, bytes, (size_t)n);
    b->size += (size_t)n;
    return n;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: giflib_encode_bench FILE [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 2 ? atoi(argv[2]) : 5;
    int err = 0;
    /* The input is read once, outside the timed loop, so only encoding is measured. */
    GifFileType* in = DGifOpenFileName(argv[1], &err);
    if (!in || DGifSlurp(in) != GIF_OK) {
        fprintf(stderr, "giflib: cannot read %s\n", argv[1]);
        return 1;
    }
    double best = 1e300;
    struct Buffer out = {NULL, 0, 0};
    for (int r = 0; r < repeats; ++r) {
        /* Resetting size reuses the buffer with its capacity kept from earlier runs. */
        out.size = 0;
        double t0 = now_ms();
        GifFileType* gif = EGifOpen(&out, put, &err);
        if (!gif) return 1;
        /* Selects GIF89 when the input has more than one image. */
        EGifSetGifVersion(gif, in->ImageCount > 1);
        /* The screen descriptor copies the input's size, colour resolution, background index and
           global colour map. */
        if (EGifPutScreenDesc(gif, in->SWidth, in->SHeight, in->SColorResolution, in->SBackGroundColor,
                              in->SColorMap) != GIF_OK)
            return 1;
        for (int i = 0; i < in->ImageCount; ++i) {
            SavedImage* im = &in->SavedImages[i];
            GifImageDesc* d = &im->ImageDesc;
            /* Each frame keeps its position, size and local colour map; false writes it
               non-interlaced. */
            if (EGifPutImageDesc(gif, d->Left, d->Top, d->Width, d->Height, false, d->ColorMap) != GIF_OK)
                return 1;
            /* RasterBits holds Width bytes per row, and each row is written in turn. */
            for (int y = 0; y < d->Height; ++y)
                if (EGifPutLine(gif, im->RasterBits + (size_t)y * d->Width, d->Width) != GIF_OK) return 1;
        }
        /* Closing flushes the remaining output and is included in the time. */
        if (EGifCloseFile(gif, &err) != GIF_OK) return 1;
        double t = now_ms() - t0;
        if (t < best) best = t;
    }
    /* Bytes is the size of the last encoded stream. */
    printf("%.2f %zu\n", best, out.size);
    free(out.data);
    DGifCloseFile(in, &err);
    return 0;
}
