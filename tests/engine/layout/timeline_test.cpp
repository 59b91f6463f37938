/*
 * Plays keyframe timelines on a small node tree and checks the nodes frame by frame. The fixture
 * writes one JSON text to a scratch folder, and both the tree and its timeline are loaded from
 * that file. The timeline is an action run on the tree's root, and its tracks find their nodes by
 * path from there. Each harness frame moves its clock by 1/30 s, after which a test reads the
 * current frame and the node properties the tracks have set.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"
#include "layout_test_support.h"

using namespace cove;
using layouttest::FakeImages;
using layouttest::LayoutFiles;
using layouttest::LogCapture;

namespace {

// A girl whose body breathes (frames 0-30), whose left eye blinks (60-64), and a row of
// nodes that each turn with a different ease (90-100). One track aims at a node that is not
// in the tree. At 60 fps one harness frame (1/30 s) is two timeline frames.
const char* kGirl = R"({
  "root": {"name": "girl", "children": [
    {"name": "body", "position": [5, 5], "children": [
      {"name": "face", "children": [
        {"type": "sprite", "name": "eyeL", "image": "eye_open.png"},
        {"type": "sprite", "name": "eyeR", "image": "eye_open.png"}
      ]}
    ]},
    {"name": "bag"},
    {"name": "curves", "children": [
      {"name": "linear"}, {"name": "step"}, {"name": "in"}, {"name": "out"}, {"name": "inout"}
    ]}
  ]},
  "timeline": {
    "fps": 60, "duration": 120,
    "tracks": [
      {"node": "body", "property": "position", "keys": [{"frame": 0, "value": [0, 0]}, {"frame": 30, "value": [30, 60]}]},
      {"node": "body", "property": "scale", "keys": [{"frame": 0, "value": 1}, {"frame": 30, "value": [2, 3]}]},
      {"node": "body", "property": "color", "keys": [{"frame": 0, "value": [255, 0, 0]}, {"frame": 30, "value": [0, 0, 255]}]},
      {"node": ".", "property": "opacity", "keys": [{"frame": 30, "value": 55}, {"frame": 0, "value": 255}]},
      {"node": "body/face/eyeL", "property": "visible",
       "keys": [{"frame": 60, "value": true}, {"frame": 62, "value": false}, {"frame": 64, "value": true}]},
      {"node": "body/face/eyeL", "property": "image",
       "keys": [{"frame": 60, "value": "eye_open.png"},
                {"frame": 62, "value": {"image": "eye_sheet.png", "region": [0, 0, 8, 4]}},
                {"frame": 64, "value": "eye_open.png"}]},
      {"node": "curves/linear", "property": "rotation", "keys": [{"frame": 90, "value": 0}, {"frame": 100, "value": 100}]},
      {"node": "curves/step", "property": "rotation", "keys": [{"frame": 90, "value": 0, "ease": "step"}, {"frame": 100, "value": 100}]},
      {"node": "curves/in", "property": "rotation", "keys": [{"frame": 90, "value": 0, "ease": "in"}, {"frame": 100, "value": 100}]},
      {"node": "curves/out", "property": "rotation", "keys": [{"frame": 90, "value": 0, "ease": "out"}, {"frame": 100, "value": 100}]},
      {"node": "curves/inout", "property": "rotation", "keys": [{"frame": 90, "value": 0, "ease": "inout"}, {"frame": 100, "value": 100}]},
      {"node": "nobody/here", "property": "position", "keys": [{"frame": 0, "value": [1, 1]}]}
    ],
    "animations": [
      {"name": "Breathing", "start": 0, "end": 30},
      {"name": "Blink", "start": 60, "end": 64},
      {"name": "Curves", "start": 90, "end": 100}
    ]
  }
})";

struct Timeline : ::testing::Test {
    // Declared before the harness, as is the scratch folder, so both outlive it: members are
    // destroyed in reverse order.
    FakeImages images{{{"eye_open.png", {16, 8}}, {"eye_sheet.png", {64, 64}}}};
    LayoutFiles files;
    vctest::Harness h;
    Scene* scene = nullptr;
    Node* root = nullptr;

    void SetUp() override {
        // The file must exist before loadLayout asks for it by its bare name.
        files.write("girl.csb", kGirl);
        scene = Scene::create();
        root = loadLayout("girl.csb");
        scene->addChild(root);
        h.start(scene);
    }
    // Runs before the fixture's members are destroyed, so whatever the pool lets go of is released
    // while the harness and the scratch files still exist.
    void TearDown() override { FramePool::current().drain(); }

    // Walks down one to three names and returns null as soon as a step finds no node, so a test
    // can ask for a node that may be gone.
    Node* at(const char* a, const char* b = nullptr, const char* c = nullptr) {
        Node* n = root->child(a);
        if (n && b) n = n->child(b);
        if (n && c) n = n->child(c);
        return n;
    }
    Node* body() { return at("body"); }
    Sprite* eye() { return dynamic_cast<Sprite*>(at("body", "face", "eyeL")); }
    // A timeline running on the tree's root.
    TimelineAction* running() {
        // Each call loads a timeline of its own, so two of them on one root have separate clocks.
        TimelineAction* t = loadTimeline("girl.csb");
        root->runAction(t);
        return t;
    }
};

TEST_F(Timeline, PlayOnceStopsOnItsLastFrameAndCallsBackOnce) {
    std::vector<std::tuple<std::string, std::string, bool>> asked;
    // The observer that was set before is kept and put back at the end, because this lambda refers
    // to the local `asked`.
    AnimationObserver previous = setAnimationObserver(
        [&](const std::string& f, const std::string& n, bool loop) { asked.emplace_back(f, n, loop); });
    TimelineAction* t = running();
    int calls = 0;
    t->setLastFrameCallback([&] { ++calls; });
    t->play("Breathing", false);
    EXPECT_THAT(asked, ::testing::ElementsAre(std::make_tuple("girl.csb", "Breathing", false)));

    h.frames(7);  // 7/30 s at 60 fps: frame 14, no fraction lost on the way
    EXPECT_EQ(t->currentFrame(), 14);
    EXPECT_TRUE(t->isPlaying());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(body()->position(), Vec2(14, 28));

    // Eight more harness frames are 16 timeline frames, and 14 + 16 lands exactly on the end at
    // 30. The callback fires once here and not again during the 30 idle frames below.
    h.frames(8);
    EXPECT_EQ(t->currentFrame(), 30);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t->isPlaying());
    EXPECT_EQ(body()->position(), Vec2(30, 60));

    h.frames(30);
    EXPECT_EQ(t->currentFrame(), 30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(root->runningActionCount(), 1u) << "the timeline must outlive its animations";

    t->gotoFrameAndPlay(117, false);  // to the end of the whole timeline
    h.frames(1);
    EXPECT_EQ(t->currentFrame(), 119);
    // Two more frames would make 121; the clock stops at the duration, 120, and the callback fires
    // a second time.
    h.frames(1);
    EXPECT_EQ(t->currentFrame(), 120);
    EXPECT_EQ(calls, 2);
    setAnimationObserver(previous);
}

TEST_F(Timeline, LoopWrapsFromItsEndToItsStart) {
    TimelineAction* t = running();
    int calls = 0;
    t->setLastFrameCallback([&] { ++calls; });
    t->play("Blink", true);  // five frames: 60..64

    // Both ends belong to the lap, so it is five frames long. After 64 the clock would reach 66,
    // which is 6 past the start and wraps to 61. From 63 it would reach 65, which wraps to 60. The
    // eye is shut at 62 and 63 because the key at 62 holds until 64.
    const struct {
        int frame;
        bool visible;
    } expected[] = {{62, false}, {64, true}, {61, true}, {63, false}, {60, true}, {62, false}};
    for (const auto& e : expected) {
        h.frames(1);
        EXPECT_EQ(t->currentFrame(), e.frame);
        EXPECT_EQ(eye()->isVisible(), e.visible) << "frame " << e.frame;
    }
    h.frames(9000);  // five more minutes: 18012 frames from the start, 2 into a lap
    EXPECT_EQ(t->currentFrame(), 62);
    EXPECT_TRUE(t->isPlaying());
    // A loop passes its last frame many times without calling the last-frame callback.
    EXPECT_EQ(calls, 0);
}

TEST_F(Timeline, FractionsOfAFrameCarryOverBetweenGameFrames) {
    // At 45 fps a game frame is a frame and a half of the timeline.
    const char* text = R"({"root": {"name": "dot"}, "timeline": {"fps": 45, "duration": 100,
        "tracks": [{"property": "rotation", "keys": [{"frame": 0, "value": 0}, {"frame": 100, "value": 100}]}]}})";
    Node* dot = parseLayout(text, "dot.csb");
    scene->addChild(dot);
    TimelineAction* t = parseTimeline(text, "dot.csb");
    // The track names no node and so turns the node the timeline runs on, which is `dot` itself.
    dot->runAction(t);
    t->gotoFrameAndPlay(0, false);
    // The clock runs 1.5, 3, 4.5, 6, 7.5, 9 and currentFrame drops the fraction. If the half frame
    // were dropped from the clock as well, it would read 1, 2, 3 and so on.
    for (int expected : {1, 3, 4, 6, 7, 9}) {
        h.frames(1);
        EXPECT_EQ(t->currentFrame(), expected);
    }
    EXPECT_FLOAT_EQ(dot->rotation(), 9);
}

TEST_F(Timeline, PausedFrameHoldsWhileOtherActionsRun) {
    TimelineAction* t = loadTimeline("girl.csb");
    t->gotoFrameAndPause(15);
    EXPECT_EQ(body()->position(), Vec2(5, 5)) << "nothing is applied before the timeline runs";
    // Starting the action applies the paused frame at once, with no harness frame in between: half
    // way through the first 30 frames the body stands at 15,30.
    root->runAction(t);
    EXPECT_EQ(body()->position(), Vec2(15, 30));

    Node* bag = at("bag");
    // An action on another node must finish normally, which shows that the pause holds this
    // timeline and not the whole tree.
    bag->runAction(act::moveBy(1, {100, 0}));
    h.seconds(1);
    EXPECT_FLOAT_EQ(bag->position().x, 100);
    EXPECT_EQ(t->currentFrame(), 15);
    EXPECT_FALSE(t->isPlaying());
    EXPECT_EQ(body()->position(), Vec2(15, 30));

    // Goes on from the held frame, 15 + 2, without catching up on the second that passed while it
    // was paused.
    t->resume();
    h.frames(1);
    EXPECT_EQ(t->currentFrame(), 17);
}

TEST_F(Timeline, TwoTimelinesOnOneNodeLeaveEachOthersTracksAlone) {
    // Either may be stepped first; whichever runs second would undo the other's nodes if it
    // applied tracks outside its animation.
    for (bool breathingFirst : {true, false}) {
        SCOPED_TRACE(breathingFirst ? "breathing stepped first" : "blink stepped first");
        // Clears the two timelines of the previous round, which would otherwise keep moving the
        // same nodes.
        root->stopAllActions();
        TimelineAction* breathing = loadTimeline("girl.csb");
        TimelineAction* blink = loadTimeline("girl.csb");
        root->runAction(breathingFirst ? breathing : blink);
        root->runAction(breathingFirst ? blink : breathing);
        breathing->play("Breathing", true);
        blink->play("Blink", true);

        h.frames(1);  // breathing at frame 2, blink at 62: the eye is shut
        // At frame 62 the body's own tracks are past their last key. If the blink applied them,
        // the body would stand at 30,60 and not at 2,4.
        EXPECT_EQ(body()->position(), Vec2(2, 4));
        EXPECT_FALSE(eye()->isVisible());
        EXPECT_EQ(eye()->image(), "eye_sheet.png");

        h.frames(1);  // 4 and 64: open again
        EXPECT_EQ(body()->position(), Vec2(4, 8));
        EXPECT_TRUE(eye()->isVisible());
        EXPECT_EQ(eye()->image(), "eye_open.png");
    }
}

TEST_F(Timeline, KeysInterpolateWithTheirEase) {
    TimelineAction* t = running();

    // Frame 15 is half way between the keys at 0 and 30. A scale given as a single number counts
    // for both axes, so x goes from 1 to 2 and y from 1 to 3. Colour channels round, 127.5
    // becoming 128, and opacity is half way from 255 to 55.
    t->gotoFrameAndPause(15);
    EXPECT_EQ(body()->position(), Vec2(15, 30));
    EXPECT_FLOAT_EQ(body()->scaleX(), 1.5f);
    EXPECT_FLOAT_EQ(body()->scaleY(), 2);
    EXPECT_EQ(body()->color(), (Color3{128, 0, 128}));
    EXPECT_EQ(root->opacity(), 155) << "keys written out of order are sorted; \".\" is the root";

    // With t as the share of the way from 90 to 100, "in" is t squared and "out" is its mirror
    // image. At frame 92 t is 0.2, so "in" gives 4 and "out" gives 100 - 64 = 36. "inout" is 2 * t
    // squared in its first half, which gives 8. "step" keeps the first value until the next key is
    // reached.
    const struct {
        int frame;
        float linear, step, in, out, inout;
    } table[] = {
        {80, 0, 0, 0, 0, 0},      // before the first key: the first value holds
        {92, 20, 0, 4, 36, 8},    // a fifth of the way
        {95, 50, 0, 25, 75, 50},  // half way
        {100, 100, 100, 100, 100, 100},
        {110, 100, 100, 100, 100, 100},  // after the last key: the last value holds
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.frame);
        t->gotoFrameAndPause(row.frame);
        EXPECT_NEAR(at("curves", "linear")->rotation(), row.linear, 1e-3);
        EXPECT_NEAR(at("curves", "step")->rotation(), row.step, 1e-3);
        EXPECT_NEAR(at("curves", "in")->rotation(), row.in, 1e-3);
        EXPECT_NEAR(at("curves", "out")->rotation(), row.out, 1e-3);
        EXPECT_NEAR(at("curves", "inout")->rotation(), row.inout, 1e-3);
    }
}

TEST_F(Timeline, ImageAndVisibleKeysHoldUntilTheNextKey) {
    TimelineAction* t = running();
    t->gotoFrameAndPause(60);
    // A marker object stands in for a loaded texture. If frame 61 set the same image again, the
    // sprite could lose the handle, so finding it still there shows that the image was left alone.
    Ptr<Object> texture = make<Object>();
    eye()->setTextureHandle(texture.get());

    const struct {
        int frame;
        bool visible;
        const char* image;
        bool region;
    } table[] = {
        {61, true, "eye_open.png", false},
        {62, false, "eye_sheet.png", true},
        {63, false, "eye_sheet.png", true},
        {64, true, "eye_open.png", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.frame);
        t->gotoFrameAndPause(row.frame);
        EXPECT_EQ(eye()->isVisible(), row.visible);
        EXPECT_EQ(eye()->image(), row.image);
        EXPECT_EQ(eye()->region().has_value(), row.region);
        if (row.frame == 61) {
            EXPECT_EQ(eye()->textureHandle(), texture.get()) << "an unchanged image is not set again";
        }
        if (row.frame == 62) {
            // The size follows the key's 8 by 4 region, not the 64 by 64 image it is cut from.
            EXPECT_EQ(eye()->contentSize(), Size(8, 4));
        }
    }
    // Going back to a key without a region also brings back the whole image's size.
    EXPECT_EQ(eye()->contentSize(), Size(16, 8));
}

// Posing shows an animation's first frame on its own tracks' nodes alone and leaves the clock:
// the blink goes on from where it was, and what else plays is not touched.
TEST_F(Timeline, APoseShowsAnAnimationsFirstFrameAndLeavesTheClockAlone) {
    TimelineAction* t = running();
    std::vector<Node*> told;
    // An unknown animation name returns false and never calls the callback.
    EXPECT_FALSE(t->poseFirstFrameOf("Nothing", [&](Node* n) { told.push_back(n); }));
    EXPECT_TRUE(told.empty());

    t->play("Blink", false);
    h.frames(1);  // frame 62: the eye shut
    ASSERT_EQ(t->currentFrame(), 62);
    ASSERT_FALSE(eye()->isVisible());
    const Vec2 bodyAt = body()->position();
    // The callback is told about a node before that node changes: on the first call the eye is
    // still shut from frame 62. The eye has a visible track and an image track, so it is reported
    // twice.
    EXPECT_TRUE(t->poseFirstFrameOf("Blink", [&](Node* n) {
        if (told.empty()) {
            EXPECT_FALSE(eye()->isVisible()) << "told after the node changed";
        }
        told.push_back(n);
    }));
    EXPECT_EQ(told, (std::vector<Node*>{eye(), eye()})) << "one call per track";
    EXPECT_TRUE(eye()->isVisible());
    EXPECT_EQ(eye()->image(), "eye_open.png");
    EXPECT_EQ(body()->position(), bodyAt) << "a track of another animation moved";
    EXPECT_EQ(t->currentFrame(), 62);
    EXPECT_TRUE(t->isPlaying());
    // The clock goes from 62 to 64 as if the pose had not happened.
    h.frames(1);  // frame 64
    EXPECT_EQ(t->currentFrame(), 64);
}

TEST_F(Timeline, TracksWhoseNodesAreMissingOrGoneAreSkipped) {
    // Has to exist before the timeline is loaded and run, or the warning about the missing node
    // would not be caught.
    LogCapture log;
    TimelineAction* t = running();
    EXPECT_THAT(log.layoutLines(LogLevel::Warn),
                ::testing::ElementsAre(
                    ::testing::HasSubstr("1 timeline track(s) name no node under \"girl\" (first: \"nobody/here\")")));
    t->play("Blink", true);
    h.frames(2);

    // A weak reference shows whether the eye is really destroyed. If the timeline kept its target
    // nodes alive, this would not expire and the frames below would not test a dead target.
    Weak<Node> gone(eye());
    eye()->removeFromParent();
    h.frames(1);
    ASSERT_TRUE(gone.expired());
    h.frames(10);
    t->gotoFrameAndPause(62);
    EXPECT_EQ(t->currentFrame(), 62);
    // The right eye shares its parent with the removed left one. It must stay visible at frame 62,
    // where the blink would have hidden the left eye.
    EXPECT_TRUE(at("body", "face", "eyeR")->isVisible());
}

}  // namespace
