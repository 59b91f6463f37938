/*
 * Drives the main menu and the girl selection with simulated touches and checks the scene,
 * settings, sounds and animations that follow. Each fixture registers the shell layouts, starts
 * its scene and keeps a raw pointer to the scene's layer, while the harness clock moves only as a
 * test steps it. Tests of a delay look just before and just after the due moment. Leaving a scene
 * takes time, so they step the clock before asking which layer is running.
 */
#include <tuple>

#include "game/menus/level_selection.h"
#include "game/menus/main_menu.h"
#include "game_fixture.h"

namespace {

// A scene's layer is taken to be its first child; with no running scene, or one without children,
// the name is empty and matches no expected layer.
std::string runningLayer(vctest::Harness& h) {
    auto* s = h.runtime().runningScene();
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

struct ShellMainMenu : gametest::GameFixture {
    velvet::MainMenu* menu = nullptr;
    void SetUp() override {
        gametest::addShellLayouts(*this);
        h.start(velvet::MainMenu::createScene());
        menu = h.layer<velvet::MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
};

TEST_F(ShellMainMenu, TouchesAreIgnoredWhileTheGateIsClosedOrAnAdShows) {
    // Each round sets one blocking condition alone: first the gate closed without an ad, then the
    // gate open with an ad showing. Either must be enough to stop the touch.
    for (auto [key, gate, ad] : {std::tuple{"touchState", false, false}, std::tuple{"isAdShowing", true, true}}) {
        h.settings().setBool("touchState", gate);
        h.settings().setBool("isAdShowing", ad);
        cove::Vec2 trailBefore = menu->touchTrail->position();
        h.tap(gametest::kPlay);
        h.seconds(1);
        EXPECT_EQ(runningLayer(h), "MainMenu") << key;
        EXPECT_EQ(menu->touchTrail->position(), trailBefore) << key << ": the trail does not move";
    }
}

TEST_F(ShellMainMenu, PlayLeadsToTheSelectionHalfASecondLaterAndASecondTouchDoesNothing) {
    double switchedAt = -1;
    h.runtime().setSceneObserver([&](cove::Scene*) { switchedAt = h.now(); });
    // The press is timed from the step after the current one, and the check below allows one step
    // either way, plus a millisecond for rounding.
    double pressed = h.now() + vctest::Harness::kStep;
    h.down(gametest::kPlay);
    // The default is the opposite of the expected value, so a key that was never written fails the
    // check too.
    EXPECT_FALSE(h.settings().getBool("touchState", true));
    h.up();
    h.tap(gametest::kRate);  // the listeners are gone: no store page
    EXPECT_TRUE(h.urls().opened().empty());
    EXPECT_EQ(menu->playBurstParticle->isEmitting(), true) << "the burst fires with the press";
    h.seconds(1);
    EXPECT_NEAR(switchedAt - pressed, 0.5, vctest::Harness::kStep + 1e-3);
    EXPECT_EQ(runningLayer(h), "GamePlaySceneLevelSelection");
}

TEST_F(ShellMainMenu, RateOpensTheStorePageAndElsewhereOnlyMovesTheTrail) {
    h.tap(gametest::kRate);
    ASSERT_EQ(h.urls().opened().size(), 1u);
    EXPECT_EQ(h.urls().opened()[0], "market://details?id=com.brivanta.velvetcove");
    EXPECT_EQ(h.audio().calls().back().file, "sounds/selection.mp3");
    h.tap({320, 700});
    EXPECT_EQ(menu->touchTrail->position(), cove::Vec2(320, 700));
    EXPECT_EQ(h.urls().opened().size(), 1u);
}

TEST_F(ShellMainMenu, EntranceAnimationsRunOnTime) {
    h.seconds(0.9);
    EXPECT_EQ(plays("title.csb", "title"), 0);
    h.seconds(0.2);
    EXPECT_EQ(plays("title.csb", "title"), 1);
    EXPECT_EQ(plays("play.csb", "playIn"), 1);
    EXPECT_EQ(plays("MainScene.csb", "rate"), 1);
    h.seconds(2);
    EXPECT_EQ(plays("play.csb", "play"), 1);
    EXPECT_EQ(h.audio().calls().back().file, "sounds/welcome.mp3");
    // About 11.1 s have now passed. Plays are due at 0.5 s and 8.5 s, and the next only at 16.5 s,
    // hence two.
    h.seconds(8);
    EXPECT_EQ(plays("mainChar.csb", "ballMove"), 2) << "every 8 s from 0.5 s";
}

struct ShellSelection : gametest::GameFixture {
    velvet::GamePlaySceneLevelSelection* sel = nullptr;
    // A helper rather than SetUp, so that a test can choose overlapping pictures or store settings
    // before the scene is created.
    void startSelection(bool overlap = false) {
        gametest::addShellLayouts(*this, overlap);
        h.start(velvet::GamePlaySceneLevelSelection::createScene());
        sel = h.layer<velvet::GamePlaySceneLevelSelection>();
        ASSERT_NE(sel, nullptr);
    }
};

TEST_F(ShellSelection, PageButtonsEnableOnTheirTimes) {
    startSelection();
    // Stops at 3.45 s, and the next step reaches 3.55 s, so the pair brackets the 3.5 s mark. The
    // later waits bracket 3.3 s and 2.3 s in the same way.
    h.seconds(3.45);
    EXPECT_FALSE(sel->nextEnabled);
    h.seconds(0.1);
    EXPECT_TRUE(sel->nextEnabled) << "3.5 s after the transition";
    h.tap(gametest::kNext);
    EXPECT_FALSE(sel->nextEnabled);
    h.seconds(3.2);
    EXPECT_FALSE(sel->backEnabled);
    h.seconds(0.2);
    EXPECT_TRUE(sel->backEnabled) << "3.3 s after next";
    h.tap(gametest::kBack);
    h.seconds(2.2);
    EXPECT_FALSE(sel->nextEnabled);
    h.seconds(0.2);
    EXPECT_TRUE(sel->nextEnabled) << "2.3 s after back";
}

TEST_F(ShellSelection, NextTwiceQuicklyRunsThePageAnimationOnce) {
    startSelection();
    h.seconds(3.6);
    // The first tap switches nextEnabled off, so the second one, coming at once, must find the
    // button dead.
    h.tap(gametest::kNext);
    h.tap(gametest::kNext);
    h.seconds(1);
    EXPECT_EQ(plays("Selection.csb", "outOne"), 1);
}

TEST_F(ShellSelection, TheFirstGirlInTableOrderWinsAndLeadsToTheFaceSpa) {
    startSelection(true);
    h.tap({280, 500});  // inside both asian (2) and american (3)
    EXPECT_EQ(h.settings().getInt("selecChar", 0), 2);
    EXPECT_EQ(h.settings().getInt("SelectBucket", 0), 2);
    // The gate closes with the choice; the next scene's dialog opens it again as it is entered.
    auto gate = writesOf("touchState");
    // Needed before the indexing below: the size is unsigned, so subtracting 2 from a shorter list
    // would wrap round to a huge index.
    ASSERT_GE(gate.size(), 2u);
    EXPECT_EQ(gate[gate.size() - 2], "false");
    h.seconds(0.6);
    EXPECT_EQ(runningLayer(h), "GamePlaySceneFaceSpa");
}

TEST_F(ShellSelection, AGirlCanBeChosenBeforeThePageHasPlayed) {
    startSelection();
    h.tap({100, 500});
    EXPECT_EQ(h.settings().getInt("selecChar", 0), 1);
}

TEST_F(ShellSelection, HomeChangesNeitherTheGateNorTheGirl) {
    // Stored before the scene starts, so the check at the end shows that neither entering the
    // selection nor leaving it by home replaces the girl.
    h.settings().setInt("selecChar", 4);
    startSelection();
    h.tap(gametest::kHome);
    h.seconds(0.6);
    EXPECT_EQ(runningLayer(h), "MainMenu");
    EXPECT_EQ(h.settings().getInt("selecChar", 0), 4);
    EXPECT_TRUE(h.settings().getBool("touchState", false));
}

}  // namespace
