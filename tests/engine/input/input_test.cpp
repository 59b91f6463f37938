/*
 * Sends taps, moves, keys and tilts through the harness's input router and checks which handlers
 * hear them and in what order. Handlers made by handlerOn append to one shared log, so an
 * expectation is the exact sequence of calls. The fixture starts an empty scene; a test then adds
 * nodes, registers handlers and sends input. Two separate answers steer a touch: onBegan's return
 * value says whether the handler claims it, and the swallow flag says whether a claimed touch
 * stops there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// A scene with nodes that carry touch handlers; each handler writes its name into `log`.
struct Touches : ::testing::Test {
    vctest::Harness h;
    Scene* scene = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        scene = Scene::create();
        h.start(scene);
    }
    InputRouter& router() { return h.runtime().input(); }

    // `claim` becomes onBegan's return value while `swallow` is set on the handler itself, so a
    // test can combine the two freely. The name is captured by value because the callbacks outlive
    // this call. A cancel also logs the touch position cut to whole numbers, as in
    // "low:cancelled@40,50".
    TouchHandler* handlerOn(Node* n, const std::string& name, bool claim, bool swallow) {
        TouchHandler* t = TouchHandler::create();
        t->swallow = swallow;
        t->onBegan = [this, name, claim](Touch&) {
            log.push_back(name + ":began");
            return claim;
        };
        t->onMoved = [this, name](Touch&) { log.push_back(name + ":moved"); };
        t->onEnded = [this, name](Touch&) { log.push_back(name + ":ended"); };
        t->onCancelled = [this, name](Touch& touch) {
            log.push_back(name + ":cancelled@" + std::to_string(int(touch.location.x)) + "," +
                          std::to_string(int(touch.location.y)));
        };
        router().addForNode(t, n);
        return t;
    }
    Node* child(Node* parent, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }
};

TEST_F(Touches, TopmostOfTwoSwallowingHandlersGetsTheTouch) {
    struct Case {
        const char* what;
        int zA, zB;
        float gA, gB;
        const char* winner;
    };
    const Case cases[] = {
        {"later sibling on top", 0, 0, 0, 0, "b"},
        {"local z lifts the first", 2, 0, 0, 0, "a"},
        {"global z beats tree order", 0, 0, 10, 0, "a"},
    };
    for (const auto& c : cases) {
        log.clear();
        // Handlers and nodes of the previous row must go first, or an old swallowing handler could
        // take this row's tap.
        router().removeAll();
        scene->removeAllChildren();
        Node* a = child(scene, c.zA);
        Node* b = child(scene, c.zB);
        a->setGlobalZOrder(c.gA);
        b->setGlobalZOrder(c.gB);
        handlerOn(a, "a", true, true);
        handlerOn(b, "b", true, true);
        h.tap({10, 10});
        // The whole log is compared, so the row also fails if the losing handler hears anything at
        // all.
        EXPECT_EQ(log, (std::vector<std::string>{std::string(c.winner) + ":began", std::string(c.winner) + ":ended"}))
            << c.what;
    }
}

// `above` is the later sibling and is asked first. It has swallow set but returns false, and a
// touch it did not claim still goes on to `below`. Having declined, it hears neither the move nor
// the end.
TEST_F(Touches, UnclaimedBeganFallsThroughAndOnlyClaimersSeeTheRest) {
    Node* below = child(scene);
    Node* above = child(scene);
    handlerOn(below, "below", true, true);
    handlerOn(above, "above", false, true);
    h.down({5, 5});
    h.move({6, 6});
    h.up();
    EXPECT_EQ(log, (std::vector<std::string>{"above:began", "below:began", "below:moved", "below:ended"}));
}

// The dialog declines the first tap and is still asked first about the second one: declining lasts
// for one touch. It logs no "ended" because it claimed nothing.
TEST_F(Touches, NonClaimingDialogOnTopSeesEveryBegan) {
    Node* layer = child(scene);
    Node* dialog = child(scene, 30);
    dialog->setGlobalZOrder(10);
    handlerOn(layer, "layer", true, true);
    handlerOn(dialog, "dialog", false, false);
    h.tap({1, 1});
    h.tap({2, 2});
    EXPECT_EQ(log, (std::vector<std::string>{"dialog:began", "layer:began", "layer:ended", "dialog:began",
                                             "layer:began", "layer:ended"}));
}

// Priority -2 runs before the handler bound to a node and priority 3 after it. They are registered
// in the order graph, late, early, so the expected order can't come from registration.
TEST_F(Touches, FixedPrioritiesSurroundTheSceneGraphBand) {
    Node* n = child(scene);
    handlerOn(n, "graph", false, false);
    for (auto [prio, name] : {std::pair{3, "late"}, std::pair{-2, "early"}}) {
        TouchHandler* t = TouchHandler::create();
        // The callback needs its own copy: it runs long after this loop turn, and before C++20 a
        // lambda can't capture a structured binding.
        std::string label = name;
        t->onBegan = [this, label](Touch&) {
            log.push_back(label);
            return false;
        };
        router().addWithPriority(t, prio);
    }
    h.tap({0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"early", "graph:began", "late"}));
}

// The node with z 1 is asked first, and its callback empties the router while the touch is still
// on its way to `low`. The first tap therefore logs nothing. The second reaches "fresh" alone, and
// `calls` stays at 1 because the first handler was removed too.
TEST_F(Touches, ChangesDuringDispatchTakeEffectForTheNextEvent) {
    Node* top = child(scene, 1);
    Node* low = child(scene, 0);
    handlerOn(low, "low", false, false);
    TouchHandler* t = TouchHandler::create();
    int calls = 0;
    t->onBegan = [&](Touch&) {
        if (++calls == 1) {
            router().removeAll();                   // the handler below must not see this touch any more
            handlerOn(low, "fresh", false, false);  // nor does a handler added now
        }
        return false;
    };
    router().addForNode(t, top);
    h.tap({0, 0});
    EXPECT_TRUE(log.empty());
    h.tap({0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"fresh:began"}));
    EXPECT_EQ(calls, 1);
}

TEST_F(Touches, AHandlerPutBackDuringDispatchHearsOnlyTheNextEventAndOnlyOnce) {
    Node* top = child(scene, 1);
    Node* low = child(scene, 0);
    handlerOn(low, "low", false, false);
    TouchHandler* t = TouchHandler::create();
    int calls = 0;
    t->onBegan = [&](Touch&) {
        if (++calls == 1) {
            // The list has to be taken before removeAll, as the router has nothing left to hand
            // back afterwards. Only the handler on `low` returns, which is why the size is 1 and
            // the second tap logs a single entry.
            std::vector<Ptr<InputHandler>> before = router().registered();
            router().removeAll();
            for (auto& handler : before)
                if (handler->node() == low) router().addForNode(handler.get(), low);
        }
        return false;
    };
    router().addForNode(t, top);
    h.tap({0, 0});
    EXPECT_TRUE(log.empty()) << "put back during the touch that removed it";
    EXPECT_EQ(router().size(), 1u);
    h.tap({0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"low:began"}));
}

// Finger 1 is claimed by both mid and low and moves from 10,10 to 40,50, so both are cancelled at
// 40,50, topmost first. `top` declined it and hears no cancel. Finger 2 has ended and must not
// appear.
TEST_F(Touches, CancellingAllEndsEveryClaimedFingerWhereItLastWasAndNothingMoreReachesIt) {
    Node* low = child(scene, 0);
    Node* mid = child(scene, 1);
    Node* top = child(scene, 2);
    handlerOn(low, "low", true, true);
    handlerOn(mid, "mid", true, false);  // claims without swallowing: low claims finger 1 too
    handlerOn(top, "top", false, true);  // sees every began, claims none
    // Touches are posted with a finger id so that two can overlap, and one frame is run after each
    // so that it is delivered before the next is posted.
    auto post = [&](TouchPhase phase, Vec2 p, int id) {
        h.runtime().postTouch(phase, p, id);
        h.frames(1);
    };
    post(TouchPhase::Began, {10, 10}, 1);
    post(TouchPhase::Moved, {40, 50}, 1);
    post(TouchPhase::Began, {70, 80}, 2);
    post(TouchPhase::Ended, {70, 80}, 2);  // already over: nothing to cancel
    log.clear();

    router().cancelAllTouches();
    EXPECT_EQ(log, (std::vector<std::string>{"mid:cancelled@40,50", "low:cancelled@40,50"}));
    log.clear();
    // A second cancel finds no claimed finger and logs nothing.
    router().cancelAllTouches();
    post(TouchPhase::Moved, {41, 51}, 1);
    post(TouchPhase::Ended, {41, 51}, 1);
    EXPECT_TRUE(log.empty()) << "a cancelled finger is over for its claimers";

    // The same id can begin again after a cancel, and the new touch is offered to all three
    // handlers.
    post(TouchPhase::Began, {5, 5}, 1);
    post(TouchPhase::Ended, {5, 5}, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "mid:began", "low:began", "mid:ended", "low:ended"}));
}

TEST_F(Touches, ACancelFromInsideAMoveStopsThatMoveAndTheFingersLift) {
    Node* n = child(scene);
    TouchHandler* t = handlerOn(n, "n", true, true);
    // Replaces the callback handlerOn set, on the handler that is already registered. The cancel
    // arrives inside the move to 7,8 and reports that position, not the 3,4 where the finger went
    // down. The later move and the lift reach nobody.
    t->onMoved = [this](Touch&) {
        log.push_back("n:moved");
        router().cancelAllTouches();
    };
    h.down({3, 4});
    h.move({7, 8});
    h.move({9, 9});
    h.up();
    EXPECT_EQ(log, (std::vector<std::string>{"n:began", "n:moved", "n:cancelled@7,8"}));
}

// The test never unregisters the handler; removing the node and running a frame is enough for the
// router to drop it.
TEST_F(Touches, NodeBoundHandlersGoAwayWithTheirNode) {
    Node* n = child(scene);
    handlerOn(n, "n", true, true);
    EXPECT_EQ(router().size(), 1u);
    n->removeFromParent();
    h.frames(1);
    h.tap({0, 0});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(router().size(), 0u);
}

TEST_F(Touches, AllAtOnceHandlersReceiveWhatWasNotSwallowed) {
    Node* n = child(scene);
    MultiTouchHandler* m = MultiTouchHandler::create();
    int began = 0;
    // Adds up touches rather than calls. The first tap brings one touch; the second is claimed and
    // swallowed by the handler at z 5, so the count stays at 1.
    m->onBegan = [&](const std::vector<Touch*>& ts) { began += static_cast<int>(ts.size()); };
    router().addForNode(m, n);
    h.tap({1, 1});
    EXPECT_EQ(began, 1);
    handlerOn(child(scene, 5), "top", true, true);
    h.tap({1, 1});
    EXPECT_EQ(began, 1);
}

TEST_F(Touches, BackAndBackspaceAreDistinctKeys) {
    std::vector<KeyCode> released;
    KeyHandler* k = KeyHandler::create();
    k->onReleased = [&](KeyCode c) { released.push_back(c); };
    router().addWithPriority(k, 3);
    h.key(KeyCode::Back);
    h.key(KeyCode::Backspace);
    EXPECT_EQ(released, (std::vector<KeyCode>{KeyCode::Back, KeyCode::Backspace}));
    EXPECT_NE(KeyCode::Back, KeyCode::Backspace);
}

// "last" is registered first, so the order heard comes from the priorities. For Back, `keeps`
// returns true and stops both the press and the release at "first". Enter is not kept, and each
// half of the key travels down the whole list before the next half starts.
TEST_F(Touches, AKeyAHandlerKeepsReachesNoHandlerAfterIt) {
    std::vector<std::string> heard;
    auto listen = [&](const char* who, int priority, bool keepsBack) {
        KeyHandler* k = KeyHandler::create();
        k->onPressed = [&heard, who](KeyCode) { heard.push_back(std::string(who) + " down"); };
        k->onReleased = [&heard, who](KeyCode) { heard.push_back(std::string(who) + " up"); };
        if (keepsBack) k->keeps = [](KeyCode c) { return c == KeyCode::Back; };
        router().addWithPriority(k, priority);
    };
    listen("last", 5, false);
    listen("first", -10, true);
    h.key(KeyCode::Back);
    EXPECT_EQ(heard, (std::vector<std::string>{"first down", "first up"}));
    heard.clear();
    h.key(KeyCode::Enter);
    EXPECT_EQ(heard, (std::vector<std::string>{"first down", "last down", "first up", "last up"}));
}

TEST_F(Touches, TiltAndContactHandlersCanBeRegistered) {
    Node* n = child(scene);
    TiltHandler* tilt = TiltHandler::create();
    int tilts = 0;
    tilt->onTilt = [&](const Acceleration&) { ++tilts; };
    router().addForNode(tilt, n);
    ContactHandler* contact = ContactHandler::create();
    // The contact handler's false comes back as the result of dispatchContactBegin.
    contact->onBegin = [](Contact&) { return false; };
    router().addForNode(contact, n);
    router().dispatchTilt({});
    Contact c;
    EXPECT_FALSE(router().dispatchContactBegin(c));
    EXPECT_EQ(tilts, 1);
}

}  // namespace
