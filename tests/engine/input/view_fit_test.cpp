/*
 * Checks where the 640 by 960 design area lands on outputs of other sizes, and that points on the
 * output map back onto it.
 */
#include <gtest/gtest.h>

#include "engine/input/view_fit.h"

using namespace cove;

namespace {

TEST(ViewFit, ThePictureKeepsTheDesignsShapeCentredBetweenBarsUnlessStretched) {
    struct Case {
        Size output;
        ViewFit fit;
        PixelBox box;
    };
    // For 900x500 the height limits the scale: 640 * 500 / 960 is about 333 pixels, which leaves
    // 283 on the left and ends at 616. An output with no width gives an empty box.
    const Case cases[] = {
        {{640, 960}, ViewFit::KeepShape, {0, 0, 640, 960}},
        {{1280, 1920}, ViewFit::KeepShape, {0, 0, 1280, 1920}},
        {{900, 500}, ViewFit::KeepShape, {283, 0, 616, 500}},      // bars at the sides
        {{1920, 1080}, ViewFit::KeepShape, {600, 0, 1320, 1080}},  // a 16:9 screen
        {{640, 1600}, ViewFit::KeepShape, {0, 320, 640, 1280}},    // bars at the top and the bottom
        {{641, 960}, ViewFit::KeepShape, {0, 0, 640, 960}},        // a pixel over: one thin bar
        {{1, 1}, ViewFit::KeepShape, {0, 0, 1, 1}},
        {{0, 500}, ViewFit::KeepShape, {}},
        {{768, 1024}, ViewFit::Stretch, {0, 0, 768, 1024}},
    };
    for (const Case& c : cases) {
        PixelBox b = pictureBox(c.output, c.fit);
        EXPECT_EQ(b, c.box) << c.output.width << "x" << c.output.height << ": " << b.x0 << "," << b.y0 << " " << b.x1
                            << "," << b.y1;
    }
}

TEST(ViewFit, ThePicturesCornersMapOntoTheDesignAreasCorners) {
    for (Size output : {Size{900, 500}, Size{1920, 1080}, Size{640, 1600}}) {
        PixelBox b = pictureBox(output, ViewFit::KeepShape);
        // The y axis flips: output y grows downwards and design y upwards, so the top left corner
        // maps to y 960. The mapping has to start from the whole-pixel box, because the unrounded
        // edge 283.33 would miss by about 0.64 design units.
        Vec2 topLeft = outputToDesign({static_cast<float>(b.x0), static_cast<float>(b.y0)}, output, ViewFit::KeepShape);
        Vec2 bottomRight =
            outputToDesign({static_cast<float>(b.x1), static_cast<float>(b.y1)}, output, ViewFit::KeepShape);
        EXPECT_NEAR(topLeft.x, 0, 1e-3);
        EXPECT_NEAR(topLeft.y, 960, 1e-3);
        EXPECT_NEAR(bottomRight.x, 640, 1e-3);
        EXPECT_NEAR(bottomRight.y, 0, 1e-3);
    }
}

}  // namespace
