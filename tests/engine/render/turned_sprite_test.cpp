// Turned sprites: the compositor draws each row over the run of pixels it finds inside the picture
// (or, into a window in blue-green-red order, in strips of rows as wide as the quad is there), so a
// run or strip cut too narrow would leave part of the picture out. Every pixel clearly inside the
// turned picture must show it, every pixel clearly outside the background, at any angle, on both backends.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;

namespace {

class render_TurnedSprite : public vctest::BackendFixture {};

TEST_P(render_TurnedSprite, showsThePictureInsideTheQuadAndNothingOutside) {
    constexpr std::uint32_t kPicture = argb(240, 200, 30), kBackground = argb(20, 40, 90);
    vctest::writePng(path("solid.png"), 40, 30, [](int, int) { return kPicture; });
    // Between the edges' pixel rounding and sampling, a pixel this close to an edge may go either way.
    constexpr float kMargin = 1.5f;
    constexpr float kScale = 5;
    for (const float degrees : {7.0f, 30.0f, 45.0f, 62.0f, 89.0f, 135.0f, 200.0f, 301.0f}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        Scene* scene = Scene::create();
        scene->addChild(ColorLayer::create({20, 40, 90, 255}));
        Sprite* s = Sprite::create("solid.png");
        s->setPosition(300, 500);
        s->setScale(kScale);
        s->setRotation(degrees);
        scene->addChild(s);
        const vctest::Frame f = draw(scene);
        ASSERT_EQ(f.width, 640);
        // Output pixels are design units here (640 x 960, y up): a pixel's centre back in the picture's units.
        const Affine toLocal = s->nodeToWorld().inverted();
        int inside = 0, wrong = 0;
        for (int y = 0; y < f.height; y += 3)
            for (int x = 0; x < f.width; x += 3) {
                const Vec2 local = toLocal.apply(Vec2{x + 0.5f, static_cast<float>(f.height) - (y + 0.5f)});
                const float m = kMargin / kScale;
                const bool in = local.x > m && local.x < 40 - m && local.y > m && local.y < 30 - m;
                const bool out = local.x < -m || local.x > 40 + m || local.y < -m || local.y > 30 + m;
                if (in) ++inside;
                if ((in && f.at(x, y) != kPicture) || (out && f.at(x, y) != kBackground)) ++wrong;
            }
        EXPECT_GT(inside, 2000);  // the picture is really on the frame
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(backends, render_TurnedSprite, vctest::bothBackends(), vctest::backendName);

}  // namespace
