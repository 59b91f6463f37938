// Frames drawn one after another by the software compositor: each starts from opaque black, also
// where its first picture, which clears the rows it covers as it copies them, leaves the frame.

#include <gtest/gtest.h>

#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;

namespace {

class render_SoftwareFrame : public vctest::RenderFixture {};

TEST_F(render_SoftwareFrame, aFrameAfterAFullBackdropIsBlackWhereItsFirstPictureLeavesIt) {
    constexpr std::uint32_t kRed = argb(220, 20, 20), kBlue = argb(20, 40, 230), kBlack = argb(0, 0, 0);
    vctest::writePng(path("backdrop.png"), 640, 960, [](int, int) { return kRed; });
    vctest::writePng(path("tile.png"), 40, 30, [](int, int) { return kBlue; });
    Scene* full = Scene::create();
    Sprite* backdrop = Sprite::create("backdrop.png");
    backdrop->setPosition(320, 480);
    full->addChild(backdrop);
    ASSERT_EQ(draw(full).at(5, 5), kRed);

    // The tile alone, upright and turned: the frame around it must not keep the red.
    for (const float degrees : {0.0f, 30.0f}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        Scene* small = Scene::create();
        Sprite* tile = Sprite::create("tile.png");
        tile->setPosition(300, 500);
        tile->setRotation(degrees);
        small->addChild(tile);
        const vctest::Frame f = draw(small);
        EXPECT_EQ(f.at(300, 460), kBlue);  // the tile's centre (y down)
        int red = 0;
        for (const std::uint32_t p : f.pixels) red += p == kRed;
        EXPECT_EQ(red, 0);
        EXPECT_EQ(f.at(5, 5), kBlack);
        EXPECT_EQ(f.at(300, 400), kBlack);  // beside the tile, in the rows it covers
        EXPECT_EQ(f.at(639, 460), kBlack);
        ASSERT_NE(draw(full).at(5, 5), kBlack);  // red again before the next case
    }
}

}  // namespace
