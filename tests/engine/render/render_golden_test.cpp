// The renderer against a checked-in picture, and the geometry of design units on other outputs.
//
// To regenerate the golden after an intended change in drawing, run the test with
// VC_UPDATE_GOLDEN=1 and look at tests/engine/render/golden/station.png before committing it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/actions/action.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;
using vctest::Frame;

namespace {

const std::string kGolden = std::string(VC_RENDER_GOLDEN_DIR) + "/station.png";

// Pixels off by more than this in some channel count as different...
constexpr int kChannelTolerance = 8;
// ...and this share of the frame may differ before a comparison fails.
constexpr double kDifferentShare = 0.005;

// The scene every test here draws: each node exercises one drawing rule, and they do not overlap
// except where the overlap is the point (the global z-order pair).
struct Station {
    Scene* scene = nullptr;
    Sprite* tinted = nullptr;
};

// Every test runs on both backends: the software compositor and SDL's renderer.
class render_Golden : public vctest::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        // Four quadrants so rotation, flips and regions show which way round they went.
        vctest::writePng(path("quad.png"), 32, 32, [](int x, int y) {
            if (y < 16) return x < 16 ? argb(230, 40, 40) : argb(40, 200, 60);
            return x < 16 ? argb(50, 70, 230) : argb(240, 220, 40);
        });
        vctest::writePng(path("white.png"), 16, 16, [](int, int) { return argb(255, 255, 255); });
        // A ramp, so the progress bar shows whether it picked the right half of its image.
        vctest::writePng(path("bar.png"), 64, 16, [](int x, int) {
            auto v = static_cast<std::uint8_t>(x * 4);
            return argb(v, 255 - v, 128);
        });
    }

    Station build() {
        Station st;
        st.scene = Scene::create();
        st.scene->addChild(ColorLayer::create({40, 60, 90, 255}));

        auto* rotated = Sprite::create("quad.png");
        rotated->setPosition(160, 780);
        rotated->setScale(2.5f);
        rotated->setRotation(30);
        st.scene->addChild(rotated);

        auto* stretched = Sprite::create("quad.png");
        stretched->setPosition(470, 780);
        stretched->setScale(4, 2);
        stretched->setFlippedX(true);
        st.scene->addChild(stretched);

        auto* ghost = Sprite::create("white.png");
        ghost->setPosition(160, 520);
        ghost->setScale(5);
        ghost->setOpacity(128);
        st.scene->addChild(ghost);

        st.tinted = Sprite::create("white.png");
        st.tinted->setPosition(480, 520);
        st.tinted->setScale(5);
        st.tinted->setColor({255, 128, 0});
        st.scene->addChild(st.tinted);

        auto* region = Sprite::create("quad.png", Rect(16, 0, 16, 16));  // the green quadrant
        region->setPosition(90, 300);
        region->setScale(4);
        st.scene->addChild(region);

        auto* parent = Node::create();
        parent->setPosition(300, 300);
        parent->setOpacity(128);
        auto* child = Sprite::create("quad.png");
        child->setScale(2.5f);
        parent->addChild(child);
        st.scene->addChild(parent);

        // Added first, so in tree order the square after it would cover it; the global z lifts it on top.
        auto* lifted = Sprite::create("white.png");
        lifted->setPosition(500, 300);
        lifted->setScale(5);
        lifted->setColor({60, 220, 90});
        lifted->setGlobalZOrder(1);
        st.scene->addChild(lifted);
        auto* covered = Sprite::create("quad.png");
        covered->setPosition(540, 300);
        covered->setScale(3);
        st.scene->addChild(covered);

        auto* bar = ProgressBar::create(Sprite::create("bar.png"));
        bar->setPosition(320, 110);
        bar->setScale(6, 3);
        bar->setPercentage(50);
        st.scene->addChild(bar);
        return st;
    }

    // Share of pixels that differ beyond the channel tolerance.
    static double differentShare(const Frame& a, const Frame& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            if (vctest::channelDiff(a.pixels[i], b.pixels[i]) > kChannelTolerance) ++n;
        return static_cast<double>(n) / static_cast<double>(a.pixels.size());
    }
};

// The design rectangle `r` in pixels of a 640 x 960 frame, grown by a pixel for edge rounding.
struct PixelBox {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
PixelBox pixelBox(const Rect& r) {
    return {static_cast<int>(std::floor(r.minX())) - 1, static_cast<int>(std::floor(960 - r.maxY())) - 1,
            static_cast<int>(std::ceil(r.maxX())) + 1, static_cast<int>(std::ceil(960 - r.minY())) + 1};
}

TEST_P(render_Golden, stationMatchesGoldenAndFollowsAMove) {
    vctest::Harness h;
    h.runtime().setDrawer(renderer_.get());
    Station st = build();
    h.start(st.scene);
    h.runtime().requestDraw();
    h.frames(1);
    ASSERT_TRUE(h.runtime().drewLastFrame());
    Frame before = read();

    if (const char* update = std::getenv("VC_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(vctest::savePng(before, kGolden));
        GTEST_SKIP() << "golden rewritten: " << kGolden;
    }
    Frame golden = vctest::loadPng(kGolden);
    ASSERT_EQ(golden.width, 640) << "no golden at " << kGolden << " (VC_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(golden.height, 960);
    double share = differentShare(before, golden);
    if (share > kDifferentShare) {
        std::string actual = ::testing::TempDir() + "station-actual-" +
                             (GetParam() == DrawBackend::Software ? "software" : "sdl") + ".png";
        vctest::savePng(before, actual);
        FAIL() << share * 100 << "% of pixels differ from the golden; this frame is at " << actual;
    }

    // One step of an action moves the tinted square down; only its old and new places change.
    Rect was = st.tinted->worldBoundingBox();
    st.tinted->runAction(act::moveBy(vctest::Harness::kStep, {0, -110}));
    h.runtime().requestDraw();
    h.frames(1);
    Rect now = st.tinted->worldBoundingBox();
    ASSERT_FLOAT_EQ(now.minY(), was.minY() - 110);
    Frame after = read();

    PixelBox oldBox = pixelBox(was), newBox = pixelBox(now);
    int changedOld = 0, changedNew = 0, strays = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            if (vctest::channelDiff(before.at(x, y), after.at(x, y)) <= kChannelTolerance) continue;
            bool inOld = oldBox.contains(x, y), inNew = newBox.contains(x, y);
            changedOld += inOld;
            changedNew += inNew;
            strays += !inOld && !inNew;
        }
    EXPECT_EQ(strays, 0);
    // 80 x 80 units each and apart, so most of either square must have changed.
    EXPECT_GT(changedOld, 80 * 80 / 2);
    EXPECT_GT(changedNew, 80 * 80 / 2);
    EXPECT_EQ(after.at(480, 960 - 420), argb(255, 128, 0));  // inside the new place only
    EXPECT_EQ(after.at(480, 960 - 550), argb(40, 60, 90));   // inside the old place only
}

// The rules the golden encodes, checked on their own so a wrong golden cannot hide them.
TEST_P(render_Golden, nodesShowTheirOwnLook) {
    Station st = build();
    Frame f = draw(st.scene);
    auto px = [&](float x, float y) { return f.at(static_cast<int>(x), static_cast<int>(960 - y)); };
    struct Case {
        const char* what;
        Vec2 at;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"background", {20, 940}, argb(40, 60, 90)},
        {"tinted white", {480, 520}, argb(255, 128, 0)},
        {"half-transparent white", {160, 520}, argb(148, 158, 173)},
        {"region picks its quadrant", {90, 300}, argb(40, 200, 60)},
        {"flipped x: top-left shows the top-right quadrant", {470 - 30, 780 + 10}, argb(40, 200, 60)},
        {"flipped x: bottom-right shows the bottom-left quadrant", {470 + 30, 780 - 10}, argb(50, 70, 230)},
        {"child under a half-opaque parent", {300 - 20, 300 + 20}, argb(135, 50, 65)},
        {"global z lifts the earlier square over the later one", {520, 300}, argb(60, 220, 90)},
        {"later square where the lifted one is not", {575, 280}, argb(240, 220, 40)},
        {"bar at 50%: a quarter along shows a quarter of its ramp", {233, 110}, argb(68, 187, 128)},
        {"bar at 50%: near its visible end it shows the middle of the ramp", {311, 110}, argb(120, 135, 128)},
        {"bar at 50%: right half hidden", {320 + 90, 110}, argb(40, 60, 90)},
    };
    // Software stretching may land a texel off at an edge; wrong rules are off by far more.
    for (const Case& c : cases)
        EXPECT_LE(vctest::channelDiff(px(c.at.x, c.at.y), c.expected), kChannelTolerance) << c.what;
}

TEST_P(render_Golden, coverDarkensEveryPixel) {
    Station st = build();
    Frame clear = draw(st.scene, 0);
    Frame covered = draw(st.scene, 0.5f);
    Frame black = draw(st.scene, 1);
    int worst = 0;
    for (std::size_t i = 0; i < clear.pixels.size(); i += 97) {
        std::uint32_t p = clear.pixels[i];
        std::uint32_t half = argb(((p >> 16) & 0xff) / 2, ((p >> 8) & 0xff) / 2, (p & 0xff) / 2);
        worst = std::max(worst, vctest::channelDiff(covered.pixels[i], half));
        ASSERT_EQ(black.pixels[i], argb(0, 0, 0)) << "pixel " << i;
    }
    EXPECT_LE(worst, 2);
}

// A one-unit marker at a design point lands on the pixels that stretching each axis predicts.
TEST_P(render_Golden, designPointsStretchOverOtherOutputs) {
    struct Marker {
        Vec2 at;
        Color3 color;
        bool textured;
    };
    const Marker markers[] = {
        {{320, 480}, {255, 255, 255}, false},
        {{0, 0}, {255, 0, 0}, false},
        {{639, 959}, {0, 255, 0}, false},
        {{100, 800}, {0, 0, 255}, true},
    };
    vctest::writePng(path("dot.png"), 1, 1, [](int, int) { return argb(255, 255, 255); });
    Scene* scene = Scene::create();
    for (const Marker& m : markers) {
        Node* n = nullptr;
        if (m.textured) {
            auto* s = Sprite::create("dot.png");
            s->setAnchor({0, 0});
            s->setColor(m.color);
            n = s;
        } else {
            n = ColorLayer::create({m.color.r, m.color.g, m.color.b, 255}, {1, 1});
        }
        n->setPosition(m.at);
        scene->addChild(n);
    }

    for (Size out : {Size(1080, 1920), Size(768, 1024), Size(640, 960)}) {
        SCOPED_TRACE(::testing::Message() << out.width << "x" << out.height);
        auto r = Renderer::createOffscreen(*cache_, out, GetParam());
        ASSERT_NE(r, nullptr);
        r->drawFrame(scene, 0);
        Frame f = read(*r);
        const float sx = out.width / 640, sy = out.height / 960;
        // The centre marker covers the pixel whose bottom-left corner is the centre of the output.
        EXPECT_EQ(f.at(static_cast<int>(out.width / 2), static_cast<int>(out.height / 2) - 1), argb(255, 255, 255));
        for (const Marker& m : markers) {
            SCOPED_TRACE(::testing::Message() << "marker at " << m.at.x << "," << m.at.y);
            std::uint32_t want = argb(m.color.r, m.color.g, m.color.b);
            // The stretched unit square; the rasterizer may round its edges by up to a pixel.
            const float x0 = m.at.x * sx, x1 = (m.at.x + 1) * sx;
            const float y0 = (960 - m.at.y - 1) * sy, y1 = (960 - m.at.y) * sy;
            int count = 0, outside = 0;
            double sumX = 0, sumY = 0;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    if (f.at(x, y) != want) continue;
                    ++count;
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    outside += x + 1 < x0 - 1 || x > x1 + 1 || y + 1 < y0 - 1 || y > y1 + 1;
                }
            ASSERT_GT(count, 0);
            EXPECT_EQ(outside, 0);
            EXPECT_NEAR(sumX / count, (x0 + x1) / 2, 1.0);
            EXPECT_NEAR(sumY / count, (y0 + y1) / 2, 1.0);
        }
    }
}

// A frame that covers the output several times over is composited in bands on several threads;
// quads across the bands' edges must come out as they do in a frame drawn whole. A near-clear
// extra layer is what makes the second frame busy: it moves no channel by more than a level.
TEST_P(render_Golden, busyFramesDrawLikeQuietOnes) {
    auto sceneWith = [](bool busy) {
        Scene* scene = Scene::create();
        scene->addChild(ColorLayer::create({40, 60, 90, 255}));
        for (int i = 0; i < 7; ++i) {
            auto* s = Sprite::create("quad.png");
            s->setPosition(90.0f + i * 75, 240.0f * (1 + i % 3));  // on the rows where bands meet
            s->setScale(3, 2.5f);
            s->setRotation(25.0f * i);
            s->setOpacity(static_cast<std::uint8_t>(255 - i * 20));
            if (i % 2) s->setColor({255, 180, 120});
            scene->addChild(s);
        }
        if (busy) scene->addChild(ColorLayer::create({255, 255, 255, 1}));
        return scene;
    };
    Frame quiet = draw(sceneWith(false));
    Frame busy = draw(sceneWith(true));
    int worst = 0;
    for (std::size_t i = 0; i < quiet.pixels.size(); ++i)
        worst = std::max(worst, vctest::channelDiff(quiet.pixels[i], busy.pixels[i]));
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(backends, render_Golden, vctest::bothBackends(), vctest::backendName);

}  // namespace
