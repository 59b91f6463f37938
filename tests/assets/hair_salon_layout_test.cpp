// The hair salon's real layout files, loaded by the engine from the built asset tree: every
// child and animation the station looks up, the girls' hair layers, and what the held frames,
// the loops and the choice panels show. The station code trusts these names and places.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/assets/built_assets.h"
#include "tests/harness/harness.h"

namespace {

using cove::Node;
using cove::Rect;
using cove::Vec2;

// Buttons the station adds on top of the layout (at most 100 x 100 each), which no choice may cover.
const Vec2 kHome{62.76f, 821.81f}, kCapture{62.76f, 66.01f}, kSound{545.31f, 66.01f};
const Vec2 kShowerOffScreen{847.17f, 641.5f}, kShowerRest{551.08f, 595.51f}, kScissorsRest{589.01f, 672.48f};

Rect box100(Vec2 c) { return Rect(Vec2{c.x - 50, c.y - 50}, cove::Size{100, 100}); }

bool near(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 0.5f && std::fabs(a.y - b.y) < 0.5f; }

bool onScreen(const Rect& r) {
    return r.size.width > 0 && r.size.height > 0 && r.origin.x >= 0 && r.origin.y >= 0 &&
           r.origin.x + r.size.width <= 640 && r.origin.y + r.size.height <= 960;
}

struct HairSalonLayout : assettest::BuiltAssets {
    Node* root = nullptr;
    cove::TimelineAction* timeline = nullptr;

    void SetUp() override {
        BuiltAssets::SetUp();
        auto* scene = cove::Scene::create();
        root = cove::loadLayout("Level2.csb");
        timeline = cove::loadTimeline("Level2.csb");
        scene->addChild(root);
        root->runAction(timeline);
        h.start(scene);
    }

    Node* at(const std::string& a, const std::string& b = "") {
        Node* n = root->child(a);
        return n && !b.empty() ? n->child(b) : n;
    }
    Vec2 pos(const std::string& a, const std::string& b = "") { return at(a, b) ? at(a, b)->position() : Vec2{-1, -1}; }
    void show(int frame) {
        timeline->gotoFrameAndPause(frame);
        h.frames(1);
    }
    void play(const char* name, double seconds) {
        timeline->play(name, false);
        h.seconds(seconds);
    }
};

TEST_F(HairSalonLayout, HoldsEveryChildAndAnimationTheStationLooksUp) {
    std::vector<std::pair<std::string, std::string>> names = {{"scessor", ""},
                                                              {"hairDummy", ""},
                                                              {"shower", "showerParticles"},
                                                              {"dryer", "dryerParticle"},
                                                              {"grid", ""},
                                                              {"comb", ""},
                                                              {"grid1", ""},
                                                              {"brush", ""},
                                                              {"dummy", ""},
                                                              {"next", ""}};
    for (int k = 1; k <= 5; ++k) names.push_back({"btn" + std::to_string(k), "item"});
    for (int k = 1; k <= 6; ++k) names.push_back({"grid", "style" + std::to_string(k)});
    for (int k = 1; k <= 6; ++k) names.push_back({"grid1", "color" + std::to_string(k)});
    for (int k = 2; k <= 5; ++k) names.push_back({"p" + std::to_string(k), ""});
    for (int k = 1; k <= 5; ++k) names.push_back({"char" + std::to_string(k), ""});
    for (const auto& [a, b] : names) EXPECT_NE(at(a, b), nullptr) << a << "/" << b;

    for (const char* name :
         {"btnIn", "scessor", "dryer", "selection", "comb", "brush", "scessorMove", "showerIn", "grid", "grid1"})
        EXPECT_TRUE(timeline->hasAnimation(name)) << name;
    EXPECT_GE(timeline->lastFrame(), 640);

    // Boxes of the children and of the grids' children are compared with the touch point as they are.
    for (Node* n : {root, at("grid"), at("grid1")}) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->position(), (Vec2{0, 0})) << n->name();
        EXPECT_EQ(n->scale(), 1.0f) << n->name();
        EXPECT_EQ(n->scaleY(), 1.0f) << n->name();
    }
    for (const char* target : {"dummy", "hairDummy"}) EXPECT_TRUE(onScreen(at(target)->boundingBox())) << target;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HairSalonLayout, GirlsCarryTheHairLayersInTheHairFrameAtTheirStartOpacities) {
    struct Layer {
        const char* name;
        int opacity;
        bool wholeHairdo;  // a whole hairdo picture, in the frame every station shares
    };
    const Layer layers[] = {{"hairs", 0, true},       {"hair1", 0, true},       {"hairDrop", 0, true},
                            {"hairComb", 255, true},  {"hairCut1", 255, false}, {"hairCut2", 255, false},
                            {"hairRough", 255, false}};
    for (int n = 1; n <= 5; ++n) {
        const std::string file = "char" + std::to_string(n) + "_Level2.csb";
        SCOPED_TRACE(file);
        Node* girl = cove::loadLayout(file);
        cove::TimelineAction* own = cove::loadTimeline(file);
        EXPECT_TRUE(own->hasAnimation("Breathing"));
        EXPECT_TRUE(own->hasAnimation("lens"));
        Node* bone = girl->child("centerBone");
        bone = bone ? bone->child("faceBone") : nullptr;
        bone = bone ? bone->child("hairBone") : nullptr;
        ASSERT_NE(bone, nullptr);
        for (const Layer& l : layers) {
            auto* sprite = dynamic_cast<cove::Sprite*>(bone->child(l.name));
            ASSERT_NE(sprite, nullptr) << l.name;
            EXPECT_EQ(sprite->opacity(), l.opacity) << l.name;
            EXPECT_GT(sprite->contentSize().width, 0) << l.name << " " << sprite->image();
            if (!l.wholeHairdo) continue;
            // Every hairdo picture shares one frame, so any of them can replace another.
            EXPECT_EQ(sprite->position(), (Vec2{0, -152})) << l.name;
            EXPECT_EQ(sprite->contentSize(), (cove::Size{504, 672})) << l.name << " " << sprite->image();
        }
        // The girl's own hair is all on the hair bone: nothing of the face spa's hair is left under it.
        EXPECT_EQ(bone->parent()->child("hairBack"), nullptr);
        EXPECT_EQ(bone->child("hairFront"), nullptr);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HairSalonLayout, HeldFramesKeepPanelsShutAndToolsWhereTheStationLeftThem) {
    for (int frame : {0, 180, 310, 560, 640}) {
        SCOPED_TRACE(frame);
        show(frame);
        EXPECT_FALSE(at("grid")->isVisible());
        EXPECT_FALSE(at("grid1")->isVisible());
        // Before the shower comes in and after it went away it waits off the right edge.
        EXPECT_TRUE(near(pos("shower"), kShowerOffScreen));
        // A jump must not move the scissors away from the tray (they are taken there at 180).
        EXPECT_TRUE(near(pos("scessor"), kScissorsRest));
        for (int k = 1; k <= 5; ++k) {
            Rect r = at("btn" + std::to_string(k))->boundingBox();
            // The tray waits off screen until it comes in, and is in place at every held frame.
            EXPECT_EQ(frame == 0, r.origin.x >= 640) << "btn" << k;
        }
    }
    // The brush's frame is where the station stays once it is complete, and so what its photos show:
    // nothing there may still ask for a tool.
    show(640);
    for (const char* hint : {"btnGlow", "targetGlow"}) EXPECT_FALSE(at(hint)->isVisible()) << hint;
}

TEST_F(HairSalonLayout, TrayComesInAndEachLoopMarksItsOwnButton) {
    play("btnIn", 1.5);
    std::vector<Rect> buttons;
    for (int k = 1; k <= 5; ++k) buttons.push_back(at("btn" + std::to_string(k))->boundingBox());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(onScreen(buttons[i])) << "btn" << i + 1;
        for (Vec2 c : {kHome, kCapture, kSound}) EXPECT_FALSE(buttons[i].intersects(box100(c))) << "btn" << i + 1;
        for (std::size_t j = i + 1; j < buttons.size(); ++j) EXPECT_FALSE(buttons[i].intersects(buttons[j]));
    }

    const char* loops[] = {"scessor", "dryer", "selection", "comb", "brush"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(loops[k]);
        timeline->play(loops[k], true);
        h.seconds(0.25);  // halfway up the pulse
        for (int b = 0; b < 5; ++b) {
            float s = at("btn" + std::to_string(b + 1))->scale();
            if (b == k)
                EXPECT_GT(s, 1.05f);
            else
                EXPECT_FLOAT_EQ(s, 1.0f) << "btn" << b + 1;
        }
    }
}

TEST_F(HairSalonLayout, ChoicePanelsOpenWithSixSeparateTilesClearOfTheButtons) {
    for (auto [grid, choice] : {std::pair{"grid", "style"}, std::pair{"grid1", "color"}}) {
        SCOPED_TRACE(grid);
        play(grid, 1.5);
        EXPECT_TRUE(at(grid)->isVisible());
        std::vector<Rect> tiles;
        for (int k = 1; k <= 6; ++k) tiles.push_back(at(grid, choice + std::to_string(k))->boundingBox());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_TRUE(onScreen(tiles[i])) << choice << i + 1;
            for (Vec2 c : {kHome, kCapture, kSound}) EXPECT_FALSE(tiles[i].intersects(box100(c))) << choice << i + 1;
            for (int k = 1; k <= 5; ++k)
                EXPECT_FALSE(tiles[i].intersects(at("btn" + std::to_string(k))->boundingBox())) << choice << i + 1;
            for (std::size_t j = i + 1; j < tiles.size(); ++j) EXPECT_FALSE(tiles[i].intersects(tiles[j]));
            // Every tile has settled once the panel is open.
            EXPECT_NEAR(tiles[i].size.width, tiles[0].size.width, 0.5f) << choice << i + 1;
            EXPECT_NEAR(tiles[i].size.height, tiles[0].size.height, 0.5f) << choice << i + 1;
        }
    }
}

TEST_F(HairSalonLayout, TheCutFitsItsSequenceAndTheShowerComesToItsRestPlace) {
    // The station hides the scissors 5.86 s after the cut starts playing.
    play("scessorMove", 0.1);
    Vec2 start = pos("scessor");
    h.seconds(2);
    EXPECT_FALSE(near(pos("scessor"), start)) << "the scissors snip along the hair";
    h.seconds(3.76);
    EXPECT_FALSE(timeline->isPlaying()) << "the cut outlasts the scissors";

    play("showerIn", 1.5);
    EXPECT_TRUE(near(pos("shower"), kShowerRest));
}

TEST_F(HairSalonLayout, TheShowerRestsClearOfTheTrayButtons) {
    play("btnIn", 1.5);
    std::vector<Rect> buttons;
    for (int k = 1; k <= 5; ++k) buttons.push_back(at("btn" + std::to_string(k))->boundingBox());
    play("showerIn", 1.5);
    Node* shower = at("shower");
    ASSERT_NE(shower, nullptr);
    ASSERT_TRUE(near(shower->position(), kShowerRest));
    // At rest, and at the top of the pulse the station gives it when the shower is offered.
    for (float pulse : {1.0f, 1.1f}) {
        SCOPED_TRACE(pulse);
        shower->setScale(pulse);
        Rect box = shower->boundingBox();
        EXPECT_TRUE(onScreen(box));
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(box.intersects(buttons[k])) << "btn" << k + 1;
    }
    // The water falls from the drawn head, inside the picture.
    Node* spray = at("shower", "showerParticles");
    ASSERT_NE(spray, nullptr);
    cove::Size size = shower->contentSize();
    EXPECT_TRUE(spray->position().x > 0 && spray->position().x < size.width && spray->position().y > 0 &&
                spray->position().y < size.height);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
