/*
 * Computes the pixel box the design area fills on an output and maps output points back to design
 * units through that same box.
 */
#include "engine/input/view_fit.h"

#include <algorithm>
#include <cmath>

namespace cove {

PixelBox pictureBox(Size output, ViewFit fit, Size design) {
    const int w = static_cast<int>(std::lround(output.width)), h = static_cast<int>(std::lround(output.height));
    if (w <= 0 || h <= 0 || design.width <= 0 || design.height <= 0) return {};
    if (fit == ViewFit::Stretch) return {0, 0, w, h};
    // The smaller ratio makes both axes fit. A 640x960 design on 1000x1000 gives about 1.0417, so
    // a 667x1000 box from x 166 to 833.
    const double scale = std::min(static_cast<double>(w) / design.width, static_cast<double>(h) / design.height);
    // Rounding could give 0 on an extreme shape; at least 1 keeps the box from being empty.
    const int pw = std::clamp(static_cast<int>(std::lround(design.width * scale)), 1, w);
    const int ph = std::clamp(static_cast<int>(std::lround(design.height * scale)), 1, h);
    const int x = (w - pw) / 2, y = (h - ph) / 2;
    return {x, y, x + pw, y + ph};
}

Vec2 outputToDesign(Vec2 pixel, Size output, ViewFit fit, Size design) {
    const PixelBox box = pictureBox(output, fit, design);
    // Also prevents a division by zero below.
    if (box.empty()) return {};
    return {(pixel.x - static_cast<float>(box.x0)) * design.width / static_cast<float>(box.width()),
            (static_cast<float>(box.y1) - pixel.y) * design.height / static_cast<float>(box.height())};
}

}  // namespace cove
