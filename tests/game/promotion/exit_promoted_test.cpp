/*
 * Drives the exit dialog that offers two apps cut from a four-cell sheet. make() stores the feed,
 * the sheet path and the download flag and starts a station, whose dialog is then still unbuilt.
 * build() goes on to hand that dialog a 200 answer directly, without a server, upon which it reads
 * the feed and adds the tiles. From there the Back key opens and closes the dialog, and an opening
 * rolls the row of cells and apps on show. The last test takes the whole path over the local
 * server instead.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <set>

#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/placeholder.h"
#include "picture_files.h"
#include "promotion_fixture.h"

namespace {

using velvet::exitMenu;

// A plain 200 answer for the tests that call onHttpRequestCompleted themselves. It is const, so a
// test that needs another status changes a copy.
const cove::HttpResponse kOk = [] {
    cove::HttpResponse r;
    r.succeeded = true;
    r.status = 200;
    return r;
}();

// One feed text with the four app ids and the sheet address the dialog must read from it; a part
// that cannot be read is expected as an empty string.
struct ParseCase {
    const char* what;
    const char* feed;
    const char* id1;
    const char* id2;
    const char* id3;
    const char* id4;
    const char* url;
};

// The dialog of a station, made with "downloadExitImageComplete" already true.
struct PromotedDialog : gametest::PromotionFixture {
    exitMenu* dialog = nullptr;
    std::string sheet;

    PromotedDialog() {
        gametest::addShellLayouts(*this);
        // A panel of the real size, centred on the dialog: its corner at (60, 270) on screen.
        layout("exitMenu.csb",
               R"({"root": {"name": "dialog", "children": [{"name": "text", "anchor": [0.5, 0.5], "size": [520, 420],
                   "children": [{"name": "no", "position": [160, 30], "anchor": [0.5, 0.5], "size": [120, 60]},
                                {"name": "yes", "position": [360, 30], "anchor": [0.5, 0.5], "size": [120, 60]}]}]},
                   "timeline": {"fps": 60, "duration": 61, "animations": [{"name": "exitIn", "start": 0, "end": 30},
                                                                         {"name": "exitOut", "start": 31, "end": 61}]}})");
        h.settings().setInt("useCase", 0);
        sheet = h.dataDir() + "sheet.png";
        gametest::writeSheet(sheet);
    }
    // Leaves the dialog made but not built: layoutRoot stays null until an answer arrives or the
    // wait runs out. The settings are written before the scene is created, and an empty sheetPath
    // leaves exitImagePath unset.
    void make(const std::string& feed, const std::string& sheetPath) {
        h.settings().setString("rulesExitMetaResponce", feed);
        if (!sheetPath.empty()) h.settings().setString("exitImagePath", sheetPath);
        h.settings().setBool("downloadExitImageComplete", true);
        h.start(velvet::StationPlaceholder::createScene("face spa"));
        dialog = h.layer<velvet::StationPlaceholder>()->exitDialog;
        ASSERT_NE(dialog, nullptr);
    }
    // The build happens inside the call, so a test can look at the ids and tiles without running a
    // frame first.
    void build(const std::string& feed, const std::string& sheetPath) {
        make(feed, sheetPath);
        dialog->onHttpRequestCompleted(nullptr, &kOk);
    }
    // The frame lets the posted key reach the dialog before the caller looks at it.
    void release(cove::KeyCode k) {
        h.runtime().postKey(k, false);
        h.frames(1);
    }
    // The row is rolled at each opening, so a wrong one is closed with a second Back and tried
    // again. On success the dialog is left open on the wanted row. With equal odds for the two
    // rows, 64 misses in a row have a chance of 1 in 2^64.
    void openWithRow(int row) {
        for (int i = 0; i < 64; ++i) {
            release(cove::KeyCode::Back);
            if (dialog->promoRow == row) return;
            release(cove::KeyCode::Back);
        }
        FAIL() << "row " << row << " never came up";
    }
    const std::vector<std::string>& opened() { return h.urls().opened(); }
};

class ExitFeedParse : public PromotedDialog, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ExitFeedParse, GivesTheFourIdsAndTheSheetAddress) {
    const ParseCase& c = GetParam();
    build(c.feed, sheet);
    EXPECT_EQ(dialog->promoAppId1, c.id1) << c.what;
    EXPECT_EQ(dialog->promoAppId2, c.id2) << c.what;
    EXPECT_EQ(dialog->promoAppId3, c.id3) << c.what;
    EXPECT_EQ(dialog->promoAppId4, c.id4) << c.what;
    EXPECT_EQ(dialog->exitImageUrl, c.url) << c.what;
}

// The commas cut the normal form into four pieces, the last of which holds D, the closing ids mark
// and the image part. The fourth id ends at that closing mark, so a,b,c,d without marks gives no
// fourth id, while the first three need none. The last feed makes 4 + 7 = 11 pieces, and those
// past the fourth change nothing.
INSTANTIATE_TEST_SUITE_P(
    Feeds, ExitFeedParse,
    ::testing::Values(
        ParseCase{"the normal form", "<ids>A,B,C,D</ids><img>http://u/s.png</img>", "A", "B", "C", "D", "http://u/s.png"},
        ParseCase{"what the splash scene stores", "NULL", "NULL", "", "", "", ""},
        ParseCase{"no marks", "a,b,c,d", "a", "b", "c", "", ""},
        ParseCase{"two pieces", "<ids>x,y", "x", "y", "", "", ""},
        ParseCase{"the last of several images", "<ids>A,B,C,D</ids><img>u1</img>u2</img>", "A", "B", "C", "D", "u2"},
        ParseCase{"more than nine pieces", "<ids>A,B,C,D</ids>,5,6,7,8,9,10,11", "A", "B", "C", "D", ""}));

// The table holds the pieces as cut at the commas, so piece 0 still carries the opening ids mark
// that promoAppId1 no longer has.
TEST_F(PromotedDialog, TheNormalFormFillsTheFeedTableInOrder) {
    build("<ids>A,B,C,D</ids><img>U</img>", sheet);
    EXPECT_EQ(dialog->feedFields[0], "<ids>A");
    EXPECT_EQ(dialog->feedFields[1], "B");
    EXPECT_EQ(dialog->feedFields[2], "C");
    EXPECT_EQ(dialog->feedFields[3], "U</img>") << "piece 3 keeps what follows the image mark";
    EXPECT_EQ(dialog->feedFields[4], "");
}

// Three stages: before an answer the dialog has no layout and Back does not open it; after
// kPromoBuildWaitSeconds it builds itself without tiles; from then on even a good answer is
// ignored, so an open dialog is not rebuilt under the player.
TEST_F(PromotedDialog, UnbuiltItIgnoresTheBackKeyThenFallsBackToThePlainDialog) {
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    EXPECT_EQ(dialog->layoutRoot, nullptr);
    release(cove::KeyCode::Back);
    EXPECT_FALSE(dialog->isOpen);

    h.seconds(exitMenu::kPromoBuildWaitSeconds);
    ASSERT_NE(dialog->layoutRoot, nullptr);
    EXPECT_EQ(dialog->promoTile1, nullptr);
    EXPECT_TRUE(h.settings().getBool("touchState", false)) << "the plain build opens the gate";
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen);

    dialog->onHttpRequestCompleted(nullptr, &kOk);  // a build that comes too late changes nothing
    EXPECT_EQ(dialog->promoTile1, nullptr);
}

class PromotedDialogAnswer : public PromotedDialog, public ::testing::WithParamInterface<long> {};

// The answer is a copy of kOk, so succeeded stays true and the status alone leads to the plain
// build. Even 204, a success code in HTTP, is not taken for 200.
TEST_P(PromotedDialogAnswer, NoAnswerOrAnotherStatusBuildsThePlainDialogWithTheGateOpen) {
    cove::HttpResponse answer = kOk;
    answer.status = GetParam();
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    h.settings().setBool("touchState", false);
    dialog->onHttpRequestCompleted(nullptr, GetParam() < 0 ? nullptr : &answer);
    EXPECT_NE(dialog->layoutRoot, nullptr);
    EXPECT_EQ(dialog->promoTile1, nullptr);
    EXPECT_TRUE(h.settings().getBool("touchState", false));
}

// -1 stands for no answer at all.
INSTANTIATE_TEST_SUITE_P(Answers, PromotedDialogAnswer, ::testing::Values(-1L, 0L, 404L, 204L));

// Unlike the plain build, this one leaves the touch gate as it found it. The gate is closed just
// before the answer, since a value of true from earlier could hide the difference.
TEST_F(PromotedDialog, TheBuildLeavesTheGateAndGivesTwoTilesOfTheSheet) {
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    h.settings().setBool("touchState", false);
    dialog->onHttpRequestCompleted(nullptr, &kOk);
    EXPECT_FALSE(h.settings().getBool("touchState", true));
    ASSERT_NE(dialog->promoTile1, nullptr);
    ASSERT_NE(dialog->promoTile2, nullptr);
    EXPECT_EQ(dialog->promoTile1->image(), sheet);
    EXPECT_EQ(dialog->promoTile1->name(), "promo1");
    EXPECT_EQ(dialog->promoTile2->name(), "promo2");
    EXPECT_EQ(dialog->promoTile1->parent(), dialog->textPanel) << "the tiles leave the screen with the panel";
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen);
}

// Off screen between showings the panel is hidden: its pictures are decoded when it drops in and
// freed once it has left again, and the next opening shows them again.
TEST_F(PromotedDialog, ThePanelsPicturesAreDecodedWhenItDropsInAndFreedOnceItHasLeft) {
    // Full paths resolve to themselves and other names to an empty path, so the decodes counted
    // below are those of the sheet.
    cove::TextureCache cache([](const std::string& name) { return name.rfind('/', 0) == 0 ? name : std::string(); });
    std::unique_ptr<cove::Renderer> renderer = cove::Renderer::createOffscreen(cache);
    // The runtime belongs to the fixture and outlives the cache and the renderer, which are locals
    // of the test. Declared after them, this guard is destroyed first and unhooks both, also when
    // an ASSERT leaves the test early.
    struct Drawing {
        cove::Runtime& rt;
        ~Drawing() {
            rt.setDrawer(nullptr);
            rt.setAlwaysDraw(false);
            rt.services().textures = nullptr;
        }
    } drawing{h.runtime()};
    h.runtime().services().textures = &cache;
    h.runtime().setDrawer(renderer.get());
    h.runtime().setAlwaysDraw(true);
    build("<ids>A,B,C,D</ids><img>U</img>", sheet);
    ASSERT_NE(dialog->promoTile1, nullptr);
    // The counter belongs to the class and not to this cache, so the test compares with its value
    // at this point rather than with zero.
    const std::size_t decodes = cove::TextureCache::decodesStarted();
    h.frames(3);
    EXPECT_FALSE(dialog->textPanel->isVisible());
    EXPECT_EQ(cove::TextureCache::decodesStarted(), decodes) << "never shown: never decoded";

    for (std::size_t opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        release(cove::KeyCode::Back);
        h.frames(2);
        // A weak reference watches the texture without keeping it alive, so it can tell when the
        // last owner has let go. Two tiles show the sheet, yet an opening adds one decode: they
        // share the texture.
        cove::Weak<cove::Texture> shown(dynamic_cast<cove::Texture*>(dialog->promoTile1->textureHandle()));
        ASSERT_NE(shown.get(), nullptr) << "drawn while open";
        EXPECT_EQ(cove::TextureCache::decodesStarted(), decodes + opening);
        release(cove::KeyCode::Back);
        h.seconds(1);
        EXPECT_FALSE(dialog->textPanel->isVisible());
        EXPECT_TRUE(shown.expired()) << "freed once the panel has left";
    }
}

class PromotedDialogSheet : public PromotedDialog, public ::testing::WithParamInterface<const char*> {};

// The empty path and the text NULL are passed on as they are, while file names get the data folder
// in front. The ids are read in each case; it is the tiles that need a sheet that decodes.
TEST_P(PromotedDialogSheet, AMissingNullOrBrokenSheetGivesThePlainPanel) {
    gametest::writeFile(h.dataDir() + "broken.png", "not a picture");
    const std::string path = GetParam();
    build("<ids>A,B,C,D</ids><img>U</img>", path.empty() || path == "NULL" ? path : h.dataDir() + path);
    EXPECT_NE(dialog->layoutRoot, nullptr);
    EXPECT_EQ(dialog->promoTile1, nullptr);
    EXPECT_EQ(dialog->promoAppId1, "A");
}

// "" leaves the key unset; the others are file names in the data folder.
INSTANTIATE_TEST_SUITE_P(Sheets, PromotedDialogSheet, ::testing::Values("", "NULL", "absent.png", "broken.png"));

// Row 1 starts 200 pixels down the sheet, so its tiles show (0, 200, 200, 200) and (200, 200, 200,
// 200). The rolls are random, hence 24 openings before both rows are expected: with equal odds one
// of them would be missing about once in eight million runs.
TEST_F(PromotedDialog, EachOpeningRollsTheRowAndTheTilesShowItsCells) {
    build("<ids>A,B,C,D</ids><img>U</img>", sheet);
    std::set<int> rows;
    for (int i = 0; i < 24; ++i) {
        release(cove::KeyCode::Back);
        const float top = 200.0f * static_cast<float>(dialog->promoRow);
        EXPECT_EQ(dialog->promoTile1->region(), (cove::Rect{0, top, 200, 200}));
        EXPECT_EQ(dialog->promoTile2->region(), (cove::Rect{200, top, 200, 200}));
        rows.insert(dialog->promoRow);
        release(cove::KeyCode::Back);
    }
    EXPECT_EQ(rows, (std::set<int>{0, 1}));
}

struct TileCase {
    int row;
    const char* tile;
    const char* opens;
};

class PromotedTile : public PromotedDialog, public ::testing::WithParamInterface<TileCase> {};

// Row and tile together pick the app: row 0 holds the first two ids, row 1 the last two.
// openWithRow may have opened and closed the dialog several times, so the plays are compared with
// each other and not with 1; equal counts mean that the tap's own closing was played.
TEST_P(PromotedTile, OpensItsAppsStorePageAndClosesTheDialog) {
    const TileCase& c = GetParam();
    build("<ids>app.one,app.two,app.three,app.four</ids><img>U</img>", sheet);
    h.seconds(1.1);  // past the touch lock
    openWithRow(c.row);
    h.tapNode(c.tile);
    EXPECT_FALSE(dialog->isOpen);
    EXPECT_EQ(opened(), std::vector<std::string>{std::string("market://details?id=") + c.opens});
    EXPECT_EQ(plays("exitMenu.csb", "exitOut"), plays("exitMenu.csb", "exitIn"));
    h.seconds(1.5);
    EXPECT_TRUE(h.settings().getBool("touchState", false));
    EXPECT_FALSE(h.settings().getBool("exitVisible", true));
}

INSTANTIATE_TEST_SUITE_P(Rows, PromotedTile,
                         ::testing::Values(TileCase{0, "promo1", "app.one"}, TileCase{0, "promo2", "app.two"},
                                           TileCase{1, "promo1", "app.three"}, TileCase{1, "promo2", "app.four"}));

// Row 0 is needed because there the first tile stands for the first id, which is empty. The tapped
// point (210, 485) is (150, 215) inside the panel, whose corner lies at (60, 270).
TEST_F(PromotedDialog, ATileWithNoIdIsHiddenAndOpensNothing) {
    build("<ids>,B,C,D</ids><img>U</img>", sheet);
    h.seconds(1.1);
    openWithRow(0);
    EXPECT_FALSE(dialog->promoTile1->isVisible());
    EXPECT_TRUE(dialog->promoTile2->isVisible());
    h.tap({210, 485});  // where the first tile would be
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(dialog->isOpen);
}

// Both odd ids sit in row 0, so one opening covers them. They are not empty, so unlike the tile in
// the test above these are not hidden for want of an id.
TEST_F(PromotedDialog, AnIdThatIsNoPackageNameIsRefusedByTheAddressCheck) {
    build("<ids>a b;rm -rf,--help,C,D</ids><img>U</img>", sheet);
    h.seconds(1.1);
    openWithRow(0);
    h.tapNode("promo1");
    h.tapNode("promo2");
    EXPECT_TRUE(opened().empty());
}

// The download starts before the dialog is made and the sheet is held back for 200 ms, so the
// dialog has to wait although the stored flag says true. make() stores an empty feed, so the id D
// can only come from the server's answer. pump() keeps game time still, so the timed plain build
// cannot come first.
TEST_F(PromotedDialog, ADialogMadeWhileTheSheetDownloadsIsBuiltWhenItArrives) {
    server.setPage("/exit", "<ids>A,B,C,D</ids><img>" + server.url("/sheet.png") + "</img>");
    server.setPage("/sheet.png", fileText(sheet), std::chrono::milliseconds(200));
    velvet::promotionFeeds().exit = server.url("/exit");
    client().callForExitApps();
    make("", "");  // an earlier launch left the flag true
    ASSERT_TRUE(pump([&] { return dialog->layoutRoot != nullptr; }));
    ASSERT_NE(dialog->promoTile1, nullptr);
    EXPECT_EQ(dialog->promoAppId4, "D");
    EXPECT_EQ(dialog->promoTile1->image(), h.dataDir() + "exitImageSheet.png");
}

}  // namespace
