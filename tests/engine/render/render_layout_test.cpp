// A layout file drawn headless: its frame must match the checked-in golden, and a step of its
// timeline must show exactly the keyframed change. VC_UPDATE_GOLDEN=1 rewrites the golden.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/layout/layout.h"
#include "harness/harness.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;

namespace {

// Two tests share one fixture and check the pixels it reads back. The first parses nodes and
// timeline from one embedded text, compares the frame drawn at timeline frame 0 with a stored
// image, then plays on and samples single pixels of later frames. The second writes pictures and
// layout files, loads them through a resolver it installs, and counts decodes around its draws.
// Layout y runs upwards and frame rows downwards, so a node at y is sampled at row 960 - y.
const std::string kGolden = std::string(VC_RENDER_GOLDEN_DIR) + "/layout.png";

// A pink wall, a green card, a rotated square and a half-transparent badge; the timeline walks
// the badge 200 units right over 60 frames and turns the card blue at frame 60.
const char* kLayout = R"({
  "root": {"type": "layer", "name": "screen", "children": [
    {"type": "colorlayer", "name": "wall", "color": [250, 220, 230]},
    {"type": "sprite", "name": "card", "image": "white.png", "position": [320, 600], "scale": [10, 6],
     "color": [60, 200, 120]},
    {"type": "sprite", "name": "tilted", "image": "white.png", "position": [160, 300], "scale": 5,
     "rotation": 30, "color": [90, 60, 200]},
    {"type": "sprite", "name": "badge", "image": "white.png", "position": [200, 150], "scale": 4,
     "opacity": 128, "color": [240, 120, 0]}
  ]},
  "timeline": {"fps": 60, "tracks": [
    {"node": "badge", "property": "position", "keys": [{"frame": 0, "value": [200, 150]}, {"frame": 60, "value": [400, 150]}]},
    {"node": "card", "property": "color", "keys": [{"frame": 0, "value": [60, 200, 120]}, {"frame": 59, "value": [60, 200, 120], "ease": "step"},
                                                    {"frame": 60, "value": [40, 90, 230]}]}
  ], "animations": [{"name": "walk", "start": 0, "end": 60}]}
})";

class render_Layout : public vctest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // White lets a sprite's own colour come out unchanged, and sizes follow from the scale: at
        // 10 by 6 the card covers 160 by 96 units.
        vctest::writePng(path("white.png"), 16, 16, [](int, int) { return argb(255, 255, 255); });
    }
};

// Share of pixels, from 0 to 1, whose channelDiff is above 8; exactly 8 still counts as equal.
// Both frames are indexed by a's pixel count, so b must hold at least as many.
double differentShare(const vctest::Frame& a, const vctest::Frame& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (vctest::channelDiff(a.pixels[i], b.pixels[i]) > 8) ++n;
    return static_cast<double>(n) / static_cast<double>(a.pixels.size());
}

TEST_F(render_Layout, layoutMatchesGoldenAndItsTimelineShowsTheKeyedChange) {
    vctest::Harness h;
    h.runtime().setDrawer(renderer_.get());
    Scene* scene = Scene::create();
    Node* screen = parseLayout(kLayout, "golden.csb");
    TimelineAction* timeline = parseTimeline(kLayout, "golden.csb");
    scene->addChild(screen);
    screen->runAction(timeline);
    // Holds the timeline at its start, so the harness frame run for the first draw can't move the
    // badge before the comparison.
    timeline->gotoFrameAndPause(0);
    h.start(scene);
    h.runtime().requestDraw();
    h.frames(1);
    vctest::Frame first = read();

    // Comes before the golden is loaded, so one can be written where none exists. getenv gives
    // null for an unset variable, hence the check before the string is built. GTEST_SKIP returns,
    // so a rewriting run never reaches the timeline checks.
    if (const char* update = std::getenv("VC_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(vctest::savePng(first, kGolden));
        GTEST_SKIP() << "golden rewritten: " << kGolden;
    }
    vctest::Frame golden = vctest::loadPng(kGolden);
    ASSERT_EQ(golden.width, 640) << "no golden at " << kGolden << " (VC_UPDATE_GOLDEN=1 writes it)";
    double share = differentShare(first, golden);
    // Half a percent of a 640 by 960 frame is 3072 pixels. The frame is saved first because FAIL
    // returns from the test.
    if (share > 0.005) {
        std::string actual = ::testing::TempDir() + "layout-actual.png";
        vctest::savePng(first, actual);
        FAIL() << share * 100 << "% of pixels differ from the golden; this frame is at " << actual;
    }

    // Half-way through the walk the badge (64 units wide) has moved 100 units right.
    timeline->play("walk", false);
    // Half a second at 60 fps is frame 30, which puts the badge at x = 200 + 200 * 30 / 60 = 300.
    h.seconds(0.5);
    h.runtime().requestDraw();
    h.frames(1);
    vctest::Frame mid = read();
    EXPECT_EQ(mid.at(200 - 40, 960 - 150), argb(250, 220, 230)) << "the badge left its first place";
    // The badge's centre now; at the start its right edge was at 232 and the wall showed here. The
    // badge is see-through, so the check asks only for a colour other than the wall's.
    EXPECT_NE(mid.at(300, 960 - 150), argb(250, 220, 230)) << "and is drawn at its keyed place";
    // Frame 30 lies between two keys of the same green; the step ease on the second keeps it from
    // blending towards blue.
    EXPECT_EQ(mid.at(320, 960 - 600), first.at(320, 960 - 600)) << "the card keeps its colour before frame 60";

    // In all 1.5 seconds have passed, beyond the one-second walk, so the colour read is the one
    // left standing after its last key.
    h.seconds(1);
    h.runtime().requestDraw();
    h.frames(1);
    vctest::Frame end = read();
    EXPECT_EQ(end.at(320, 960 - 600), argb(40, 90, 230)) << "the colour key at frame 60 applies";
    EXPECT_EQ(end.at(160, 960 - 300), first.at(160, 960 - 300)) << "untracked nodes stay as they were";
}

}  // namespace

namespace {

// A salon of a counter and two girls (each her own file), one girl's picture also keyed on the
// timeline. Loaded leaving one girl out, only the rest is decoded; shown after all, she still draws.
TEST_F(render_Layout, partsLeftOutAreNotDecodedUntilDrawn) {
    // Each picture has its own colour, so one sampled pixel tells which file was drawn.
    const struct {
        const char* name;
        std::uint32_t colour;
    } pictures[] = {{"counter.png", argb(200, 40, 40)},
                    {"ann.png", argb(40, 200, 40)},
                    {"bea.png", argb(40, 40, 200)},
                    {"bea_smile.png", argb(200, 200, 40)},
                    {"ann_smile.png", argb(40, 200, 200)}};
    for (const auto& p : pictures) vctest::writePng(path(p.name), 20, 20, [&p](int, int) { return p.colour; });
    const std::string dir = dir_;
    LayoutResolver previous = setLayoutResolver([dir](const std::string& name) { return dir + name; });
    // The temporary stream closes at the end of the statement, so the file is complete before
    // loadLayout reads it.
    std::ofstream(path("ann.csb"))
        << R"({"root": {"children": [{"type": "sprite", "name": "face", "image": "ann.png"}]}})";
    std::ofstream(path("bea.csb"))
        << R"({"root": {"children": [{"type": "sprite", "name": "face", "image": "bea.png"}]}})";
    std::ofstream(path("salon.csb")) << R"({
      "root": {"type": "layer", "name": "salon", "children": [
        {"type": "sprite", "name": "counter", "image": "counter.png", "position": [100, 100]},
        {"type": "include", "name": "ann", "file": "ann.csb", "position": [300, 300]},
        {"type": "include", "name": "bea", "file": "bea.csb", "position": [500, 500], "visible": false}
      ]},
      "timeline": {"tracks": [
        {"node": "bea/face", "property": "image", "keys": [{"frame": 0, "value": "bea_smile.png"}]},
        {"node": "ann/face", "property": "image", "keys": [{"frame": 0, "value": "ann_smile.png"}]}
      ]}
    })";

    // The count is shared by the whole process, so only differences from this start mean anything.
    const std::size_t before = TextureCache::decodesStarted();
    Ptr<Scene> scene(Scene::create());
    // Leaving out bea skips both her own picture and the one keyed on bea/face, so three of the
    // five are decoded.
    Node* salon = loadLayout("salon.csb", {"bea"});
    scene->addChild(salon);
    cache_->settle();
    EXPECT_EQ(TextureCache::decodesStarted(), before + 3) << "counter, ann and her keyed smile";
    vctest::Frame frame = draw(scene.get());
    EXPECT_EQ(frame.at(100, 960 - 100), argb(200, 40, 40));
    // Ann's plain picture, not her smile: no timeline is run here, though the keyed picture was
    // decoded ahead.
    EXPECT_EQ(frame.at(300, 960 - 300), argb(40, 200, 40));
    EXPECT_EQ(TextureCache::decodesStarted(), before + 3) << "all drawn from the prefetch";

    salon->child("bea")->setVisible(true);
    EXPECT_EQ(draw(scene.get()).at(500, 960 - 500), argb(40, 40, 200)) << "left out, yet drawn when shown";
    // One more decode, for bea.png; her keyed smile is still not needed.
    EXPECT_EQ(TextureCache::decodesStarted(), before + 4);
    // The resolver outlives the test unless put back. The checks above are EXPECTs, which carry on
    // after a failure, so a failed one doesn't skip this.
    setLayoutResolver(previous);
}

}  // namespace
