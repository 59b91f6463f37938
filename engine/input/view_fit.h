#pragma once
// Where the design area shows on an output of any shape (a window, a screen), and the way back
// from a point on the output to design units. Drawing and touches go through the same fit.

#include "engine/core/math.h"

namespace cove {

/// How the design area is laid over an output.
enum class ViewFit {
    Stretch,    ///< over the whole output, each axis scaled on its own (a phone's screen)
    KeepShape,  ///< as large as fits in the design's proportions, centred, plain bars beside or above it
};

/// A box of whole output pixels, y down: columns x0..x1-1, rows y0..y1-1.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    constexpr bool operator==(const PixelBox&) const = default;
};

/// The pixels of an output of `output` the design area fills; empty for an empty output.
PixelBox pictureBox(Size output, ViewFit fit, Size design = {640, 960});

/// Maps a point in output pixels (y down) onto the design area (y up) through pictureBox(). A
/// point in a bar lands outside the design area, where nothing of the game is.
Vec2 outputToDesign(Vec2 pixel, Size output, ViewFit fit, Size design = {640, 960});

}  // namespace cove
