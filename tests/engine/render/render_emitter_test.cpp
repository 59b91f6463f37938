// Particles as textured quads: where each lands for either particle space, its size and spin,
// its colour, and the blend it asks for.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "harness/harness.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;
using vctest::Frame;

namespace {

// On both backends.
class render_Emitter : public vctest::BackendFixture {};

// Positions are taken from the emitter's own particle list and the drawn pixels are probed around
// them, so the test does not depend on where particles are born.
TEST_P(render_Emitter, particlesDrawWhereTheyLiveInTheirColourAndBlend) {
    // Plain white, so the particle's tint alone decides the drawn colour.
    vctest::writePng(path("square.png"), 8, 8, [](int, int) { return argb(255, 255, 255); });
    vctest::Harness h;  // emitters may want an action host
    struct Case {
        const char* what;
        ParticleSpace space;
        bool additive;
        const char* texture;
        float spin;
    };
    const Case cases[] = {
        {"free, soft dot, alpha", ParticleSpace::Free, false, "", 0},
        {"relative, soft dot, additive", ParticleSpace::Relative, true, "", 0},
        {"free, square spun 45 degrees", ParticleSpace::Free, false, "square.png", 45},
        {"relative, square unspun", ParticleSpace::Relative, false, "square.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleDef def;
        def.birthRate = 1000;
        def.life = 100;
        // No speed, a long life and equal start and end values keep the particles unchanged while
        // the emitter advances.
        def.speed = 0;
        def.maxParticles = 5;
        def.startSize = def.endSize = 40;
        def.startSpin = def.endSpin = c.spin;
        def.startColor = def.endColor = {1, 0, 0, 1};
        def.texture = c.texture;
        def.additive = c.additive;
        def.space = c.space;

        Ptr<Scene> scene(Scene::create());
        scene->addChild(ColorLayer::create({100, 100, 100, 255}));
        // Offset through a parent, so node space and world space differ.
        auto* holder = Node::create();
        // The emitter's origin ends up at world x 100 + 220 = 320; mixing up the two spaces would
        // shift what is drawn away from the probes.
        holder->setPosition(100, 0);
        scene->addChild(holder);
        auto* emitter = Emitter::create(def);
        ASSERT_NE(emitter, nullptr);
        emitter->setPosition(220, 480);
        holder->addChild(emitter);
        // At 1000 births a second, 0.05 seconds is time for 50, well over the cap of 5.
        emitter->advance(0.05f);
        ASSERT_FALSE(emitter->particles().empty());

        Frame f = draw(scene.get());
        // World y runs upward and frame rows run downward from the top of a 960 high frame, so
        // world y 540 is row 420.
        auto px = [&](Vec2 p) { return f.at(static_cast<int>(p.x), static_cast<int>(960 - p.y)); };
        for (const Particle& p : emitter->particles()) {
            // A free particle's position is already in world space; a relative one is in the
            // emitter's space and needs its transform.
            Vec2 centre = c.space == ParticleSpace::Free ? p.pos : emitter->nodeToWorld().apply(p.pos);
            std::uint32_t mid = px(centre);
            if (c.additive) {
                // Adding red to grey 100 saturates red at 255 and leaves green at about 100,
                // however many particles overlap.
                EXPECT_EQ((mid >> 16) & 0xff, 255u);
                EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xff), 100, 2);
            } else {
                // Ordinary blending covers the grey, so green drops towards 0 as well; the margins
                // leave room for the soft dot not being fully opaque.
                EXPECT_GT((mid >> 16) & 0xff, 230u);
                EXPECT_LT((mid >> 8) & 0xff, 30u);
            }
            // The particle reaches at most about 28 units from its centre, so 60 above it is bare
            // backdrop.
            EXPECT_EQ(px(centre + Vec2{0, 60}), argb(100, 100, 100)) << "beyond the particle";
            if (*c.texture) {
                // Diameter 40: a 45 degree spin reaches 28 units along an axis but only 20 along a diagonal.
                bool spun = c.spin != 0;
                EXPECT_EQ(px(centre + Vec2{24, 0}) != argb(100, 100, 100), spun);
                // Unspun, the square covers 20 units each way, so (15, 15) is inside and (24, 0)
                // outside. Spun, (15, 15) lies about 21 units out along the diagonal, just past
                // the edge at 20, while 24 is within the 28 reached along the axis.
                EXPECT_EQ(px(centre + Vec2{15, 15}) != argb(100, 100, 100), !spun);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(backends, render_Emitter, vctest::bothBackends(), vctest::backendName);

}  // namespace
