// The one door scenes leave by: the scene being left stops listening and sounding, is held as
// one picture and only then is the next scene made, from the road map in use.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "game/app/music.h"
#include "game/app/road_stops.h"
#include "game/app/services.h"
#include "game/app/shell_hooks.h"
#include "harness/harness.h"

namespace {

using velvet::RoadStop;

// Sends a prepared scene through runScene, runWithInterScene and startLeaving and records the
// state it is in at the moment the next scene is asked for. WatchingRoad is the probe: its factory
// runs while the old scene is still the running one, so it can read the input, audio, action and
// drawer state and keep it as one AtMaking. The Door fixture ties harness, drawer, road and hooks
// together, and its tests compare that record with the scene that ends up running. The remaining
// tests look at which road is in use, and at having none.
constexpr const char* kLoop = "sounds/hum.mp3";

// A scene that has everything a switch must end: a touch and a key listener, a looped sound and
// an action that keeps going.
class Leaving : public cove::Layer, public velvet::Music {
public:
    const char* typeName() const override { return "Leaving"; }
    static cove::Scene* scene(Leaving** made) {
        auto* layer = cove::createNode<Leaving>();
        auto* touch = cove::TouchHandler::create();
        touch->onBegan = [](cove::Touch&) { return true; };
        velvet::runtime().input().addForNode(touch, layer);
        velvet::runtime().input().addForNode(cove::KeyHandler::create(), layer);
        // The loop never finishes by itself, so there is still an action to hold whenever the
        // scene is left.
        layer->runAction(cove::act::forever(cove::act::sequence({cove::act::wait(0.1f), cove::act::call([] {})})));
        // This puts an EffectPlay of kLoop in the audio log, the mark the factory later measures
        // the stop against.
        layer->playEffect(kLoop, true);
        auto* s = cove::Scene::create();
        s->addChild(layer);
        *made = layer;
        return s;
    }
};

// Differs from Leaving by its type name, which is how the tests tell that the switch went through.
class Arrived : public cove::Layer {
public:
    const char* typeName() const override { return "Arrived"; }
};

// Keeps a picture of whatever scene it is asked to, as a drawer that can.
class PictureKeeper final : public cove::FrameDrawer {
public:
    void drawFrame(cove::Scene*, float) override {}
    bool holdPicture(cove::Scene* scene) override {
        held.push_back(scene);
        return true;
    }
    // Addresses of scenes that may be gone by now: they are compared, never followed.
    std::vector<cove::Scene*> held;
};

// How the scene being left stood when the next one was made.
struct AtMaking {
    RoadStop stop;
    std::size_t listeners;
    bool effectsStopped;  // every effect stopped after the looped one started
    bool soundPlayed;     // the button's sound, after the stop
    bool standsStill;     // its tree's actions held
    bool pictured;        // the drawer holds its picture, so its sprites let go of their textures
};

// The road of these tests: every stop makes a plain scene, noting how the one being left stood.
class WatchingRoad final : public velvet::RoadMap {
public:
    WatchingRoad(vctest::Harness& h, PictureKeeper& drawer) : h_(h), drawer_(drawer) {}
    // The returned factory captures this, so the road has to outlive every factory it hands out.
    velvet::SceneFactory factory(RoadStop stop) const override {
        if (stop == RoadStop::dressUp) return {};  // a stop this road lacks
        return [this, stop]() -> cove::Scene* {
            cove::Scene* old = h_.runtime().runningScene();
            const auto& calls = h_.audio().calls();
            // Both searches run backwards from the newest call, so each finds the last event of
            // its kind, and a smaller reverse iterator means a later call. With the log loop,
            // stop, button sound, the stop is at 1 and the loop at 2 from the end, so stopAll <
            // loop holds. Without any stop the iterator is rend() and the comparison is false.
            auto stopAll = std::find_if(calls.rbegin(), calls.rend(), [](const cove::AudioEvent& e) {
                return e.kind == cove::AudioEventKind::EffectStopAll;
            });
            auto loop = std::find_if(calls.rbegin(), calls.rend(), [](const cove::AudioEvent& e) {
                return e.kind == cove::AudioEventKind::EffectPlay && e.file == kLoop;
            });
            // Looks just at the calls newer than the last stop, so a button sound that was played
            // first and then cut off does not count.
            bool sound = std::any_of(calls.rbegin(), stopAll, [](const cove::AudioEvent& e) {
                return e.kind == cove::AudioEventKind::EffectPlay && e.file == velvet::kSelectionEffect;
            });
            // The values follow the field order of AtMaking. The picture count must be exactly 1,
            // so a scene held twice fails as well as one never held.
            seen.push_back({stop, h_.runtime().input().size(), stopAll < loop, sound,
                            h_.runtime().actions().isHeld(old),
                            std::count(drawer_.held.begin(), drawer_.held.end(), old) == 1});
            auto* s = cove::Scene::create();
            s->addChild(cove::createNode<Arrived>());
            return s;
        };
    }
    // Mutable because factory() is const and its lambda writes here through a const this.
    mutable std::vector<AtMaking> seen;

private:
    vctest::Harness& h_;
    PictureKeeper& drawer_;
};

// The order of the members matters: road refers to h and drawer, and hooks points at road, so each
// is built after what it uses and destroyed before it.
struct Door : ::testing::Test {
    vctest::Harness h;
    PictureKeeper drawer;
    WatchingRoad road{h, drawer};
    velvet::ShellHooks hooks{{.road = &road}};
    Leaving* leaving = nullptr;

    void SetUp() override {
        h.runtime().setDrawer(&drawer);
        h.start(Leaving::scene(&leaving));
        h.frames(2);
    }
    // The drawer is destroyed before the harness, so the runtime has to let go of its pointer
    // here.
    void TearDown() override { h.runtime().setDrawer(nullptr); }
    int effectPlays(const std::string& file) {
        int n = 0;
        for (const auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectPlay && c.file == file;
        return n;
    }
    int stopAlls() {
        int n = 0;
        for (const auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectStopAll;
        return n;
    }
};

TEST_F(Door, LeavesInOrderAndOnlyThenMakesTheNextScene) {
    struct Case {
        const char* what;
        std::function<void(Leaving&)> leave;
        RoadStop to;
        bool withSound;
    };
    const Case cases[] = {
        {"runScene with the button's sound",
         [](Leaving&) { Leaving::runScene(RoadStop::faceSpa, velvet::kSelectionEffect); }, RoadStop::faceSpa, true},
        {"runWithInterScene, silent", [](Leaving&) { Leaving::runWithInterScene(RoadStop::makeup); }, RoadStop::makeup,
         false},
        {"from the scene's own action",
         [](Leaving& l) {
             // The switch is asked for from inside an action of the very tree that is about to be
             // held.
             l.runAction(cove::act::call([] { Leaving::runScene(RoadStop::mainMenu, velvet::kSelectionEffect); }));
         },
         RoadStop::mainMenu, true},
        {"started early, switched 0.5 s later",
         [](Leaving& l) {
             // The stop and the sound happen now, while runScene follows from an action on the
             // same layer. The layer must therefore keep moving until then: if startLeaving held
             // its actions, the 0.5 s wait would never end.
             Leaving::startLeaving(velvet::kSelectionEffect);
             l.runAction(cove::act::sequence(
                 {cove::act::wait(0.5f), cove::act::call([] { Leaving::runScene(RoadStop::girlSelect); })}));
         },
         RoadStop::girlSelect, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before the fresh scene is built, because building it plays the loop that the
        // factory must find in the log.
        h.audio().clearCalls();
        h.runtime().replaceScene(Leaving::scene(&leaving), 0);  // a fresh scene to leave
        h.frames(2);
        road.seen.clear();
        // Old addresses must go: a new scene could be given the address of a destroyed one and be
        // counted as pictured already.
        drawer.held.clear();
        ASSERT_EQ(h.runtime().runningScene()->children().front()->typeName(), std::string("Leaving"));
        // A weak handle reads null once the scene is destroyed, which a raw pointer could not
        // show.
        cove::Weak<cove::Scene> old(h.runtime().runningScene());

        c.leave(*leaving);
        // Long enough for the slowest case, which asks for its switch at 0.5 s and has 0.7 s left
        // for the fade.
        h.seconds(1.2);

        ASSERT_EQ(road.seen.size(), 1u) << "the next scene is made once";
        const AtMaking& at = road.seen.front();
        EXPECT_EQ(at.stop, c.to);
        EXPECT_EQ(at.listeners, 0u) << "every listener removed";
        EXPECT_TRUE(at.effectsStopped);
        EXPECT_EQ(at.soundPlayed, c.withSound) << "the button's sound plays after the stop, not cut by it";
        EXPECT_TRUE(at.standsStill);
        EXPECT_TRUE(at.pictured) << "held as one picture before the next is made";
        EXPECT_EQ(stopAlls(), 1) << "the effects are stopped once, also when leaving started early";
        EXPECT_EQ(effectPlays(velvet::kSelectionEffect), c.withSound ? 1 : 0);
        EXPECT_EQ(old.get(), nullptr) << "the scene left is gone after the fade";
        EXPECT_EQ(h.runtime().runningScene()->children().front()->typeName(), std::string("Arrived"));
    }
}

TEST_F(Door, AStopTheRoadLacksLeavesTheSceneWhereItWasAndMoving) {
    cove::Scene* before = h.runtime().runningScene();
    // WatchingRoad answers dressUp with an empty factory, so there is nothing to switch to.
    Leaving::runScene(RoadStop::dressUp);
    h.frames(2);
    EXPECT_TRUE(road.seen.empty());
    EXPECT_EQ(h.runtime().runningScene(), before);
    EXPECT_FALSE(h.runtime().inTransition());
    EXPECT_FALSE(h.runtime().actions().isHeld(leaving)) << "given back at the switch point";
}

// The road in use is the innermost hook set's while it lives, the one before when it goes.
TEST(RoadHook, TheInnerSetsRoadLeadsWhileItLivesThenThePreviousOne) {
    // Both roads know mainMenu alone, so a lookup shows that some road is in use but not which
    // one.
    struct Named final : velvet::RoadMap {
        velvet::SceneFactory factory(RoadStop stop) const override {
            if (stop != RoadStop::mainMenu) return {};
            return [] { return cove::Scene::create(); };
        }
    } outer, inner;
    auto leadsSomewhere = [] { return static_cast<bool>(velvet::roadFactory(RoadStop::mainMenu)); };
    // The checks below mean something only if no earlier test left a road installed.
    ASSERT_FALSE(leadsSomewhere());
    {
        velvet::ShellHooks outerHooks({.road = &outer});
        EXPECT_TRUE(leadsSomewhere());
        {
            velvet::ShellHooks innerHooks({.road = &inner});
            EXPECT_TRUE(leadsSomewhere());
            EXPECT_FALSE(static_cast<bool>(velvet::roadFactory(RoadStop::makeup)));
            velvet::ShellHooks noRoad({});
            EXPECT_TRUE(leadsSomewhere()) << "a set without a road leaves the one in use";
        }
        // The call hands back the road that was in use. Passing the one expected there reads it
        // without changing anything, and the nullptr call below works the same way.
        EXPECT_EQ(velvet::setRoadMap(&outer), &outer) << "the outer road is back";
    }
    EXPECT_EQ(velvet::setRoadMap(nullptr), nullptr) << "nothing is left in use";
}

// Uses no fixture, since Door would install a road through its hooks.
TEST(DoorWithoutRoad, NoRoadInUseSwitchesNowhere) {
    vctest::Harness h;
    Leaving* leaving = nullptr;
    h.start(Leaving::scene(&leaving));
    cove::Scene* before = h.runtime().runningScene();
    EXPECT_FALSE(static_cast<bool>(velvet::roadFactory(RoadStop::mainMenu)));
    Leaving::runScene(RoadStop::mainMenu);
    h.frames(2);
    EXPECT_EQ(h.runtime().runningScene(), before);
}

}  // namespace
