// The makeup table's real layout files, loaded by the engine from the built asset tree: every
// child and animation the station looks up, the places its touch tests rely on, and the girls'
// parts the tray dresses. The station code trusts these names and places.

#include <gtest/gtest.h>

#include <algorithm>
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

// What the station adds or fixes in code (layer space; the buttons' boxes are their pictures' sizes).
const Vec2 kHome{58.18f, 782.81f}, kCapture{58.18f, 686.7f}, kSound{576.37f, 76};
const Vec2 kGridOpen{138.68f, 297.25f}, kGridClosed{-214.19f, 314.38f};
const Vec2 kSlots[6] = {{75.11f, 439.16f},  {75.11f, 290.99f},  {75.11f, 139.62f},
                        {192.27f, 439.16f}, {192.27f, 290.99f}, {192.27f, 139.62f}};
constexpr float kNextDrop = 70;

// The touch box of a button the station makes from a picture and centres on c.
Rect buttonBox(const char* image, Vec2 c) {
    cove::Size size = cove::Sprite::create(image)->contentSize();
    return Rect(Vec2{c.x - size.width / 2, c.y - size.height / 2}, size);
}
bool onScreen(const Rect& r) {
    return r.size.width > 0 && r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 640 &&
           r.origin.y + r.size.height <= 960;
}

struct MakeUpLayout : assettest::BuiltAssets {
    Node* root = nullptr;

    void SetUp() override {
        BuiltAssets::SetUp();
        root = cove::loadLayout("MakeUp.csb");
        // As the station places it.
        root->setAnchor({0.5f, 0.5f});
        root->setPosition(320, 480);
    }
    Node* find(const char* name) { return root->findDescendant(name); }
};

TEST_F(MakeUpLayout, HoldsEveryChildAndAnimationTheStationLooksUp) {
    for (const char* name : {"next", "lipstick", "lipstickdummy", "chickbrush", "chickbrushdummy", "buttonBg", "p2",
                             "p3", "p4", "p5", "char1", "char2", "char3", "char4", "char5"})
        EXPECT_NE(root->child(name), nullptr) << name;
    for (const char* name : {"p2", "p3", "p4", "p5"})
        EXPECT_NE(dynamic_cast<cove::Emitter*>(root->child(name)), nullptr) << name << " is no emitter";
    Node* tray = root->child("buttonBg");
    ASSERT_NE(tray, nullptr);
    for (const char* name : {"grid", "btn1", "btn2", "btn3", "btn4", "btn5"})
        EXPECT_NE(tray->child(name), nullptr) << name;

    EXPECT_TRUE(cove::loadTimeline("MakeUp.csb")->hasAnimation("CurtinAni"));
    cove::TimelineAction* trayTimeline = cove::loadTimeline("MakeUpButtonBg.csb");
    EXPECT_TRUE(trayTimeline->hasAnimation("btnIn"));
    EXPECT_TRUE(trayTimeline->hasAnimation("blink"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MakeUpLayout, TouchTestsMeetThePlacesTheyExpect) {
    // The root covers the design area from the origin, and the tray sits on it unscaled.
    EXPECT_EQ(root->contentSize(), (cove::Size{640, 960}));
    EXPECT_EQ(root->nodeToWorld().apply(Vec2{0, 0}), (Vec2{0, 0}));
    Node* tray = root->child("buttonBg");
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->position(), (Vec2{0, 0}));
    EXPECT_EQ(tray->scale(), 1.0f);

    // The tray's own timeline is run on it: its first frame (the station pauses there) and its
    // entry's last frame leave the buttons where they are tested, and never key the grid.
    {
        auto* scene = cove::Scene::create();
        scene->addChild(root);
        cove::TimelineAction* t = cove::loadTimeline("MakeUpButtonBg.csb");
        tray->runAction(t);
        h.start(scene);
        t->play("btnIn", false);
        h.seconds(2.4);
    }
    Node* grid = tray->child("grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->position(), kGridClosed) << "the tray's timeline moved the grid";

    // Buttons in view, clear of each other and of what the station adds.
    Rect next = root->child("next")->boundingBox();
    next.origin.y -= kNextDrop;
    std::vector<std::pair<std::string, Rect>> boxes{{"home", buttonBox("home.png", kHome)},
                                                    {"capture", buttonBox("capture.png", kCapture)},
                                                    {"sound", buttonBox("soundOn.png", kSound)},
                                                    {"next", next}};
    for (int i = 1; i <= 5; ++i) {
        std::string name = "btn" + std::to_string(i);
        boxes.push_back({name, tray->child(name)->boundingBox()});
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(onScreen(boxes[i].second)) << boxes[i].first;
        EXPECT_GT(boxes[i].second.size.width, 0) << boxes[i].first;
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].second.intersects(boxes[j].second)) << boxes[i].first << " / " << boxes[j].first;
    }

    // The open grid's six slots are in view; the closed grid's are out of it.
    for (Vec2 slot : kSlots) {
        grid->setPosition(kGridOpen);
        Vec2 open = grid->toWorldSpace(slot);
        EXPECT_TRUE(onScreen(Rect(Vec2{open.x - 50, open.y - 65}, cove::Size{100, 130}))) << open.x << "," << open.y;
        grid->setPosition(kGridClosed);
        EXPECT_LT(grid->toWorldSpace(slot).x + 50, 0);
    }
    // The rubbing targets are on the girl's face, in view.
    for (const char* target : {"lipstickdummy", "chickbrushdummy"})
        EXPECT_TRUE(onScreen(root->child(target)->boundingBox())) << target;
}

TEST_F(MakeUpLayout, EveryGirlCarriesThePartsTheTrayDresses) {
    const char* files[] = {"char1_MakeUp.csb", "char2_MakeUp.csb", "char3_MakeUp.csb", "char4_MakeUp.csb",
                           "Char5_MakeUp.csb"};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(files[n - 1]);
        Node* girl = cove::loadLayout(files[n - 1]);
        cove::TimelineAction* own = cove::loadTimeline(files[n - 1]);
        for (const char* name : {"Breathing", "lens", "dance0", "dance1", "dance2"})
            EXPECT_TRUE(own->hasAnimation(name)) << name;
        auto sprite = [girl](std::initializer_list<const char*> path) {
            Node* at = girl;
            for (const char* name : path) at = at ? at->child(name) : nullptr;
            return dynamic_cast<cove::Sprite*>(at);
        };
        EXPECT_NE(sprite({"centerBone", "faceBone", "hairBone", "hair1"}), nullptr);
        EXPECT_NE(sprite({"centerBone", "faceBone", "lipsBone", "lips"}), nullptr);
        EXPECT_NE(sprite({"centerBone", "faceBone", "eyeShade"}), nullptr);
        EXPECT_NE(sprite({"centerBone", "faceBone", "faceShade"}), nullptr);
        EXPECT_NE(sprite({"centerBone", "dressBone", "neckless"}), nullptr);
        for (const char* ring : {"earRing1", "earRing2"}) {
            if (n == 4) {
                EXPECT_NE(sprite({"centerBone", "faceBone", ring}), nullptr) << ring;
            } else {
                EXPECT_NE(sprite({"centerBone", "faceBone", "hairBone", ring}), nullptr) << ring;
            }
        }
        // Her own hair is the hairdo picture alone, so the salon's can replace all of it.
        Node* face = girl->findDescendant("faceBone");
        EXPECT_EQ(face ? face->findDescendant("hairBack") : nullptr, nullptr);
        EXPECT_EQ(face ? face->findDescendant("hairFront") : nullptr, nullptr);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
