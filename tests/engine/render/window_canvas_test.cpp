// The software compositor in a window: frames composed at about the design size and scaled into
// the window, painted and shown only where they change. Windows come from SDL's dummy video
// driver, which needs no display, so these run everywhere.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/render/frame_scale.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;

namespace {

// The pixels a window shows: its surface, top row first.
std::vector<std::uint32_t> shown(SDL_Window* w) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    std::vector<std::uint32_t> out;
    if (!s) return out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) out.push_back(row[x] | 0xff000000u);
    }
    return out;
}

class render_WindowCanvas : public vctest::RenderFixture {
protected:
    void SetUp() override {
        vctest::RenderFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        vctest::writePng(path("ramp.png"), 64, 96, [](int x, int y) {
            return argb(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 2), 90, 255);
        });
        vctest::writePng(path("card.png"), 100, 120, [](int x, int y) {
            return argb(static_cast<std::uint8_t>(30 + x), 60, static_cast<std::uint8_t>(200 - y), 255);
        });
        vctest::writePng(path("disc.png"), 40, 40, [](int x, int y) {
            int dx = x - 20, dy = y - 20;
            return dx * dx + dy * dy < 400 ? argb(240, 200, 40, 220) : argb(0, 0, 0, 0);
        });
    }
    void TearDown() override {
        renderers_.clear();
        for (SDL_Window* w : windows_) SDL_DestroyWindow(w);
        windows_.clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        vctest::RenderFixture::TearDown();
    }
    // A window of `w` x `h` and the software compositor's renderer for it.
    Renderer& window(int w, int h, SDL_Window** sdl) {
        *sdl = SDL_CreateWindow("window canvas test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        EXPECT_NE(*sdl, nullptr) << SDL_GetError();
        windows_.push_back(*sdl);
        renderers_.push_back(Renderer::createForWindow(*sdl, *cache_, BackendChoice::Software));
        EXPECT_NE(renderers_.back(), nullptr);
        return *renderers_.back();
    }
    // A backdrop stretched over the whole area and a row of discs, a few turned or faded.
    static Scene* station(std::vector<Sprite*>& discs) {
        Scene* scene = Scene::create();
        Sprite* back = Sprite::create("ramp.png");
        back->setPosition(320, 480);
        back->setScale(10, 10);
        scene->addChild(back);
        for (int i = 0; i < 8; ++i) {
            Sprite* d = Sprite::create("disc.png");
            d->setPosition(60.0f + 70 * i, 200.0f + 60 * (i % 3));
            if (i % 3 == 1) d->setRotation(30);
            if (i % 4 == 2) d->setOpacity(150);
            scene->addChild(d);
            discs.push_back(d);
        }
        return scene;
    }

    // Draws `scene` in `r` (the window `kept`), makes `change` and draws it again: the pixels
    // painted for the change. The window then shows what a new window of its size drawing the
    // changed scene shows.
    double repaint(Renderer& r, SDL_Window* kept, Scene* scene, const std::function<void()>& change) {
        r.drawFrame(scene, 0);
        const PaintCounts before = r.paintCounts();
        change();
        r.drawFrame(scene, 0);
        const auto painted = static_cast<double>(r.paintCounts().pixelsPainted - before.pixelsPainted);
        int w = 0, h = 0;
        SDL_GetWindowSize(kept, &w, &h);
        SDL_Window* fresh = nullptr;
        window(w, h, &fresh).drawFrame(scene, 0);
        EXPECT_EQ(shown(kept), shown(fresh));
        return painted;
    }

    std::vector<SDL_Window*> windows_;
    std::vector<std::unique_ptr<Renderer>> renderers_;
};

TEST_F(render_WindowCanvas, AFrameThatChangesInPlacesIsPaintedThereAloneAndShowsWhatAWholeFrameWould) {
    struct Change {
        const char* what;
        std::function<void(Scene*, std::vector<Sprite*>&)> apply;
    };
    const Change changes[] = {
        {"moved",
         [](Scene*, std::vector<Sprite*>& d) {
             d[3]->setPosition(d[3]->position() + Vec2{7, -5});
         }},
        {"turned", [](Scene*, std::vector<Sprite*>& d) { d[1]->setRotation(41); }},
        {"faded", [](Scene*, std::vector<Sprite*>& d) { d[5]->setOpacity(60); }},
        {"hidden", [](Scene*, std::vector<Sprite*>& d) { d[0]->setVisible(false); }},
        {"added",
         [](Scene* s, std::vector<Sprite*>&) {
             Sprite* extra = Sprite::create("disc.png");
             extra->setPosition(500, 700);
             s->addChild(extra);
         }},
        {"brought to the front", [](Scene*, std::vector<Sprite*>& d) { d[2]->setLocalZOrder(5); }},
        {"two far apart",
         [](Scene*, std::vector<Sprite*>& d) {
             d[0]->setPosition(d[0]->position() + Vec2{0, 3});
             d[7]->setOpacity(20);
         }},
    };
    for (Size size : {Size{640, 960}, Size{1280, 1920}, Size{900, 500}}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << ", " << c.what);
            SDL_Window *kept = nullptr, *fresh = nullptr;
            Renderer& r = window(static_cast<int>(size.width), static_cast<int>(size.height), &kept);
            std::vector<Sprite*> discs;
            Ptr<Scene> scene(station(discs));
            r.drawFrame(scene.get(), 0);
            const PaintCounts before = r.paintCounts();
            c.apply(scene.get(), discs);
            r.drawFrame(scene.get(), 0);
            const PaintCounts after = r.paintCounts();
            const double whole = r.pixels().width * r.pixels().height;
            EXPECT_GT(after.pixelsPainted - before.pixelsPainted, 0u);
            EXPECT_LT(static_cast<double>(after.pixelsPainted - before.pixelsPainted), whole / 4);

            Renderer& reference = window(static_cast<int>(size.width), static_cast<int>(size.height), &fresh);
            reference.drawFrame(scene.get(), 0);
            std::vector<std::uint32_t> got = shown(kept), want = shown(fresh);
            ASSERT_EQ(got.size(), want.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
            EXPECT_EQ(differ, 0u);
        }
    }
}

// Where a frame has more or fewer quads than the last (a particle born or gone), the quads drawn
// between the changes pair up again: only the changed discs' places are painted, not every disc
// between them.
TEST_F(render_WindowCanvas, AQuadAddedOrTakenAwayRepaintsOnlyTheQuadsThatChanged) {
    struct Change {
        const char* what;
        std::function<void(Scene*, std::vector<Sprite*>&)> apply;
        int discs;  // discs whose old or new place is painted
    };
    const Change changes[] = {
        {"first hidden, last faded",
         [](Scene*, std::vector<Sprite*>& d) {
             d[0]->setVisible(false);
             d[7]->setOpacity(20);
         },
         2},
        {"one added at the end, the first and the last moved",
         [](Scene* s, std::vector<Sprite*>& d) {
             Sprite* extra = Sprite::create("disc.png");
             extra->setPosition(500, 700);
             s->addChild(extra);
             d[0]->setPosition(d[0]->position() + Vec2{3, 0});
             d[7]->setPosition(d[7]->position() + Vec2{0, 3});
         },
         5},
        {"the middle two hidden",
         [](Scene*, std::vector<Sprite*>& d) { d[3]->setVisible(false), d[4]->setVisible(false); }, 2},
        {"the second brought to the front, the seventh faded",
         [](Scene*, std::vector<Sprite*>& d) {
             d[1]->setLocalZOrder(5);
             d[6]->setOpacity(40);
         },
         4},
    };
    // A disc's box when turned, with its pixel to spare on each side, composed at 640 x 960.
    const double discBox = 58.0 * 58.0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        SDL_Window* kept = nullptr;
        Renderer& r = window(640, 960, &kept);
        std::vector<Sprite*> discs;
        Ptr<Scene> scene(station(discs));
        const double painted = repaint(r, kept, scene.get(), [&] { c.apply(scene.get(), discs); });
        EXPECT_GT(painted, 0);
        EXPECT_LE(painted, c.discs * discBox);
    }
}

// An opaque picture drawn alike in both frames hides what changed under it: its place is not
// painted again, unless something drawn over it changed too, or the picture itself did.
TEST_F(render_WindowCanvas, WhatChangesUnderAnOpaquePictureIsPaintedOnlyWhereItShows) {
    struct Case {
        const char* what;
        std::function<void(Sprite* card, std::vector<Sprite*>& discs)> apply;
        double most;  // the most pixels painted
        double least;
    };
    // The card covers 200 x 240 pixels at (300, 400)-(500, 640); disc 0 lies wholly under it, disc 1
    // half under it, disc 2 is drawn over it. A disc's box is 46 x 46 pixels upright, 58 x 58 turned.
    const double disc = 46.0 * 46.0, card = 200.0 * 240.0;
    const Case cases[] = {
        {"a disc wholly under it moved", [](Sprite*, std::vector<Sprite*>& d) { d[0]->setOpacity(90); }, 0, 0},
        {"a disc half under it moved",
         [](Sprite*, std::vector<Sprite*>& d) {
             d[1]->setPosition(d[1]->position() + Vec2{0, 2});
         },
         disc * 0.75, disc * 0.3},
        {"a disc over it moved",
         [](Sprite*, std::vector<Sprite*>& d) {
             d[2]->setPosition(d[2]->position() + Vec2{2, 0});
         },
         disc * 1.2, disc * 0.8},
        {"one under it and one over it changed",
         [](Sprite*, std::vector<Sprite*>& d) {
             d[0]->setRotation(20);
             d[2]->setOpacity(100);
         },
         2 * 58.0 * 58.0, disc * 0.8},  // the change over it leaves nothing out: both painted
        {"the picture faded", [](Sprite* c, std::vector<Sprite*>&) { c->setOpacity(200); }, card * 1.1, card},
        {"the picture moved",
         [](Sprite* c, std::vector<Sprite*>&) {
             c->setPosition(c->position() + Vec2{4, 0});
         },
         card * 1.2, card},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Window* kept = nullptr;
        Renderer& r = window(640, 960, &kept);
        std::vector<Sprite*> discs;
        Ptr<Scene> scene(station(discs));
        std::vector<Sprite*> mine;
        for (Vec2 at : {Vec2{400, 420}, Vec2{300, 500}}) {
            Sprite* d = Sprite::create("disc.png");
            d->setPosition(at.x, at.y);
            scene->addChild(d);
            mine.push_back(d);
        }
        Sprite* cardSprite = Sprite::create("card.png");
        cardSprite->setPosition(400, 440);  // design units, y up: pixels (300, 400)-(500, 640)
        cardSprite->setScale(2, 2);
        scene->addChild(cardSprite);
        Sprite* over = Sprite::create("disc.png");
        over->setPosition(450, 480);
        scene->addChild(over);
        mine.push_back(over);
        const double painted = repaint(r, kept, scene.get(), [&] { c.apply(cardSprite, mine); });
        EXPECT_LE(painted, c.most);
        EXPECT_GE(painted, c.least);
    }
}

// A picture whose texels are clear around its middle (a glow, a round light) changes only the
// pixels its texels that are not clear land on: turned, its bounding box is about twice that.
TEST_F(render_WindowCanvas, ARoundPictureIsPaintedOnlyWhereItsTexelsAreNotClearWhateverItsTurn) {
    vctest::writePng(path("glow.png"), 200, 200, [](int x, int y) {
        const int dx = x - 100, dy = y - 100, r2 = dx * dx + dy * dy;
        return r2 < 90 * 90 ? argb(255, 230, 150, static_cast<std::uint8_t>(40 + r2 / 64)) : argb(0, 0, 0, 0);
    });
    vctest::writePng(path("clear.png"), 50, 50, [](int, int) { return argb(0, 0, 0, 0); });
    struct Case {
        const char* what;
        std::function<void(Sprite* glow, Sprite* clear)> apply;
        double most, least;  // pixels painted
    };
    const double disc = 3.1416 * 90 * 90, octagon = 8 * 0.4142 * 92 * 92;
    const Case cases[] = {
        // Turned from 45 to 46 degrees: its box is 285 x 285 pixels.
        {"turned", [](Sprite* g, Sprite*) { g->setRotation(46); }, 1.25 * octagon, disc},
        {"faded", [](Sprite* g, Sprite*) { g->setOpacity(120); }, 1.25 * octagon, disc},
        {"moved by a few pixels",
         [](Sprite* g, Sprite*) {
             g->setPosition(g->position() + Vec2{3, 2});
         },
         1.35 * octagon, disc},
        {"a picture with every texel clear moved", [](Sprite*, Sprite* c) { c->setPosition(100, 100); }, 0, 0},
    };
    for (Size size : {Size{640, 960}, Size{1280, 1920}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << ", " << c.what);
            SDL_Window* kept = nullptr;
            Renderer& r = window(static_cast<int>(size.width), static_cast<int>(size.height), &kept);
            std::vector<Sprite*> discs;
            Ptr<Scene> scene(station(discs));
            Sprite* glow = Sprite::create("glow.png");
            glow->setPosition(320, 560);
            glow->setRotation(45);
            scene->addChild(glow);
            Sprite* clear = Sprite::create("clear.png");
            clear->setPosition(500, 800);
            scene->addChild(clear);
            const double painted = repaint(r, kept, scene.get(), [&] { c.apply(glow, clear); });
            EXPECT_LE(painted, c.most);
            EXPECT_GE(painted, c.least);
        }
    }
}

// A panel whose middle is opaque but whose rim is faint (a dialog over a menu) hides what changes
// under its middle, as a wholly opaque picture does, but not under its rim, and not once it fades.
TEST_F(render_WindowCanvas, WhatChangesUnderTheOpaqueMiddleOfAPictureIsNotPainted) {
    vctest::writePng(path("panel.png"), 120, 140, [](int x, int y) {
        const bool rim = x < 8 || y < 8 || x >= 112 || y >= 132;
        return rim ? argb(250, 240, 200, 110) : argb(static_cast<std::uint8_t>(100 + x), 90, 160, 255);
    });
    struct Case {
        const char* what;
        std::function<void(Sprite* panel, Sprite* middle, Sprite* rim)> apply;
        double most, least;  // pixels painted
    };
    const double disc = 46.0 * 46.0;
    const Case cases[] = {
        {"a disc under its middle faded", [](Sprite*, Sprite* m, Sprite*) { m->setOpacity(90); }, 0, 0},
        {"a disc under its middle turned", [](Sprite*, Sprite* m, Sprite*) { m->setRotation(30); }, 0, 0},
        {"a disc under its rim moved",
         [](Sprite*, Sprite*, Sprite* r) {
             r->setPosition(r->position() + Vec2{0, 2});
         },
         disc * 1.2, disc * 0.2},
        {"the panel faded", [](Sprite* p, Sprite*, Sprite*) { p->setOpacity(200); }, 240.0 * 280 * 1.1, 240.0 * 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Window* kept = nullptr;
        Renderer& r = window(640, 960, &kept);
        std::vector<Sprite*> discs;
        Ptr<Scene> scene(station(discs));
        Sprite* middle = Sprite::create("disc.png");
        middle->setPosition(400, 440);
        scene->addChild(middle);
        Sprite* rim = Sprite::create("disc.png");
        rim->setPosition(285, 500);  // over the panel's left rim (pixels 280 to 296) and beside it
        scene->addChild(rim);
        Sprite* panel = Sprite::create("panel.png");
        panel->setPosition(400, 440);  // pixels (280, 380)-(520, 660)
        panel->setScale(2, 2);
        scene->addChild(panel);
        const double painted = repaint(r, kept, scene.get(), [&] { c.apply(panel, middle, rim); });
        EXPECT_LE(painted, c.most);
        EXPECT_GE(painted, c.least);
    }
}

TEST_F(render_WindowCanvas, AFrameLikeTheLastIsNeitherPaintedNorShownAndAnUnshownOneLeavesTheNextWhole) {
    SDL_Window* w = nullptr;
    Renderer& r = window(1280, 1920, &w);
    EXPECT_EQ(r.pixels(), Size(640, 960)) << "composed at the design size, shown doubled";
    std::vector<Sprite*> discs;
    Ptr<Scene> scene(station(discs));
    r.drawFrame(scene.get(), 0);
    const std::vector<std::uint32_t> first = shown(w);
    const PaintCounts once = r.paintCounts();
    EXPECT_EQ(once.framesPainted, 1u);
    EXPECT_EQ(once.pixelsShown, 1280u * 1920u);
    for (int i = 0; i < 3; ++i) r.drawFrame(scene.get(), 0);
    PaintCounts still = r.paintCounts();
    EXPECT_EQ(still.framesPainted, once.framesPainted);
    EXPECT_EQ(still.framesShown, once.framesShown);

    // A fade's cover changes every pixel: the whole frame again.
    r.drawFrame(scene.get(), 0.5f);
    EXPECT_EQ(r.paintCounts().pixelsPainted - still.pixelsPainted, 640u * 960u);

    // A picture held of the scene is drawn unshown over the kept frame; the window keeps showing
    // the last frame, and the next shown one is painted whole.
    r.drawFrame(scene.get(), 0);
    ASSERT_TRUE(r.holdPicture(scene.get()));
    still = r.paintCounts();
    EXPECT_EQ(shown(w), first);
    r.drawFrame(scene.get(), 0);
    EXPECT_EQ(r.paintCounts().pixelsPainted - still.pixelsPainted, 640u * 960u);
    EXPECT_EQ(shown(w), first);
}

TEST_F(render_WindowCanvas,
       APictureHeldRightAfterAShownFrameIsPaintedOnlyWhereTheTreeChangedAndShowsTheTreeAsItStands) {
    struct Case {
        const char* what;
        std::function<void(std::vector<Sprite*>&)> apply;
        bool paints;
    };
    const Case cases[] = {
        {"nothing changed (a press that switches at once)", [](std::vector<Sprite*>&) {}, false},
        {"one disc moved",
         [](std::vector<Sprite*>& d) {
             d[3]->setPosition(d[3]->position() + Vec2{9, 4});
         },
         true},
        {"one turned, one faded",
         [](std::vector<Sprite*>& d) {
             d[1]->setRotation(55);
             d[6]->setOpacity(90);
         },
         true},
    };
    for (Size size : {Size{1280, 1920}, Size{900, 500}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << ", " << c.what);
            SDL_Window *kept = nullptr, *fresh = nullptr;
            Renderer& r = window(static_cast<int>(size.width), static_cast<int>(size.height), &kept);
            std::vector<Sprite*> discs;
            Ptr<Scene> scene(station(discs));
            r.drawFrame(scene.get(), 0);
            c.apply(discs);
            const PaintCounts before = r.paintCounts();
            ASSERT_TRUE(r.holdPicture(scene.get()));
            const std::uint64_t painted = r.paintCounts().pixelsPainted - before.pixelsPainted;
            const double whole = r.pixels().width * r.pixels().height;
            if (c.paints)
                EXPECT_GT(painted, 0u);
            else
                EXPECT_EQ(painted, 0u);
            EXPECT_LT(static_cast<double>(painted), whole / 4);
            r.drawFrame(scene.get(), 0);  // from the held picture

            Renderer& reference = window(static_cast<int>(size.width), static_cast<int>(size.height), &fresh);
            reference.drawFrame(scene.get(), 0);
            std::vector<std::uint32_t> got = shown(kept), want = shown(fresh);
            ASSERT_EQ(got.size(), want.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
            EXPECT_EQ(differ, 0u);
        }
    }
}

TEST_F(render_WindowCanvas, AResizedWindowIsShownWholeWithItsBars) {
    SDL_Window* w = nullptr;
    Renderer& r = window(640, 960, &w);
    std::vector<Sprite*> discs;
    Ptr<Scene> scene(station(discs));
    r.drawFrame(scene.get(), 0);
    SDL_SetWindowSize(w, 900, 500);
    r.drawFrame(scene.get(), 0);
    EXPECT_EQ(r.pixels(), Size(333, 500));

    SDL_Window* fresh = nullptr;
    window(900, 500, &fresh).drawFrame(scene.get(), 0);
    const std::vector<std::uint32_t> got = shown(w);
    EXPECT_EQ(got, shown(fresh));
    ASSERT_EQ(got.size(), 900u * 500u);
    for (int y : {0, 250, 499}) {
        EXPECT_EQ(got[static_cast<std::size_t>(y) * 900 + 10], argb(0, 0, 0)) << "left bar";
        EXPECT_EQ(got[static_cast<std::size_t>(y) * 900 + 890], argb(0, 0, 0)) << "right bar";
        EXPECT_NE(got[static_cast<std::size_t>(y) * 900 + 450], argb(0, 0, 0)) << "picture";
    }
}

// A screenshot reads the frame as three bytes a pixel, row by row from wherever the frame is: the
// window's own surface (a picture composed at its size, here with bars, so its rows are apart),
// a frame of its own, or offscreen. It must be the frame read whole.
TEST_F(render_WindowCanvas, TheFrameReadAsBytesIsTheFrameReadWhole) {
    std::vector<Sprite*> discs;
    Ptr<Scene> scene(station(discs));
    struct Case {
        int w, h;
    };
    const Case cases[] = {{700, 960}, {640, 960}, {1280, 1920}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        std::unique_ptr<Renderer> offscreen;
        SDL_Window* sdl = nullptr;
        Renderer& r = c.w ? window(c.w, c.h, &sdl) : *(offscreen = Renderer::createOffscreen(*cache_));
        r.keepNextFrame();
        r.drawFrame(scene.get(), 0);
        std::vector<std::uint32_t> whole;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(r.readPixels(whole));
        ASSERT_TRUE(r.readRgb(bytes));
        ASSERT_EQ(bytes.size(), whole.size() * 3);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const std::uint32_t p = whole[i];
            ASSERT_EQ(argb(bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]), p | 0xff000000u) << "pixel " << i;
        }
    }
}

TEST(render_ComposeSize, LargePicturesComposeAtTheDesignSizeInTheirShape) {
    struct Case {
        Size picture, compose;
    };
    const Case cases[] = {
        {{640, 960}, {640, 960}},   {{333, 500}, {333, 500}},   {{720, 1080}, {720, 1080}},  // within a fifth over
        {{1280, 1920}, {640, 960}}, {{1296, 1944}, {640, 960}}, {{1440, 2160}, {640, 960}},
        {{800, 1000}, {640, 800}},  {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeSize(c.picture), c.compose) << c.picture.width << "x" << c.picture.height;
}

TEST(render_ScaleNearest, EveryPixelOfARegionShowsTheSourcePixelUnderIt) {
    struct Case {
        int sw, sh, dw, dh;
        PixelBox region;
    };
    const Case cases[] = {
        {6, 4, 6, 4, {0, 0, 6, 4}},
        {6, 4, 12, 8, {0, 0, 12, 8}},
        {6, 4, 12, 8, {3, 1, 9, 7}},
        {5, 7, 13, 9, {0, 0, 13, 9}},
        {5, 7, 13, 9, {4, 2, 11, 5}},
        {8, 6, 4, 3, {0, 0, 4, 3}},
        {6, 4, 12, 8, {10, 6, 20, 20}},  // clipped to the destination
        {37, 5, 74, 10, {0, 0, 74, 10}},
        {37, 5, 74, 10, {3, 1, 70, 10}},  // long rows, doubled by whole vectors
        {37, 5, 74, 15, {1, 0, 74, 15}},  // rows tripled
        {50, 6, 93, 11, {0, 0, 93, 11}},
        {50, 6, 93, 11, {5, 2, 90, 11}},  // long rows, picked by whole vectors
        // Large frames' rows, doubled from an odd corner and picked.
        {301, 240, 602, 480, {1, 1, 602, 480}},
        {300, 240, 577, 470, {3, 0, 577, 470}},
    };
    // Every kernel this machine runs, the plain one too, against the rule itself.
    for (const ScaleKernel kernel : scaleKernels())
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << ": " << c.sw << "x" << c.sh
                                              << " -> " << c.dw << "x" << c.dh);
            const int srcPitch = c.sw + 3, dstPitch = c.dw + 5;
            std::vector<std::uint32_t> src(static_cast<std::size_t>(srcPitch) * c.sh),
                dst(static_cast<std::size_t>(dstPitch) * c.dh, 7);
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x)
                    src[static_cast<std::size_t>(y) * srcPitch + x] = 0xff000000u | (y << 12) | x;
            scaleNearest(src.data(), srcPitch, c.sw, c.sh, dst.data(), dstPitch, c.dw, c.dh, c.region, kernel);
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x) {
                    const bool inside = x >= c.region.x0 && x < c.region.x1 && y >= c.region.y0 && y < c.region.y1;
                    const std::uint32_t want =
                        inside ? src[static_cast<std::size_t>(y * c.sh / c.dh) * srcPitch + x * c.sw / c.dw] : 7u;
                    ASSERT_EQ(dst[static_cast<std::size_t>(y) * dstPitch + x], want) << x << "," << y;
                }
        }
}

TEST(render_ScaleInStrips, StripsPutTogetherAreTheRegionScaledWhole) {
    // A window too large to keep a surface of its size is handed over a few rows at a time: the
    // strips, each taken before the next overwrites it, must show exactly what one whole scale does.
    struct Case {
        int sw, sh, dw, dh;
        PixelBox region;
        int rows;
    };
    const Case cases[] = {
        {64, 96, 128, 192, {0, 0, 128, 192}, 16},  // doubled, strips of even rows
        {64, 96, 128, 192, {3, 5, 97, 150}, 7},    // doubled, odd strips from an odd row: pairs split
        {64, 96, 120, 180, {0, 0, 120, 180}, 16},  // the default window's uneven scale
        {64, 96, 120, 180, {11, 1, 60, 179}, 5},
        {64, 96, 64, 96, {2, 2, 62, 94}, 64},         // the same size, fewer strips than rows
        {64, 96, 128, 192, {100, 180, 200, 300}, 4},  // clipped to the destination
    };
    for (const ScaleKernel kernel : scaleKernels())
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << ": " << c.dw << "x" << c.dh
                                              << " region " << c.region.x0 << "," << c.region.y0 << " rows " << c.rows);
            const int srcPitch = c.sw + 3;
            std::vector<std::uint32_t> src(static_cast<std::size_t>(srcPitch) * c.sh);
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x)
                    src[static_cast<std::size_t>(y) * srcPitch + x] = 0xff000000u | (y << 12) | x;
            std::vector<std::uint32_t> whole(static_cast<std::size_t>(c.dw) * c.dh, 7), pieced(whole);
            scaleNearest(src.data(), srcPitch, c.sw, c.sh, whole.data(), c.dw, c.dw, c.dh, c.region,
                         ScaleKernel::Plain);
            const PixelBox r{std::max(c.region.x0, 0), std::max(c.region.y0, 0), std::min(c.region.x1, c.dw),
                             std::min(c.region.y1, c.dh)};
            const int pitch = stripPitch(r.width());
            ASSERT_GE(pitch, r.width());
            std::vector<std::uint32_t> strip(static_cast<std::size_t>(pitch) * c.rows);
            int next = r.y0;
            const auto take = [&](int y, int n) {
                EXPECT_EQ(y, next);
                EXPECT_LE(n, c.rows);
                next = y + n;
                for (int k = 0; k < n; ++k)
                    std::copy_n(strip.begin() + static_cast<std::ptrdiff_t>(k) * pitch, r.width(),
                                pieced.begin() + static_cast<std::ptrdiff_t>(y + k) * c.dw + r.x0);
            };
            scaleInStrips(src.data(), srcPitch, c.sw, c.sh, c.dw, c.dh, c.region, c.rows, strip.data(), take, kernel);
            EXPECT_EQ(next, r.y1);
            EXPECT_EQ(pieced, whole);
        }
}

}  // namespace
