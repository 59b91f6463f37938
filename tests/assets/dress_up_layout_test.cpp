// The wardrobe's real layout files, loaded by the engine from the built asset tree: every child,
// bone and animation the station looks up, the grid's resting places, the buttons in reach, and
// the picture frame whose buttons are out of reach until it comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/assets/built_assets.h"

namespace {

using cove::Node;
using cove::Rect;
using cove::Vec2;

const Rect kScreen(Vec2{0, 0}, cove::Size{640, 960});
// Buttons the station adds on the layer (their boxes are their pictures' sizes).
const Vec2 kHome{58.18f, 782.81f}, kCapture{58.18f, 686.7f}, kSound{576.37f, 76};

// The touch box of a button the station makes from a picture and centres on c.
Rect buttonBox(const char* image, Vec2 c) {
    cove::Size size = cove::Sprite::create(image)->contentSize();
    return Rect(Vec2{c.x - size.width / 2, c.y - size.height / 2}, size);
}
bool inside(const Rect& r, const Rect& in) {
    return r.size.width > 0 && r.origin.x >= in.origin.x && r.origin.y >= in.origin.y &&
           r.origin.x + r.size.width <= in.origin.x + in.size.width &&
           r.origin.y + r.size.height <= in.origin.y + in.size.height;
}
bool meets(const Rect& a, const Rect& b) { return a.size.width > 0 && b.size.width > 0 && a.intersects(b); }

struct DressUpLayout : assettest::BuiltAssets {
    cove::Scene* scene = nullptr;

    void SetUp() override {
        BuiltAssets::SetUp();
        scene = cove::Scene::create();
        h.start(scene);
    }
    /// Loads `file` onto the scene with its timeline running on it.
    Node* load(const char* file, cove::TimelineAction*& timeline) {
        Node* root = cove::loadLayout(file);
        timeline = cove::loadTimeline(file);
        scene->addChild(root);
        root->runAction(timeline);
        return root;
    }
    static Node* walk(Node* from, const std::vector<const char*>& path) {
        for (const char* name : path) from = from ? from->child(name) : nullptr;
        return from;
    }
};

TEST_F(DressUpLayout, TheWardrobeHoldsEveryChildAndKeepsItsButtonsInReach) {
    cove::TimelineAction* timeline = nullptr;
    Node* root = load("DressUp.csb", timeline);
    for (const char* name : {"grid", "submit", "btn1", "btn2", "btn3", "btn4", "btn5", "p2", "p3", "p5", "char1",
                             "char2", "char3", "char4", "char5"})
        EXPECT_NE(root->child(name), nullptr) << name;
    for (const char* e : {"p2", "p3", "p5"}) EXPECT_NE(dynamic_cast<cove::Emitter*>(root->child(e)), nullptr) << e;
    for (const char* name : {"btnIn", "blink"}) EXPECT_TRUE(timeline->hasAnimation(name)) << name;
    // Boxes of the layout's children are compared with touch points as they are.
    EXPECT_EQ(root->position(), (Vec2{0, 0}));
    EXPECT_EQ(root->scale(), 1.0f);

    // The grid rests out of view and opens on screen, clear of the corner buttons.
    Node* grid = root->child("grid");
    ASSERT_NE(grid, nullptr);
    grid->setPosition(-168.25f, 281);
    EXPECT_LE(grid->boundingBox().origin.x + grid->boundingBox().size.width, 0.5f);
    grid->setPosition(135.59f, 281);
    EXPECT_TRUE(inside(grid->boundingBox(), kScreen));
    EXPECT_FALSE(meets(grid->boundingBox(), buttonBox("home.png", kHome)));
    EXPECT_FALSE(meets(grid->boundingBox(), buttonBox("capture.png", kCapture)));

    // Once the buttons are in, each is on screen and clear of the others and of the layer's.
    timeline->play("btnIn", false);
    h.seconds(2.5);
    Rect submit = root->child("submit")->boundingBox();
    submit.origin.y -= 60;  // the station lowers it
    std::vector<Rect> boxes = {submit, buttonBox("home.png", kHome), buttonBox("capture.png", kCapture),
                               buttonBox("soundOn.png", kSound)};
    for (int i = 1; i <= 5; ++i) boxes.push_back(root->child("btn" + std::to_string(i))->boundingBox());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(inside(boxes[i], kScreen)) << i;
        EXPECT_GT(boxes[i].size.width, 0) << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(meets(boxes[i], boxes[j])) << i << " " << j;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DressUpLayout, EveryGirlCarriesEveryPartTheWardrobeDressesOrRestores) {
    for (int n = 1; n <= 5; ++n) {
        const std::string file = "char" + std::to_string(n) + "_DressUp.csb";
        SCOPED_TRACE(file);
        cove::TimelineAction* timeline = nullptr;
        Node* girl = load(file.c_str(), timeline);
        std::vector<std::vector<const char*>> parts = {{"centerBone", "dressBone", "dress"},
                                                       {"centerBone", "faceBone", "hairBone", "cap"},
                                                       {"centerBone", "purse"},
                                                       {"centerBone", "shoeBone", "shoes"},
                                                       {"centerBone", "faceBone", "lipsBone", "glasses"},
                                                       {"centerBone", "faceBone", "lipsBone", "lips"},
                                                       {"centerBone", "faceBone", "eyeShade"},
                                                       {"centerBone", "faceBone", "faceShade"},
                                                       {"centerBone", "dressBone", "neckless"},
                                                       {"centerBone", "faceBone", "hairBone", "hair1"}};
        for (const char* ear : {"earRing1", "earRing2"}) {
            if (n == 4)
                parts.push_back({"centerBone", "faceBone", ear});
            else
                parts.push_back({"centerBone", "faceBone", "hairBone", ear});
        }
        for (const auto& path : parts) {
            Node* part = walk(girl, path);
            EXPECT_NE(dynamic_cast<cove::Sprite*>(part), nullptr) << path.back();
        }
        for (const char* name : {"Breathing", "faceMove", "lens", "face", "enjoy"})
            EXPECT_TRUE(timeline->hasAnimation(name)) << name;
        // The garments wait hidden until one lands; her own clothes show meanwhile.
        for (const auto& path : {std::vector<const char*>{"centerBone", "dressBone", "dress"},
                                 std::vector<const char*>{"centerBone", "shoeBone", "shoes"}})
            EXPECT_FALSE(walk(girl, path)->isVisible());
        girl->removeFromParent(true);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The station tests' girls start as these files do: the makeup table and the wardrobe must show
// each part they dress or restore, because every girl's file keeps them hidden (at full opacity,
// so a shown part is drawn at once).
TEST_F(DressUpLayout, EveryGirlsMakeupStartsHiddenAtFullOpacityAtBothStations) {
    const char* makeupFiles[] = {"char1_MakeUp.csb", "char2_MakeUp.csb", "char3_MakeUp.csb", "char4_MakeUp.csb",
                                 "Char5_MakeUp.csb"};
    for (int n = 1; n <= 5; ++n)
        for (const std::string& file : {std::string(makeupFiles[n - 1]), "char" + std::to_string(n) + "_DressUp.csb"}) {
            SCOPED_TRACE(file);
            cove::TimelineAction* timeline = nullptr;
            Node* girl = load(file.c_str(), timeline);
            const char* earBone = n == 4 ? nullptr : "hairBone";
            std::vector<std::vector<const char*>> parts = {{"centerBone", "faceBone", "lipsBone", "lips"},
                                                           {"centerBone", "faceBone", "eyeShade"},
                                                           {"centerBone", "faceBone", "faceShade"},
                                                           {"centerBone", "dressBone", "neckless"}};
            for (const char* ear : {"earRing1", "earRing2"}) {
                if (earBone)
                    parts.push_back({"centerBone", "faceBone", earBone, ear});
                else
                    parts.push_back({"centerBone", "faceBone", ear});
            }
            for (const auto& path : parts) {
                Node* part = walk(girl, path);
                ASSERT_NE(part, nullptr) << path.back();
                EXPECT_FALSE(part->isVisible()) << path.back();
                EXPECT_EQ(part->opacity(), 255) << path.back();
                // The wardrobe shows every part and keeps the rig's picture for one the child left
                // out: that picture must be none, or she wears makeup and jewellery nobody chose.
                if (file.find("_DressUp") != std::string::npos) {
                    auto* sprite = dynamic_cast<cove::Sprite*>(part);
                    ASSERT_NE(sprite, nullptr) << path.back();
                    EXPECT_EQ(sprite->image(), "") << path.back();
                }
            }
            // Her hair shows from the start: a style the salon did not store keeps it.
            Node* hair = walk(girl, {"centerBone", "faceBone", "hairBone", "hair1"});
            ASSERT_NE(hair, nullptr);
            EXPECT_TRUE(hair->isVisible());
            girl->removeFromParent(true);
        }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DressUpLayout, TheFramesButtonsAreOutOfReachUntilItComesIn) {
    cove::TimelineAction* timeline = nullptr;
    Node* root = load("snapShot_0.csb", timeline);
    Node* frame = root->child("frame");
    ASSERT_NE(frame, nullptr);
    for (const char* name : {"pic", "save", "cross", "number", "picShow"})
        EXPECT_NE(frame->child(name), nullptr) << name;
    for (const char* name : {"snap", "snapOut"}) EXPECT_TRUE(timeline->hasAnimation(name)) << name;
    Node* buttons[] = {frame->child("save"), frame->child("cross")};
    auto reachable = [&](Node* b) { return meets(b->worldBoundingBox(), kScreen); };

    timeline->gotoFrameAndPause(0);
    h.frames(1);
    for (Node* b : buttons) EXPECT_FALSE(reachable(b)) << b->name() << " at rest";
    timeline->play("snap", false);
    h.seconds(1);
    for (Node* b : buttons) EXPECT_TRUE(inside(b->worldBoundingBox(), kScreen)) << b->name() << " in the frame";
    EXPECT_FALSE(meets(buttons[0]->worldBoundingBox(), buttons[1]->worldBoundingBox()));
    timeline->play("snapOut", false);
    h.seconds(1);
    for (Node* b : buttons) EXPECT_FALSE(reachable(b)) << b->name() << " sent away";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
