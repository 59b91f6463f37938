/*
 * Tests the full-screen promotion banner: which picture it shows, when a touch opens its link, and
 * how its cross gives the screen back. Most tests put a prepared picture and settings in place
 * with ready(), build the banner alone in a scene with show(), then tap fixed points and read the
 * opened addresses, host calls and sounds. The settings must be stored before the banner is made.
 * Two further groups use the shipped layout with real image sizes, and the banner over a live main
 * menu, where the question is which of the two gets a touch.
 */
#include "game/promotion/big_banner.h"

#include <ostream>

#include "engine/render/texture_cache.h"
#include "game/app/music.h"
#include "game/launch/open_on_start.h"
#include "game/menus/main_menu.h"

#include "picture_files.h"
#include "promotion_fixture.h"

namespace {

using velvet::BigBannerPromotion;

// Screen points (the layout's root sits at the centre, 320 x 480): the picture covers
// x 50..590, y 110..890; the cross, moved and scaled by the banner, x 544..620, y 845..920.
constexpr cove::Vec2 kPicture{320, 500}, kCross{605, 905}, kBoth{560, 860}, kOutside{20, 20};

struct BigBanner : gametest::PromotionFixture {
    BigBannerPromotion* banner = nullptr;
    std::string picture;

    BigBanner() {
        // "ShowAdd" runs over frames 0 to 20, where both nodes are visible. "Empty" runs from 40
        // to 60, and the visible keys turn false at frame 60, so both nodes vanish only at its
        // very end, 20 frames or a third of a second after it starts.
        layout("promotion/BigBannerPotrate.csb", R"({"root": {"name": "banner", "children": [
              {"type": "sprite", "name": "white", "image": "promotion/banner_white.png", "position": [0, 20],
               "size": [540, 780]},
              {"name": "cross", "position": [254, 592], "anchor": [0.5, 0.5], "size": [100, 100]}]},
            "timeline": {"fps": 60, "duration": 60, "tracks": [
              {"node": "cross", "property": "visible", "keys": [{"frame": 0, "value": true}, {"frame": 59, "value": true}, {"frame": 60, "value": false}]},
              {"node": "white", "property": "visible", "keys": [{"frame": 0, "value": true}, {"frame": 59, "value": true}, {"frame": 60, "value": false}]}],
             "animations": [{"name": "ShowAdd", "start": 0, "end": 20}, {"name": "Empty", "start": 40, "end": 60}]}})");
        // The stored setting carries the full path, so the key's own ".png" ending does not have
        // to match this file's name.
        picture = h.dataDir() + "gameName0.jpg";
        const Uint32 cells[4] = {0xf29bb2, 0xb9a0e3, 0x94ddc3, 0xf5cf6b};
        gametest::writePicture(picture, 540, 780, cells);
    }
    void ready(bool downloaded, const std::string& link = "https://example.com/app") {
        h.settings().setBool("downloadBigBanner", downloaded);
        h.settings().setString("ImagePathgameName0.png", picture);
        h.settings().setString("BiggBannerlinkget0", link);
    }
    // Builds the banner straight into an empty scene. The assertion leaves only this function, so
    // a null banner would end show() before the scene starts.
    void show() {
        cove::Scene* scene = cove::Scene::create();
        banner = BigBannerPromotion::scene(0, 0);
        ASSERT_NE(banner, nullptr);
        scene->addChild(banner);
        h.start(scene);
    }
    int selectionSounds() {
        int n = 0;
        for (const auto& c : h.audio().calls()) n += c.file == "sounds/selection.mp3";
        return n;
    }
};

struct PictureCase {
    const char* what;
    bool downloaded;
    const char* file;  // written into the stored path's file; null leaves the drawn picture
    bool shown;
};

// BigBanner is already a gtest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class BigBannerPicture : public BigBanner, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BigBannerPicture, ShowsTheDownloadedPictureOnlyWhenFlaggedAndItDecodes) {
    const PictureCase& c = GetParam();
    // A null file keeps the good 540 x 780 picture from the constructor, while "" overwrites it
    // with an empty file.
    if (c.file) gametest::writeFile(picture, c.file);
    ready(c.downloaded);
    show();
    // bannerReady follows the stored flag alone. A flagged file that does not decode leaves it
    // true while the white placeholder stays, unscaled.
    EXPECT_EQ(banner->bannerReady, c.downloaded) << c.what;
    EXPECT_EQ(banner->bannerPicture->image(), c.shown ? picture : "promotion/banner_white.png") << c.what;
    EXPECT_FLOAT_EQ(banner->bannerPicture->scale(), c.shown ? 1.03f : 1.0f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Pictures, BigBannerPicture,
                         ::testing::Values(PictureCase{"downloaded", true, nullptr, true},
                                           PictureCase{"not downloaded", false, nullptr, false},
                                           PictureCase{"flagged but empty", true, "", false},
                                           PictureCase{"flagged but no picture", true, "<html>not found</html>",
                                                       false}));

TEST_F(BigBanner, ADownloadWiderThanThePictureBoundIsNotShown) {
    // A real, decodable picture, but one pixel wider than any picture the game will decode.
    const Uint32 cells[4] = {0xf29bb2, 0xb9a0e3, 0x94ddc3, 0xf5cf6b};
    // Asserted because a failed write could leave the constructor's good picture in place, and the
    // test would then be about the wrong file.
    ASSERT_TRUE(gametest::writePicture(picture, 4097, 2, cells));
    ready(true);
    show();
    EXPECT_EQ(banner->bannerPicture->image(), "promotion/banner_white.png");
}

TEST_F(BigBanner, SetUpHidesTheHostBannerAsksForTheFeedAndPlaysTheEntry) {
    server.setPage("/banner", "<portrait>x</portrait>");
    velvet::promotionFeeds().banner = server.url("/banner");
    // Without this check, an instance left over from before would make the next one pass even if
    // the banner had not created it.
    ASSERT_EQ(velvet::Promotion::s_instance, nullptr);
    show();
    EXPECT_NE(velvet::Promotion::s_instance, nullptr);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"hideAd:1"});
    EXPECT_EQ(plays("promotion/BigBannerPotrate.csb", "ShowAdd"), 1);
    EXPECT_TRUE(server.waitForRequests("/banner", 1));
    EXPECT_FLOAT_EQ(banner->closeCross->scale(), 0.75f);
    // The layout puts the cross at (254, 592) and the banner moves it. With the root at (320, 480)
    // the new place is (582, 882) on the screen, and 100 units at 0.75 give a box of 75.
    EXPECT_EQ(banner->closeCross->position(), (cove::Vec2{262, 402}));
}

struct LinkCase {
    const char* what;
    bool downloaded;
    const char* link;
    bool exitVisible;
    cove::Vec2 at;
    std::vector<std::string> opened;
};

class BigBannerLink : public BigBanner, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(BigBannerLink, TheDownloadedPictureOpensItsLinkUnlessTheExitDialogIsUp) {
    const LinkCase& c = GetParam();
    ready(c.downloaded, c.link);
    h.settings().setBool("exitVisible", c.exitVisible);
    show();
    h.tap(c.at);
    EXPECT_EQ(h.urls().opened(), c.opened) << c.what;
    // The sound belongs to the touch and not to the link, so it plays once even for a tap outside
    // the picture or one that opens nothing.
    EXPECT_EQ(selectionSounds(), 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Links, BigBannerLink,
    ::testing::Values(LinkCase{"opens", true, "https://example.com/app", false, kPicture, {"https://example.com/app"}},
                      LinkCase{"picture not downloaded", false, "https://example.com/app", false, kPicture, {}},
                      LinkCase{"exit dialog open", true, "https://example.com/app", true, kPicture, {}},
                      LinkCase{"empty link", true, "", false, kPicture, {}},
                      LinkCase{
                          "a link that is no web or store address", true, "javascript:alert(1)", false, kPicture, {}},
                      LinkCase{"a link that would be read as an option", true, "--help", false, kPicture, {}},
                      LinkCase{"outside the picture", true, "https://example.com/app", false, kOutside, {}},
                      LinkCase{"a touch on the cross where it lies on the picture only closes",
                               true,
                               "https://example.com/app",
                               false,
                               kBoth,
                               {}}));

TEST_F(BigBanner, TheCrossHidesTheBannerAsksForTheHostBannerAndReopensTheGateHalfASecondLater) {
    ready(true);
    show();
    // The gate starts closed, so the later change to true can only come from the cross.
    h.settings().setBool("touchState", false);
    h.tap(kCross);
    EXPECT_EQ(plays("promotion/BigBannerPotrate.csb", "Empty"), 1);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"hideAd:1", "loadAd:1", "showAd:1"}));
    EXPECT_TRUE(h.urls().opened().empty()) << "the cross alone opens nothing";
    h.seconds(0.4);
    EXPECT_FALSE(h.settings().getBool("touchState", true));
    // Together with the 0.4 s above this reaches the half second at which the gate opens.
    h.seconds(0.1);
    EXPECT_TRUE(h.settings().getBool("touchState", false));

    h.seconds(1.0);  // "Empty" has hidden both
    h.tap(kCross);
    h.tap(kPicture);
    // Still the three calls from before: a hidden cross asks the host for nothing. The three
    // sounds below are the two taps on the cross and the one on the picture.
    EXPECT_EQ(hostCalls().size(), 3u);
    EXPECT_TRUE(h.urls().opened().empty());
    EXPECT_EQ(selectionSounds(), 3) << "every touch begin plays the selection sound";
}

// The cross's reopening is asked through the shared gate: while the exit dialog holds it, the
// banner's timer does not open the scene below; the opening comes when the dialog lets go.
TEST_F(BigBanner, TheCrossReopeningWaitsForTheExitDialogsHold) {
    ready(true);
    show();
    h.settings().setBool("touchState", false);
    h.tap(kCross);
    // A plain node is enough to stand for the dialog, since the hold is taken in the name of a
    // node.
    cove::Node* dialog = cove::Node::create();
    banner->addChild(dialog);
    velvet::holdSceneTouch(*dialog);
    // Twice the banner's half second, so its request to open has come and is waiting behind the
    // hold.
    h.seconds(1.0);
    EXPECT_FALSE(h.settings().getBool("touchState", true)) << "opened under the dialog";
    // The release itself opens the gate. No time passes before the next check, so the opening
    // cannot come from a later timer.
    EXPECT_TRUE(velvet::releaseSceneTouch(*dialog));
    EXPECT_TRUE(h.settings().getBool("touchState", false));
}

TEST_F(BigBanner, TheAdReturnCheckPollsUntilTheOverlayHasClosed) {
    show();
    h.seconds(4.1);
    // Exactly one action is left on the banner after 4.1 s, the repeated check. It ends within 2.1
    // s once "BigBannerload" is stored.
    EXPECT_EQ(h.runtime().actions().runningCount(banner), 1u) << "still polling";
    h.settings().setBool("BigBannerload", true);
    h.seconds(2.1);
    EXPECT_EQ(h.runtime().actions().runningCount(banner), 0u);
}

}  // namespace

namespace {

// The layout and pictures the game ships, rather than the test's own, with real image sizes.
struct ShippedBigBanner : BigBanner {
    // The base constructor has already given a layout under this name, so the shipped one must
    // come second to be the one the banner is built from.
    ShippedBigBanner() {
        layout("promotion/BigBannerPotrate.csb", fileText(VC_ASSET_DIR "/promotion/BigBannerPotrate.csb"));
    }
    // The downloaded picture is stored with an absolute path and is used as it is. Other names are
    // taken relative to the asset directory. The test on the first character needs a non-empty
    // name.
    cove::TextureCache textures{
        [](const std::string& name) { return name.front() == '/' ? name : std::string(VC_ASSET_DIR "/") + name; }};
};

TEST_F(ShippedBigBanner, TheCrossSitsBesideThePictureAndEmptyHidesBothAfterTheTouch) {
    ready(true);
    show();
    h.seconds(0.6);  // "ShowAdd" is over
    ASSERT_TRUE(banner->closeCross->isVisible());
    ASSERT_TRUE(banner->bannerPicture->isVisible());
    const cove::Rect cross = banner->closeCross->boundingBox(), picture = banner->bannerPicture->boundingBox();
    EXPECT_NEAR(picture.size.width, 540 * 1.03f, 1.0f) << "the downloaded picture, a little enlarged";
    EXPECT_NEAR(cross.size.width, 75.0f, 1.0f);
    EXPECT_FALSE(cross.intersects(picture)) << "closing must not also open the link";
    // The boxes are in the units of the layout's root, which sits at the centre of the 640 x 960
    // screen, so the side edges are at -320 and 320 and the top is at 480.
    EXPECT_GE(cross.minX(), -320.0f);
    EXPECT_LE(cross.maxX(), 320.0f);
    EXPECT_LE(cross.maxY(), 480.0f) << "the cross stays on the screen";

    h.tapNode("cross");
    EXPECT_TRUE(h.urls().opened().empty());
    EXPECT_TRUE(banner->bannerPicture->isVisible()) << "\"Empty\" hides the picture over its frames";
    h.seconds(0.5);
    EXPECT_FALSE(banner->closeCross->isVisible());
    EXPECT_FALSE(banner->bannerPicture->isVisible());
}

}  // namespace

namespace {

// The banner as `--open bigbanner` lays it over the main menu, its downloads over before the
// first frame. Whatever opens the menu's gate while the banner is up, the menu's own listener
// (which takes a touch before any all-at-once listener) must not get the banner's touches.
struct BannerOverMenuCase {
    const char* what;
    bool storedPromotion;  // an earlier launch left the exit dialog's promoted apps
    bool dialogCycle;      // the exit dialog opened and closed under the banner
};
// gtest prints a parameter through this operator when a case fails. It finds it by the type's
// namespace, so it has to stay in the same one.
std::ostream& operator<<(std::ostream& out, const BannerOverMenuCase& c) { return out << c.what; }

class BannerOverMenu : public BigBanner, public ::testing::WithParamInterface<BannerOverMenuCase> {
public:
    // Looks for the banner among the direct children of the running scene, since here it is made
    // by openOnStart and not by show(), which leaves the banner member null. Gives null when there
    // is no scene or no banner yet.
    BigBannerPromotion* banner_() {
        cove::Scene* scene = h.runtime().runningScene();
        if (!scene) return nullptr;
        for (const auto& child : scene->children())
            if (auto* b = dynamic_cast<BigBannerPromotion*>(child.get())) return b;
        return nullptr;
    }
};

TEST_P(BannerOverMenu, HoldsTheTouchesUntilItsCrossIsTouched) {
    const BannerOverMenuCase& c = GetParam();
    gametest::addShellLayouts(*this);
    // The addresses are put together at run time from the server's own url(). Portrait and
    // landscape name the same picture, so the result does not depend on which one is fetched.
    server.setPage("/banner", "<portrait>" + server.url("/p.png") + "</portrait><landscape>" + server.url("/p.png") +
                                  "</landscape><link>https://example.com/app</link>");
    server.setPage("/p.png", fileText(picture));
    velvet::promotionFeeds().banner = server.url("/banner");
    // Stored before the menu is created, because the exit dialog is built from these values
    // together with the menu.
    if (c.storedPromotion) {
        gametest::writeSheet(h.dataDir() + "sheet.png");
        h.settings().setString("rulesExitMetaResponce", "<ids>A,B,C,D</ids><img>U</img>");
        h.settings().setString("exitImagePath", h.dataDir() + "sheet.png");
        h.settings().setBool("downloadExitImageComplete", true);
    }
    // As a launch does it: the menu, the feeds, then the banner, whose feed and pictures all
    // arrive before the first frame.
    h.start(velvet::MainMenu::createScene());
    velvet::startPromotionFeeds();
    ASSERT_TRUE(velvet::openOnStart("bigbanner"));
    // Pumping handles the network answers without moving the simulated clock, which is why the
    // time can still be 0.0 afterwards.
    ASSERT_TRUE(pump([&] { return h.runtime().findVisibleNode("white") != nullptr; })) << c.what;
    ASSERT_EQ(h.now(), 0.0) << "no frame has run";
    ASSERT_TRUE(banner_() && banner_()->bannerReady) << c.what;
    if (c.dialogCycle) {
        // The first Back opens the exit dialog and the second closes it. Its release of the gate
        // must not hand the banner's touches to the menu.
        h.key(cove::KeyCode::Back);
        h.key(cove::KeyCode::Back);
    }
    h.seconds(4);            // past the menu's set-up and any reopening of the gate
    h.tap(gametest::kPlay);  // the menu's play button, under the banner's picture
    h.seconds(1);
    EXPECT_EQ(sceneLayer(), "MainMenu") << c.what;
    // The tap meant for the play button went to the banner: the scene stayed and the link opened
    // once.
    EXPECT_EQ(h.urls().opened(), std::vector<std::string>{"https://example.com/app"}) << c.what;

    h.tap(kCross);
    h.seconds(1);
    // The same point as before the cross. This time the tap must reach the play button, and the
    // count of opened addresses must stay at one, since the hidden picture no longer takes
    // touches.
    h.tap(gametest::kPlay);
    h.seconds(1);
    EXPECT_EQ(sceneLayer(), "GamePlaySceneLevelSelection") << c.what << ": after the cross the menu answers";
    EXPECT_EQ(h.urls().opened().size(), 1u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Gates, BannerOverMenu,
                         ::testing::Values(BannerOverMenuCase{"nothing else", false, false},
                                           BannerOverMenuCase{"the dialog built from an earlier launch's promoted apps",
                                                              true, false},
                                           BannerOverMenuCase{"the exit dialog opened and closed", false, true}));

}  // namespace
