// The scale of a finished frame into a window. A frame composed at the design size and doubled
// into a large window is mostly two destination rows written from one source row, bound by how
// fast the stores leave the core. Two ways to store, picked by how much is written:
// - a whole large window (1280 x 1920 is 9.4 MiB) is streamed past the caches, in whole lines:
//   written through them it measured faster alone but slowed the next frame's composing more,
//   having pushed the frame's pictures out of the last-level cache;
// - a strip handed to the X server, or a few changed places, are ordinary stores: they are read
//   right after (by the server from the shared strip, by a red-blue swap), still in the caches.
#include "engine/render/frame_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COVE_SCALE_X86 1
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

#if defined(COVE_SCALE_X86)
void twiceSse2(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0, int x1) {
    int x = x0;
    if (x < x1 && (x & 1)) {
        o0[0] = o1[0] = in[x >> 1];
        ++x;
    }
    for (; x + 8 <= x1; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x >> 1)));
        const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
        std::uint32_t *a = o0 + (x - x0), *b = o1 + (x - x0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 4), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 4), hi);
    }
    for (; x < x1; ++x) o0[x - x0] = o1[x - x0] = in[x >> 1];
}

void pickSse2(const std::uint32_t* in, const int* cols, std::uint32_t* out, int w) {
    int i = 0;
    for (; i + 4 <= w; i += 4) {
        const __m128i v = _mm_setr_epi32(static_cast<int>(in[cols[i]]), static_cast<int>(in[cols[i + 1]]),
                                         static_cast<int>(in[cols[i + 2]]), static_cast<int>(in[cols[i + 3]]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < w; ++i) out[i] = in[cols[i]];
}

bool lined(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// The same two, streamed past the caches where the rows line up on 16 bytes.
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

#if defined(__GNUC__) || defined(__clang__)
#define COVE_SCALE_AVX2 1
__attribute__((target("avx2"))) void twiceAvx2(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0,
                                               int x1) {
    int x = x0;
    if (x < x1 && (x & 1)) {
        o0[0] = o1[0] = in[x >> 1];
        ++x;
    }
    for (; x + 16 <= x1; x += 16) {
        // Source pixels 0..7 as 64-bit pairs (01 23 45 67), reordered to 01 45 | 23 67 so that each
        // 128-bit half unpacks into its doubled run: 00 11 22 33 and 44 55 66 77.
        const __m256i v =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (x >> 1))), 0xd8);
        const __m256i lo = _mm256_unpacklo_epi32(v, v), hi = _mm256_unpackhi_epi32(v, v);
        std::uint32_t *a = o0 + (x - x0), *b = o1 + (x - x0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 8), hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 8), hi);
    }
    for (; x < x1; ++x) o0[x - x0] = o1[x - x0] = in[x >> 1];
}

__attribute__((target("avx2"))) void pickAvx2(const std::uint32_t* in, const int* cols, std::uint32_t* out, int w) {
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        const int* c = cols + i;
        const __m256i v =
            _mm256_setr_epi32(static_cast<int>(in[c[0]]), static_cast<int>(in[c[1]]), static_cast<int>(in[c[2]]),
                              static_cast<int>(in[c[3]]), static_cast<int>(in[c[4]]), static_cast<int>(in[c[5]]),
                              static_cast<int>(in[c[6]]), static_cast<int>(in[c[7]]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    for (; i < w; ++i) out[i] = in[cols[i]];
}
#endif
#endif

// A region of at least this many pixels is streamed past the caches (1 MiB).
constexpr long long kStreamPixels = 256 * 1024;

// The row writers of `kernel`; `stream` asks for stores past the caches. Streamed stores are bound
// by memory, not by the width of a store: the vector kernels stream alike, four pixels a store.
RowWriters writersFor(ScaleKernel kernel, bool stream) {
#if defined(COVE_SCALE_X86)
    if (kernel != ScaleKernel::Plain && stream) return {twiceStreamed, pickStreamed, true};
#endif
    switch (kernel) {
#if defined(COVE_SCALE_X86)
        case ScaleKernel::Sse2: return {twiceSse2, pickSse2, false};
#if defined(COVE_SCALE_AVX2)
        case ScaleKernel::Avx2:
            if (__builtin_cpu_supports("avx2")) return {twiceAvx2, pickAvx2, false};
            return {twiceSse2, pickSse2, false};
#endif
#endif
        default: return {twicePlain, pickPlain, false};
    }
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
#if defined(COVE_SCALE_X86)
    if (rows.streamed) _mm_sfence();  // the pixels are all in memory before anyone is told to show them
#endif
}

PixelBox clipped(PixelBox r, int dw, int dh) {
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0), r.x1 = std::min(r.x1, dw), r.y1 = std::min(r.y1, dh);
    return r;
}
}  // namespace

const std::vector<ScaleKernel>& scaleKernels() {
    static const std::vector<ScaleKernel> kernels = [] {
        std::vector<ScaleKernel> k{ScaleKernel::Plain};
#if defined(COVE_SCALE_X86)
        k.push_back(ScaleKernel::Sse2);
#if defined(COVE_SCALE_AVX2)
        if (__builtin_cpu_supports("avx2")) k.push_back(ScaleKernel::Avx2);
#endif
#endif
        return k;
    }();
    return kernels;
}

ScaleKernel bestScaleKernel() { return scaleKernels().back(); }

void scaleNearest(const std::uint32_t* src, int srcPitch, int sw, int sh, std::uint32_t* dst, int dstPitch, int dw,
                  int dh, PixelBox r, ScaleKernel kernel) {
    r = clipped(r, dw, dh);
    if (r.empty()) return;
    const bool stream = static_cast<long long>(r.width()) * r.height() >= kStreamPixels;
    scaleAt(src, srcPitch, sw, sh, dst + static_cast<std::ptrdiff_t>(r.y0) * dstPitch + r.x0, dstPitch, dw, dh, r,
            writersFor(kernel, stream));
}

void scaleInStrips(const std::uint32_t* src, int srcPitch, int sw, int sh, int dw, int dh, PixelBox r, int rows,
                   std::uint32_t* strip, const std::function<void(int y, int rows)>& take, ScaleKernel kernel) {
    r = clipped(r, dw, dh);
    if (r.empty() || rows <= 0) return;
    const RowWriters writers = writersFor(kernel, false);
    const int pitch = stripPitch(r.width());
    for (int y = r.y0; y < r.y1; y += rows) {
        const int n = std::min(rows, r.y1 - y);
        scaleAt(src, srcPitch, sw, sh, strip, pitch, dw, dh, {r.x0, y, r.x1, y + n}, writers);
        take(y, n);
    }
}

int stripPitch(int width) { return (std::max(width, 0) + 3) / 4 * 4; }

}  // namespace cove
