#include "engine/render/sprite_spans.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// x86-64 compilers that build a function for AVX2 on request, chosen when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define VC_SPANS_WIDE 1
#include <immintrin.h>
#endif

namespace cove {
namespace {

// What the frame is cleared to: opaque black.
constexpr std::uint32_t kClear = 0xff000000u;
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
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto div255 = [&](__m128i t) { return _mm_mulhi_epu16(_mm_add_epi16(t, round), by257); };
    // Four texels `sp` over (or added to) the four pixels at `at`.
    auto four = [&](__m128i* at, __m128i sp) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sp, zero)) == 0xffff) return;  // nothing to add or darken by
        if (kDarken && !kMask && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(sp, alphaBits), sp)) == 0xffff) {
            _mm_storeu_si128(at, sp);  // four opaque texels over anything: the texels themselves
            return;
        }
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
    };
    for (; i + 4 <= n; i += 4)
        four(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < n) {
        // The last one to three pixels through the same four lanes, the rest of them clear texels.
        alignas(16) std::uint32_t texels[4] = {0, 0, 0, 0}, pixels[4] = {0, 0, 0, 0};
        const auto bytes = static_cast<std::size_t>(n - i) * 4;
        std::memcpy(texels, s + i, bytes);
        std::memcpy(pixels, d + i, bytes);
        four(reinterpret_cast<__m128i*>(pixels), _mm_load_si128(reinterpret_cast<const __m128i*>(texels)));
        std::memcpy(d + i, pixels, bytes);
        return;
    }
#endif
    for (; i < n; ++i)
        if (s[i]) d[i] = blendOne<kMask, kDarken>(d[i], s[i], mask);
}

#if defined(VC_SPANS_WIDE)
// The same blend eight pixels at a time, for processors that have AVX2 (twice as fast where it was
// measured); the last few pixels as above.
#define VC_WIDE __attribute__((target("avx2")))
VC_WIDE inline __m256i div255Wide(__m256i t) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), _mm256_set1_epi16(0x0101));
}
VC_WIDE inline __m256i alphasWide(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xff), 0xff); }

template <bool kMask, bool kDarken>
VC_WIDE int blendRunWide(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t mask) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(0x00ff);
    const __m256i m16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(mask)), zero);
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    for (; i + 8 <= n; i += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(sp, sp)) continue;
        __m256i* at = reinterpret_cast<__m256i*>(d + i);
        if (kDarken && !kMask && _mm256_testc_si256(sp, alphaBits)) {  // every alpha bit set
            _mm256_storeu_si256(at, sp);  // eight opaque texels over anything: the texels themselves
            continue;
        }
        __m256i lo = _mm256_unpacklo_epi8(sp, zero), hi = _mm256_unpackhi_epi8(sp, zero);
        if (kMask) {
            lo = div255Wide(_mm256_mullo_epi16(lo, m16));
            hi = div255Wide(_mm256_mullo_epi16(hi, m16));
        }
        const __m256i scaled = kMask ? _mm256_packus_epi16(lo, hi) : sp;
        __m256i dp = _mm256_loadu_si256(at);
        if (kDarken) {
            const __m256i keepLo = _mm256_xor_si256(alphasWide(lo), full),
                          keepHi = _mm256_xor_si256(alphasWide(hi), full);
            const __m256i dlo = div255Wide(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dp, zero), keepLo));
            const __m256i dhi = div255Wide(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dp, zero), keepHi));
            dp = _mm256_packus_epi16(dlo, dhi);
        }
        _mm256_storeu_si256(at, _mm256_adds_epu8(dp, scaled));
    }
    return i;
}

bool processorHasWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kProcessorHasWide = processorHasWide();
std::atomic<bool> wideAllowed{true};
#endif

template <bool kMask, bool kDarken>
void blendAny(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t mask) {
#if defined(VC_SPANS_WIDE)
    if (n >= 8 && kProcessorHasWide && wideAllowed.load(std::memory_order_relaxed)) {
        const int done = blendRunWide<kMask, kDarken>(d, s, n, mask);
        d += done;
        s += done;
        n -= done;
    }
#endif
    blendRun<kMask, kDarken>(d, s, n, mask);
}

// How many pixels from here, `value` growing by `step` each, keep (value - 1) >> 16 as it is now:
// at least one.
inline int sameTexel(std::int32_t value, std::int32_t step) {
    if (step == 0) return 1 << 30;
    const std::int32_t cell = (value - 1) >> 16;
    if (step > 0) return static_cast<int>((((static_cast<std::int64_t>(cell) + 1) << 16) - value + step) / step);
    return static_cast<int>((value - 1 - (static_cast<std::int64_t>(cell) << 16)) / -step + 1);
}

// ceil(n / d) for a divisor d > 0, kept exact without dividing while n falls by the same amount
// each row.
class CeilSteps {
public:
    CeilSteps(std::int64_t n, std::int64_t d, std::int64_t fall) : d_(d) {
        q_ = -floorDiv(-n, d);
        r_ = q_ * d - n;  // 0 <= r < d
        fallQ_ = floorDiv(fall, d);
        fallR_ = fall - fallQ_ * d;
    }
    std::int64_t value() const { return q_; }
    void next() {
        q_ -= fallQ_;
        r_ += fallR_;
        if (r_ >= d_) {
            r_ -= d_;
            --q_;
        }
    }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    std::int64_t q_ = 0, r_ = 0, d_ = 1, fallQ_ = 0, fallR_ = 0;
};

// Which pixels i of a row keep 1 <= s + i x step <= highest, for a coordinate s that grows by
// `down` each row: the first and last such i (first > last: none), row after row.
class RunBound {
public:
    RunBound(std::int64_t s, std::int64_t step, std::int64_t down, std::int64_t highest)
        : s_(s),
          down_(down),
          highest_(highest),
          rising_(step > 0),
          flat_(step == 0),
          // step > 0: first = ceil((1 - s) / step), last = -ceil((s - highest) / step); step < 0 the other way round.
          low_(1 - s, step ? std::abs(step) : 1, down),
          high_(s - highest, step ? std::abs(step) : 1, -down) {}
    std::int64_t first() const {
        if (flat_) return s_ >= 1 && s_ <= highest_ ? 0 : kNone;
        return rising_ ? low_.value() : high_.value();
    }
    std::int64_t last() const {
        if (flat_) return s_ >= 1 && s_ <= highest_ ? kAll : -kNone;
        return rising_ ? -high_.value() : -low_.value();
    }
    void next() {
        s_ += down_;
        low_.next();
        high_.next();
    }

private:
    static constexpr std::int64_t kNone = std::int64_t(1) << 40, kAll = kNone;
    std::int64_t s_, down_, highest_;
    bool rising_, flat_;
    CeilSteps low_, high_;
};

// The texels of `n` pixels from (u, v), stepping (du, dv) a pixel, every one inside the picture.
//
// Fetching into a piece and blending the piece after is the fastest form measured on the machine
// the figures come from (a Zen 2 processor, which splits each 256-bit operation in two). Tried and
// slower there, all pixel for pixel the same, with 60 turned 100 x 100 props (bench_render's
// TurnedSprites/10/0, 0.77 ms as here): the processor's 8-wide gather, fetched and blended
// straight from the register (1.05 ms); eight plain loads put together in a register and
// blended from it (0.92-0.98 ms); the same four at a time with no test for clear texels
// (1.19 ms: the test that skips eight clear texels saves more than its guessed-wrong branches
// cost, but only in a loop as short as the piece's blend); the texel numbers worked out eight at
// a time into the piece (0.95 ms).
void fetch(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
           const std::uint32_t* texels, int texW) {
    if (n <= 0) return;
    int k = 0;
#if defined(__SSE2__)
    // Four texel numbers at once: the column in the low half of each lane and the row in the high
    // half, then row x width + column in one multiply-add of the halves. The lanes step on past
    // the run once it ends, so they are worked out wrapping, as 32-bit lanes do.
    const __m128i rows = _mm_set1_epi32(static_cast<int>(0xffff0000u)), perRow = _mm_set1_epi32((texW << 16) | 1);
    auto at4 = [](std::int32_t start, std::int32_t step, int i) {  // start - 1 + i x step, wrapped
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) - 1u +
                                         static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(step));
    };
    __m128i us = _mm_setr_epi32(at4(u, du, 0), at4(u, du, 1), at4(u, du, 2), at4(u, du, 3));
    __m128i vs = _mm_setr_epi32(at4(v, dv, 0), at4(v, dv, 1), at4(v, dv, 2), at4(v, dv, 3));
    const __m128i stepU = _mm_set1_epi32(at4(1, du, 4)), stepV = _mm_set1_epi32(at4(1, dv, 4));
    alignas(16) std::int32_t at[4];
    for (; k + 4 <= n; k += 4) {
        const __m128i cell = _mm_or_si128(_mm_and_si128(vs, rows), _mm_srli_epi32(us, 16));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_madd_epi16(cell, perRow));
        out[k] = texels[at[0]];
        out[k + 1] = texels[at[1]];
        out[k + 2] = texels[at[2]];
        out[k + 3] = texels[at[3]];
        us = _mm_add_epi32(us, stepU);
        vs = _mm_add_epi32(vs, stepV);
    }
    if (k == n) return;
    u += k * du;
    v += k * dv;
#endif
    // Stepping only between pixels: a step past the last one could leave 32 bits.
    for (;;) {
        out[k] = texels[static_cast<std::ptrdiff_t>((v - 1) >> 16) * texW + ((u - 1) >> 16)];
        if (++k == n) return;
        u += du;
        v += dv;
    }
}

}  // namespace

bool allowWideSpans(bool allowed) {
#if defined(VC_SPANS_WIDE)
    wideAllowed.store(allowed);
    return kProcessorHasWide;
#else
    (void)allowed;
    return false;
#endif
}

namespace {

// The rows of drawSpanQuad, with `blendRow(to, from, n)` the quad's blend, so that each kind of
// blend gets a loop of its own with the blend inlined.
template <class Blend>
void drawRows(const SpanQuad& q, std::uint32_t* frame, std::ptrdiff_t stride, int y0, int y1, Blend blendRow) {
    const std::int64_t du = q.m[0][0], dv = q.m[1][0];
    const int width = q.x1 - q.x0;
    // The first row's first pixel centre carried into the picture, rounded to the nearest step.
    // Each row down adds the transform's second column exactly (whole steps times 1.0 in 16.16
    // change nothing in the rounding), and each pixel across its first.
    const std::int64_t cx = (static_cast<std::int64_t>(q.x0) << 16) + 0x8000;
    const std::int64_t cy = (static_cast<std::int64_t>(y0) << 16) + 0x8000;
    std::int64_t u0 = (q.m[0][0] * cx + q.m[0][1] * cy + (static_cast<std::int64_t>(q.m[0][2]) << 16) + 0x8000) >> 16;
    std::int64_t v0 = (q.m[1][0] * cx + q.m[1][1] * cy + (static_cast<std::int64_t>(q.m[1][2]) << 16) + 0x8000) >> 16;
    // Inside the picture: 0 <= floor((u - e) / 1.0) < width, that is 1 <= u <= width in 16.16.
    RunBound alongU(u0, du, q.m[0][1], static_cast<std::int64_t>(q.texW) << 16);
    RunBound alongV(v0, dv, q.m[1][1], static_cast<std::int64_t>(q.texH) << 16);
    const auto stepU = static_cast<std::int32_t>(du), stepV = static_cast<std::int32_t>(dv);
    // Near enough to texel for pixel that a row falls into long runs of one texel row, each texel
    // after the one before: those runs are blended straight from the picture. Where the rows step
    // through the picture's rows too (a sway of a degree), runs of under 64 pixels cost more at
    // their ends than fetching saves; upright, runs of 16 or more still pay where the texels are
    // mostly opaque (bench_render BM_ScaledSprites: 60 props at 0.95 of their size swaying by 1.15
    // degrees, soft 1.32 ms in runs, 0.68 fetched; opaque upright cards 0.39 ms in runs, 0.47 fetched;
    // soft upright props 0.81 in runs, 0.67 fetched).
    const bool nearUpright = std::abs(stepV) <= 65536 / 64 && std::abs(stepU - 65536) <= 65536 / 16;
    std::uint32_t piece[kPiece];
    for (int y = y0; y < y1; ++y, u0 += q.m[0][1], v0 += q.m[1][1], alongU.next(), alongV.next()) {
        const std::int64_t first = std::max<std::int64_t>({0, alongU.first(), alongV.first()});
        const std::int64_t last = std::min<std::int64_t>({width - 1, alongU.last(), alongV.last()});
        std::uint32_t* const frameRow =
            reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(frame) + y * stride);
        if (first > last) {
            if (q.clearWidth > 0) std::fill(frameRow + q.clearFrom, frameRow + q.clearWidth, kClear);
            continue;
        }
        const int lo = static_cast<int>(first), hi = static_cast<int>(last) + 1;
        std::uint32_t* row = frameRow + q.x0;
        if (q.clearWidth > 0) {
            std::fill(frameRow + q.clearFrom, row + lo, kClear);
            std::fill(row + hi, frameRow + q.clearWidth, kClear);
        }
        auto u = static_cast<std::int32_t>(u0 + lo * du), v = static_cast<std::int32_t>(v0 + lo * dv);
        auto texel = [&](std::int32_t uu, std::int32_t vv) {
            return q.texels + static_cast<std::ptrdiff_t>((vv - 1) >> 16) * q.texW + ((uu - 1) >> 16);
        };
        if (nearUpright) {
            for (int x = lo; x < hi;) {
                const int n = std::min({hi - x, sameTexel(v, stepV), sameTexel(u, stepU - 65536)});
                blendRow(row + x, texel(u, v), n);
                x += n;
                if (x == hi) break;  // not past the last pixel: that step could leave 32 bits
                u += n * stepU;
                v += n * stepV;
            }
            continue;
        }
        if (q.blend == SpanBlend::Copy) {  // nothing to blend: the texels go straight into the row
            fetch(row + lo, hi - lo, u, v, stepU, stepV, q.texels, q.texW);
            continue;
        }
        for (int x = lo; x < hi; x += kPiece) {
            const int n = std::min(kPiece, hi - x);
            fetch(piece, n, u, v, stepU, stepV, q.texels, q.texW);
            blendRow(row + x, piece, n);
            if (x + n == hi) break;
            u += n * stepU;
            v += n * stepV;
        }
    }
}

}  // namespace

void drawSpanQuad(const SpanQuad& q, std::uint32_t* frame, std::ptrdiff_t stride, int y0, int y1) {
    // The fixed-point sums below stay inside 32 bits for any picture under 32768 texels a side.
    assert(q.texW > 0 && q.texH > 0 && q.texW < 32768 && q.texH < 32768);
    assert(q.clearWidth == 0 || (q.blend == SpanBlend::Copy && q.clearFrom <= q.x0 && q.x1 <= q.clearWidth));
    if (y0 >= y1 || q.x0 >= q.x1) return;
    const std::uint32_t mask = q.mask;
    switch (q.blend) {
        case SpanBlend::Over:
            return drawRows(q, frame, stride, y0, y1,
                            [](auto* d, auto* s, int n) { blendAny<false, true>(d, s, n, 0); });
        case SpanBlend::OverMasked:
            return drawRows(q, frame, stride, y0, y1,
                            [mask](auto* d, auto* s, int n) { blendAny<true, true>(d, s, n, mask); });
        case SpanBlend::Add:
            return drawRows(q, frame, stride, y0, y1,
                            [](auto* d, auto* s, int n) { blendAny<false, false>(d, s, n, 0); });
        case SpanBlend::AddMasked:
            return drawRows(q, frame, stride, y0, y1,
                            [mask](auto* d, auto* s, int n) { blendAny<true, false>(d, s, n, mask); });
        case SpanBlend::Copy:
            return drawRows(q, frame, stride, y0, y1,
                            [](auto* d, auto* s, int n) { std::memcpy(d, s, static_cast<std::size_t>(n) * 4); });
    }
}

}  // namespace cove
