#pragma once
// The scale of a finished frame into a window's pixels by the nearest pixel: whole, or a few rows
// at a time into a strip handed on before the next rows go in.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/input/view_fit.h"

namespace cove {

/// How the rows are written: plain C++ everywhere, or SSE2 vectors streamed past the caches where
/// the compiler has them. Each gives the same pixels.
enum class ScaleKernel {
    Plain,  ///< one pixel at a time, on any machine
    Sse2,   ///< four pixels a store, streamed (every x86-64)
};

/// The kernels this build can run on this machine, Plain first and the fastest last.
const std::vector<ScaleKernel>& scaleKernels();
/// The kernel the scales below use unless told otherwise: the last of scaleKernels().
ScaleKernel bestScaleKernel();

/// Copies the part `region` (destination pixels) of `src` (`sw` x `sh`, `srcPitch` values a row)
/// stretched over a destination of `dw` x `dh` (`dst` its top-left, `dstPitch` values a row), by the
/// nearest pixel: destination pixel (x, y) shows source pixel (x * sw / dw, y * sh / dh).
void scaleNearest(const std::uint32_t* src, int srcPitch, int sw, int sh, std::uint32_t* dst, int dstPitch, int dw,
                  int dh, PixelBox region, ScaleKernel kernel = bestScaleKernel());
/// The same scale of `region` (clipped to the destination), `rows` destination rows at a time into
/// `strip` (room for `rows` rows, stripPitch() of the clipped region's width values apart, the
/// first 16-byte aligned): `take(y, n)` is called once rows y..y+n-1 are in it, top to bottom,
/// before the next rows overwrite them.
void scaleInStrips(const std::uint32_t* src, int srcPitch, int sw, int sh, int dw, int dh, PixelBox region, int rows,
                   std::uint32_t* strip, const std::function<void(int y, int rows)>& take,
                   ScaleKernel kernel = bestScaleKernel());
/// The values between two rows of a strip `width` pixels wide: whole groups of four pixels.
int stripPitch(int width);

}  // namespace cove
