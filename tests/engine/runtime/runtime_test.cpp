/*
 * Runs small scenes through a test harness and checks scene switching, the frame loop, frame
 * times, node lookup, services, physics contacts and clock holds. In most switching tests a
 * RecordingLayer sits in each scene and writes its hooks, stamped with the runtime's clock, into a
 * HookLog shared by the whole test. A test starts a first scene, asks for a switch directly or
 * from inside a touch or action, advances frames by count or by seconds, and then reads the log by
 * name, by count or in order. Nothing moves between those explicit advances, so the order of
 * requests and advances is part of what each test checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/runtime/clock_hold.h"
#include "engine/runtime/frame_times_file.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// Entries stay in call order. An entry made while rt is null is stamped 0, so times mean something
// only once rt is set.
struct HookLog {
    std::vector<std::pair<std::string, double>> entries;
    Runtime* rt = nullptr;
    void add(const std::string& what) { entries.emplace_back(what, rt ? rt->time() : 0); }
    // Gives the time of the first entry with this name, so a repeated hook cannot be seen here and
    // has to be counted over entries. The result -1 means it never happened, which is why tests
    // compare with 0 to ask whether a hook came.
    double at(const std::string& what) const {
        for (auto& [w, t] : entries)
            if (w == what) return t;
        return -1;
    }
};

// A layer that records the hooks it receives and claims every touch.
class RecordingLayer : public Layer {
public:
    RecordingLayer(std::string name, HookLog* log) : name_(std::move(name)), log_(log) {}
    bool init() override {
        log_->add(name_ + ":created");
        return true;
    }
    // The touch handler is added on entering, not at creation, so a removeAll made just before a
    // switch does not drop the incoming scene's handler.
    void onEntered() override {
        Layer::onEntered();
        log_->add(name_ + ":entered");
        auto* t = TouchHandler::create();
        t->swallow = true;
        t->onBegan = [this](Touch&) {
            log_->add(name_ + ":touch");
            // The log entry comes first, so the time of the touch is also the time of whatever
            // onTouch requests. An empty onTouch leaves a layer that only records.
            if (onTouch) onTouch();
            return true;
        };
        Runtime::current()->input().addForNode(t, this);
    }
    void onTransitionFinished() override {
        Layer::onTransitionFinished();
        log_->add(name_ + ":finished");
    }
    void onLeft() override {
        log_->add(name_ + ":left");
        Layer::onLeft();
    }
    const char* typeName() const override { return "RecordingLayer"; }
    std::function<void()> onTouch;

    // The optional out receives the layer, so that a test can set onTouch or run actions on it
    // after the scene is made.
    static Scene* scene(const std::string& name, HookLog* log, RecordingLayer** out = nullptr) {
        Scene* s = Scene::create();
        auto* l = createNode<RecordingLayer>(name, log);
        s->addChild(l);
        if (out) *out = l;
        return s;
    }

private:
    std::string name_;
    HookLog* log_;
};

// Gives the log its clock in SetUp, before a test body makes a scene, so even the created hooks
// carry the runtime's time.
struct Switching : ::testing::Test {
    HookLog log;  // outlives the harness, whose teardown still reports hooks
    vctest::Harness h;
    void SetUp() override { log.rt = &h.runtime(); }
};

// The request comes from inside the very handler that removeAll drops. The start value -1 of asked
// lets the first assertion prove that the tap reached the layer at all.
TEST_F(Switching, SwitchFromATouchGivesTheNewSceneWorkingInputAndTimedHooks) {
    RecordingLayer* first = nullptr;
    h.start(RecordingLayer::scene("a", &log, &first));
    double asked = -1;
    first->onTouch = [&] {
        // The game's habit: drop every handler, then switch with the 0.5 s fade.
        h.runtime().input().removeAll();
        asked = h.runtime().time();
        h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    };
    h.tap({100, 100});
    ASSERT_GE(asked, 0);
    // The new scene enters at the same clock time as the request; not even one frame may pass
    // between them.
    EXPECT_NEAR(log.at("b:entered") - asked, 0.0, 1e-9);
    h.tap({100, 100});  // during the fade: nobody sees it
    h.seconds(0.6);
    // A fade can only end on a frame, so it may finish up to one step after 0.5 s; the extra 1e-4
    // allows for rounding.
    EXPECT_NEAR(log.at("b:finished") - asked, 0.5, vctest::Harness::kStep + 1e-4);
    EXPECT_GE(log.at("a:left"), 0);
    h.tap({100, 100});
    int bTouches = 0, aTouches = 0;
    // Three taps were made: the first belongs to a, the second falls in the fade and reaches
    // neither, the third belongs to b. Counting is needed because at() would hide a second touch.
    for (auto& [w, t] : log.entries) {
        bTouches += w == "b:touch";
        aTouches += w == "a:touch";
    }
    EXPECT_EQ(aTouches, 1);
    EXPECT_EQ(bTouches, 1);
}

// Compares the full list, so a missing, doubled or extra hook fails as well as a swapped one. The
// old scene leaves before the new one is told that the transition is finished.
TEST_F(Switching, HooksArriveInLifecycleOrder) {
    h.start(RecordingLayer::scene("a", &log));
    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    h.seconds(1);
    std::vector<std::string> order;
    for (auto& [w, t] : log.entries) order.push_back(w);
    EXPECT_EQ(order, (std::vector<std::string>{"a:created", "a:entered", "a:finished", "b:created", "b:entered",
                                               "a:left", "b:finished"}));
}

TEST_F(Switching, OldSceneIsDestroyedAfterTheFadeAndItsActionsStop) {
    Scene* a = RecordingLayer::scene("a", &log);
    int ticks = 0;
    a->runAction(act::forever(act::sequence({act::wait(0.1f), act::call([&] { ++ticks; })})));
    h.start(a);
    // A weak handle watches the scene without keeping it alive; a strong one would make the expiry
    // check below fail.
    Weak<Scene> old(a);
    h.frames(3);
    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    h.seconds(0.4);
    EXPECT_FALSE(old.expired()) << "the old scene is still drawn during the fade";
    h.seconds(0.3);
    EXPECT_TRUE(old.expired());
    // Taken once the scene is gone. An action that had survived it would add about ten ticks in
    // the following second, at one each 0.1 s.
    int frozen = ticks;
    h.seconds(1);
    EXPECT_EQ(ticks, frozen);
}

TEST_F(Switching, TheSceneBeingLeftStandsStillFromTheRequestWhileTheNewOneRuns) {
    RecordingLayer* first = nullptr;
    Scene* a = RecordingLayer::scene("a", &log, &first);
    h.start(a);
    Node* deep = Node::create();
    first->addChild(deep);
    // What a station leaves under way: a sequence with a sound at its end, a pulse on a child,
    // a repeating timer; each would run out during the 0.5 s fade.
    first->runAction(act::sequence({act::wait(0.2f), act::call([&] { log.add("a:sequence"); })}));
    // The move takes 0.4 s, so after the single frame below it is still under way, and any further
    // update of the old scene would change the position.
    deep->runAction(act::moveBy(0.4f, {100, 0}));
    deep->schedule([&](float) { log.add("a:timer"); }, 0.1f, "tick");
    h.frames(1);
    Vec2 at = deep->position();

    RecordingLayer* second = nullptr;
    first->onTouch = [&] {
        h.runtime().input().removeAll();
        Scene* b = RecordingLayer::scene("b", &log, &second);
        h.runtime().replaceScene(b, 0.5f);
        // Started on the old scene after the request, with no wait: it shows that the standstill
        // also covers new actions, not just those already running.
        deep->runAction(act::sequence({act::wait(0), act::call([&] { log.add("a:started-late"); })}));
        second->runAction(act::sequence({act::wait(0.1f), act::call([&] { log.add("b:sequence"); })}));
    };
    h.tap({1, 1});
    double asked = log.at("a:touch");
    // Entries up to here include the touch and b's creation and entering, so the list compared
    // below starts after the request.
    size_t before = log.entries.size();
    // At 0.3 s the fade is still on and deep can still be read. The next 0.35 s take the total to
    // 0.65 s, past the end of the fade, after which the old scene may be gone.
    h.seconds(0.3);
    EXPECT_EQ(deep->position().x, at.x) << "drawn as it stood at the request";
    h.seconds(0.35);
    std::vector<std::string> after;
    // If the old scene ran on, a:timer would show up at about 0.1 s and a:sequence at about 0.2 s,
    // both before a:left.
    for (size_t i = before; i < log.entries.size(); ++i) after.push_back(log.entries[i].first);
    EXPECT_EQ(after, (std::vector<std::string>{"b:sequence", "a:left", "b:finished"}));
    EXPECT_LT(log.at("a:started-late"), 0) << "not even in the frame of the request";
    EXPECT_NEAR(log.at("b:sequence") - asked, 0.1, vctest::Harness::kStep + 1e-4) << "the new scene runs meanwhile";
}

TEST_F(Switching, ASwitchToTheRunningSceneLeavesItRunning) {
    RecordingLayer* first = nullptr;
    Scene* a = RecordingLayer::scene("a", &log, &first);
    h.start(a);
    int ticks = 0;
    first->runAction(act::forever(act::sequence({act::wait(0.1f), act::call([&] { ++ticks; })})));
    h.runtime().replaceScene(a, 0.5f);
    h.seconds(1);
    // Ten ticks fit into 1 s at 0.1 s each; one fewer is accepted, because waits end on frames and
    // may run late.
    EXPECT_GE(ticks, 9);
    EXPECT_LT(log.at("a:left"), 0);
}

// The switch is made while the sequence that asks for it is still being stepped. The call after it
// must still run, and b's fade ends at about 0.2 + 0.5 = 0.7 s, within the second simulated.
TEST_F(Switching, ASwitchRequestedFromAnActionCallbackIsSafe) {
    Scene* a = RecordingLayer::scene("a", &log);
    h.start(a);
    a->runAction(act::sequence({act::wait(0.2f), act::call([&] {
                                    h.runtime().input().removeAll();
                                    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
                                }),
                                act::call([&] { log.add("after-switch-call"); })}));
    h.seconds(1);
    EXPECT_GE(log.at("b:finished"), 0);
    EXPECT_GE(log.at("after-switch-call"), 0);
}

// The second request ends the first transition early: a leaves and b gets its finished hook
// without waiting for the rest of the 0.5 s, and c enters. Then c's own fade runs its full length.
TEST_F(Switching, ASwitchDuringAFadeEntersTheNewSceneInTheFrameItWasMade) {
    h.start(RecordingLayer::scene("a", &log));
    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    h.frames(5);
    h.runtime().replaceScene(RecordingLayer::scene("c", &log), 0.5f);
    h.frames(1);
    EXPECT_GE(log.at("c:entered"), 0);
    EXPECT_GE(log.at("a:left"), 0);
    EXPECT_GE(log.at("b:finished"), 0) << "b's fade was cut short";
    h.seconds(0.6);
    EXPECT_GE(log.at("b:left"), 0);
    EXPECT_GE(log.at("c:finished"), 0);
}

TEST_F(Switching, BackgroundStopsTheFrameLoopAndForegroundStartsIt) {
    h.start(RecordingLayer::scene("a", &log));
    int ticks = 0;
    // An interval of 0 fires once a frame, which makes ticks a frame counter. The exact + 2 at the
    // end shows that the ten frames asked for while stopped are not made up later.
    h.runtime().runningScene()->schedule([&](float) { ++ticks; }, 0, "tick");
    h.frames(3);
    h.runtime().stopLoop();
    double t = h.now();
    h.frames(10);
    EXPECT_EQ(h.now(), t);
    int stopped = ticks;
    h.runtime().startLoop();
    h.frames(2);
    EXPECT_EQ(ticks, stopped + 2);
}

TEST_F(Switching, EndingTheLoopStopsFrames) {
    h.start(RecordingLayer::scene("a", &log));
    h.runtime().endLoop();
    h.frames(5);
    EXPECT_TRUE(h.runtime().hasEnded());
    // Zero also shows that starting a scene does not count as a frame.
    EXPECT_EQ(h.runtime().frameCount(), 0u);
}

TEST_F(Switching, SceneObserverSeesEachSceneAtTheStartOfItsTransition) {
    std::vector<std::string> seen;
    // The observer reads the first child, so a scene must have its content before it is started or
    // switched to. One frame into the fade both scenes have already been reported.
    h.runtime().setSceneObserver([&](Scene* s) { seen.push_back(s->children().front()->typeName()); });
    h.start(RecordingLayer::scene("a", &log));
    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    h.frames(1);
    EXPECT_EQ(seen.size(), 2u);
}

// Pictures may still be decoding when a scene is made; it must not start without them.
TEST_F(Switching, ASceneStartsOnlyOnceItsPicturesAreDecoded) {
    struct Pictures : ImageInfo {
        int settled = 0;
        std::optional<Size> imageSize(const std::string&) override { return Size(1, 1); }
        void settle() override { ++settled; }
    } pictures;
    // The previous source is put back at the end because pictures is a local and must not stay
    // current after the test.
    ImageInfo* previous = ImageInfo::setCurrent(&pictures);
    h.start(RecordingLayer::scene("a", &log));
    EXPECT_EQ(pictures.settled, 1);
    h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
    // No frame runs between the request and this check, so the wait happens inside replaceScene
    // itself, once for each scene.
    EXPECT_EQ(pictures.settled, 2);
    ImageInfo::setCurrent(previous);
}

// In a window the switch frame must not wait for the incoming scene's pictures: they decode while
// the scene being left fades out, and the incoming scene waits only for what is still under way when
// it is first drawn (or when its fade ends, if nothing draws it). Headless, the wait stays at the
// request, so the game clock holds while they decode.
TEST_F(Switching, TheIncomingScenesPicturesAreWaitedForAtTheRequestOrBeforeItIsFirstShown) {
    struct Case {
        const char* name;
        bool decodeDuringFade;
        bool drawEveryFrame;
        float fade;
        std::vector<std::string> expected;
    };
    // Each expected list begins at the switch request. With a 0.5 s fade the first eight frames
    // still draw a and the ninth is the first to draw b, so the place of settle among them shows
    // when the wait took place.
    const std::vector<Case> cases = {
        {"headless: at the request",
         false,
         true,
         0.5f,
         {"settle", "draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "draw b"}},
        {"window: before its first drawing",
         true,
         true,
         0.5f,
         {"draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "draw a", "settle", "draw b"}},
        {"window, nothing drawn: before its fade ends", true, false, 0.5f, {"settle", "b finished"}},
        {"window, no fade: before it finishes entering", true, true, 0.0f, {"settle", "b finished", "draw b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        struct Pictures : ImageInfo {
            // A local struct cannot use the variables of the function around it, so the shared
            // event list is handed in through a pointer.
            std::vector<std::string>* events = nullptr;
            std::optional<Size> imageSize(const std::string&) override { return Size(1, 1); }
            void settle() override { events->push_back("settle"); }
        } pictures;
        pictures.events = &events;
        struct Drawer : FrameDrawer {
            std::vector<std::string>* events = nullptr;
            Scene* a = nullptr;
            void drawFrame(Scene* scene, float) override { events->push_back(scene == a ? "draw a" : "draw b"); }
        } drawer;
        drawer.events = &events;
        ImageInfo* previous = ImageInfo::setCurrent(&pictures);
        {
            // Each case gets its own runtime. The block ends it before the picture source is
            // restored, and hooks is declared first so that it outlives the runtime's teardown.
            HookLog hooks;
            vctest::Harness rig;
            hooks.rt = &rig.runtime();
            rig.runtime().setDrawer(&drawer);
            rig.runtime().setAlwaysDraw(c.drawEveryFrame);
            rig.runtime().setDecodeDuringFade(c.decodeDuringFade);
            drawer.a = RecordingLayer::scene("a", &hooks);
            rig.start(drawer.a);
            // Drops what starting a caused, such as its own settle, so that only the events of the
            // switch are compared.
            events.clear();
            RecordingLayer* b = nullptr;
            Scene* next = RecordingLayer::scene("b", &hooks, &b);
            // Puts the end of the transition into the same list as the waits and drawings; the
            // hook log could not show how they interleave.
            struct Finished : Node {
                std::vector<std::string>* events = nullptr;
                void onTransitionFinished() override {
                    Node::onTransitionFinished();
                    events->push_back("b finished");
                }
            };
            auto* marker = createNode<Finished>();
            marker->events = &events;
            b->addChild(marker);
            rig.runtime().replaceScene(next, c.fade);
            // Nine frames reach the first drawing of b but not the end of the fade, so those cases
            // expect no finish event. Without drawing, 1 + 15 = 16 frames carry the fade to its
            // end; without a fade one frame is enough.
            rig.frames(c.drawEveryFrame && c.fade > 0 ? 9 : 1);
            if (!c.drawEveryFrame) rig.frames(15);
            rig.runtime().setDrawer(nullptr);
        }
        ImageInfo::setCurrent(previous);
        EXPECT_EQ(events, c.expected);
    }
}

// Each frame reports once, in order, with the scene running at its end; a drawn frame's present is
// the drawer's and is not counted again in its draw, a frame not drawn has none. The file holds a
// header and one line of six columns a frame.
TEST_F(Switching, EveryFrameReportsItsTimesAndTheFileHasOneLineEach) {
    // Claims a fixed present of 0.25 s, which must come out as exactly 250 ms for a drawn frame.
    struct Drawer : FrameDrawer {
        int drawn = 0;
        void drawFrame(Scene*, float) override { ++drawn; }
        double lastPresentSeconds() const override { return 0.25; }
    } drawer;
    h.runtime().setDrawer(&drawer);
    Scene* a = RecordingLayer::scene("a", &log);
    h.start(a);
    const std::string path = testing::TempDir() + "frame-times.txt";
    std::vector<FrameTimes> seen;
    {
        // The file lives only inside this block, so it is closed before the path is read back
        // below.
        std::string why;
        auto file = FrameTimesFile::open(path, why);
        ASSERT_TRUE(file) << why;
        h.runtime().setFrameTimer([&](const FrameTimes& t) {
            seen.push_back(t);
            file->add(t);
        });
        h.frames(2);  // headless: nothing asks for the pixels
        // Asks for one drawing, so of the reported frames 0 to 3 only frame 2 is drawn. Frame 3 is
        // the first with b running.
        h.runtime().requestDraw();
        h.frames(1);
        h.runtime().replaceScene(RecordingLayer::scene("b", &log), 0.5f);
        h.frames(1);
        // The timer refers to the local file, so it has to be removed before the block ends. The
        // frame after it must go unreported, which keeps the total at four.
        h.runtime().setFrameTimer(nullptr);
        h.frames(1);
        EXPECT_TRUE(file->ok());
    }
    h.runtime().setDrawer(nullptr);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].frame, seen[0].frame + i);
        EXPECT_GE(seen[i].updateMs, 0);
        // The drawer returns at once yet claims a quarter of a second, so taking the present out
        // of the draw time must not push it below zero.
        EXPECT_GE(seen[i].drawMs, 0);
        EXPECT_EQ(seen[i].presentMs, i == 2 ? 250 : 0);
        EXPECT_EQ(seen[i].scene, i < 3 ? a : h.runtime().runningScene());
    }
    EXPECT_EQ(drawer.drawn, 1);
    EXPECT_LT(seen[2].drawMs, 250) << "the present is not counted in the draw";

    std::ifstream in(path);
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header, "# frame scene update_ms draw_ms present_ms end_unix_ms");
    int lines = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        unsigned long long frame = 0;
        std::string scene;
        double update = -1, draw = -1, present = -1, end = -1;
        fields >> frame >> scene >> update >> draw >> present >> end;
        // All six reads must succeed and the last must reach the end of the line, so a missing
        // column, an extra one or a trailing blank fails.
        EXPECT_TRUE(fields && fields.eof()) << line;
        EXPECT_EQ(frame, seen[lines].frame);
        EXPECT_EQ(scene, "RecordingLayer");
        EXPECT_EQ(present, lines == 2 ? 250 : 0) << line;
        // The bound also catches a wrong unit: a time in seconds would be about a thousand times
        // smaller.
        EXPECT_GT(end, 1.7e12) << "milliseconds since 1970";
        ++lines;
    }
    EXPECT_EQ(lines, 4);
}

TEST(NodeLookup, FindsFirstVisibleNodeDepthFirst) {
    vctest::Harness h;
    Scene* s = Scene::create();
    Node* hiddenParent = Node::create();
    hiddenParent->setVisible(false);
    Node* inHidden = Node::create();
    // This match comes first in the tree and is not hidden itself; only its parent is. A search
    // that looked at the node's own flag alone would return it.
    hiddenParent->addChild(inHidden, 0, "btn");
    Node* deep = Node::create();
    Node* deepBtn = Node::create();
    deepBtn->setContentSize({20, 20});
    deepBtn->setPosition(100, 200);
    deep->addChild(deepBtn, 0, "btn");
    deep->setPosition(10, 10);
    s->addChild(hiddenParent);
    s->addChild(deep);
    h.start(s);
    EXPECT_EQ(h.runtime().findVisibleNode("btn"), deepBtn);
    // The offsets of both levels add up, plus half the size: 10 + 100 + 10 = 120 and 10 + 200 + 10
    // = 220.
    EXPECT_EQ(h.centerOf("btn"), Vec2(120, 220));
    EXPECT_EQ(h.runtime().findVisibleNode("none"), nullptr);
}

}  // namespace

#include "engine/audio/silent_audio.h"
#include "engine/store/settings_store.h"

namespace {

TEST(HarnessServices, GameCodeReachesTheStoreAudioAndOpenerThroughItsRuntime) {
    vctest::Harness h;
    Scene* s = Scene::create();
    auto* t = TouchHandler::create();
    // Goes through Runtime::current() and not through h, as game code would; the checks below then
    // read the same services from the harness side.
    t->onBegan = [](Touch&) {
        Services& sv = Runtime::current()->services();
        // Reads the stored value back each time, so two taps give 0, 1, 2 only if the first write
        // is visible to the second tap.
        sv.settings->setInt("taps", sv.settings->getInt("taps", 0) + 1);
        sv.audio->playEffect("pop.mp3", false);
        sv.urls->open("https://example.com/page");
        return true;
    };
    h.start(s);
    h.runtime().input().addForNode(t, s);
    h.tap({1, 1});
    h.tap({1, 1});
    EXPECT_EQ(h.settings().getInt("taps", 0), 2);
    ASSERT_EQ(h.audio().calls().size(), 2u);
    EXPECT_EQ(h.audio().calls()[0].file, "pop.mp3");
    EXPECT_EQ(h.urls().opened().size(), 2u);
    EXPECT_EQ(h.dataDir().back(), '/');
}

}  // namespace

namespace {

// A physics scene whose box falls onto the edge box's floor; a contact handler bound to the
// layer answers the world's questions.
TEST(RuntimePhysics, TheRunningScenesWorldStepsEachFrameAndAsksTheContactHandlers) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "rejected");
        vctest::Harness h;
        Scene* scene = Scene::createWithPhysics();
        scene->physicsWorld()->setGravity({0, -980});
        Layer* layer = Layer::create();
        scene->addChild(layer);
        Node* edges = Node::create();
        // The edge box is 960 high and centred at y 480, so its floor lies at y 0.
        edges->setPosition(320, 480);
        edges->setPhysicsBody(PhysicsBody::createEdgeBox({640, 960}, {0.1f, 0.5f, 0.5f}, 3));
        layer->addChild(edges);
        Node* falling = Node::create();
        falling->setContentSize({40, 40});
        falling->setAnchor({0.5f, 0.5f});
        // The lower edge starts 80 above the floor. At 980 per second squared the fall takes about
        // 0.4 s, which leaves more than half a second to settle.
        falling->setPosition(320, 100);
        falling->setPhysicsBody(PhysicsBody::createBox({40, 40}, {1, 0, 0}));
        layer->addChild(falling);

        int begins = 0, preSolves = 0;
        auto* contacts = ContactHandler::create();
        // The comma counts the contact and then returns the verdict; false lets the two bodies
        // pass through each other, and then onPreSolve is not asked.
        contacts->onBegin = [&](Contact&) { return ++begins, accept; };
        contacts->onPreSolve = [&](Contact&) { return ++preSolves, true; };
        h.runtime().input().addForNode(contacts, layer);
        h.start(scene);
        h.seconds(1);

        EXPECT_GE(begins, 1);
        if (accept) {
            EXPECT_GE(preSolves, 1);
            // At rest the centre is half the box's 40 above the floor, hence 20; the tolerance
            // covers small overlap or movement left by the solver.
            EXPECT_NEAR(falling->position().y, 20, 3) << "the box should rest on the floor";
        } else {
            EXPECT_EQ(preSolves, 0);
            // A free fall of 1 s covers about 490, which puts the box near -390, well past this
            // bound.
            EXPECT_LT(falling->position().y, -100) << "a rejected contact held the box";
        }
    }
}

}  // namespace

// A hold with a real-time limit counts until released or until the limit has passed, whichever
// comes first; one without a limit counts until released.
TEST(ClockHolds, AHoldWithALimitStopsCountingOnceItHasPassed) {
    cove::ClockHolds holds;
    cove::ClockHolds::Hold forever = holds.hold("a photo being written");
    // A limit already reached, so nothing has to sleep for it to pass.
    cove::ClockHolds::Hold brief = holds.hold("downloads the game gives up on", std::chrono::nanoseconds(0));
    // An hour is far longer than the test runs, so this limit cannot pass by itself.
    cove::ClockHolds::Hold long_ = holds.hold("downloads still in time", std::chrono::hours(1));
    EXPECT_TRUE(holds.held());
    forever.release();
    // The brief hold was made before this one, so it would be named as the oldest if it still
    // counted.
    EXPECT_EQ(holds.oldest(), "downloads still in time") << "the expired hold no longer counts";
    long_.release();
    // True although brief was never released: its passed limit alone takes it out of the count,
    // while the hold object itself still reports that it holds.
    EXPECT_FALSE(holds.held());
    EXPECT_TRUE(brief.holds()) << "the caller's copy is still its own to release";
    brief.release();
}
