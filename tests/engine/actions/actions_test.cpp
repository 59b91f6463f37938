/*
 * Runs actions and timers on nodes in a live scene and checks what they leave behind. The fixture
 * starts a scene holding one node; each test attaches actions to that node or to others, advances
 * the harness by seconds or frames, and then compares positions, callback counts and clock
 * readings. Time moves in whole frames, so a timed callback may come up to one frame late but not
 * early, and the bounds add a small margin for rounding. Callbacks write to the test's own locals,
 * so they must run before the test body ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actions/action.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// A running scene with one node to act on; times are read off the harness clock.
struct Actions : ::testing::Test {
    vctest::Harness h;
    // Not owned: the scene graph keeps it alive. A test that detaches a node and needs it
    // afterwards must hold a Ptr to it.
    Node* node = nullptr;
    void SetUp() override {
        Scene* s = Scene::create();
        node = Node::create();
        s->addChild(node);
        h.start(s);
    }
    double frameLength() const { return vctest::Harness::kStep; }
};

TEST_F(Actions, SequenceOfWaitsEndsOnTimeWithinOneFrame) {
    double start = h.now(), firedAt = -1;
    node->runAction(act::sequence({act::wait(1), act::wait(1), act::call([&] { firedAt = h.now(); })}));
    h.seconds(2.5);
    // firedAt stays at -1 if the callback never ran, and the test stops here instead of comparing
    // a meaningless difference.
    ASSERT_GE(firedAt, 0);
    EXPECT_GE(firedAt - start, 2.0 - 1e-4);
    EXPECT_LE(firedAt - start, 2.0 + frameLength() + 1e-4);
}

TEST_F(Actions, TinyStepsAllCompleteWithinTwoFrames) {
    int done = 0;
    auto tick = [&] { ++done; };
    node->runAction(
        act::sequence({act::moveBy(0.001f, {1, 0}), act::call(tick), act::moveBy(0.001f, {1, 0}), act::call(tick),
                       act::wait(0.001f), act::call(tick), act::fadeTo(0.001f, 10), act::call(tick)}));
    // The four timed steps total 0.004 s, well inside one 1/30 s frame. A sequence that spent a
    // whole frame on each of them would need at least four frames and fail.
    h.frames(2);
    EXPECT_EQ(done, 4);
    EXPECT_FLOAT_EQ(node->position().x, 2);
    EXPECT_EQ(node->opacity(), 10);
}

TEST_F(Actions, ForeverCycleDoesNotDriftOverTenMinutes) {
    std::vector<double> fires;
    double start = h.now();
    node->runAction(act::forever(act::sequence({act::wait(6), act::call([&] { fires.push_back(h.now()); })})));
    // The 100th firing is due at 600 s. The extra 0.05 s is longer than a frame, so a late one
    // still counts, while the 101st is not due until 606 s.
    h.seconds(600.05);
    ASSERT_EQ(fires.size(), 100u);
    for (size_t k = 0; k < fires.size(); ++k) {
        // Due times count from the start, not from the previous firing, so small losses add up: 1
        // ms per cycle would be 0.1 s by the 100th, more than the one frame allowed.
        double due = start + 6.0 * static_cast<double>(k + 1);
        EXPECT_GE(fires[k], due - 1e-3) << k;
        EXPECT_LE(fires[k], due + frameLength() + 1e-3) << k;
    }
}

TEST_F(Actions, LeftoverTimeCarriesThroughRepeatsAndGroups) {
    std::vector<double> beats;
    double start = h.now();
    // 0.1 s beats do not divide the 1/30 s frame evenly; the count must still come out exact.
    node->runAction(act::repeat(act::sequence({act::wait(0.1f), act::call([&] { beats.push_back(h.now()); })}), 20));
    double groupDone = -1;
    Node* other = Node::create();
    node->addChild(other);
    // A group ends with its longest member, so the callback waits for the 1 s wait although the
    // move is over at 0.5 s.
    other->runAction(act::sequence(
        {act::together({act::wait(1), act::moveTo(0.5f, {5, 5})}), act::call([&] { groupDone = h.now(); })}));
    h.seconds(2.1);
    ASSERT_EQ(beats.size(), 20u);
    EXPECT_LE(beats.back() - start, 2.0 + frameLength() + 1e-4);
    EXPECT_GE(groupDone - start, 1.0 - 1e-4);
    EXPECT_LE(groupDone - start, 1.0 + frameLength() + 1e-4);
    EXPECT_EQ(other->position(), Vec2(5, 5));
}

TEST_F(Actions, EasesHitTheirEndValuesExactly) {
    for (Ease kind : {Ease::ExponentialInOut, Ease::BounceInOut, Ease::CubicInOut, Ease::BackInOut}) {
        Node* n = Node::create();
        node->addChild(n);
        n->setPosition(3, 4);
        n->runAction(act::ease(act::moveTo(0.7f, {101.5f, -33.25f}), kind));
        n->runAction(act::ease(act::scaleTo(0.7f, 1.1f), kind));
        h.seconds(0.8);
        // Exact equality, because interpolated floats can round to a neighbour of the target; the
        // last step has to give the end value itself.
        EXPECT_EQ(n->position(), Vec2(101.5f, -33.25f)) << static_cast<int>(kind);
        EXPECT_EQ(n->scale(), 1.1f);
        // A curve that is off at 0 or 1 would make an eased action jump at its start or stop short
        // of its end.
        EXPECT_EQ(easeValue(kind, 0), 0.0f);
        EXPECT_EQ(easeValue(kind, 1), 1.0f);
    }
}

TEST_F(Actions, EasedSequenceAsAWholeReturnsToStartEachCycle) {
    // A hint hand: down 5 and back over 0.5 s each, eased as one sequence, for ever.
    node->setPosition(100, 100);
    node->runAction(act::forever(
        act::ease(act::sequence({act::moveBy(0.5f, {0, -5}), act::moveBy(0.5f, {0, 5})}), Ease::ExponentialInOut)));
    float lowest = 100;
    // Thirty frames are one full 1 s cycle. The curve reaches one half at about 0.5 s, where the
    // first leg ends at y = 95.
    for (int i = 0; i < 30; ++i) {
        h.frames(1);
        lowest = std::min(lowest, node->position().y);
    }
    EXPECT_NEAR(lowest, 95, 0.05);
    // After whole cycles it is back where it began, not drifting.
    h.seconds(10 - h.now() + 1e-3);
    EXPECT_NEAR(node->position().y, 100, 0.2);
}

TEST_F(Actions, ABobbingNodePutElsewhereBobsOnAtItsNewPlace) {
    node->setPosition(100, 100);
    node->runAction(act::forever(
        act::ease(act::sequence({act::moveBy(0.5f, {0, -5}), act::moveBy(0.5f, {0, 5})}), Ease::ExponentialInOut)));
    h.seconds(0.3);  // in the middle of the first leg
    // The node may already be up to 5 below its resting height, so its new resting height lies
    // between 600 and 605. With the dip of 5, y should stay within 595 to 605, inside the bounds
    // checked below.
    node->setPosition(300, 600);
    float lowest = 600, highest = 0;
    for (int i = 0; i < 60; ++i) {
        h.frames(1);
        EXPECT_NEAR(node->position().x, 300, 1e-3);
        lowest = std::min(lowest, node->position().y);
        highest = std::max(highest, node->position().y);
    }
    EXPECT_GT(lowest, 590);
    EXPECT_LT(highest, 606);
    // A move to a place still goes there, wherever the node was put.
    node->stopAllActions();
    node->runAction(act::moveTo(0.5f, {10, 10}));
    h.seconds(0.2);
    node->setPosition(500, 500);
    h.seconds(0.4);
    EXPECT_NEAR(node->position().x, 10, 1e-3);
}

TEST_F(Actions, EasedSequenceFiresItsCallbacksOnce) {
    int calls = 0;
    node->runAction(act::ease(act::sequence({act::wait(0.3f), act::call([&] { ++calls; }), act::scaleTo(0.3f, 2)}),
                              Ease::BounceInOut));
    // A bounce curve runs backwards in places, so the inner sequence can pass the callback's
    // moment more than once; it must still fire a single time.
    h.seconds(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->scale(), 2.0f);
}

TEST_F(Actions, CallbacksMayRemoveTheirNodeOrAncestorSafely) {
    // Under the sanitizer build a dangling step would be reported here.
    Node* parent = Node::create();
    Node* child = Node::create();
    node->addChild(parent);
    parent->addChild(child);
    int after = 0;
    // The first callback drops the parent, and with it the child whose sequence is running, so the
    // second callback must not be reached.
    child->runAction(act::sequence({act::call([&] { parent->removeFromParent(); }), act::call([&] { ++after; })}));
    Node* self = Node::create();
    node->addChild(self);
    self->runAction(act::sequence({act::wait(0.1f), act::removeSelf(), act::call([&] { ++after; })}));
    // The raw pointers dangle once the nodes are removed; only these weak references may be asked
    // about them afterwards.
    Weak<Node> gone(parent), selfGone(self);
    h.seconds(0.5);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(selfGone.expired());
}

TEST_F(Actions, CleanupStopsSubtreeWhileDetachingWithoutCleanupPauses) {
    Node* a = Node::create();
    Node* b = Node::create();
    node->addChild(a);
    a->addChild(b);
    b->runAction(act::moveBy(1, {100, 0}));
    // Keeps a, and b below it, alive while they are out of the tree.
    Ptr<Node> keepA(a);
    h.seconds(0.5);
    a->removeFromParent(false);  // detached, not cleaned: its actions wait
    h.seconds(0.5);
    float paused = b->position().x;
    // Half a second at 100 units per second is 50, and one frame adds about 3.3. Had the move gone
    // on while detached, x would be near 100.
    EXPECT_NEAR(paused, 50, 4);
    node->addChild(a);
    h.seconds(1);
    EXPECT_FLOAT_EQ(b->position().x, 100);

    b->runAction(act::moveBy(1, {100, 0}));
    a->removeFromParent(true);
    // Only a was removed, so a zero count on b shows that cleanup reaches descendants.
    EXPECT_EQ(b->runningActionCount(), 0u);
}

TEST_F(Actions, ActionsOfNodesOutsideTheRunningSceneWaitForEntry) {
    Ptr<Node> loose(Node::create());
    int fired = 0;
    loose->runAction(act::sequence({act::wait(1), act::call([&] { ++fired; })}));
    h.seconds(2);
    EXPECT_EQ(fired, 0);
    node->addChild(loose.get());
    // The wait counts from entry: 0.9 s is short of 1 s and 1.1 s is past it. The 2 s spent
    // outside add nothing.
    h.seconds(0.9);
    EXPECT_EQ(fired, 0);
    h.seconds(0.2);
    EXPECT_EQ(fired, 1);
}

TEST_F(Actions, TimersFireOnScheduleAndStopWhenUnscheduled) {
    int every = 0, once = 0;
    node->schedule([&](float) { ++every; }, 0.5f, "beat");
    node->scheduleOnce([&](float) { ++once; }, 0.25f, "once");
    // Beats fall due at 0.5, 1.0, 1.5 and 2.0 s; the extra 0.01 s lets the fourth one in.
    h.seconds(2.01);
    EXPECT_EQ(every, 4);
    EXPECT_EQ(once, 1);
    node->unschedule("beat");
    h.seconds(1);
    EXPECT_EQ(every, 4);
}

TEST_F(Actions, StoppingByTagLeavesOtherActions) {
    node->runAction(act::moveBy(1, {10, 0}))->setTag(7);
    node->runAction(act::fadeOut(1));
    // No frame has run yet, so the move has not shifted the node and x must be exactly 0.
    node->stopActionsByTag(7);
    h.seconds(1.1);
    EXPECT_EQ(node->position().x, 0);
    EXPECT_EQ(node->opacity(), 0);
}

TEST_F(Actions, FrameAnimationShowsEachImageInTurn) {
    Sprite* s = Sprite::create("base.png");
    node->addChild(s);
    std::vector<std::string> seen;
    s->runAction(act::frames({"f1.png", "f2.png", "f3.png"}, 0.1f));
    for (int i = 0; i < 12; ++i) {
        h.frames(1);
        // Records changes only, so the exact frame of a switch does not matter. Twelve frames are
        // 0.4 s, enough for three images of 0.1 s and to show that base.png does not come back.
        if (seen.empty() || seen.back() != s->image()) seen.push_back(s->image());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"f1.png", "f2.png", "f3.png"}));
}

TEST_F(Actions, TintProgressAndVisibilityActions) {
    Sprite* img = Sprite::create();
    img->setContentSize({10, 10});
    ProgressBar* bar = ProgressBar::create(img);
    node->addChild(bar);
    bar->runAction(act::progressTo(0.5f, 80));
    node->setColor({10, 20, 30});
    // A tint of zero length must still set its colour at once, with no division by the duration.
    node->runAction(act::sequence({act::tintTo(0, Color3::white()), act::hide()}));
    h.seconds(0.6);
    EXPECT_FLOAT_EQ(bar->percentage(), 80);
    EXPECT_EQ(node->color(), Color3::white());
    EXPECT_FALSE(node->isVisible());
}

}  // namespace
