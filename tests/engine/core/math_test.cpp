/*
 * Checks two things about the affine transform: applying the inverse after the transform gives the
 * point back, and a transformed rectangle becomes the upright box around its turned corners.
 */
#include <gtest/gtest.h>

#include "engine/core/math.h"

TEST(AffineMath, InverseUndoesRotationScaleAndTranslation) {
    float c = std::cos(0.7f), s = std::sin(0.7f);
    // The axes are scaled differently, 2 and 3, so an inverse that merely turned back would fail.
    cove::Affine t{2 * c, 2 * s, -3 * s, 3 * c, 40, -7};
    cove::Vec2 p{13, 29};
    cove::Vec2 back = t.inverted().apply(t.apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
}

TEST(AffineMath, BoxOfRotatedRectEnclosesAllCorners) {
    // A quarter turn maps (0,0,10,20) onto x in [-20,0], y in [0,10].
    cove::Affine quarter{0, 1, -1, 0, 0, 0};
    cove::Rect box = quarter.apply(cove::Rect(0, 0, 10, 20));
    EXPECT_NEAR(box.minX(), -20, 1e-4);
    EXPECT_NEAR(box.maxX(), 0, 1e-4);
    EXPECT_NEAR(box.minY(), 0, 1e-4);
    EXPECT_NEAR(box.maxY(), 10, 1e-4);
}
