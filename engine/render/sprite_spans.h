#pragma once
// The compositor's own drawing of textured quads: for each row, the run of pixels whose centre
// samples a texel inside the picture (nearest texel, through an affine map in 16.16 fixed point),
// then the run's texels blended into the row four pixels at a time. Turned and scaled sprites are
// where this pays: each row is found in closed form and no pixel outside the picture is visited.
//
// Blending runs four pixels at a time with SSE2, eight with AVX2 where the processor has it.
// The arithmetic is the 8-bit premultiplied kind the rest of the compositor uses (each product
// divided by 255 with rounding, sums saturated), so a quad drawn here lands within one level per
// channel of the same quad composited by pixman.

#include <cstddef>
#include <cstdint>

namespace cove {

/// How a quad's texels meet the frame. With `mask` the per-channel factor (0xAARRGGBB) each texel
/// is scaled by first, every blend is: frame = saturate(frame x (1 - t.a) + t) for the darkening
/// ones, saturate(frame + t) for the added ones, with t the scaled texel.
enum class SpanBlend : std::uint8_t {
    Over,        ///< the texel over the frame, unscaled
    OverMasked,  ///< the texel scaled by `mask` (a fade, a tint) over the frame
    Add,         ///< the texel added, unscaled
    AddMasked,   ///< the texel scaled by `mask` added
    Copy,        ///< the texel in place of the pixel: Over for a picture whose every texel is opaque
};

/// One textured quad as the span drawer takes it.
struct SpanQuad {
    const std::uint32_t* texels = nullptr;  ///< premultiplied 0xAARRGGBB, `texW` to a row
    int texW = 1, texH = 1;
    /// Frame pixel to texel, 16.16 fixed point, columns (x, y, 1): u = m[0] . p, v = m[1] . p,
    /// sampled at each pixel's centre; texel (floor(u - e), floor(v - e)) for the least step e.
    std::int32_t m[2][3] = {{65536, 0, 0}, {0, 65536, 0}};
    SpanBlend blend = SpanBlend::Over;
    std::uint32_t mask = 0xffffffffu;  ///< per-channel scale of the masked blends, 0xAARRGGBB
    int x0 = 0, x1 = 0;                ///< the columns drawn, inside the frame
    /// With Copy only, when above 0: the frame's columns `clearFrom` to `clearWidth` - 1 of every
    /// row drawn are cleared to opaque black wherever the quad leaves them, so the frame's clear and
    /// a backdrop that covers it take one pass over the rows instead of two (clearFrom <= x0 and
    /// x1 <= clearWidth; a frame painted only in places clears just their columns).
    int clearFrom = 0;
    int clearWidth = 0;
};

/// Draws the rows [y0, y1) of `q` into `frame` (0xAARRGGBB or 0xXXRRGGBB pixels, `stride` bytes
/// a row, row 0 at the top). Pixels whose centre samples outside the texture are left alone.
void drawSpanQuad(const SpanQuad& q, std::uint32_t* frame, std::ptrdiff_t stride, int y0, int y1);

/// Lets the span drawer blend eight pixels at a time where the processor can (the default), or
/// keeps it to four, so that tests see both give the same pixels. True when the processor can.
bool allowWideSpans(bool allowed);

}  // namespace cove
