// The station set-up on a layer of its own, over the made-up makeup table's files: what goes on
// the layer in which order (the order decides what is drawn over what), when the exit dialog and
// the ad overlay come, the girl's file, and what happens once the transition is over.

#include "game/stations/station_setup.h"

#include <functional>
#include <string>
#include <vector>

#include "game/promotion/exit_menu.h"
#include "game_fixture.h"
#include "makeup/makeup_layouts.h"

namespace {

using velvet::SetupPiece;
using velvet::StationSetupDef;

// A station that is only its set-up: it records its touch handlers' calls.
class SetupProbe : public cove::Layer, public velvet::loadAd {
public:
    // The definition is stored first because build() needs the layer's own init() to have run,
    // which happens after construction.
    explicit SetupProbe(StationSetupDef def) : def_(std::move(def)) {}
    const char* typeName() const override { return "SetupProbe"; }
    bool init() override {
        if (!cove::Layer::init()) return false;
        setup.build(*this, def_);
        return true;
    }
    // The probe drives the set-up in three stages: build() from init(), enter() here, and begin()
    // once the transition is over.
    void onEntered() override { setup.enter(); }
    void onTransitionFinished() override { setup.begin(); }
    bool onTouchBegan(cove::Touch&) { return true; }
    // The count lets a test see that a cancelled touch arrived here as an end.
    void onTouchEnded(cove::Touch&) { ++ended; }

    velvet::StationSetup setup;
    int ended = 0;

private:
    StationSetupDef def_;
};

// Inside its tests the fixture's name hides velvet::StationSetup, so the game's type is written
// with its namespace there.
struct StationSetup : gametest::GameFixture {
    makeuptest::StationImages images;
    SetupProbe* probe = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : makeuptest::stationLayouts()) layout(name, text);
    }
    /// Builds a probe from `def` and runs it (entered, and its transition over at once).
    void run(StationSetupDef def) {
        // Both fields are set here for each probe, so callers leave them out; a value they gave
        // would be overwritten.
        def.layout = "MakeUp.csb";
        def.girlFileSuffix = "_MakeUp.csb";
        cove::Scene* scene = cove::Scene::create();
        scene->addChild(cove::createNode<SetupProbe>(std::move(def)));
        h.start(scene);
        h.frames(2);  // a second probe replaces the first at the next frame
        // layer() casts the running scene's first child, so this is read only after the frames
        // above have put the new scene in place.
        probe = h.layer<SetupProbe>();
        ASSERT_NE(probe, nullptr);
    }
    /// Where `n` stands among the probe's children (-1: not one of them).
    int place(const cove::Node* n) const {
        // Nodes are compared by address, so two children with the same name are still told apart.
        const auto& children = probe->children();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].get() == n) return static_cast<int>(i);
        return -1;
    }
};

// Expected order: layout, capture, hint hand, burst, home, p3, late. Each EXPECT_LT below checks
// one neighbouring pair, and the six pairs together fix the whole chain. The sound button is
// listed too, but its place is not checked.
TEST_F(StationSetup, PiecesGoOnTheLayerInTheOrderListedAtTheirZOrders) {
    run({.built = {SetupPiece::button("capture.png", "capture", {58, 686}), SetupPiece::soundButton({576, 76}),
                   SetupPiece::hint("hand-XS.png", {398, 727}, -5, 0.5f),
                   SetupPiece::emitter("burst", "particles/spa.plist", {10, 20}, 12)},
         .entered = {SetupPiece::button("home.png", "home", {58, 782}), SetupPiece::layoutEmitter("p3"),
                     SetupPiece::emitter("late", "particles/spa.plist")}});
    const velvet::StationSetup& s = probe->setup;
    cove::Node* capture = s.captureButton();
    cove::Node* home = s.homeButton();
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(capture->name(), "capture");
    EXPECT_EQ(capture->localZOrder(), 1);
    EXPECT_LT(place(s.layoutRoot()), place(capture)) << "the layout comes first";
    EXPECT_LT(place(capture), place(s.hintHand()));
    EXPECT_LT(place(s.hintHand()), place(s.emitter("burst")));
    // The hand and the burst are on the layer from the start but idle: the hand is hidden and the
    // burst does not emit.
    EXPECT_FALSE(s.hintHand()->isVisible());
    EXPECT_EQ(s.emitter("burst")->localZOrder(), 12);
    EXPECT_NEAR(s.emitter("burst")->position().x, 10, 0.01f);
    EXPECT_FALSE(s.emitter("burst")->isEmitting());
    // The pieces of the entry follow, each layout emitter taken out of the layout.
    EXPECT_LT(place(s.emitter("burst")), place(home));
    EXPECT_LT(place(home), place(s.emitter("p3")));
    EXPECT_LT(place(s.emitter("p3")), place(s.emitter("late")));
    // The piece names p3 without a z order or position, so both are compared with the station's
    // constants.
    EXPECT_EQ(s.emitter("p3")->localZOrder(), velvet::kStationEffectZ);
    EXPECT_NEAR(s.emitter("p3")->position().y, velvet::kStationCentre.y, 0.01f);
    // Asking for a piece under a name that was not listed gives null.
    EXPECT_EQ(s.piece("none"), nullptr);
}

TEST_F(StationSetup, TheExitDialogTheAdAndALateLayoutComeInTheStationsOrder) {
    struct Case {
        const char* name;
        bool exitDialogFirst, layoutOnEntry;
    };
    // The first two cases differ only in the dialog's turn; the third keeps the dialog first and
    // moves the layout to the entry, at z order 1 instead of 0.
    const Case cases[] = {{"dialog first", true, false}, {"ad first", false, false}, {"layout on entry", true, true}};
    h.settings().setInt("useCase", 3);  // the ad's cover stays up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({.layoutZ = c.layoutOnEntry ? 1 : 0,
             .layoutOnEntry = c.layoutOnEntry,
             .exitDialogFirst = c.exitDialogFirst});
        const velvet::StationSetup& s = probe->setup;
        ASSERT_NE(s.exitDialog(), nullptr);
        ASSERT_NE(probe->adCover, nullptr);
        // Comparing the two bools checks both directions in one line: the dialog must precede the
        // cover when the flag is set and follow it when it is not.
        EXPECT_EQ(place(s.exitDialog()) < place(probe->adCover), c.exitDialogFirst);
        if (c.layoutOnEntry) {
            // The + 1 asks for direct succession. With the dialog at index 4 the layout must be at
            // 5, which leaves the ad's cover no place between them.
            EXPECT_EQ(place(s.layoutRoot()), place(s.exitDialog()) + 1) << "the layout follows the dialog";
            EXPECT_EQ(s.layoutRoot()->localZOrder(), 1);
        } else {
            EXPECT_LT(place(s.layoutRoot()), place(s.exitDialog()));
        }
    }
}

TEST_F(StationSetup, TheGirlsFileTheLayoutsPlaceAndItsNextButton) {
    struct Case {
        const char* name;
        velvet::StationGirl exception;
        bool centred;
        const char* file;
        float rootX;
    };
    // The girl is char5 in both cases. The exception gives her file outright, with a capital C;
    // without one the name is child plus suffix, "char5" + "_MakeUp.csb". A centred layout has its
    // root at 320, half of the 640 design width.
    const Case cases[] = {{"spelled its own way", {"char5", "Char5_MakeUp.csb"}, true, "Char5_MakeUp.csb", 320},
                          {"by the suffix", {}, false, "char5_MakeUp.csb", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({.girlFileException = c.exception, .layoutCentred = c.centred, .nextChild = "next", .nextDrop = 70});
        const velvet::StationSetup& s = probe->setup;
        EXPECT_EQ(s.girl().child, "char5");
        EXPECT_EQ(s.girl().file, c.file);
        ASSERT_NE(s.girlNode(), nullptr);
        EXPECT_EQ(s.girlNode()->name(), "char5");
        EXPECT_TRUE(s.girlNode()->isVisible());
        EXPECT_NEAR(s.layoutRoot()->position().x, c.rootX, 0.01f);
        ASSERT_NE(s.nextButton(), nullptr);
        // nextDrop is 70, yet the expected height is kNext.y itself, with nothing added or taken
        // off.
        EXPECT_NEAR(s.nextButton()->position().y, makeuptest::kNext.y, 0.01f);
    }
}

TEST_F(StationSetup, OnceBegunTheSoundTheBeatsAndTheLensComeInOrder) {
    std::vector<std::string> beats;
    run({.girlFileException = {"char5", "Char5_MakeUp.csb"},
         .lensLooped = true,
         .startSound = "sounds/dressUpstart.mp3",
         .entry = {{.after = 1, .then = [&] { beats.push_back("first"); }},
                   {.after = 0.5f, .then = [&] { beats.push_back("second"); }}}});
    EXPECT_EQ(effects("sounds/dressUpstart.mp3"), 1);
    // Each `after` counts from the beat before it: the first comes at 1 s, the second at 1 + 0.5 =
    // 1.5 s. The checks fall at about 0.9, 1.1 and 1.6 s, on either side of those times.
    h.seconds(0.9);
    EXPECT_TRUE(beats.empty());
    h.seconds(0.2);
    EXPECT_EQ(beats, std::vector<std::string>{"first"});
    h.seconds(0.5);
    EXPECT_EQ(beats, (std::vector<std::string>{"first", "second"}));
    // The lens look 2 s in, then every 6 s.
    int lensAtStart = plays("Char5_MakeUp.csb", "lens");
    // This brings the clock to about 2.1 s, just past the first look at 2 s; the 6 s that follow
    // reach about 8.1 s, just past the second at 8 s.
    h.seconds(0.5);
    EXPECT_EQ(plays("Char5_MakeUp.csb", "lens"), lensAtStart + 1);
    h.seconds(6);
    EXPECT_EQ(plays("Char5_MakeUp.csb", "lens"), lensAtStart + 2);
    bool looped = false;
    // One looped play of "lens" is enough, since other animations are recorded in the same list.
    for (const gametest::Played& p : played) looped = looped || (p.name == "lens" && p.loop);
    EXPECT_TRUE(looped);
}

TEST_F(StationSetup, ARoundSweepsItsEmitterAndParksIt) {
    // The piece is handed the route's address, and this local outlives the frames the test runs.
    const velvet::SweepRoute route{
        .path = {{{100, 100}, {200, 100}, {200, 200}, {100, 200}}}, .parked = {-50, -50}, .rest = 3, .parkFirst = true};
    run({.built = {SetupPiece::emitter("sweep", "particles/spa.plist", {320, 480}, 6, &route)}});
    cove::Emitter* e = probe->setup.emitter("sweep");
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->position().x, -50, 0.01f) << "parked before the first round";
    // The emitter is looked at three times: parked at the start, emitting after 2.1 s, and off and
    // parked again after 6.1 s.
    h.seconds(2.1);
    EXPECT_TRUE(e->isEmitting());
    h.seconds(4);
    EXPECT_FALSE(e->isEmitting());
    EXPECT_NEAR(e->position().x, -50, 0.01f);
}

TEST_F(StationSetup, ContactsAreRejectedAndACancelIsAnEndWhereTheLayerHasNoCancel) {
    // run() is not used because the physics world belongs to the scene, and the definition must
    // carry it before the probe is created.
    cove::Scene* scene = cove::Scene::createWithPhysics();
    cove::PhysicsWorld* world = scene->physicsWorld();
    scene->addChild(cove::createNode<SetupProbe>(
        StationSetupDef{.layout = "MakeUp.csb", .girlFileSuffix = "_MakeUp.csb", .physicsWorld = world}));
    h.start(scene);
    h.frames(1);
    probe = h.layer<SetupProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->setup.physicsWorld(), world);
    EXPECT_EQ(world->bodyCount(), 1u) << "the edge box";
    cove::Contact c;
    // False from both dispatches means the contact was refused, when it began and again before it
    // was solved.
    EXPECT_FALSE(h.runtime().input().dispatchContactBegin(c));
    EXPECT_FALSE(h.runtime().input().dispatchContactPreSolve(c));

    ASSERT_NE(probe->setup.touchListener(), nullptr);
    ASSERT_TRUE(probe->setup.touchListener()->onCancelled);
    cove::Touch t;
    // SetupProbe has no cancel handler of its own, so calling the listener's cancel must end up in
    // onTouchEnded() and take the count from 0 to 1.
    probe->setup.touchListener()->onCancelled(t);
    EXPECT_EQ(probe->ended, 1);
}

}  // namespace
