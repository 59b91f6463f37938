// The grown-up check in front of the address opener, played over the main menu: its rate button
// asks for the store page, and the menu's finger trail shows whether a touch reached the scene.

#include "game/app/grown_up_check.h"

#include <string>
#include <vector>

#include "engine/render/texture_cache.h"
#include "game/menus/main_menu.h"
#include "game_fixture.h"

namespace {

using velvet::GrownUpOutcome;

// Taps the menu's rate button with a GrownUpGate placed in services().urls and follows the request
// to its end. While it is on, the gate shows a GrownUpCheck over the scene, keeps the address
// waiting and passes it to h.urls() once the button has been held long enough. The tests read
// three kinds of evidence: the addresses h.urls() opened, the outcomes the observer put in told,
// and the menu's own trail, sounds and settings. Time moves when a test steps the harness, so a
// hold is a down, some seconds and an up.
constexpr const char* kStorePage = "market://details?id=com.brivanta.velvetcove";

struct GrownUp : gametest::GameFixture {
    // The shipped pictures, so every part of the popup has its real size.
    cove::TextureCache textures{
        [](const std::string& name) { return name.front() == '/' ? name : std::string(VC_ASSET_DIR "/misc/") + name; }};
    velvet::GrownUpGate gate{h.urls(), true};
    std::vector<std::pair<GrownUpOutcome, std::string>> told;
    velvet::MainMenu* menu = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        // From here on what the scene asks to open goes to the gate, which wraps the harness's
        // opener.
        h.runtime().services().urls = &gate;
        gate.setObserver([this](GrownUpOutcome o, const std::string& a) { told.emplace_back(o, a); });
        h.start(velvet::MainMenu::createScene());
        menu = h.layer<velvet::MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    // The gate is a member of this fixture and is destroyed before the inherited harness, so the
    // services must stop pointing at it first.
    void TearDown() override { h.runtime().services().urls = &h.urls(); }

    // Null whenever no check is up, which is how the tests see that it has gone.
    velvet::GrownUpCheck* check() { return gate.showing(); }
    // Taps the rate button; the check comes up over the menu with nothing opened yet.
    void askForTheStore() {
        h.tap(gametest::kRate);
        ASSERT_NE(check(), nullptr) << "the check shows";
        ASSERT_TRUE(h.urls().opened().empty()) << "nothing opens before the check";
        ASSERT_EQ(gate.waiting(), kStorePage);
    }
    std::vector<std::string> opened() { return h.urls().opened(); }
};

TEST_F(GrownUp, HoldingTheButtonThreeSecondsOpensTheAddressOnceAndLightsTheRingOnTheWay) {
    // Read before the check comes up, so the comparison at the end shows that the check left the
    // setting as it found it.
    const bool gateBefore = h.settings().getBool("touchState", true);
    askForTheStore();
    const cove::Vec2 button = h.centerOf(velvet::kGrownUpButtonName);
    h.down(button);
    struct Step {
        double at;
        int lit;
    };
    const double start = h.now();
    // The counts fit one piece per quarter second, rounded down: 0.25 s gives 1, 1.5 s gives 6,
    // and 2.9 s gives 11.6, so 11.
    for (Step s : {Step{0.25, 1}, Step{1.5, 6}, Step{2.9, 11}}) {
        // Each step waits for a time counted from the same start, so small overshoots don't add up
        // across the steps.
        until(start + s.at);
        ASSERT_NE(check(), nullptr) << s.at << " s";
        EXPECT_EQ(check()->litCount(), s.lit) << s.at << " s";
        EXPECT_TRUE(opened().empty()) << s.at << " s";
    }
    until(start + velvet::kGrownUpHoldSeconds);
    EXPECT_EQ(check(), nullptr) << "the popup goes once the hold is done";
    EXPECT_EQ(h.runtime().findVisibleNode(velvet::kGrownUpButtonName), nullptr);
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage}) << "opened while still held";
    h.up();
    // The release and another second pass before counting again, so an opening triggered by
    // letting go would show up.
    h.seconds(1);
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage}) << "exactly once";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, GrownUpOutcome::Passed);
    EXPECT_EQ(told[0].second, kStorePage);
    EXPECT_EQ(h.settings().getBool("touchState", true), gateBefore) << "the scene's gate as it was";
    h.tap({320, 700});
    EXPECT_EQ(menu->touchTrail->position(), cove::Vec2(320, 700)) << "the menu hears touches again";
}

// Every way a child can end the check without it passing: nothing opens, the touches that ended
// it reach nothing below, and the child is back on the menu as it was.
TEST_F(GrownUp, AnEarlyLetGoATouchElsewhereOrTheBackKeyCancelsAndReachesNothingBelow) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the fixture and the
        // button's place are passed in.
        void (*end)(GrownUp& f, cove::Vec2 button);
    };
    const Case cases[] = {
        {"let go at 2.9 s",
         [](GrownUp& f, cove::Vec2 b) {
             f.h.down(b);
             // Just 0.1 s short of the full hold.
             f.h.seconds(2.9);
             f.h.up();
         }},
        {"a touch outside the button",
         [](GrownUp& f, cove::Vec2) {
             f.h.tap({320, 700});
         }},
        {"a touch on the play button below", [](GrownUp& f, cove::Vec2) { f.h.tap(gametest::kPlay); }},
        {"the rate button again", [](GrownUp& f, cove::Vec2) { f.h.tap(gametest::kRate); }},
        {"sliding off the button",
         [](GrownUp& f, cove::Vec2 b) {
             f.h.down(b);
             f.h.seconds(1);
             f.h.move({b.x + 120, b.y});
             // The finger is down for 1 + 3 = 4 s in all, longer than a full hold, so nothing but
             // the slide can account for the address staying closed.
             f.h.seconds(3);
             f.h.up();
         }},
        {"the back key", [](GrownUp& f, cove::Vec2) { f.h.key(cove::KeyCode::Back); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All the cases share one fixture, so the outcomes of the case before must go. The opened
        // addresses need no clearing: askForTheStore requires that list to be empty each time.
        told.clear();
        h.settings().setBool("touchState", true);
        askForTheStore();
        // The trail and the sound count are taken after the rate button was tapped, so that tap is
        // not mistaken for one that slipped through the check.
        const cove::Vec2 trailBefore = menu->touchTrail->position();
        const int soundsBefore = effects("sounds/selection.mp3");
        c.end(*this, h.centerOf(velvet::kGrownUpButtonName));
        h.seconds(1);
        EXPECT_EQ(check(), nullptr) << "the popup is gone";
        EXPECT_TRUE(opened().empty()) << "a cancelled check opens nothing";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, GrownUpOutcome::Cancelled);
        EXPECT_EQ(told[0].second, kStorePage);
        EXPECT_EQ(menu->touchTrail->position(), trailBefore) << "no touch reached the menu";
        EXPECT_EQ(effects("sounds/selection.mp3"), soundsBefore) << "no menu button heard a touch";
        EXPECT_EQ(sceneLayer(), "MainMenu");
        EXPECT_FALSE(h.settings().getBool("exitVisible", false)) << "the key that closed the check opens nothing";
        // The default here is false, so the setting has to be present and true to pass.
        EXPECT_TRUE(h.settings().getBool("touchState", false)) << "the gate as it was";
    }
    // Once the check is gone the back key is the scene's again: it opens the exit dialog.
    h.key(cove::KeyCode::Back);
    h.seconds(2);
    EXPECT_TRUE(h.settings().getBool("exitVisible", false));
}

TEST_F(GrownUp, TurnedOffAddressesOpenAtOnceAndTheAddressCheckStillRefuses) {
    gate.setOn(false);
    h.tap(gametest::kRate);
    EXPECT_EQ(check(), nullptr);
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage});
    EXPECT_TRUE(told.empty()) << "no check, nothing to tell";

    // The gate is on again, so an accepted address would bring up a check; finding none shows the
    // refusal came earlier.
    gate.setOn(true);
    EXPECT_FALSE(gate.open("javascript:alert(1)")) << "refused before any check";
    EXPECT_EQ(check(), nullptr);
}

TEST_F(GrownUp, ASecondAddressWhileTheCheckShowsIsRefusedAndTheFirstIsTheOneOpened) {
    askForTheStore();
    // The refusal must not disturb the request already waiting, which is then held through to its
    // end.
    EXPECT_FALSE(gate.open("https://example.com/other"));
    EXPECT_EQ(gate.waiting(), kStorePage);
    h.down(h.centerOf(velvet::kGrownUpButtonName));
    h.seconds(velvet::kGrownUpHoldSeconds);
    h.up();
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage});
    ASSERT_EQ(told.size(), 1u);
}

TEST_F(GrownUp, ASceneLeftUnderTheCheckCancelsIt) {
    askForTheStore();
    h.runtime().replaceScene(velvet::MainMenu::createScene(), 0.5f);
    // Goes past the 0.5 s fade, so the old scene and the check on it are finished.
    h.seconds(1);
    EXPECT_EQ(check(), nullptr);
    EXPECT_TRUE(opened().empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, GrownUpOutcome::Cancelled);
}

TEST_F(GrownUp, AGateThatGoesBeforeItsCheckIsNeverCalledBackAndOpensNothing) {
    {
        velvet::GrownUpGate shortLived(h.urls(), true);
        h.runtime().services().urls = &shortLived;
        h.tap(gametest::kRate);
        ASSERT_NE(shortLived.showing(), nullptr);
        // Put back before the block ends, so the services don't keep a pointer to the gate about
        // to be destroyed.
        h.runtime().services().urls = &gate;
    }
    h.down(h.centerOf(velvet::kGrownUpButtonName));  // the check left behind still answers
    h.seconds(velvet::kGrownUpHoldSeconds);
    h.up();
    // The full hold above was one way for the check to report back, and leaving its scene is the
    // other; both are tried with its gate gone.
    h.runtime().replaceScene(velvet::MainMenu::createScene(), 0.5f);
    h.seconds(1);
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(told.empty());
}

TEST_F(GrownUp, TheWordsTheButtonAndItsRingAreDrawnOverEverythingTheSceneShows) {
    askForTheStore();
    velvet::GrownUpCheck* c = check();
    // A failed ASSERT inside askForTheStore returns only from that helper, so the pointer is
    // checked again before it is used.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(vctest::drawn(h.runtime(), c->button()));
    EXPECT_GE(c->button()->boundingBox().size.width, 140.0f) << "a button for a grown-up's thumb";
    ASSERT_EQ(c->lines().size(), 2u);
    for (cove::DocumentView* line : c->lines()) {
        ASSERT_TRUE(line->hasText()) << "a font draws the words";
        for (cove::Sprite* piece : line->pieceSprites()) EXPECT_TRUE(vctest::drawn(h.runtime(), piece));
    }
    ASSERT_EQ(c->litPieces().size(), static_cast<std::size_t>(velvet::kGrownUpRingPieces));
    EXPECT_EQ(c->litCount(), 0);

    // Drawn above every node of the menu, words included, and on the screen.
    float sceneTop = 0;
    std::vector<const cove::Node*> stack{h.runtime().runningScene()};
    while (!stack.empty()) {
        const cove::Node* n = stack.back();
        stack.pop_back();
        // Skipping the popup also skips its children, which are never pushed, so sceneTop covers
        // only the rest of the scene.
        if (n == c) continue;
        sceneTop = std::max(sceneTop, n->globalZOrder());
        for (const auto& child : n->children()) stack.push_back(child.get());
    }
    std::vector<const cove::Node*> mine{c};
    while (!mine.empty()) {
        const cove::Node* n = mine.back();
        mine.pop_back();
        // Strictly above: a piece level with the topmost menu node fails.
        EXPECT_GT(n->globalZOrder(), sceneTop) << n->name();
        for (const auto& child : n->children()) mine.push_back(child.get());
    }
    // The popup sits at the scene's origin, so its children's boxes are in design units.
    for (cove::Node* n : {static_cast<cove::Node*>(c->button()), static_cast<cove::Node*>(c->litPieces().front())}) {
        const cove::Rect box = n->boundingBox();
        EXPECT_TRUE(box.minX() >= 0 && box.minY() >= 0 && box.maxX() <= 640 && box.maxY() <= 960) << n->name();
    }
    h.down(h.centerOf(velvet::kGrownUpButtonName));
    // At a quarter second per piece, 0.3 s lights the first piece and not yet the second, due at
    // 0.5 s.
    h.seconds(0.3);
    EXPECT_TRUE(vctest::drawn(h.runtime(), c->litPieces()[0])) << "the first piece lights up";
    EXPECT_FALSE(c->litPieces()[1]->isVisible());
    h.up();
}

}  // namespace
