// The scale of a finished frame into a window. A frame composed at the design size and doubled
// into a large window is mostly two destination rows written from one source row, and it is bound
// by memory: the vector kernel writes whole vectors, streamed past the caches where the rows line
// up. Both ways out measured so: a window's surface (1280 x 1920 is 9.4 MiB) written through the
// caches scales faster alone but slows the next frame's composing more, its pictures pushed out of
// the last-level cache; and a strip handed to the X server is read faster by the server from
// memory than out of this core's cache (a whole frame under Xvfb: 2.3 against 3.3 ms).
#include "engine/render/frame_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define COVE_SCALE_SSE2 1
#endif

namespace cove {
namespace {

// Writes pixels x0..x1-1 of two destination rows (`o0` and `o1` at pixel x0; they may be the same)
// that show the source row `in` at twice its width.
using TwiceFn = void (*)(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0, int x1);
// Writes the `w` pixels `out` of a row that shows in[cols[0..w-1]].
using PickFn = void (*)(const std::uint32_t* in, const int* cols, std::uint32_t* out, int w);

struct RowWriters {
    TwiceFn twice;
    PickFn pick;
    bool streamed;  // past the caches: a fence is due before anyone is told to read the rows
};

void twicePlain(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0, int x1) {
    for (int x = x0; x < x1; ++x) o0[x - x0] = o1[x - x0] = in[x >> 1];
}

void pickPlain(const std::uint32_t* in, const int* cols, std::uint32_t* out, int w) {
    for (int i = 0; i < w; ++i) out[i] = in[cols[i]];
}

#if defined(COVE_SCALE_SSE2)
bool lined(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// The same two, four pixels a store, streamed past the caches where the rows line up on 16 bytes.
void twiceStreamed(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0, int x1) {
    int x = x0;
    if (x < x1 && (x & 1)) {
        o0[0] = o1[0] = in[x >> 1];
        ++x;
    }
    const bool line0 = lined(o0 + (x - x0)), line1 = lined(o1 + (x - x0));
    auto put = [](std::uint32_t* at, __m128i v, bool line) {
        if (line)
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    };
    for (; x + 8 <= x1; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x >> 1)));
        const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
        std::uint32_t *a = o0 + (x - x0), *b = o1 + (x - x0);
        put(a, lo, line0);
        put(a + 4, hi, line0);
        put(b, lo, line1);
        put(b + 4, hi, line1);
    }
    for (; x < x1; ++x) o0[x - x0] = o1[x - x0] = in[x >> 1];
}

void pickStreamed(const std::uint32_t* in, const int* cols, std::uint32_t* out, int w) {
    int i = 0;
    for (; i < w && !lined(out + i); ++i) out[i] = in[cols[i]];
    for (; i + 4 <= w; i += 4) {
        const __m128i v = _mm_setr_epi32(static_cast<int>(in[cols[i]]), static_cast<int>(in[cols[i + 1]]),
                                         static_cast<int>(in[cols[i + 2]]), static_cast<int>(in[cols[i + 3]]));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < w; ++i) out[i] = in[cols[i]];
}
#endif

RowWriters writersFor(ScaleKernel kernel) {
#if defined(COVE_SCALE_SSE2)
    if (kernel == ScaleKernel::Sse2) return {twiceStreamed, pickStreamed, true};
#endif
    (void)kernel;
    return {twicePlain, pickPlain, false};
}

// The pixels of `r` of a `dw` x `dh` destination, scaled from `src` into `at` (the pixel of r's
// top-left corner, `atPitch` values a row); `r` lies inside the destination.
void scaleAt(const std::uint32_t* src, int srcPitch, int sw, int sh, std::uint32_t* at, int atPitch, int dw, int dh,
             PixelBox r, const RowWriters& rows) {
    if (r.empty() || sw <= 0 || sh <= 0) return;
    const int w = r.width();
    const bool same = dw == sw, twice = dw == 2 * sw;
    std::vector<int> cols;
    if (!same && !twice) {
        cols.resize(static_cast<std::size_t>(w));
        for (int i = 0; i < w; ++i)
            cols[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long long>(r.x0 + i) * sw / dw);
    }
    long long lastRow = -1;
    const std::uint32_t* lastOut = nullptr;
    for (int y = r.y0; y < r.y1; ++y) {
        const long long sy = static_cast<long long>(y) * sh / dh;
        std::uint32_t* out = at + static_cast<std::ptrdiff_t>(y - r.y0) * atPitch;
        if (sy == lastRow && !rows.streamed) {
            // The same source row as the row above, which is still in the caches: a plain copy.
            std::memcpy(out, lastOut, static_cast<std::size_t>(w) * 4);
            continue;
        }
        const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(sy) * srcPitch;
        if (same) {
            std::memcpy(out, in + r.x0, static_cast<std::size_t>(w) * 4);
        } else if (twice) {
            // The row below mostly shows the same source row: both are written in one pass.
            const bool pair = y + 1 < r.y1 && static_cast<long long>(y + 1) * sh / dh == sy;
            std::uint32_t* below = pair ? out + atPitch : out;
            rows.twice(in, out, below, r.x0, r.x1);
            if (pair) {
                ++y;
                out = below;
            }
        } else {
            // A streamed row is not read back: every row below that shows the same source row
            // is picked anew.
            int rowsAlike = 1;
            while (rows.streamed && y + rowsAlike < r.y1 && static_cast<long long>(y + rowsAlike) * sh / dh == sy)
                ++rowsAlike;
            for (int k = 0; k < rowsAlike; ++k) rows.pick(in, cols.data(), out + k * atPitch, w);
            y += rowsAlike - 1;
            out += (rowsAlike - 1) * atPitch;
        }
        lastRow = sy;
        lastOut = out;
    }
#if defined(COVE_SCALE_SSE2)
    if (rows.streamed) _mm_sfence();  // the pixels are all in memory before anyone is told to show them
#endif
}

PixelBox clipped(PixelBox r, int dw, int dh) {
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0), r.x1 = std::min(r.x1, dw), r.y1 = std::min(r.y1, dh);
    return r;
}
}  // namespace

const std::vector<ScaleKernel>& scaleKernels() {
#if defined(COVE_SCALE_SSE2)
    static const std::vector<ScaleKernel> kernels{ScaleKernel::Plain, ScaleKernel::Sse2};
#else
    static const std::vector<ScaleKernel> kernels{ScaleKernel::Plain};
#endif
    return kernels;
}

ScaleKernel bestScaleKernel() { return scaleKernels().back(); }

void scaleNearest(const std::uint32_t* src, int srcPitch, int sw, int sh, std::uint32_t* dst, int dstPitch, int dw,
                  int dh, PixelBox r, ScaleKernel kernel) {
    r = clipped(r, dw, dh);
    if (r.empty()) return;
    scaleAt(src, srcPitch, sw, sh, dst + static_cast<std::ptrdiff_t>(r.y0) * dstPitch + r.x0, dstPitch, dw, dh, r,
            writersFor(kernel));
}

void scaleInStrips(const std::uint32_t* src, int srcPitch, int sw, int sh, int dw, int dh, PixelBox r, int rows,
                   std::uint32_t* strip, const std::function<void(int y, int rows)>& take, ScaleKernel kernel) {
    r = clipped(r, dw, dh);
    if (r.empty() || rows <= 0) return;
    const RowWriters writers = writersFor(kernel);
    const int pitch = stripPitch(r.width());
    for (int y = r.y0; y < r.y1; y += rows) {
        const int n = std::min(rows, r.y1 - y);
        scaleAt(src, srcPitch, sw, sh, strip, pitch, dw, dh, {r.x0, y, r.x1, y + n}, writers);
        take(y, n);
    }
}

int stripPitch(int width) { return (std::max(width, 0) + 3) / 4 * 4; }

}  // namespace cove
