// The face spa's real layout file, loaded by the engine from the built asset tree: what its
// hint animations show stays on screen.

#include <gtest/gtest.h>

#include <string>

#include "engine/layout/layout.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/assets/built_assets.h"
#include "tests/harness/harness.h"

namespace {

using cove::Node;
using cove::Rect;

bool onScreen(const Rect& r) {
    return r.size.width > 0 && r.size.height > 0 && r.origin.x >= 0 && r.origin.y >= 0 &&
           r.origin.x + r.size.width <= 640 && r.origin.y + r.size.height <= 960;
}

struct FaceSpaLayout : assettest::BuiltAssets {
    Node* root = nullptr;
    cove::TimelineAction* timeline = nullptr;

    void SetUp() override {
        BuiltAssets::SetUp();
        auto* scene = cove::Scene::create();
        root = cove::loadLayout("Level1.csb");
        timeline = cove::loadTimeline("Level1.csb");
        scene->addChild(root);
        root->runAction(timeline);
        h.start(scene);
    }
};

TEST_F(FaceSpaLayout, EveryHintGlowStaysWholeOnScreen) {
    // The loops that point at a tool, a pimple or the waiting hand; the jar's stands in the
    // screen's bottom right corner.
    struct Hint {
        const char* animation;
        int frames;
    };
    const Hint hints[] = {{"pimple", 60}, {"soap", 60},  {"shower", 60},    {"towel", 60},
                          {"careem", 60}, {"hand", 120}, {"handBlink", 120}};
    Node* glow = root->child("hintGlow");
    ASSERT_NE(glow, nullptr);
    for (const Hint& hint : hints) {
        SCOPED_TRACE(hint.animation);
        ASSERT_TRUE(timeline->hasAnimation(hint.animation));
        timeline->play(hint.animation, false);
        int shown = 0;
        for (int f = 0; f < hint.frames; ++f) {
            h.frames(1);
            if (!glow->isVisible() || glow->opacity() == 0) continue;
            ++shown;
            Rect box = glow->boundingBox();
            EXPECT_TRUE(onScreen(box)) << "frame " << f << ": " << box.origin.x << "," << box.origin.y << " "
                                       << box.size.width << " x " << box.size.height;
        }
        EXPECT_GT(shown, 0) << "the hint never shows";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
