// A scene being left is held as one picture: its fade looks the same as when drawn from its
// tree, its textures can go before the next scene is made, and a freeze that no switch follows
// gives the tree back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;
using vctest::Frame;

namespace {

// Off by at most this much per channel on SDL's renderer, as the golden images allow.
constexpr int kChannelTolerance = 8;

// A station in small: stretched, rotated, tinted and flipped sprites, a region, a bar, particles,
// a picture made in code and a global z, all moving, so a frame drawn late would show it.
struct Station {
    Scene* scene = nullptr;
    Sprite* spun = nullptr;
    Sprite* made = nullptr;
    ProgressBar* bar = nullptr;
    Emitter* sparks = nullptr;
};

class render_HeldScene : public vctest::BackendFixture {
protected:
    void SetUp() override {
        vctest::BackendFixture::SetUp();
        vctest::writePng(path("ramp.png"), 64, 32, [](int x, int y) {
            return argb(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 8), 128, 255);
        });
        vctest::writePng(path("disc.png"), 40, 40, [](int x, int y) {
            int dx = x - 20, dy = y - 20;
            return dx * dx + dy * dy < 400 ? argb(240, 200, 40, 200) : argb(0, 0, 0, 0);
        });
    }

    Station build() {
        Station st;
        st.scene = Scene::create();
        st.scene->addChild(ColorLayer::create({40, 60, 90, 255}));
        auto* wide = Sprite::create("ramp.png");
        wide->setPosition(320, 700);
        wide->setScale(5.5f, 3.2f);
        wide->runAction(act::moveBy(2, {40, -30}));
        st.scene->addChild(wide);
        st.spun = Sprite::create("disc.png");
        st.spun->setPosition(200, 400);
        st.spun->setRotation(30);
        st.spun->setScale(2.5f);
        st.spun->runAction(act::forever(act::rotateBy(1, 90)));
        st.scene->addChild(st.spun);
        auto* tinted = Sprite::create("ramp.png", Rect(16, 0, 32, 32));
        tinted->setPosition(460, 380);
        tinted->setScale(3);
        tinted->setColor({255, 120, 60});
        tinted->setOpacity(170);
        tinted->setFlippedX(true);
        tinted->setGlobalZOrder(2);
        st.scene->addChild(tinted);
        st.bar = ProgressBar::create(Sprite::create("ramp.png"));
        st.bar->setPosition(320, 150);
        st.bar->setScale(4);
        st.bar->setPercentage(60);
        st.scene->addChild(st.bar);

        std::vector<std::uint32_t> checks(16 * 16);
        for (int i = 0; i < 256; ++i) checks[i] = ((i / 16 + i) & 1) ? 0xffffffffu : 0xff2060c0u;
        Ptr<Texture> picture = make<Texture>("<made>", 16, 16, std::move(checks));
        st.made = Sprite::create();
        st.made->setMadeImage(picture->name(), picture.get(), {16, 16});
        st.made->setPosition(540, 860);
        st.made->setScale(5);
        st.scene->addChild(st.made);

        ParticleDef def;
        def.birthRate = 200;
        def.life = 5;
        def.speed = 120;
        def.angleVar = 180;
        def.maxParticles = 30;
        def.startSize = def.endSize = 24;
        def.texture = "disc.png";
        def.additive = true;
        st.sparks = Emitter::create(def);
        st.sparks->setSeed(7);  // the same spread in every run
        st.sparks->setPosition(320, 480);
        st.scene->addChild(st.sparks);
        return st;
    }

    // The frames from `at` seconds into `st` running, through the whole fade to a plain scene,
    // with `st` frozen right before the next scene is made (as a station leaves) or not.
    std::vector<Frame> fade(bool freeze) {
        vctest::Harness h;
        h.runtime().setDrawer(renderer_.get());
        Station st = build();
        h.start(st.scene);
        h.seconds(0.4);
        st.scene->runAction(act::sequence({act::wait(0.1f), act::call([&] {
                                               if (freeze) h.runtime().freezeRunningScene();
                                               // What every scene's creation does first.
                                               cache_->clear();
                                               Scene* next = Scene::create();
                                               auto* s = Sprite::create("disc.png");
                                               s->setPosition(320, 480);
                                               next->addChild(s);
                                               h.runtime().replaceScene(next, 0.5f);
                                           })}));
        std::vector<Frame> frames;
        for (int i = 0; i < 20; ++i) {
            h.runtime().requestDraw();
            h.frames(1);
            frames.push_back(read());
        }
        return frames;
    }
};

TEST_P(render_HeldScene, aFrozenScenesFadeLooksAsWhenDrawnFromItsTree) {
    std::vector<Frame> fromTree = fade(false), fromPicture = fade(true);
    ASSERT_EQ(fromTree.size(), fromPicture.size());
    int darkening = 0;
    for (std::size_t i = 0; i < fromTree.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Frame& a = fromTree[i];
        const Frame& b = fromPicture[i];
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        if (GetParam() == DrawBackend::Software) {
            EXPECT_TRUE(a.pixels == b.pixels) << "byte for byte";
        } else {
            int worst = 0;
            for (std::size_t p = 0; p < a.pixels.size(); ++p)
                worst = std::max(worst, vctest::channelDiff(a.pixels[p], b.pixels[p]));
            EXPECT_LE(worst, kChannelTolerance);
        }
        // Frames of the first half, covered and not, are what the picture stands in for.
        darkening += a.at(320, 260) != argb(0, 0, 0) && a.at(20, 20) != argb(40, 60, 90);
    }
    EXPECT_GE(darkening, 5) << "the fade's first half, with several covers, was compared";
}

TEST_P(render_HeldScene, aFrozenScenesSpritesLetGoOfTheirTexturesSoTheCacheCanFreeThem) {
    vctest::Harness h;
    h.runtime().setDrawer(renderer_.get());
    Station st = build();
    h.start(st.scene);
    h.runtime().requestDraw();
    h.frames(3);
    ASSERT_NE(st.spun->textureHandle(), nullptr);
    ASSERT_NE(st.sparks->textureHandle(), nullptr);
    Weak<Texture> disc(dynamic_cast<Texture*>(st.spun->textureHandle()));
    Weak<Texture> ramp(dynamic_cast<Texture*>(st.bar->sprite()->textureHandle()));
    Object* made = st.made->textureHandle();

    h.runtime().freezeRunningScene();
    EXPECT_EQ(st.spun->textureHandle(), nullptr);
    EXPECT_EQ(st.bar->sprite()->textureHandle(), nullptr);
    EXPECT_EQ(st.sparks->textureHandle(), nullptr);
    EXPECT_EQ(st.made->textureHandle(), made) << "a picture made in code has no file to come back from";

    cache_->clear();  // the next scene's creation
    EXPECT_EQ(cache_->size(), 0u);
    EXPECT_TRUE(disc.expired());
    EXPECT_TRUE(ramp.expired());
    h.runtime().replaceScene(Scene::create(), 0.5f);
    h.runtime().requestDraw();
    h.frames(1);
    EXPECT_EQ(cache_->size(), 0u) << "the fade draws the picture, not the tree";
}

TEST_P(render_HeldScene, aFreezeThatNoSwitchFollowsGivesTheTreeBack) {
    struct Case {
        const char* what;
        bool switchToItself;
    };
    for (const Case& c : {Case{"no switch", false}, Case{"a switch to the running scene", true}}) {
        SCOPED_TRACE(c.what);
        vctest::Harness h;
        h.runtime().setDrawer(renderer_.get());
        Station st = build();
        h.start(st.scene);
        h.frames(2);
        h.runtime().freezeRunningScene();
        ASSERT_EQ(st.spun->textureHandle(), nullptr);
        if (c.switchToItself) h.runtime().replaceScene(st.scene, 0.5f);
        float rotation = st.spun->rotation();
        h.frames(1);  // stands still up to the frame's switch point
        EXPECT_EQ(st.spun->rotation(), rotation);
        h.runtime().requestDraw();
        h.frames(1);
        EXPECT_GT(st.spun->rotation(), rotation) << "its actions run again";
        EXPECT_NE(st.spun->textureHandle(), nullptr) << "fetched again on drawing";
        // Drawn from its nodes: a change shows at once.
        st.scene->addChild(ColorLayer::create({255, 0, 255, 255}), 100);
        EXPECT_EQ(draw(st.scene).at(5, 5), argb(255, 0, 255));
    }
}

// A drawer that only draws.
class PlainDrawer : public FrameDrawer {
public:
    void drawFrame(Scene*, float) override { ++frames; }
    int frames = 0;
};

TEST(HeldScene, freezingWithoutADrawerThatCanHoldAPictureOnlyHoldsTheSceneStill) {
    PlainDrawer plain;
    struct Case {
        const char* what;
        FrameDrawer* drawer;
    };
    for (const Case& c : {Case{"no drawer", nullptr}, Case{"a drawer that cannot", &plain}}) {
        SCOPED_TRACE(c.what);
        vctest::Harness h;
        h.runtime().setDrawer(c.drawer);
        Scene* first = Scene::create();
        auto* s = Sprite::create();
        Ptr<Texture> t = make<Texture>("<made>", 1, 1, std::vector<std::uint32_t>{0xffffffffu});
        s->setTextureHandle(t.get());
        s->runAction(act::moveBy(1, {100, 0}));
        first->addChild(s);
        h.start(first);
        h.frames(1);
        Weak<Scene> old(first);
        h.runtime().freezeRunningScene();
        Vec2 at = s->position();
        h.runtime().replaceScene(Scene::create(), 0.5f);
        h.runtime().requestDraw();
        h.frames(3);
        EXPECT_EQ(s->position().x, at.x) << "stands still through its fade";
        EXPECT_EQ(s->textureHandle(), t.get());
        h.seconds(0.5);
        EXPECT_TRUE(old.expired());
    }
}

INSTANTIATE_TEST_SUITE_P(backends, render_HeldScene, vctest::bothBackends(), vctest::backendName);

}  // namespace
