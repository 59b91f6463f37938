/*
 * Drives a station's exit dialog from the outside: each test stores a feed, a sheet path and a
 * completion flag, starts the scene, then works the dialog with the back key and taps. The store
 * has to be filled before the scene starts, because the dialog is built from it at the scene's
 * entry. Later tests put a local HTTP server behind the promotion client, so that a new feed and
 * sheet arrive while the dialog is already up. Checks read the dialog's own fields, the settings
 * and the list of opened addresses.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/placeholder.h"
#include "picture_files.h"
#include "promotion_fixture.h"

namespace {

using velvet::exitMenu;

// One stored feed with the four ids and the sheet address the dialog should hold after reading it;
// `what` only labels a failure.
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
    // Borrowed from the running station scene; null until make() has started it.
    exitMenu* dialog = nullptr;
    // Full path of the 400 x 400 sheet, written to the data folder for each test before any scene
    // starts.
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
    // An empty `sheetPath` leaves "exitImagePath" unset, which is a different case from storing a
    // path. The flag is stored as true whatever the feed holds, so a test that needs it false has
    // to fill the store itself. Returns void because ASSERT_NE needs that.
    void make(const std::string& feed, const std::string& sheetPath) {
        h.settings().setString("rulesExitMetaResponce", feed);
        if (!sheetPath.empty()) h.settings().setString("exitImagePath", sheetPath);
        h.settings().setBool("downloadExitImageComplete", true);
        h.start(velvet::StationPlaceholder::createScene("face spa"));
        dialog = h.layer<velvet::StationPlaceholder>()->exitDialog;
        ASSERT_NE(dialog, nullptr);
    }
    // The dialog as the player meets it: its node and every parent shown.
    static bool drawn(const cove::Node* n) {
        // Climbs to the root, since one hidden or fully transparent parent is enough to hide the
        // node. A null node skips the loop and gives true, so the pointer needs its own check.
        for (; n; n = n->parent())
            if (!n->isVisible() || n->opacity() == 0) return false;
        return true;
    }
    // Posts the key with `false` and runs one frame, so that the dialog has handled it before the
    // caller looks.
    void release(cove::KeyCode k) {
        h.runtime().postKey(k, false);
        h.frames(1);
    }
    // Expects a closed dialog. The first back key opens it and rolls a row; if it is the wrong row
    // the second key closes it for another try. Returning between the two leaves the dialog open
    // on the wanted row.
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

// WithParamInterface rather than TestWithParam: PromotedDialog already brings in ::testing::Test,
// and a second copy of that base would be ambiguous.
class ExitFeedParse : public PromotedDialog, public ::testing::WithParamInterface<ParseCase> {};

// Goes through the settings and a built dialog instead of calling the reader. The ids are checked
// even for feeds with too few of them to give tiles.
TEST_P(ExitFeedParse, GivesTheFourIdsAndTheSheetAddress) {
    const ParseCase& c = GetParam();
    make(c.feed, sheet);
    EXPECT_EQ(dialog->promoAppId1, c.id1) << c.what;
    EXPECT_EQ(dialog->promoAppId2, c.id2) << c.what;
    EXPECT_EQ(dialog->promoAppId3, c.id3) << c.what;
    EXPECT_EQ(dialog->promoAppId4, c.id4) << c.what;
    EXPECT_EQ(dialog->exitImageUrl, c.url) << c.what;
}

// The fourth id depends on the marks: "a,b,c,d" gives a, b and c but no fourth, while
// "<ids>A,B,C,D</ids>" gives D. The opening mark is dropped from the first id even when nothing
// closes it, as "<ids>x,y" shows.
INSTANTIATE_TEST_SUITE_P(Feeds, ExitFeedParse,
                         ::testing::Values(ParseCase{"the normal form", "<ids>A,B,C,D</ids><img>http://u/s.png</img>",
                                                     "A", "B", "C", "D", "http://u/s.png"},
                                           ParseCase{"what the splash scene stores", "NULL", "NULL", "", "", "", ""},
                                           ParseCase{"no marks", "a,b,c,d", "a", "b", "c", "", ""},
                                           ParseCase{"two pieces", "<ids>x,y", "x", "y", "", "", ""},
                                           ParseCase{"the last of several images",
                                                     "<ids>A,B,C,D</ids><img>u1</img>u2</img>", "A", "B", "C", "D",
                                                     "u2"},
                                           ParseCase{"more than nine pieces", "<ids>A,B,C,D</ids>,5,6,7,8,9,10,11", "A",
                                                     "B", "C", "D", ""}));

// The table holds the pieces between commas with their marks, unlike the cleaned ids: piece 0 is
// "<ids>A" where promoAppId1 is "A". Cutting at commas makes piece 3 "D</ids><img>U</img>", of
// which only the part after the image mark stays.
TEST_F(PromotedDialog, TheNormalFormFillsTheFeedTableInOrder) {
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    EXPECT_EQ(dialog->feedFields[0], "<ids>A");
    EXPECT_EQ(dialog->feedFields[1], "B");
    EXPECT_EQ(dialog->feedFields[2], "C");
    EXPECT_EQ(dialog->feedFields[3], "U</img>") << "piece 3 keeps what follows the image mark";
    EXPECT_EQ(dialog->feedFields[4], "");
}

TEST_F(PromotedDialog, TheBuildOpensTheGateAndGivesTwoTilesOfTheSheet) {
    // Stored as false first, so that the true read below can only come from the build.
    h.settings().setBool("touchState", false);
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    EXPECT_TRUE(h.settings().getBool("touchState", false)) << "built at the scene's entry, like the plain one";
    ASSERT_NE(dialog->promoTile1, nullptr);
    ASSERT_NE(dialog->promoTile2, nullptr);
    EXPECT_EQ(dialog->promoTile1->image(), sheet);
    EXPECT_EQ(dialog->promoTile1->name(), "promo1");
    EXPECT_EQ(dialog->promoTile2->name(), "promo2");
    EXPECT_EQ(dialog->promoTile1->parent(), dialog->textPanel) << "the tiles leave the screen with the panel";
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen);
    EXPECT_TRUE(drawn(dialog->promoTile1));
    EXPECT_TRUE(drawn(dialog->promoTile2));
}

// Off screen between showings the panel is hidden: its pictures are decoded when it drops in and
// freed once it has left again, and the next opening shows them again.
TEST_F(PromotedDialog, ThePanelsPicturesAreDecodedWhenItDropsInAndFreedOnceItHasLeft) {
    // Accepts names that start with a slash and gives an empty string for others, which keeps the
    // decode counts below to the sheet in the data folder.
    cove::TextureCache cache([](const std::string& name) { return name.rfind('/', 0) == 0 ? name : std::string(); });
    std::unique_ptr<cove::Renderer> renderer = cove::Renderer::createOffscreen(cache);
    // Takes the cache and renderer back out of the runtime, which outlives this test body.
    // Declared after both, it is destroyed before them, also when an ASSERT returns early.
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
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
    ASSERT_NE(dialog->promoTile1, nullptr);
    // The counter is static and shared by every cache, so the checks compare with this starting
    // value.
    const std::size_t decodes = cove::TextureCache::decodesStarted();
    h.frames(3);
    EXPECT_FALSE(dialog->textPanel->isVisible());
    EXPECT_EQ(cove::TextureCache::decodesStarted(), decodes) << "never shown: never decoded";

    // The second round shows that the texture was really freed: the count goes to 1 and then 2
    // above the start. Both tiles cut from one sheet, so an opening costs one decode.
    for (std::size_t opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        release(cove::KeyCode::Back);
        h.frames(2);
        // A weak reference, because a strong one would keep the texture alive and expired() could
        // never turn true.
        cove::Weak<cove::Texture> shown(dynamic_cast<cove::Texture*>(dialog->promoTile1->textureHandle()));
        ASSERT_NE(shown.get(), nullptr) << "drawn while open";
        EXPECT_EQ(cove::TextureCache::decodesStarted(), decodes + opening);
        release(cove::KeyCode::Back);
        // Covers the leaving animation: frames 31 to 61 at 60 fps take half a second.
        h.seconds(1);
        EXPECT_FALSE(dialog->textPanel->isVisible());
        EXPECT_TRUE(shown.expired()) << "freed once the panel has left";
    }
}

// What an earlier launch may have left in the store, and whether the dialog should then show its
// tiles.
struct StoredCase {
    const char* what;
    bool flag;  // "downloadExitImageComplete"
    const char* feed;
    const char* sheet;  // a file name in the data folder ("" leaves the key unset, "NULL" as the splash stores)
    bool promoted;
};
// Lets GoogleTest print a failing parameter by its label instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const StoredCase& c) { return out << c.what; }

class PromotedDialogStored : public PromotedDialog, public ::testing::WithParamInterface<StoredCase> {};

// Whatever is stored, the back key at the scene's first frame opens a dialog that answers: with
// the tiles when the stored feed and sheet can be shown, plain when they cannot.
TEST_P(PromotedDialogStored, TheBackKeyAtTheFirstFrameOpensTheDialogTheStoreAllows) {
    // Fills the store by hand, since make() would force the flag to true.
    const StoredCase& c = GetParam();
    gametest::writeFile(h.dataDir() + "broken.png", "not a picture");
    const Uint32 cells[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    // Two columns and two rows of 200 need 400 each way. 398 is too narrow for the second column,
    // and a height of 300 cuts row 1, which runs from 200 to 400.
    gametest::writePicture(h.dataDir() + "small.png", 398, 400, cells);
    gametest::writePicture(h.dataDir() + "short.png", 400, 300, cells);
    const std::string name = c.sheet;
    h.settings().setString("rulesExitMetaResponce", c.feed);
    if (!name.empty()) h.settings().setString("exitImagePath", name == "NULL" ? name : h.dataDir() + name);
    h.settings().setBool("downloadExitImageComplete", c.flag);
    h.start(velvet::StationPlaceholder::createScene("face spa"));
    dialog = h.layer<velvet::StationPlaceholder>()->exitDialog;
    ASSERT_NE(dialog, nullptr);
    // No frame has been asked for since the start, so this key meets the dialog as early as a
    // player could press it.
    release(cove::KeyCode::Back);

    ASSERT_TRUE(dialog->isOpen) << c.what;
    EXPECT_TRUE(drawn(dialog->textPanel)) << c.what;
    // The default is the opposite of the expected value, so a key that was never stored fails too.
    EXPECT_FALSE(h.settings().getBool("touchState", true)) << c.what;
    EXPECT_EQ(dialog->promoTile1 != nullptr, c.promoted) << c.what;
    EXPECT_EQ(dialog->promoTile2 != nullptr, c.promoted) << c.what;
    if (c.promoted) {
        EXPECT_TRUE(drawn(dialog->promoTile1) && drawn(dialog->promoTile2)) << c.what;
    }
    h.seconds(1.1);  // past the touch lock
    h.tapNode("no");
    EXPECT_FALSE(dialog->isOpen) << c.what << ": \"no\" closes it";
    EXPECT_TRUE(opened().empty()) << c.what;
    // Time for the panel to leave; touch is expected back only after that.
    h.seconds(1.5);
    EXPECT_TRUE(h.settings().getBool("touchState", false)) << c.what;
}

// Each plain case differs from the first one in a single field, so a failure points at one
// condition. One empty id is enough to refuse both tiles, whichever row would have come up.
INSTANTIATE_TEST_SUITE_P(
    Stores, PromotedDialogStored,
    ::testing::Values(
        StoredCase{"a full sheet and four ids", true, "<ids>A,B,C,D</ids><img>U</img>", "sheet.png", true},
        StoredCase{"the flag not stored", false, "<ids>A,B,C,D</ids><img>U</img>", "sheet.png", false},
        StoredCase{"no sheet path", true, "<ids>A,B,C,D</ids><img>U</img>", "", false},
        StoredCase{"a sheet path of NULL", true, "<ids>A,B,C,D</ids><img>U</img>", "NULL", false},
        StoredCase{"a sheet that is gone", true, "<ids>A,B,C,D</ids><img>U</img>", "absent.png", false},
        StoredCase{"a sheet that is no picture", true, "<ids>A,B,C,D</ids><img>U</img>", "broken.png", false},
        StoredCase{"a sheet narrower than its cells", true, "<ids>A,B,C,D</ids><img>U</img>", "small.png", false},
        StoredCase{"a sheet shorter than its cells", true, "<ids>A,B,C,D</ids><img>U</img>", "short.png", false},
        StoredCase{"an empty id", true, "<ids>,B,C,D</ids><img>U</img>", "sheet.png", false},
        StoredCase{"three ids", true, "<ids>A,B,C</ids><img>U</img>", "sheet.png", false},
        StoredCase{"what the splash scene stores", true, "NULL", "sheet.png", false}));

TEST_F(PromotedDialog, AStoredFeedLongerThanAnyAnswerIsNotRead) {
    // The commas alone fill the cap and the 30 characters in front push the feed over it. That
    // front part is well formed, so reading it would give "A" as the first id.
    make("<ids>A,B,C,D</ids><img>U</img>" + std::string(velvet::kMaxFeedBytes, ','), sheet);
    EXPECT_EQ(dialog->promoTile1, nullptr);
    EXPECT_EQ(dialog->promoAppId1, "");
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen);
}

TEST_F(PromotedDialog, ASheetTooSmallForItsCellsIsLoggedAsNoSheet) {
    const Uint32 cells[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    gametest::writePicture(h.dataDir() + "small.png", 200, 200, cells);
    std::vector<std::string> lines;
    // The sink writes into `lines` by reference, so the previous one goes back before any check
    // and before `lines` is destroyed. An ASSERT failing inside make() returns only from make(),
    // so the restore still runs.
    cove::LogSink previous =
        cove::setLogSink([&](cove::LogLevel, const std::string&, const std::string& m) { lines.push_back(m); });
    make("<ids>A,B,C,D</ids><img>U</img>", h.dataDir() + "small.png");
    cove::setLogSink(std::move(previous));
    EXPECT_EQ(dialog->promoTile1, nullptr);
    const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& m) {
        return m.find("small.png is 200 x 200, smaller than the 400 x 400") != std::string::npos;
    });
    // One line for the sheet, not one for each tile.
    EXPECT_EQ(said, 1);
}

// Row 1 puts the top at 200, so the tiles show (0, 200) and (200, 200), the sheet's lower cells.
// With an even roll, 24 openings miss a row about once in eight million runs.
TEST_F(PromotedDialog, EachOpeningRollsTheRowAndTheTilesShowItsCells) {
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);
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

// A row and a tile select one id: row 0 holds the first and second, row 1 the third and fourth.
struct TileCase {
    int row;
    const char* tile;
    const char* opens;
};

class PromotedTile : public PromotedDialog, public ::testing::WithParamInterface<TileCase> {};

TEST_P(PromotedTile, OpensItsAppsStorePageAndClosesTheDialog) {
    const TileCase& c = GetParam();
    make("<ids>app.one,app.two,app.three,app.four</ids><img>U</img>", sheet);
    h.seconds(1.1);  // past the touch lock
    // The tap follows the opening directly, so the lock has to be over before this call.
    openWithRow(c.row);
    h.tapNode(c.tile);
    EXPECT_FALSE(dialog->isOpen);
    EXPECT_EQ(opened(), std::vector<std::string>{std::string("market://details?id=") + c.opens});
    // openWithRow() may open and close several times, so the counts are compared with each other
    // instead of with a fixed number.
    EXPECT_EQ(plays("exitMenu.csb", "exitOut"), plays("exitMenu.csb", "exitIn"));
    h.seconds(1.5);
    EXPECT_TRUE(h.settings().getBool("touchState", false));
    // Default true, so the closing must have stored false.
    EXPECT_FALSE(h.settings().getBool("exitVisible", true));
}

INSTANTIATE_TEST_SUITE_P(Rows, PromotedTile,
                         ::testing::Values(TileCase{0, "promo1", "app.one"}, TileCase{0, "promo2", "app.two"},
                                           TileCase{1, "promo1", "app.three"}, TileCase{1, "promo2", "app.four"}));

TEST_F(PromotedDialog, AnIdThatIsNoPackageNameIsRefusedByTheAddressCheck) {
    make("<ids>a b;rm -rf,--help,C,D</ids><img>U</img>", sheet);
    h.seconds(1.1);
    // The two malformed ids come first in the feed, so only row 0 puts them on the tiles; row 1
    // would offer C and D.
    openWithRow(0);
    h.tapNode("promo1");
    h.tapNode("promo2");
    EXPECT_TRUE(opened().empty());
}

TEST_F(PromotedDialog, ADialogMadeWhileTheSheetDownloadsIsPlainAtOnceAndOffersTheAppsOnceItArrives) {
    server.setPage("/exit", "<ids>A,B,C,D</ids><img>" + server.url("/sheet.png") + "</img>");
    // The delay keeps the sheet on its way while the dialog is made, opened and closed.
    server.setPage("/sheet.png", fileText(sheet), std::chrono::milliseconds(200));
    velvet::promotionFeeds().exit = server.url("/exit");
    client().callForExitApps();
    make("", "");  // an earlier launch left the flag true, and nothing else
    EXPECT_EQ(dialog->promoTile1, nullptr);
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen) << "the plain dialog answers while the sheet is on its way";
    release(cove::KeyCode::Back);
    // make() stored the flag as true, so the flag alone does not prove an arrival. The path was
    // left unset and appears only with the download.
    ASSERT_TRUE(pump([&] {
        return h.settings().getBool("downloadExitImageComplete", false) &&
               !h.settings().getString("exitImagePath", "").empty();
    }));
    // pump() leaves game time standing still, so the leaving animation only finishes here, and the
    // tiles are expected after it.
    h.seconds(1);  // the panel has left
    ASSERT_NE(dialog->promoTile1, nullptr);
    EXPECT_EQ(dialog->promoAppId4, "D");
    EXPECT_EQ(dialog->promoTile1->image(), h.dataDir() + "exitImageSheet.png");
    release(cove::KeyCode::Back);
    EXPECT_TRUE(drawn(dialog->promoTile1));
}

TEST_F(PromotedDialog, AnOpenDialogKeepsItsTilesUntilThePanelHasLeftThenTakesTheNewApps) {
    server.setPage("/exit", "<ids>E,F,G,H</ids><img>" + server.url("/sheet.png") + "</img>");
    velvet::promotionFeeds().exit = server.url("/exit");
    server.setPage("/sheet.png", fileText(sheet), std::chrono::milliseconds(200));
    client().callForExitApps();
    make("<ids>A,B,C,D</ids><img>U</img>", sheet);  // an earlier launch's pair, shown at once
    ASSERT_NE(dialog->promoTile1, nullptr);
    release(cove::KeyCode::Back);
    ASSERT_TRUE(pump([&] { return stored("rulesExitMetaResponce").find("E,F") != std::string::npos; }));
    // Gives the open dialog a frame in which it could react to the new feed.
    h.frames(1);
    EXPECT_EQ(dialog->promoAppId1, "A") << "the open panel keeps the apps it shows";
    EXPECT_EQ(dialog->promoTile1->image(), sheet);

    release(cove::KeyCode::Back);
    h.seconds(1);
    ASSERT_NE(dialog->promoTile1, nullptr);
    EXPECT_EQ(dialog->promoAppId1, "E");
    EXPECT_EQ(dialog->promoTile1->image(), h.dataDir() + "exitImageSheet.png");
    // Tiles or a card left over from the first build would raise this count.
    EXPECT_EQ(dialog->textPanel->children().size(), 5u) << "one card and two tiles, beside yes and no";
}

// A later launch on a data folder holding an earlier launch's feed and sheet, with this launch's
// own feed answering or not: the back key at the first frame opens the promoted dialog and a
// tile opens its app.
class SecondLaunch : public PromotedDialog, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondLaunch, TheBackKeyAtTheFirstFrameOpensAWorkingPromotedDialog) {
    if (GetParam()) {
        server.setPage("/exit",
                       "<ids>app.one,app.two,app.three,app.four</ids><img>" + server.url("/sheet.png") + "</img>");
        server.setPage("/sheet.png", fileText(sheet));
        velvet::promotionFeeds().exit = server.url("/exit");
        velvet::startPromotionFeeds();
    }
    // Stores the same four ids as the served feed, so the expected addresses hold whichever pair
    // the dialog uses.
    make("<ids>app.one,app.two,app.three,app.four</ids><img>U</img>", sheet);
    release(cove::KeyCode::Back);
    ASSERT_TRUE(dialog->isOpen);
    ASSERT_NE(dialog->promoTile1, nullptr);
    EXPECT_TRUE(drawn(dialog->promoTile1));
    if (GetParam()) {
        // Lets this launch's download finish under the open dialog, so that the tap tests a panel
        // whose store has just been rewritten.
        ASSERT_TRUE(pump([&] { return !velvet::Promotion::s_instance->exitBusy(); }));
    }
    h.seconds(1.1);
    h.tapNode("promo2");
    // The row is left to the roll: the second tile offers the second id on row 0 and the fourth on
    // row 1.
    EXPECT_EQ(opened(), std::vector<std::string>{dialog->promoRow == 0 ? "market://details?id=app.two"
                                                                       : "market://details?id=app.four"});
    EXPECT_FALSE(dialog->isOpen);
}

// Bool() runs the test without and with a feed. GoogleTest allows only letters, digits and
// underscores in these names.
INSTANTIATE_TEST_SUITE_P(Feeds, SecondLaunch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithAFeed" : "WithoutAFeed"; });

}  // namespace
