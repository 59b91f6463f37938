/*
 * Tests two popups laid over a running main menu: a notice closed by its cross, and a level-up
 * panel with three buttons. Both fixtures register small layouts, start the menu scene, add the
 * popup as a child of the menu and then drive it with taps, keys and simulated frames. The checks
 * look at both sides, at the popup's nodes, settings, sounds and animations and at whether the
 * menu below hears a touch. The exit dialog, raised with Back, must silence either popup until it
 * is answered.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/widgets/document_view.h"
#include "game/menus/level_up.h"
#include "game/menus/main_menu.h"
#include "game/menus/rss_apps_policy.h"
#include "game/promotion/exit_menu.h"
#include "game_fixture.h"

namespace {

// The popups' own pictures, at the sizes the asset build draws them.
class PopupImages : public cove::ImageInfo {
public:
    // setCurrent hands back the source it replaces, and the destructor reinstalls that one.
    // Copying is deleted because a copy's destructor would reinstall it a second time.
    PopupImages() : previous_(cove::ImageInfo::setCurrent(this)) {}
    ~PopupImages() override { cove::ImageInfo::setCurrent(previous_); }
    PopupImages(const PopupImages&) = delete;
    PopupImages& operator=(const PopupImages&) = delete;
    std::optional<cove::Size> imageSize(const std::string& name) override {
        if (name == "privecypolicy/cross.png") return cove::Size{100, 100};
        if (name == "privecypolicy/backPenal.png") return cove::Size{632, 800};
        if (name == "privecypolicy/white.png") return cove::Size{560, 680};
        return std::nullopt;
    }

private:
    cove::ImageInfo* previous_;
};

// The cross at (596.63, 803.21), 100 units scaled by 0.72.
constexpr cove::Vec2 kCross{596, 803};
// Below the notice's box (which ends at y 124) and away from every main menu button.
constexpr cove::Vec2 kOutside{150, 60};

// Names the first child of the running scene by its type, or gives "" when no scene runs or the
// scene has no children.
std::string runningLayer(vctest::Harness& h) {
    auto* s = h.runtime().runningScene();
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

// A popup laid over the main menu, as `--open privacy` does.
struct PrivacyPopup : gametest::GameFixture {
    // As a member it is installed after the base fixture is built and taken out again before the
    // base is destroyed.
    PopupImages images;
    velvet::MainMenu* menu = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        std::filesystem::path dir = std::filesystem::path(h.dataDir()) / "assets";
        std::filesystem::create_directories(dir / "privecypolicy");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any popup can read it.
        std::ofstream(dir / velvet::kPrivacyNoticeFile)
            << "<html><body><h1>Privacy</h1><p>Velvet Cove keeps your settings on this device.</p></body></html>";
        h.files().addRoot(dir.string());
        h.start(velvet::MainMenu::createScene());
        menu = h.layer<velvet::MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    velvet::RssAppsPolicy* open(cove::Menu* putAway = nullptr) {
        auto* popup = velvet::RssAppsPolicy::createRssAppsPolicy(putAway, menu);
        EXPECT_NE(popup, nullptr);
        menu->addChild(popup, 40);
        // The popup joins the menu first and is then told to show its background. The one frame
        // after that gives the checks a popup that has been through an update and a draw.
        popup->showpolicyBg();
        h.frames(1);
        return popup;
    }
};

TEST_F(PrivacyPopup, ShowsTheNoticeUntilTheCrossIsTouchedAndNeverAgain) {
    velvet::RssAppsPolicy* popup = open();
    ASSERT_NE(popup->policyView, nullptr);
    EXPECT_TRUE(popup->policyView->hasText()) << "the notice is laid out";
    EXPECT_EQ(popup->policyView->pageLayout().pieces.front().text, "Privacy");
    EXPECT_NE(popup->policyView->pieceSprites().front()->textureHandle(), nullptr) << "and drawn";
    EXPECT_EQ(popup->policyView->position(), cove::Vec2(319.14f, 443.42f));
    EXPECT_EQ(popup->policyView->contentSize(), cove::Size(540, 638));

    h.tapNode("cross");  // the name scripts reach it by
    EXPECT_TRUE(h.settings().getBool("privacyload", false));
    EXPECT_EQ(popup->policyView, nullptr);
    EXPECT_EQ(h.runtime().findVisibleNode("policyView"), nullptr);
    for (cove::Sprite* s : {popup->panelSprite, popup->whiteSprite, popup->crossSprite})
        EXPECT_FALSE(s->isVisible()) << s->image();

    h.tap(kCross);  // the popup is closed: it ignores touches, the menu below still answers
    EXPECT_EQ(menu->touchTrail->position(), kCross);

    // The first close stored "privacyload", so a second popup comes up with its panel and cross
    // but without a policyView. Its cross must still work, or the empty panel could not be put
    // away.
    velvet::RssAppsPolicy* later = open();
    EXPECT_EQ(later->policyView, nullptr) << "the notice was closed once";
    EXPECT_TRUE(later->crossSprite->isVisible());
    h.tap(kCross);
    for (cove::Sprite* s : {later->panelSprite, later->whiteSprite, later->crossSprite}) EXPECT_FALSE(s->isVisible());
}

TEST_F(PrivacyPopup, ATouchOutsideTheCrossChangesNothingAndReachesTheSceneBelow) {
    velvet::RssAppsPolicy* popup = open();
    h.tap(kOutside);
    EXPECT_EQ(menu->touchTrail->position(), kOutside);
    EXPECT_FALSE(h.settings().getBool("privacyload", false));
    EXPECT_TRUE(popup->crossSprite->isVisible());
    EXPECT_NE(popup->policyView, nullptr);
}

TEST_F(PrivacyPopup, UnderTheExitDialogTheCrossDoesNothingUntilNo) {
    velvet::RssAppsPolicy* popup = open();
    h.key(cove::KeyCode::Back);
    ASSERT_TRUE(menu->exitDialog->isOpen);
    EXPECT_TRUE(vctest::drawn(h.runtime(), menu->exitDialog->textPanel));
    // The dialog covers the notice without removing it, so the cross is still drawn and the tap
    // hits its place. Neither the sprite nor the stored flag may change.
    h.tap(kCross);
    EXPECT_TRUE(vctest::drawn(h.runtime(), popup->crossSprite)) << "the notice closed under the dialog";
    EXPECT_FALSE(h.settings().getBool("privacyload", false));

    h.tap(gametest::kNo);
    // The dialog gets 1.6 s to go away after "no" before the same tap is tried again and has to
    // close the notice.
    h.seconds(1.6);
    h.tap(kCross);
    EXPECT_FALSE(popup->crossSprite->isVisible());
    EXPECT_TRUE(h.settings().getBool("privacyload", false));
}

TEST_F(PrivacyPopup, AMenuGivenAtCreationIsPutAwayForGood) {
    auto* item = cove::MenuImageItem::create(cove::Sprite::create(), nullptr, nullptr);
    cove::Menu* m = cove::Menu::create({item});
    menu->addChild(m);
    velvet::RssAppsPolicy* popup = open(m);
    EXPECT_FALSE(m->isVisible());
    EXPECT_FALSE(m->isEnabled());
    h.tap(kCross);
    EXPECT_FALSE(popup->crossSprite->isVisible());
    // The popup hid and disabled this menu when it opened. Closing the popup does not bring it
    // back.
    EXPECT_FALSE(m->isVisible());
}

// The level-up panel: "bg" centred on the popup; buttons 100 x 100 at home (170, 300),
// refresh (320, 300), next (470, 300) in design units.
void addLevelUpLayout(gametest::GameFixture& f) {
    auto button = [](const char* name, int x) {
        return R"({"name": ")" + std::string(name) + R"(", "position": [)" + std::to_string(x) +
               R"(, 120], "anchor": [0.5, 0.5], "size": [100, 100]})";
    };
    auto burst = [](const char* name) {
        return R"({"type": "emitter", "name": ")" + std::string(name) + R"(", "plist": "particles/star.plist"})";
    };
    f.layout(
        "levelUpMenu.csb",
        R"({"root": {"name": "levelUp", "size": [640, 960], "children": [{"name": "bg", "position": [320, 480],)"
        R"( "anchor": [0.5, 0.5], "size": [500, 600], "children": [)" +
            button("home", 100) + ", " + button("refresh", 250) + ", " + button("next", 400) +
            R"(, {"type": "sprite", "name": "levelNo", "position": [250, 400]}, )" + burst("particleStar1") + ", " +
            burst("particleStar2") + ", " + burst("particleStar3") +
            R"(]}]}, "timeline": {"fps": 60, "duration": 90, "animations": [{"name": "enter", "start": 0,)"
            R"( "end": 30}, {"name": "star1", "start": 31, "end": 60}, {"name": "star2", "start": 61, "end": 90}]}})");
}

constexpr cove::Vec2 kLevelHome{170, 300}, kLevelRefresh{320, 300}, kLevelNext{470, 300};

struct LevelUpPopup : gametest::GameFixture {
    velvet::MainMenu* menu = nullptr;
    void SetUp() override {
        gametest::addShellLayouts(*this);
        addLevelUpLayout(*this);
        h.start(velvet::MainMenu::createScene());
        menu = h.layer<velvet::MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    velvet::LevelUp* open(int level) {
        auto* popup = velvet::LevelUp::createLevelUp(nullptr, menu, level);
        EXPECT_NE(popup, nullptr);
        menu->addChild(popup, 40);
        h.frames(1);
        return popup;
    }
    int selections() {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise. The count runs over the whole call
        // record, so it grows through a test.
        for (const auto& c : h.audio().calls()) n += c.file == "sounds/selection.mp3";
        return n;
    }
};

TEST_F(LevelUpPopup, ShowsTheLevelsNumberPicture) {
    // The popups of earlier rounds stay on the menu, so the picture is looked up under this
    // popup's own panelNode and not by a search of the scene.
    for (int level : {1, 7, 20}) {
        velvet::LevelUp* popup = open(level);
        auto* number = dynamic_cast<cove::Sprite*>(popup->panelNode->child("levelNo"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->image(), velvet::levelNumberImage(level));
    }
    EXPECT_EQ(velvet::levelNumberImage(7), "levelupNumebrs/7.png");
}

TEST_F(LevelUpPopup, IgnoresTouchesUntilTheResultIsShown) {
    velvet::LevelUp* popup = open(3);
    h.tap(kLevelHome);
    EXPECT_EQ(selections(), 0);
    EXPECT_EQ(runningLayer(h), "MainMenu");
    EXPECT_NE(popup->parent(), nullptr) << "still open";
    // Until this call a tap on a button makes no sound and leaves the popup open. touchReady turns
    // true only once the star result has started, two frames later.
    popup->showLevel();
    EXPECT_FALSE(popup->touchReady);
    // "enter" in one frame, the star result in the next: not in the same frame, however short.
    h.frames(1);
    EXPECT_EQ(plays("levelUpMenu.csb", "enter"), 1);
    // The two counts are added because the star result is drawn at random: one of them must rise,
    // and which one does not matter here.
    EXPECT_EQ(plays("levelUpMenu.csb", "star1") + plays("levelUpMenu.csb", "star2"), 0);
    EXPECT_FALSE(popup->touchReady);
    h.frames(1);
    EXPECT_EQ(plays("levelUpMenu.csb", "star1") + plays("levelUpMenu.csb", "star2"), 1);
    EXPECT_TRUE(popup->touchReady);
    int cheers = 0;
    for (const auto& c : h.audio().calls()) cheers += c.file == "congratulation.mp3";
    EXPECT_EQ(cheers, 1);
    // This point lies outside the panel, which spans x 70 to 570 and y 180 to 780, so the sound
    // cannot come from a button.
    h.tap({600, 900});
    EXPECT_EQ(selections(), 1) << "every touch plays the selection sound once the result shows";
}

TEST_F(LevelUpPopup, OneOrTwoStarsAsTheRandomDrawSays) {
    int seen[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::srand(seed);
        int expected = std::rand() % 2 + 1;
        // The seed is set again so that the popup's draw repeats the one just made. If rand()
        // gives 5, expected is 5 % 2 + 1 = 2. This holds only while nothing else calls rand()
        // between here and the popup's own draw.
        std::srand(seed);
        velvet::LevelUp* popup = open(2);
        // Play counts carry over from earlier seeds, so each round compares against the counts
        // taken before showLevel().
        int before1 = plays("levelUpMenu.csb", "star1"), before2 = plays("levelUpMenu.csb", "star2");
        popup->showLevel();
        h.frames(4);
        EXPECT_EQ(plays("levelUpMenu.csb", "star1") - before1, expected == 1) << "seed " << seed;
        EXPECT_EQ(plays("levelUpMenu.csb", "star2") - before2, expected == 2) << "seed " << seed;
        // The first burst runs for either result, the second only for two stars, and the third
        // never runs here.
        EXPECT_TRUE(popup->starBursts[0]->isEmitting());
        EXPECT_EQ(popup->starBursts[1]->isEmitting(), expected == 2) << "seed " << seed;
        EXPECT_FALSE(popup->starBursts[2]->isEmitting());
        ++seen[expected];
        popup->removeFromParent(true);
    }
    // The sequence behind a seed depends on the C library. These two checks make sure the eight
    // seeds reached both results, otherwise one branch would pass untested.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(LevelUpPopup, RefreshAndNextCloseThePopupAndTheSceneBelowAnswersAgain) {
    for (cove::Vec2 button : {kLevelRefresh, kLevelNext}) {
        velvet::LevelUp* popup = open(5);
        popup->showLevel();
        h.frames(2);
        // The rate tap of the previous round left an address in the record, and the check below
        // expects exactly one.
        h.urls().clear();
        h.tap(button);
        EXPECT_EQ(h.runtime().findVisibleNode("bg"), nullptr) << "the popup is gone";
        EXPECT_EQ(runningLayer(h), "MainMenu");
        h.tap(gametest::kRate);
        EXPECT_EQ(h.urls().opened().size(), 1u) << "the menu's touches are back";
        h.key(cove::KeyCode::Back);
        EXPECT_TRUE(h.settings().getBool("exitVisible", false)) << "and its exit dialog's keys";
        // The second Back closes the dialog again, and two seconds pass so that the next round
        // opens its popup over a menu with no dialog.
        h.key(cove::KeyCode::Back);
        h.seconds(2);
    }
}

TEST_F(LevelUpPopup, UnderTheExitDialogItsButtonsDoNothingUntilNo) {
    velvet::LevelUp* popup = open(5);
    popup->showLevel();
    h.frames(2);
    h.key(cove::KeyCode::Back);
    ASSERT_TRUE(menu->exitDialog->isOpen);
    EXPECT_TRUE(vctest::drawn(h.runtime(), menu->exitDialog->textPanel));
    // A tap on refresh may destroy the popup, so its life is followed by a weak reference. The
    // assertion after the tap has to come before popup is used again.
    cove::Weak<velvet::LevelUp> alive(popup);
    h.tap(kLevelRefresh);
    ASSERT_FALSE(alive.expired());
    EXPECT_TRUE(vctest::drawn(h.runtime(), popup->panelNode)) << "the popup closed under the dialog";

    h.tap(gametest::kNo);
    h.seconds(1.6);
    h.tap(kLevelRefresh);
    EXPECT_TRUE(alive.expired()) << "the popup did not answer after no";
}

TEST_F(LevelUpPopup, HomeLeadsToAFreshMainMenu) {
    int switches = 0;
    // Set after the menu has started, so the first scene is not counted and switches holds only
    // what the home button causes.
    h.runtime().setSceneObserver([&](cove::Scene*) { ++switches; });
    velvet::LevelUp* popup = open(5);
    popup->showLevel();
    h.frames(2);
    h.tap(kLevelHome);
    // Tapped straight after "home", with no seconds run between: the old menu must already be deaf
    // before the new scene arrives.
    h.tap(gametest::kRate);
    EXPECT_TRUE(h.urls().opened().empty()) << "the old menu hears nothing any more";
    h.seconds(0.6);
    EXPECT_EQ(switches, 1);
    // The old layer had the same type name, so this line alone would pass without a switch. The
    // count above proves that a new scene came.
    EXPECT_EQ(runningLayer(h), "MainMenu");
    h.tap(gametest::kRate);
    EXPECT_EQ(h.urls().opened().size(), 1u);
}

}  // namespace
