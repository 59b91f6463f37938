#include "engine/render/sprite_spans.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cove {
namespace {

// Texels fetched ahead of blending, per piece of a row: enough to keep the blend in long runs,
// little enough to stay in the first-level cache beside the row.
constexpr int kPiece = 128;

// a x b / 255, rounded, for channels 0..255.
inline std::uint32_t mul8(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return (t + (t >> 8)) >> 8;
}

// One pixel of any blend: the texel scaled by the mask when kMask, then over (kDarken) or added.
template <bool kMask, bool kDarken>
inline std::uint32_t blendOne(std::uint32_t d, std::uint32_t s, std::uint32_t mask) {
    std::uint32_t out = 0;
    const std::uint32_t sa = kMask ? mul8(s >> 24, mask >> 24) : s >> 24;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
        if (kMask) sc = mul8(sc, (mask >> shift) & 0xff);
        if (kDarken) dc = mul8(dc, 255 - sa);
        out |= std::min<std::uint32_t>(sc + dc, 255) << shift;
    }
    return out;
}

template <bool kMask, bool kDarken>
void blendRun(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t mask) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(0x80), by257 = _mm_set1_epi16(0x0101);
    const __m128i full = _mm_set1_epi16(0x00ff);
    const __m128i m16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(mask)), zero);
    auto div255 = [&](__m128i t) { return _mm_mulhi_epu16(_mm_add_epi16(t, round), by257); };
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sp, zero)) == 0xffff) continue;  // nothing to add or darken by
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        __m128i lo = _mm_unpacklo_epi8(sp, zero), hi = _mm_unpackhi_epi8(sp, zero);
        if (kMask) {
            lo = div255(_mm_mullo_epi16(lo, m16));
            hi = div255(_mm_mullo_epi16(hi, m16));
        }
        const __m128i scaled = kMask ? _mm_packus_epi16(lo, hi) : sp;
        __m128i dp = _mm_loadu_si128(at);
        if (kDarken) {
            auto alphas = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff); };
            const __m128i keepLo = _mm_xor_si128(alphas(lo), full), keepHi = _mm_xor_si128(alphas(hi), full);
            const __m128i dlo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(dp, zero), keepLo));
            const __m128i dhi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(dp, zero), keepHi));
            dp = _mm_packus_epi16(dlo, dhi);
        }
        _mm_storeu_si128(at, _mm_adds_epu8(dp, scaled));
    }
#endif
    for (; i < n; ++i)
        if (s[i]) d[i] = blendOne<kMask, kDarken>(d[i], s[i], mask);
}

void blend(SpanBlend how, std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t mask) {
    switch (how) {
        case SpanBlend::Over: blendRun<false, true>(d, s, n, mask); break;
        case SpanBlend::OverMasked: blendRun<true, true>(d, s, n, mask); break;
        case SpanBlend::Add: blendRun<false, false>(d, s, n, mask); break;
        case SpanBlend::AddMasked: blendRun<true, false>(d, s, n, mask); break;
    }
}

// How many pixels from here, `value` growing by `step` each, keep (value - 1) >> 16 as it is now:
// at least one.
inline int sameTexel(std::int32_t value, std::int32_t step) {
    if (step == 0) return 1 << 30;
    const std::int32_t cell = (value - 1) >> 16;
    if (step > 0) return static_cast<int>((((static_cast<std::int64_t>(cell) + 1) << 16) - value + step) / step);
    return static_cast<int>((value - 1 - (static_cast<std::int64_t>(cell) << 16)) / -step + 1);
}

}  // namespace

void drawSpanQuad(const SpanQuad& q, std::uint32_t* frame, std::ptrdiff_t stride, int y0, int y1) {
    // The fixed-point sums below stay inside 32 bits for any picture under 32768 texels a side.
    assert(q.texW > 0 && q.texH > 0 && q.texW < 32768 && q.texH < 32768);
    const std::int64_t du = q.m[0][0], dv = q.m[1][0];
    // Inside the picture: 0 <= floor((u - e) / 1.0) < width, that is 1 <= u <= width in 16.16.
    const std::int64_t uMax = static_cast<std::int64_t>(q.texW) << 16, vMax = static_cast<std::int64_t>(q.texH) << 16;
    const std::int64_t cx = (static_cast<std::int64_t>(q.x0) << 16) + 0x8000;
    const int width = q.x1 - q.x0;
    const double perU = du ? 1.0 / static_cast<double>(du) : 0, perV = dv ? 1.0 / static_cast<double>(dv) : 0;
    const auto stepU = static_cast<std::int32_t>(du), stepV = static_cast<std::int32_t>(dv);
    // Near enough to texel for pixel that a row falls into long runs of one texel row, each texel
    // after the one before: those runs are blended straight from the picture.
    constexpr std::int32_t kNear = 65536 / 16;
    const bool nearUpright = std::abs(stepV) <= kNear && std::abs(stepU - 65536) <= kNear;
    std::uint32_t piece[kPiece];
    for (int y = y0; y < y1; ++y) {
        // The first pixel's centre carried into the picture, rounded to the nearest step.
        const std::int64_t cy = (static_cast<std::int64_t>(y) << 16) + 0x8000;
        const std::int64_t u0 = (q.m[0][0] * cx + q.m[0][1] * cy + (static_cast<std::int64_t>(q.m[0][2]) << 16) + 0x8000) >> 16;
        const std::int64_t v0 = (q.m[1][0] * cx + q.m[1][1] * cy + (static_cast<std::int64_t>(q.m[1][2]) << 16) + 0x8000) >> 16;
        // The run inside the picture: found in floating point to within a pixel, widened by one,
        // then trimmed exactly (the run is one interval, so trimming its ends is enough).
        double from = 0, to = width;
        auto narrow = [&](std::int64_t start, std::int64_t step, double per, std::int64_t highest) {
            if (step == 0) {
                if (start < 1 || start > highest) to = from;
                return;
            }
            const double a = static_cast<double>(1 - start) * per, b = static_cast<double>(highest - start) * per;
            from = std::max(from, std::ceil(std::min(a, b)));
            to = std::min(to, std::floor(std::max(a, b)) + 1);
        };
        narrow(u0, du, perU, uMax);
        narrow(v0, dv, perV, vMax);
        if (from > to) continue;
        int lo = std::max(0, static_cast<int>(from) - 1), hi = std::min(width, static_cast<int>(to) + 1);
        auto inside = [&](int i) {
            const std::int64_t u = u0 + i * du, v = v0 + i * dv;
            return u >= 1 && u <= uMax && v >= 1 && v <= vMax;
        };
        while (lo < hi && !inside(lo)) ++lo;
        while (hi > lo && !inside(hi - 1)) --hi;
        if (lo >= hi) continue;

        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(frame) + y * stride) + q.x0;
        auto u = static_cast<std::int32_t>(u0 + lo * du), v = static_cast<std::int32_t>(v0 + lo * dv);
        auto texel = [&](std::int32_t uu, std::int32_t vv) {
            return q.texels + static_cast<std::ptrdiff_t>((vv - 1) >> 16) * q.texW + ((uu - 1) >> 16);
        };
        if (nearUpright) {
            for (int x = lo; x < hi;) {
                const int n = std::min({hi - x, sameTexel(v, stepV), sameTexel(u, stepU - 65536)});
                blend(q.blend, row + x, texel(u, v), n, q.mask);
                x += n;
                u += n * stepU;
                v += n * stepV;
            }
            continue;
        }
        if (stepV == 0) {
            const std::uint32_t* texRow = texel(1, v);
            for (int x = lo; x < hi; x += kPiece) {
                const int n = std::min(kPiece, hi - x);
                for (int k = 0; k < n; ++k, u += stepU) piece[k] = texRow[(u - 1) >> 16];
                blend(q.blend, row + x, piece, n, q.mask);
            }
            continue;
        }
        for (int x = lo; x < hi; x += kPiece) {
            const int n = std::min(kPiece, hi - x);
            for (int k = 0; k < n; ++k, u += stepU, v += stepV) piece[k] = *texel(u, v);
            blend(q.blend, row + x, piece, n, q.mask);
        }
    }
}

}  // namespace cove
