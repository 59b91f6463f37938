/*
 * Drives the make-up station with scripted touches and stepped time, then checks its tray,
 * sprites, tools, stored settings, sounds and photos. The fixture's helpers build on one another:
 * a station is entered, its tray is waited for, a category is opened, an item is picked and lands,
 * and for the two shades a tool is then rubbed over the face. They share the fixture's station
 * pointer, which holds the station entered last, so entering comes before the rest. The waits are
 * measured against the station's own locks and flights, and several tests sit just before or just
 * after one of them. The last part covers leaving the station, the choice of girl and hair, and
 * the physics world.
 */
#include "game/stations/makeup/makeup.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_fixture.h"
#include "game/stations/girl_eyes.h"
#include "game/stations/placeholder.h"
#include "game/stations/station_camera.h"
#include "game_fixture.h"
#include "makeup_layouts.h"

namespace {

using velvet::GamePlayScenceMakeUp;
using namespace makeuptest;

// Seconds from entering until the category buttons answer, 5.3333 in all. Tests stop a little
// short of it or step a little past it, so a change to the tray's entrance has to be matched here.
constexpr double kTrayAnswers = 3 + 2.3333;
// Indexed by category, 0 to 4. A landed item is stored as its index plus one, so 0 means that
// nothing is worn.
const char* const kKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3", "MakeUpThing4"};
// The two categories whose item lands transparent and has to be rubbed in with a tool; the other
// three show as soon as they land.
constexpr int kEyeShadeCategory = 1, kBlushCategory = 2;

// Tells which station is on screen by the type name of the running scene's first child. It gives
// an empty string when there is no scene or the scene has no children.
std::string runningLayer(vctest::Harness& h) {
    auto* s = h.runtime().runningScene();
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

struct MakeUp : gametest::GameFixture {
    StationImages images;
    GamePlayScenceMakeUp* station = nullptr;

    void SetUp() override {
        // Layouts are registered before a station is created. A test can register another text
        // under the same name before it enters, as the blink test does for the girls.
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
    }
    /// Runs a new station (a second one replaces the first at the next frame).
    void enter() {
        // Has to be read before start, which sets a scene running. When one was running already,
        // two frames are stepped so that the lookup below finds the new station and not the one
        // being replaced.
        bool replacing = h.runtime().runningScene() != nullptr;
        h.start(GamePlayScenceMakeUp::createScene());
        if (replacing) h.frames(2);
        // The pointer from an earlier enter belongs to the replaced station, so sprites and nodes
        // taken from it must be fetched again.
        station = h.layer<GamePlayScenceMakeUp>();
        ASSERT_NE(station, nullptr);
    }
    const auto& brush() const { return station->steps()[GamePlayScenceMakeUp::kBrush]; }
    const auto& applicator() const { return station->steps()[GamePlayScenceMakeUp::kApplicator]; }
    /// Enters and waits until the tray answers.
    void enterAndWait() {
        enter();
        // Jumps to 0.2 seconds before the expected moment, then goes frame by frame, at most 30
        // frames, until the first button is enabled. The assertion on the last button fails if the
        // loop merely ran out. A failed ASSERT leaves this helper but not the test that called it.
        h.seconds(kTrayAnswers - 0.2);
        for (int i = 0; i < 30 && !station->tray.categoryButtonEnabled[0]; ++i) h.frames(1);
        ASSERT_TRUE(station->tray.categoryButtonEnabled[4]);
    }
    /// Opens `category` and waits out the lock and the grid's slide.
    void open(int category) {
        h.tap(kButtons[category]);
        // The lock lasts half a second, so 0.55 leaves a small margin.
        h.seconds(0.55);
    }
    /// Opens `category`, picks item `k` (0..5) and waits for it to land.
    void dress(int category, int k) {
        open(category);
        h.tap(thumb(k));
        h.seconds(0.75);
    }
    // Counts over the whole audio log, so a test that enters several stations takes a count
    // beforehand and compares the difference.
    int effects(const std::string& file) {
        int n = 0;
        for (auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectPlay && c.file == file;
        return n;
    }
    // The default of -1 tells a key that is missing from one that was cleared to 0.
    int key(int category) { return h.settings().getInt(kKeys[category], -1); }
    // Any category other than the blush gives the eye shade, here and in the helpers below, so
    // pass one of the two shade categories.
    cove::Sprite* shade(int category) {
        return category == kBlushCategory ? station->parts.faceShadeSprite : station->parts.eyeShadeSprite;
    }
    cove::Vec2 toolRest(int category) { return category == kBlushCategory ? kBrushRest : kApplicatorRest; }
    // Where to take each tool: inside it and outside the other one, which overlaps it at rest.
    cove::Vec2 toolGrip(int category) {
        return category == kBlushCategory ? cove::Vec2{208.14f, 340} : cove::Vec2{196.46f, 440};
    }
    cove::Vec2 toolTarget(int category) { return category == kBlushCategory ? kBlushTarget : kEyeShadeTarget; }
    /// Picks up the tool of `category` and makes `n` counted moves over its target.
    void rub(int category, int n) {
        // The finger stays down afterwards, so the caller decides when to release. The moves all
        // go to the same point and still count one by one: after a fresh pick, 50 moves bring the
        // shade to opacity 50.
        h.down(toolGrip(category));
        for (int i = 0; i < n; ++i) h.move(toolTarget(category));
    }
};

void expectAt(const cove::Node* n, cove::Vec2 p) {
    // A null node ends this helper before it is read; the test itself carries on.
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->position().x, p.x, 0.01f) << n->name();
    EXPECT_NEAR(n->position().y, p.y, 0.01f) << n->name();
}

// ---- the tray

TEST_F(MakeUp, CategoryButtonsAnswerOnlyAfterTheTrayHasComeIn) {
    enter();
    // At about 5.23 seconds the curtain and the tray have started their animations, but the
    // buttons must neither blink nor answer.
    h.seconds(kTrayAnswers - 0.1);
    h.tap(kButtons[0]);
    EXPECT_FALSE(station->tray.gridOpen) << "a button answered before the tray came in";
    EXPECT_EQ(effects("sounds/selection1.mp3"), 0);
    EXPECT_EQ(plays("MakeUp.csb", "CurtinAni"), 1);
    EXPECT_EQ(plays("MakeUpButtonBg.csb", "btnIn"), 1);
    EXPECT_EQ(plays("MakeUpButtonBg.csb", "blink"), 0);

    // Now about 5.38 seconds, just past the limit. The blink starts when the buttons begin to
    // answer, so it serves as the visible sign of it.
    h.seconds(0.15);
    EXPECT_EQ(plays("MakeUpButtonBg.csb", "blink"), 1);
    h.tap(kButtons[3]);
    EXPECT_TRUE(station->tray.gridOpen);
    EXPECT_EQ(station->tray.currentCategory, 3);
    EXPECT_EQ(effects("sounds/selection1.mp3"), 1);
    h.seconds(0.55);
    expectAt(station->tray.itemGrid, kGridOpen);
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(station->tray.itemSprites[c][0][k]->isVisible(), c == 3) << "category " << c << " item " << k;
}

TEST_F(MakeUp, AHiddenCategoryButtonDoesNotAnswer) {
    enterAndWait();
    // Only the visibility is changed, so the button must be judged by that as well. The tap on
    // another button afterwards shows that the tray was answering all along.
    station->tray.categoryButtons[2]->setVisible(false);
    h.tap(kButtons[2]);
    EXPECT_FALSE(station->tray.gridOpen);
    h.tap(kButtons[3]);
    EXPECT_TRUE(station->tray.gridOpen);
}

TEST_F(MakeUp, EveryTouchIsIgnoredForHalfASecondAfterACategoryPress) {
    struct Case {
        const char* name;
        cove::Vec2 at;
    };
    const Case cases[] = {
        {"home", kHome}, {"next", kNext}, {"another category", kButtons[4]}, {"a thumbnail", thumb(0)}};
    // Each case enters a new station, so the lock is measured from a first press and nothing is
    // left over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterAndWait();
        h.tap(kButtons[1]);
        // The tap comes 0.4 seconds after the press, inside the lock. The further 0.15 makes 0.55,
        // by when the lock must have lifted by itself.
        h.seconds(0.4);
        h.tap(c.at);
        EXPECT_EQ(runningLayer(h), "GamePlayScenceMakeUp");
        EXPECT_EQ(station->tray.currentCategory, 1);
        EXPECT_FALSE(station->tray.itemChosen);
        h.seconds(0.15);
        EXPECT_FALSE(station->tray.trayLocked);
    }
}

TEST_F(MakeUp, OnlyAVisibleThumbnailIsPickedAndPickingClosesTheGrid) {
    enterAndWait();
    open(0);
    h.tap(kBetweenThumbs);
    EXPECT_TRUE(station->tray.gridOpen);
    EXPECT_FALSE(station->tray.itemChosen);

    // The sixth thumbnail has index 5, while its picture is 6.png and the stored value is 6.
    h.tap(thumb(5));
    EXPECT_FALSE(station->tray.gridOpen);
    EXPECT_TRUE(station->tray.itemChosen);
    EXPECT_EQ(station->tray.selectedItem, 5);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(station->tray.itemSprites[0][0][k]->isVisible());
    h.seconds(0.75);
    EXPECT_EQ(station->parts.lipsSprite->image(), "MakeUp/1/6.png");
    EXPECT_EQ(key(0), 6);
    // The grid has gone: its last place picks nothing until the category is opened again.
    h.tap(thumb(2));
    EXPECT_EQ(station->tray.selectedItem, 5);
}

TEST_F(MakeUp, ThePickedItemFliesToItsPartAndLandsWithAVoiceAndADelayedBurst) {
    enterAndWait();
    h.seconds(1);  // past the end of the emitter's first sweep of its own, which stops it
    open(3);
    h.tap(thumb(1));
    // The flying sprite is found as the station's last child. The type check comes first because
    // the static_cast below would accept any node.
    ASSERT_EQ(station->children().back()->typeName(), std::string("Sprite"));
    // The Ptr shares ownership, so the sprite is still there to be asked for its parent after the
    // station has removed it at landing.
    cove::Ptr<cove::Sprite> flying(static_cast<cove::Sprite*>(station->children().back().get()));
    EXPECT_EQ(flying->image(), "MakeUp/4/2.png");
    EXPECT_TRUE(station->setup().emitter("sweepB")->isEmitting());
    h.seconds(0.75);
    EXPECT_EQ(station->parts.necklaceSprite->image(), "MakeUp/4/2.png");
    EXPECT_TRUE(station->parts.necklaceSprite->isVisible());
    EXPECT_EQ(flying->parent(), nullptr);
    EXPECT_FALSE(station->setup().emitter("sweepB")->isEmitting());
    // Counts by folder, since rfind with position 0 matches only at the start of the path.
    // Whichever line she speaks, exactly one must be heard.
    int voices = 0;
    for (auto& c : h.audio().calls())
        voices += c.kind == cove::AudioEventKind::EffectPlay && c.file.rfind("sounds/dressUp/speaking/", 0) == 0;
    EXPECT_EQ(voices, 1);
    EXPECT_FALSE(station->setup().emitter("celebration")->isEmitting());
    h.seconds(2);
    EXPECT_TRUE(station->setup().emitter("celebration")->isEmitting());
}

// ---- what lands, and what is stored

TEST_F(MakeUp, EnteringClearsTheStoredMakeup) {
    // A value other than 0 is needed here, or a station that clears nothing could pass.
    for (const char* k : kKeys) h.settings().setInt(k, 5);
    enter();
    for (int c = 0; c < 5; ++c) EXPECT_EQ(key(c), 0) << kKeys[c];
}

TEST_F(MakeUp, EachLandingStoresItsItemDancesAndDressesItsPart) {
    struct Case {
        int category, item;
        const char* dance;  // null: none
        // A pointer to member, because each case enters a new station and the sprite itself does
        // not exist yet when the table is built.
        cove::Sprite* velvet::MakeupParts::*part;
        const char* image;
    };
    const Case cases[] = {
        {0, 2, "dance0", &velvet::MakeupParts::lipsSprite, "MakeUp/1/3.png"},
        {1, 0, "dance1", &velvet::MakeupParts::eyeShadeSprite, "MakeUp/2/1.png"},
        {2, 4, "dance2", &velvet::MakeupParts::faceShadeSprite, "MakeUp/3/5.png"},
        {3, 3, nullptr, &velvet::MakeupParts::necklaceSprite, "MakeUp/4/4.png"},
        {4, 1, "dance1", &velvet::MakeupParts::earRing1Sprite, "MakeUp/5/2.png"},
    };
    // Entering clears the stored keys, which is why the other four must read 0 in every case. The
    // earrings have to stay last in the table, as the checks after the loop look at the station
    // that case leaves behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(kKeys[c.category]);
        // The fixture's record of played animations runs on across stations; clearing it makes the
        // counts below belong to this case.
        played.clear();
        enterAndWait();
        dress(c.category, c.item);
        // Stored at landing, before any rubbing.
        EXPECT_EQ(key(c.category), c.item + 1);
        for (int other = 0; other < 5; ++other)
            if (other != c.category) {
                EXPECT_EQ(key(other), 0) << kKeys[other];
            }
        EXPECT_EQ((station->parts.*c.part)->image(), c.image);
        // Shown on the girl (the girls' files keep every part hidden); a shade waits, transparent,
        // for its tool.
        if (c.category == kEyeShadeCategory || c.category == kBlushCategory)
            EXPECT_TRUE((station->parts.*c.part)->isVisibleInTree());
        else
            EXPECT_TRUE(vctest::drawn(h.runtime(), station->parts.*c.part));
        // All three dances are counted, so a wrong dance fails as well as a missing one. For the
        // necklace, whose dance is null, each count must be 0.
        for (const char* d : {"dance0", "dance1", "dance2"})
            EXPECT_EQ(plays("Char5_MakeUp.csb", d), c.dance && std::string(c.dance) == d ? 1 : 0) << d;
    }
    // The earrings come as a pair.
    EXPECT_EQ(station->parts.earRing2Sprite->image(), "MakeUp/5/2.png");
    EXPECT_TRUE(vctest::drawn(h.runtime(), station->parts.earRing2Sprite));
}

TEST_F(MakeUp, AnItemStillFlyingWhenAnotherCategoryOpensLandsUnderItsOwnKey) {
    enterAndWait();
    open(3);
    h.tap(thumb(4));  // necklace 5 takes off
    h.seconds(0.1);
    h.tap(kButtons[0]);  // the lipsticks open while it flies
    // The necklace has been under way for 0.8 seconds by now, longer than the 0.75 that a landing
    // is given elsewhere.
    h.seconds(0.7);
    EXPECT_EQ(station->tray.currentCategory, 0);
    EXPECT_EQ(key(3), 5);
    EXPECT_EQ(key(0), 0) << "the flight stored its item under the category open at landing";
    EXPECT_EQ(plays("Char5_MakeUp.csb", "dance0"), 0) << "the lipstick's dance played for a necklace";
    EXPECT_EQ(station->parts.necklaceSprite->image(), "MakeUp/4/5.png");

    // Two flights at once: each lands with its own category and number.
    h.tap(thumb(1));  // lipstick 2
    // The earrings take off 0.65 seconds after the lipstick. Each landing must use the category
    // and number it took off with, so the keys become 2 and 4 and the necklace's 5 stays.
    h.seconds(0.1);
    h.tap(kButtons[4]);
    h.seconds(0.55);
    h.tap(thumb(3));  // earrings 4
    h.seconds(0.75);
    EXPECT_EQ(key(0), 2);
    EXPECT_EQ(key(4), 4);
    EXPECT_EQ(key(3), 5);
}

// ---- the two rubbing tools

TEST_F(MakeUp, ShadesAreRubbedInAndFinishAtTheirOwnOpacity) {
    struct Case {
        int tool;
        int category;
        // The opacity the finishing move sets. It differs by tool: the blush stays slightly
        // see-through at 200, while the eye shade becomes fully opaque.
        std::uint8_t done;
        const char* dance;
        const char* emitter;  // the layout emitter that bursts
    };
    const Case cases[] = {{GamePlayScenceMakeUp::kBrush, kBlushCategory, 200, "dance0", "p4"},
                          {GamePlayScenceMakeUp::kApplicator, kEyeShadeCategory, 255, "dance2", "p3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kKeys[c.category]);
        // The number of moves and the pace of the rubbing sound are read from the station's own
        // table, so the test follows if those are tuned.
        const auto& row = GamePlayScenceMakeUp::stepRows()[c.tool];
        const int finishingMove = row.count.contacts;
        played.clear();
        enterAndWait();
        // Both cases share one audio log, so the rubbing sounds of the first must be taken off the
        // second.
        int rubbingBefore = effects("sounds/rubbing.mp3");
        dress(c.category, 2);
        ASSERT_TRUE(station->steps()[c.tool].stageOn);
        EXPECT_EQ(shade(c.category)->opacity(), 0) << "the shade starts transparent";
        // Landing plays a dance too, though a different one: the blush lands with dance2 and
        // finishes with dance0, the eye shade lands with dance1 and finishes with dance2.
        int dancesAtLanding = plays("Char5_MakeUp.csb", c.dance);

        // Stops one move short of the end. Until then the opacity equals the number of moves, and
        // the sound comes once per full pace: with a count of 100 and a pace of 10, 99 moves would
        // give 9 sounds.
        rub(c.category, finishingMove - 1);
        EXPECT_EQ(shade(c.category)->opacity(), finishingMove - 1);
        EXPECT_EQ(effects("sounds/rubbing.mp3") - rubbingBefore, (finishingMove - 1) / row.count.pace);
        EXPECT_FALSE(station->setup().hintHand()->isVisible());
        // This single move finishes the shade: the opacity jumps to its final value, and the tool
        // is dropped and hidden while the finger is still down.
        h.move(toolTarget(c.category));
        EXPECT_EQ(shade(c.category)->opacity(), c.done);
        EXPECT_FALSE(station->steps()[GamePlayScenceMakeUp::kBrush].dragging ||
                     station->steps()[GamePlayScenceMakeUp::kApplicator].dragging);
        cove::Node* tool = station->steps()[c.tool].inHand;
        EXPECT_FALSE(tool->isVisible());
        EXPECT_EQ(plays("Char5_MakeUp.csb", c.dance), dancesAtLanding + 1);
        EXPECT_TRUE(station->setup().emitter(c.emitter)->isEmitting());
        h.up();
        EXPECT_FALSE(station->tray.trayLocked) << "a finished tool's release locks nothing";
        h.seconds(0.6);
        expectAt(tool, toolRest(c.category));
        EXPECT_EQ(shade(c.category)->opacity(), c.done);
        EXPECT_TRUE(vctest::drawn(h.runtime(), shade(c.category)));
    }
}

TEST_F(MakeUp, ReleasingAHeldToolKeepsTheShadeAndLocksTouchesWhileItGlidesBack) {
    for (int category : {kBlushCategory, kEyeShadeCategory}) {
        SCOPED_TRACE(kKeys[category]);
        enterAndWait();
        dress(category, 0);
        rub(category, 50);
        // Off the target the shade holds; back on it, rubbing goes on.
        h.move(kOffTarget);
        EXPECT_EQ(shade(category)->opacity(), 50);
        h.move(toolTarget(category));
        EXPECT_EQ(shade(category)->opacity(), 51);
        // Releasing in mid-rub locks touches at once, unlike the release after a finished shade.
        // The lock must be gone 0.3 seconds later, with the tool back at rest where it can be
        // gripped again.
        h.up();
        EXPECT_TRUE(station->tray.trayLocked);
        h.tap(kButtons[3]);
        EXPECT_FALSE(station->tray.gridOpen) << "a touch got through the release lock";
        h.seconds(0.3);
        EXPECT_FALSE(station->tray.trayLocked);
        cove::Node* tool =
            station
                ->steps()[category == kBlushCategory ? GamePlayScenceMakeUp::kBrush : GamePlayScenceMakeUp::kApplicator]
                .inHand;
        expectAt(tool, toolRest(category));
        EXPECT_EQ(shade(category)->opacity(), 51);
        // Taken again, it goes on from there.
        rub(category, 2);
        // Picking the tool up again does not reset the count: 51 from before the release plus 2
        // moves.
        EXPECT_EQ(shade(category)->opacity(), 53);
        h.up();
    }
}

TEST_F(MakeUp, TheBrushShowsTheHintHandAtItsPlaceAndTheApplicatorWhereTheHandLastStood) {
    enterAndWait();
    dress(kEyeShadeCategory, 0);
    // Taking the tool is enough to bring up the hint hand; no move is made here, because rubbing
    // hides it again.
    h.down(toolGrip(kEyeShadeCategory));
    EXPECT_TRUE(station->setup().hintHand()->isVisible());
    EXPECT_NEAR(station->setup().hintHand()->position().x, 398.82f, 0.01f);
    h.up();
    h.seconds(0.35);
    dress(kBlushCategory, 0);
    h.down(toolGrip(kBlushCategory));
    EXPECT_TRUE(station->setup().hintHand()->isVisible());
    EXPECT_NEAR(station->setup().hintHand()->position().x, 383.05f, 0.01f);
    EXPECT_NEAR(station->setup().hintHand()->position().y, 639.91f, 5.01f);  // it bobs by 5
    // Beside her eye, the brush's hand is the one drawn pointing down at her cheek; the applicator's
    // is the plain one again.
    EXPECT_EQ(station->setup().hintHand()->image(), "hand-cheek.png");
    EXPECT_TRUE(vctest::drawn(h.runtime(), station->setup().hintHand()));
    h.up();
    h.seconds(0.35);
    dress(kEyeShadeCategory, 1);
    h.down(toolGrip(kEyeShadeCategory));
    // The hand is one sprite shared by both tools, so the applicator has to put the plain picture
    // back after the brush has changed it.
    EXPECT_EQ(station->setup().hintHand()->image(), "hand-XS.png");
    EXPECT_TRUE(vctest::drawn(h.runtime(), station->setup().hintHand()));
}

TEST_F(MakeUp, ACategoryPressParksBothToolsAndKeepsAHalfRubbedShadeAndAPickStartsOver) {
    enterAndWait();
    dress(kEyeShadeCategory, 1);
    rub(kEyeShadeCategory, 30);
    h.up();
    h.seconds(0.35);

    // The necklace is neither of the shade categories, and still both tools must be hidden and put
    // back at rest.
    h.tap(kButtons[3]);
    EXPECT_FALSE(applicator().inHand->isVisible());
    EXPECT_FALSE(brush().inHand->isVisible());
    EXPECT_FALSE(applicator().stageOn || brush().stageOn);
    expectAt(applicator().inHand, kApplicatorRest);
    expectAt(brush().inHand, kBrushRest);
    // Closing the stage leaves the unfinished shade on her face at the 30 it had reached.
    EXPECT_EQ(station->parts.eyeShadeSprite->opacity(), 30);
    h.seconds(0.55);
    // The tool cannot be taken while parked: the touch rubs nothing.
    h.down(toolGrip(kEyeShadeCategory));
    h.move(toolTarget(kEyeShadeCategory));
    h.up();
    EXPECT_EQ(station->parts.eyeShadeSprite->opacity(), 30);

    open(kEyeShadeCategory);
    h.tap(thumb(4));
    // Checked with no wait: the new picture, the zero opacity and the zero count are set when the
    // item is picked, not when it lands. She may already be rubbed during the flight, so the
    // landing must leave the opacity alone.
    EXPECT_EQ(station->parts.eyeShadeSprite->opacity(), 0);
    EXPECT_EQ(station->parts.eyeShadeSprite->image(), "MakeUp/2/5.png");
    EXPECT_EQ(applicator().contacts, 0);
    EXPECT_TRUE(applicator().inHand->isVisible());
    h.seconds(0.75);
    EXPECT_EQ(station->parts.eyeShadeSprite->opacity(), 0) << "landing keeps the opacity rubbing has reached";
    EXPECT_EQ(key(kEyeShadeCategory), 5);
}

TEST_F(MakeUp, EachToolTakesTheImageOfThePickedShade) {
    enterAndWait();
    dress(kBlushCategory, 3);
    // As with the other pictures, the number in the file name is the item's index plus one.
    EXPECT_EQ(static_cast<cove::Sprite*>(brush().inHand)->image(), "MakeUp/brush/4.png");
    dress(kEyeShadeCategory, 5);
    EXPECT_EQ(static_cast<cove::Sprite*>(applicator().inHand)->image(), "MakeUp/lipstickes/6.png");
}

// ---- the photo

TEST_F(MakeUp, APhotoNeedsAPickedItemAndHidesTheTrayOnlyForThePicture) {
    enterAndWait();
    // Nothing has been picked in this station yet, so the button must stay in place and no shutter
    // be heard.
    h.tap(kCapture);
    EXPECT_TRUE(station->setup().captureButton()->isVisible());
    EXPECT_EQ(effects("sounds/camera.mp3"), 0) << "a photo before anything was picked";

    dress(0, 0);
    // Touched outside a frame, so the picture's frame has not been drawn yet.
    cove::Touch t;
    t.location = kCapture;
    station->onTouchBegan(t);
    EXPECT_EQ(effects("sounds/camera.mp3"), 1);
    // The casts give the list a single element type, which a braced list in a range for needs.
    for (cove::Node* n :
         {station->trayPanel, station->tray.itemGrid, static_cast<cove::Node*>(station->setup().homeButton()),
          static_cast<cove::Node*>(station->setup().captureButton()), station->setup().nextButton()})
        EXPECT_FALSE(n->isVisible()) << n->name() << " would be in the picture";
    EXPECT_TRUE(station->setup().girlNode()->isVisible());
    // Touches stay off from the press until the capture ends, so nothing can open or leave while
    // the controls are hidden.
    EXPECT_FALSE(station->isSceneTouchEnable());

    h.frames(2);  // the capture ends (here without a screen: unwritten)
    for (cove::Node* n :
         {station->trayPanel, station->tray.itemGrid, static_cast<cove::Node*>(station->setup().homeButton()),
          static_cast<cove::Node*>(station->setup().captureButton()), station->setup().nextButton()})
        EXPECT_TRUE(n->isVisible()) << n->name() << " did not come back";
    EXPECT_TRUE(station->isSceneTouchEnable());
    EXPECT_EQ(effects("sounds/save.mp3"), 0) << "an unwritten photo was announced as kept";
    open(1);
    EXPECT_TRUE(station->tray.gridOpen) << "the tray does not answer after a photo";
}

// The photo holds the girl and her tools, nothing of the station's controls: it is the frame of
// its moment drawn again with the buttons, the sound button, the tray and the emitters hidden, and
// without the flash that comes after it.
TEST_F(MakeUp, ThePhotoIsTheCleanFrameOfItsMoment) {
    std::filesystem::create_directories(h.dataDir() + "art");
    // Gives the controls plain coloured pictures, so that one left visible would change the
    // photo's pixels.
    for (const char* name : {"home.png", "capture.png", "soundOn.png", "button.png"})
        vctest::writePng(h.dataDir() + "art/" + name, 100, 100, [](int, int) { return vctest::argb(30, 200, 90); });
    auto camera = std::make_unique<stationtest::StationCamera<StationImages>>(h);
    enterAndWait();
    // The cast to a reference throws if a button is not a sprite, which fails the test instead of
    // skipping that button.
    for (cove::Node* b : station->tray.categoryButtons) dynamic_cast<cove::Sprite&>(*b).setImage("button.png");
    dynamic_cast<cove::Sprite&>(*station->setup().nextButton()).setImage("button.png");
    dress(0, 0);

    h.down(kCapture);  // the photo is of the frame this touch is answered in
    camera->photoWritten();
    vctest::Frame photo = vctest::loadPng(h.dataDir() + "GalleryImageName.png");
    // Makes sure a full 640 by 960 picture was read before it is compared.
    ASSERT_EQ(photo.pixels.size(), 640u * 960u);
    // Hides by hand what the photo must not hold, then draws the same moment again. The two must
    // agree in every pixel, so a control added to the station belongs in this list too.
    for (cove::Node* n :
         {station->trayPanel, station->tray.itemGrid, static_cast<cove::Node*>(station->setup().homeButton()),
          static_cast<cove::Node*>(station->setup().captureButton()), station->setup().nextButton(),
          static_cast<cove::Node*>(station->soundMenu)})
        n->setVisible(false);
    for (cove::Node* e : velvet::emittersIn(*station)) e->setVisible(false);
    EXPECT_TRUE(photo.pixels == camera->redrawWithoutFlash())
        << "the photo holds more than the clean frame of its moment";
}

// A photo taken as she blinks shows her eyes open, and she is still mid-blink on the screen after.
TEST_F(MakeUp, PhotosShowHerEyesOpenWhileSheBlinksOn) {
    constexpr cove::Vec2 kEyes{330, 450};
    constexpr int kLensStart = 60;
    const auto files = stationLayouts();
    // Every girl's layout gets eyes before the station is entered. The eye position is given
    // relative to the girl, hence the subtraction of her own place.
    for (const char* girl : kGirlFiles)
        layout(girl, stationtest::withEyes(files.at(girl), kLensStart, {kEyes.x - kGirl.x, kEyes.y - kGirl.y}));
    stationtest::writeEyePictures(h.dataDir() + "art");
    auto camera = std::make_unique<stationtest::StationCamera<StationImages>>(h);
    enterAndWait();
    dress(0, 0);
    cove::Node* eyelids = stationtest::eyelidsOf(station->setup().girlNode());
    ASSERT_NE(eyelids, nullptr);
    // Catches the blink at its start and at two later frames. The check on the eyelids proves that
    // she really is blinking; otherwise open eyes in the photo would prove nothing.
    for (int k : {0, 4, 12}) {
        SCOPED_TRACE(k);
        station->setup().lensTimeline()->play("lens", false);
        h.frames(k);
        h.down(kCapture);
        EXPECT_TRUE(eyelids->isVisible()) << "not caught mid-blink";
        camera->photoWritten();
        vctest::Frame photo = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
        EXPECT_EQ(stationtest::colourAt(photo.pixels, kEyes), stationtest::kEyesOpenColour);
        // The same point is read from the screen, where the eyes must still be shut: opening them
        // for the photo may not end the blink.
        EXPECT_EQ(stationtest::colourAt(camera->redrawWithoutFlash(), kEyes), stationtest::kEyesShutColour);
        h.up();
    }
}

// ---- who she is, and her hair

struct GirlCase {
    int selecChar;  // 0: absent
    const char* child;
    const char* file;
};
struct MakeUpGirl : MakeUp, ::testing::WithParamInterface<GirlCase> {};

TEST_P(MakeUpGirl, TheChosenGirlAndHerOwnFileFollowTheStoredChoice) {
    const GirlCase& c = GetParam();
    // With 0 the key is left unset, which tests the default: she is then char5, as for a stored 3.
    // The stored number is not the number in the child's name; 1 gives char2 and 5 gives char3.
    if (c.selecChar) h.settings().setInt("selecChar", c.selecChar);
    enter();
    EXPECT_EQ(station->setup().girlNode()->name(), c.child);
    EXPECT_TRUE(station->setup().girlNode()->isVisible());
    EXPECT_EQ(plays(c.file, "Breathing"), 1);
    ASSERT_NE(station->parts.earRing1Sprite, nullptr);
    ASSERT_NE(station->parts.earRing2Sprite, nullptr);
    ASSERT_NE(station->parts.lipsSprite, nullptr);
    // The fourth girl's earrings hang from her face.
    EXPECT_EQ(station->parts.earRing1Sprite->parent()->name(),
              std::string(c.child) == "char4" ? "faceBone" : "hairBone");
}

INSTANTIATE_TEST_SUITE_P(
    MakeUp, MakeUpGirl,
    ::testing::Values(GirlCase{0, "char5", "Char5_MakeUp.csb"}, GirlCase{1, "char2", "char2_MakeUp.csb"},
                      GirlCase{2, "char1", "char1_MakeUp.csb"}, GirlCase{3, "char5", "Char5_MakeUp.csb"},
                      GirlCase{4, "char4", "char4_MakeUp.csb"}, GirlCase{5, "char3", "char3_MakeUp.csb"}),
    [](const auto& info) { return "selecChar" + std::to_string(info.param.selecChar); });

struct HairCase {
    int style, colour;  // -1: absent
    const char* image;
};
struct MakeUpHair : MakeUp, ::testing::WithParamInterface<HairCase> {};

TEST_P(MakeUpHair, TheHairComesFromTheSalonsChoice) {
    const HairCase& c = GetParam();
    // A negative value leaves the key unset, so the station's default is what is tested.
    if (c.style >= 0) h.settings().setInt("hair1Style", c.style);
    if (c.colour >= 0) h.settings().setInt("hair1Change", c.colour);
    enter();
    ASSERT_NE(station->parts.hairSprite, nullptr);
    // Styles 1 to 6 give hairsChange/style/colour.png, so style 6 with colour 4 is 6/4.png. Styles
    // 0 and 7 keep the picture from the layout, and with both keys absent it is 1/1.png.
    EXPECT_EQ(station->parts.hairSprite->image(), c.image);
}

INSTANTIATE_TEST_SUITE_P(
    MakeUp, MakeUpHair,
    ::testing::Values(HairCase{-1, -1, "hairsChange/1/1.png"}, HairCase{0, -1, "layout-hair.png"},
                      HairCase{7, -1, "layout-hair.png"}, HairCase{3, -1, "hairsChange/3/1.png"},
                      HairCase{6, 4, "hairsChange/6/4.png"},
                      // A colour the salon never stores (a damaged store) is colour 1, never no hair.
                      HairCase{1, 7, "hairsChange/1/1.png"}, HairCase{5, 0, "hairsChange/5/1.png"},
                      HairCase{2, 12, "hairsChange/2/1.png"}),
    [](const auto& info) {
        // GoogleTest does not accept a minus sign in a test name, so -1 is written as a word.
        auto n = [](int v) { return v < 0 ? std::string("absent") : std::to_string(v); };
        return "style" + n(info.param.style) + "colour" + n(info.param.colour);
    });

// ---- navigation, physics

TEST_F(MakeUp, NextWorksFromTheFirstTouchAndHomeLeavesItsMark) {
    enter();
    // Tapped with no wait for the tray: moving on does not depend on the category buttons, nor on
    // having picked anything.
    h.tap(kNext);
    h.seconds(0.6);
    EXPECT_EQ(runningLayer(h), "GamePlaySceneDressUp");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(key(c), 0);

    enterAndWait();
    h.tap(kHome);
    h.seconds(0.6);
    EXPECT_EQ(runningLayer(h), "MainMenu");
    EXPECT_EQ(h.settings().getInt("HandPointerPosition", 0), 2);
}

// A drawer that could hold a picture of each scene it is asked to, and says which ones it was.
struct PictureLog : cove::FrameDrawer {
    std::vector<std::string> held;
    void drawFrame(cove::Scene*, float) override {}
    // Returning true reports the picture as held. The first child's type is noted at that moment,
    // so the log shows which scene was up when it was asked for.
    bool holdPicture(cove::Scene* scene) override {
        held.push_back(scene && !scene->children().empty() ? scene->children().front()->typeName() : "");
        return true;
    }
};

TEST_F(MakeUp, LeavingEitherWayHoldsTheStationAsAPictureFirst) {
    for (cove::Vec2 button : {kNext, kHome}) {
        enterAndWait();
        PictureLog log;
        h.runtime().setDrawer(&log);
        h.tap(button);
        // Looked at before the change of scene is waited out: exactly one picture, and of the
        // station being left, not of the one that follows.
        EXPECT_EQ(log.held, std::vector<std::string>{"GamePlayScenceMakeUp"});
        h.seconds(0.6);
        // The log is a local of this loop, so the runtime must let go of it before it is
        // destroyed.
        h.runtime().setDrawer(nullptr);
    }
}

TEST_F(MakeUp, TheStationsWorldHoldsOnlyTheEdgeBoxAndRejectsEveryContact) {
    enter();
    ASSERT_NE(station->setup().physicsWorld(), nullptr);
    EXPECT_EQ(station->setup().physicsWorld(), h.runtime().runningScene()->physicsWorld());
    // The one body is the edge box. Both contact callbacks must answer false, even for a contact
    // that has nothing filled in.
    EXPECT_EQ(station->setup().physicsWorld()->bodyCount(), 1u);
    cove::Contact c;
    EXPECT_FALSE(h.runtime().input().dispatchContactBegin(c));
    EXPECT_FALSE(h.runtime().input().dispatchContactPreSolve(c));
}

}  // namespace
