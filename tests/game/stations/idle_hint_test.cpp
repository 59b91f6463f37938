// The hand that points at the next useful thing after five seconds without a touch, station by
// station, and the wardrobe's gentle "not yet" for a submit tapped too early.

#include "game/stations/idle_hint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "dressup/dress_up_layouts.h"
#include "engine/render/render_fixture.h"
#include "facespa/face_spa_layouts.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/facespa/face_spa.h"
#include "game/stations/hairsalon/hair_salon.h"
#include "game/stations/makeup/makeup.h"
#include "game/stations/photo.h"
#include "game/stations/station_camera.h"
#include "game_fixture.h"
#include "hairsalon/hair_salon_layouts.h"
#include "makeup/makeup_layouts.h"
#include "station_layouts.h"

namespace {

using velvet::GamePlayScenceMakeUp;
using velvet::GamePlaySceneDressUp;
using velvet::GamePlaySceneFaceSpa;
using velvet::GamePlaySceneHairStyle;
using velvet::IdleHint;

// Touched to restart the five seconds: nothing of any station lies here.
constexpr cove::Vec2 kQuiet{320, 940};
// How far the fingertip may stand from the middle of what it points at (the bob's reach and a little).
constexpr float kTipReach = 9;

using WardrobeCamera = stationtest::StationCamera<dressuptest::StationImages>;
using SalonCamera = stationtest::StationCamera<hairsalontest::StationImages>;

// Each station helper (faceSpa, hairSalon, makeUp, wardrobe) goes through run() and then waits
// until that station takes input, so a test can act on the returned layer at once. Use that
// pointer only until the next helper call, which puts another station in its place.
struct IdleHints : gametest::GameFixture {
    // At most one of these at a time (picture sizes are installed last in, first out); a camera
    // brings its station's sizes.
    std::unique_ptr<vctest::ImageSizes> images;
    // A test that wants a photo sets the camera before it calls a station helper: run() takes a
    // non-null camera to mean that the sizes are already installed and leaves images empty.
    std::unique_ptr<WardrobeCamera> camera;
    std::unique_ptr<SalonCamera> salonCamera;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        gametest::addStationLayouts(*this);
    }
    void TearDown() override { forget(); }
    // The table test calls this before each situation, so that a camera or set of sizes from the
    // last one is gone before the next is installed.
    void forget() {
        camera.reset();
        salonCamera.reset();
        images.reset();
    }
    /// Runs a new `Station` in place of the running one, with the picture sizes `Images` unless a camera
    /// brought them, and returns its layer.
    template <class Station, class Images>
    Station* run() {
        if (!camera && !salonCamera) {
            // The old sizes have to go first. The assignment alone would build the new set while
            // the old one still stood and then remove the old one from underneath it, breaking the
            // last in, first out order.
            images.reset();
            images = std::make_unique<Images>();
        }
        // Read before start(), because afterwards it could no longer tell a first station from a
        // replacement.
        bool replacing = h.runtime().runningScene() != nullptr;
        h.start(Station::createScene());
        // A replacement gets two frames to take over before the layer is looked up by type.
        if (replacing) h.frames(2);
        auto* station = h.layer<Station>();
        // EXPECT rather than ASSERT, since googletest's ASSERT macros work only in functions that
        // return void.
        EXPECT_NE(station, nullptr);
        return station;
    }
    GamePlaySceneFaceSpa* faceSpa() {
        auto* s = run<GamePlaySceneFaceSpa, facespatest::StationImages>();
        h.seconds(2.1);  // the pimple step is open
        return s;
    }
    GamePlaySceneHairStyle* hairSalon() {
        auto* s = run<GamePlaySceneHairStyle, hairsalontest::StationImages>();
        h.seconds(5.1);  // the scissors are offered
        return s;
    }
    GamePlayScenceMakeUp* makeUp() {
        auto* s = run<GamePlayScenceMakeUp, makeuptest::StationImages>();
        h.seconds(5.5);  // the tray answers
        return s;
    }
    GamePlaySceneDressUp* wardrobe() {
        auto* s = run<GamePlaySceneDressUp, dressuptest::StationImages>();
        h.seconds(4.1);  // the tray answers
        return s;
    }
    // Needs the wardrobe running with its tray answering. Category c gets thumbnail c, so the five
    // picks use five different slots; the first wait lets the category open before its thumbnail
    // is tapped, the second lets the pick settle before the next button.
    void dressAll() {
        for (int c = 0; c < 5; ++c) {
            h.tap(dressuptest::kButtons[c]);
            h.seconds(0.55);
            h.tap(dressuptest::thumb(c));
            h.seconds(0.75);
        }
    }
    /// Takes the tool at `tool` and makes `n` moves over `target` (a little apart, so each one counts).
    void work(cove::Vec2 tool, cove::Vec2 target, int n) {
        h.down(tool);
        // x alternates between target.x and target.x + 1, so with n = 3 the offsets are 0, 1, 0
        // and no two moves in a row land on the same point.
        for (int i = 0; i < n; ++i) h.move({target.x + static_cast<float>(i % 2), target.y});
        h.up();
    }
    // Checks both what the hint reports and what is drawn, so a hand left on screen without a
    // target fails as well.
    void expectHidden(const IdleHint& hint) {
        EXPECT_EQ(hint.pointingAt(), nullptr);
        EXPECT_FALSE(vctest::drawn(h.runtime(), hint.hand()));
    }
    void expectPointingAt(const IdleHint& hint, const cove::Node* target) {
        EXPECT_EQ(hint.pointingAt(), target) << (hint.pointingAt() ? hint.pointingAt()->name() : "nothing");
        EXPECT_TRUE(vctest::drawn(h.runtime(), hint.hand()));
        const cove::Vec2 middle = cove::Runtime::worldCenter(target);
        const cove::Vec2 tip = hint.fingertip();
        // Straight-line distance, not per axis: a tip 6 off both ways is about 8.5 away and
        // passes, while 7 and 6 make about 9.2 and fail.
        EXPECT_LE(std::hypot(tip.x - middle.x, tip.y - middle.y), kTipReach)
            << "the fingertip stands at " << tip.x << ", " << tip.y;
    }
};

// One situation: the station brought there, its hand, and what the hand should point at.
struct Situation {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything and get the
    // fixture as their argument. The returned pointers belong to the station just started and hold
    // only while it runs.
    std::pair<const IdleHint*, const cove::Node*> (*reach)(IdleHints&);
};

// The rows run in order within one test on one fixture, each starting its own station. The lambdas
// spell out their return type because it can't be deduced from a braced pair.
const Situation kSituations[] =
    {
        {"face spa: the open step's tool",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.faceSpa();
             return {&s->idleHint(), s->steps()[GamePlaySceneFaceSpa::kPimple].button};
         }},
        {"face spa: the cream jar once its step opens",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.faceSpa();
             // Closing the step that faceSpa() waited for and then opening the wanted one jumps
             // ahead without playing the steps between, and leaves the hand one open step to point
             // at.
             s->steps().setStageOn(GamePlaySceneFaceSpa::kPimple, false);
             s->steps().setStageOn(GamePlaySceneFaceSpa::kCream, true);
             return {&s->idleHint(), s->steps()[GamePlaySceneFaceSpa::kCream].button};
         }},
        {"face spa: next once the massage is done",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.faceSpa();
             s->steps().setStageOn(GamePlaySceneFaceSpa::kPimple, false);
             s->steps().setStageOn(GamePlaySceneFaceSpa::kMassage, true);
             // The number of moves comes from the station's own step table, so the massage is
             // still completed here if that count is changed.
             f.work(facespatest::kHand, facespatest::kFace,
                    GamePlaySceneFaceSpa::stepRows()[GamePlaySceneFaceSpa::kMassage].count.contacts);
             f.h.seconds(1);
             // Proves that the step really closed. With a step still open, the hand would have a
             // tool to point at instead of the next button.
             EXPECT_EQ(s->steps().openStep(), "none");
             return {&s->idleHint(), s->setup().nextButton()};
         }},
        {"hair salon: the scissors",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.hairSalon();
             return {&s->idleHint(), s->steps()[GamePlaySceneHairStyle::kScissors].button};
         }},
        {"hair salon: the style panel's choices",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.hairSalon();
             s->steps().setStageOn(GamePlaySceneHairStyle::kScissors, false);
             s->steps().setStageOn(GamePlaySceneHairStyle::kStyle, true);
             f.h.tap(hairsalontest::kButtons[2]);
             f.h.seconds(0.4);
             // Makes sure the panel's first choice is on before the hand is judged, so a panel
             // that failed to open shows up here and not as a wrong target.
             EXPECT_TRUE(s->styleChoiceOn[0]);
             return {&s->idleHint(), s->styleChoices[0]};
         }},
        {"hair salon: the colour panel's choices",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.hairSalon();
             s->steps().setStageOn(GamePlaySceneHairStyle::kScissors, false);
             s->steps().setStageOn(GamePlaySceneHairStyle::kColour, true);
             f.h.tap(hairsalontest::kButtons[4]);
             f.h.seconds(0.4);
             EXPECT_TRUE(s->colourChoiceOn[0]);
             return {&s->idleHint(), s->colourChoices[0]};
         }},
        {"hair salon: next once the colour is brushed in",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.hairSalon();
             s->steps().setStageOn(GamePlaySceneHairStyle::kScissors, false);
             s->steps().setStageOn(GamePlaySceneHairStyle::kBrush, true);
             // The same button position opens the colour panel in the situation above; here the
             // brush stage is on instead, so pressing it picks up a tool that can be dragged over
             // the hair.
             f.work(hairsalontest::kButtons[4], hairsalontest::kHair,
                    GamePlaySceneHairStyle::stepRows()[GamePlaySceneHairStyle::kBrush].count.contacts);
             f.h.seconds(1);
             EXPECT_EQ(s->steps().openStep(), "none");
             return {&s->idleHint(), s->setup().nextButton()};
         }},
        {"makeup table: the first category",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.makeUp();
             return {&s->idleHint(), s->tray.categoryButtons[0]};
         }},
        {"makeup table: the applicator once its shade is picked",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.makeUp();
             f.h.tap(makeuptest::kButtons[1]);
             f.h.seconds(0.55);
             // Slot 2 added to the open grid's corner gives (138.68 + 75.11, 297.25 + 139.62) =
             // (213.79, 436.87) in layer space.
             f.h.tap(makeuptest::thumb(2));
             f.h.seconds(0.75);
             // Picking a shade in the second category is what turns the applicator's stage on; the
             // blush situation below does the same for the brush with the third category.
             EXPECT_TRUE(s->steps().stageOn(GamePlayScenceMakeUp::kApplicator));
             return {&s->idleHint(), s->steps()[GamePlayScenceMakeUp::kApplicator].button};
         }},
        {"makeup table: the brush once its blush is picked",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.makeUp();
             f.h.tap(makeuptest::kButtons[2]);
             f.h.seconds(0.55);
             f.h.tap(makeuptest::thumb(0));
             f.h.seconds(0.75);
             EXPECT_TRUE(s->steps().stageOn(GamePlayScenceMakeUp::kBrush));
             return {&s->idleHint(), s->steps()[GamePlayScenceMakeUp::kBrush].button};
         }},
        {"makeup table: next once every category is on",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.makeUp();
             for (int c = 0; c < 5; ++c) {
                 f.h.tap(makeuptest::kButtons[c]);
                 f.h.seconds(0.55);
                 f.h.tap(makeuptest::thumb(c));
                 f.h.seconds(0.75);
             }
             // The loop above only taps and drags no tool, so the picks alone must have stored a
             // value under each key. A missing key reads as the default 0 and fails too.
             for (const char* key : velvet::kMakeupKeys) EXPECT_NE(f.h.settings().getInt(key, 0), 0) << key;
             return {&s->idleHint(), s->setup().nextButton()};
         }},
        {"wardrobe: the first category",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.wardrobe();
             return {&s->idleHint(), s->tray.categoryButtons[0]};
         }},
        {"wardrobe: a thumbnail of the open category",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.wardrobe();
             f.h.tap(dressuptest::kButtons[3]);
             f.h.seconds(0.55);
             // The row is read after the category has opened, so the expected thumbnail is the
             // first one of the row then current.
             return {&s->idleHint(), s->tray.itemSprites[3][s->tray.currentRow][0]};
         }},
        {"wardrobe: the next category not yet on",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.wardrobe();
             f.h.tap(dressuptest::kButtons[0]);
             f.h.seconds(0.55);
             f.h.tap(dressuptest::thumb(1));
             f.h.seconds(0.75);
             // Category 0 now has its item, so the hand should pass over its button and stop at
             // the next one.
             return {&s->idleHint(), s->tray.categoryButtons[1]};
         }},
        {"wardrobe: submit once the outfit is complete",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             auto* s = f.wardrobe();
             f.dressAll();
             EXPECT_TRUE(s->submitEnabled());
             return {&s->idleHint(), s->submitButton};
         }},
        {"wardrobe: save while the frame shows, home once it is closed",
         [](IdleHints& f) -> std::pair<const IdleHint*, const cove::Node*> {
             // Has to exist before wardrobe() runs, or run() would install a second set of sizes
             // on top of the camera's.
             f.camera = std::make_unique<WardrobeCamera>(f.h);
             auto* s = f.wardrobe();
             f.dressAll();
             f.h.tap(dressuptest::kSubmit);
             f.camera->photoWritten();
             f.h.seconds(3.6);  // the frame is in and the gate open
             f.h.tap(dressuptest::kSave);
             f.h.seconds(0.5);
             // Only the home half is judged here, after save was tapped; the save half has its own
             // test below.
             return {&s->idleHint(), s->setup().homeButton()};
         }},
};

// Each situation is timed from just short of the delay to just past it, first after a tap and then
// after a long press, so a hand that comes too early fails as surely as one that comes too late.
TEST_F(IdleHints, AfterFiveQuietSecondsTheHandPointsAtTheNextUsefulThingAndAnyTouchHidesIt) {
    for (const Situation& c : kSituations) {
        SCOPED_TRACE(c.name);
        forget();
        auto [hint, target] = c.reach(*this);
        ASSERT_NE(hint, nullptr);
        ASSERT_NE(target, nullptr);
        // Reaching a situation takes a varying time, part of which may already count as quiet.
        // This tap restarts the count without touching anything useful.
        h.tap(kQuiet);
        // With the five second delay this checks at 4.8 s, and the next wait brings it to 5.1 s.
        h.seconds(IdleHint::kDelay - 0.2);
        expectHidden(*hint);
        h.seconds(0.3);
        expectPointingAt(*hint, target);
        h.seconds(0.5);  // it bobs, still pointing there
        expectPointingAt(*hint, target);

        h.down(kQuiet);
        expectHidden(*hint);
        // Six seconds is longer than the delay, so a count that started at the press would show
        // the hand here.
        h.seconds(IdleHint::kDelay + 1);  // a finger held down is a touch all along
        expectHidden(*hint);
        h.up();
        // The count starts at the release: 4.8 s after it the hand is still hidden, however long
        // the finger was down.
        h.seconds(IdleHint::kDelay - 0.2);
        expectHidden(*hint);
        h.seconds(0.3);
        expectPointingAt(*hint, target);
    }
}

TEST_F(IdleHints, TheWardrobeFramePointsAtSaveWhileItShows) {
    camera = std::make_unique<WardrobeCamera>(h);
    auto* s = wardrobe();
    dressAll();
    h.tap(dressuptest::kSubmit);
    camera->photoWritten();
    h.seconds(3.6);
    // No touch falls between photoWritten() and the check, and this wait alone outlasts the delay
    // after the frame has come in.
    h.seconds(IdleHint::kDelay + 0.1);
    expectPointingAt(s->idleHint(), s->saveButton);
}

TEST_F(IdleHints, NoneWhileTheExitDialogIsOpenOrAToolIsHeld) {
    {
        SCOPED_TRACE("a tool held still over nothing");
        auto* s = faceSpa();
        h.down(facespatest::kPimpleTool);
        // Without a tool really in hand, the hidden hand below would say nothing about holding
        // one.
        ASSERT_TRUE(s->steps().dragging(GamePlaySceneFaceSpa::kPimple));
        h.seconds(2 * IdleHint::kDelay);
        expectHidden(s->idleHint());
        h.up();
        // The extra half second covers the tool's way back, since the hand is expected at the
        // tool's place only once it waits there.
        h.seconds(IdleHint::kDelay + 0.5);  // home again and waiting: the hand comes back
        expectPointingAt(s->idleHint(), s->steps()[GamePlaySceneFaceSpa::kPimple].button);
    }
    for (bool salon : {false, true}) {
        SCOPED_TRACE(salon ? "the hair salon's exit dialog" : "the face spa's exit dialog");
        // The two stations are of different types, so just the hint and the dialog, whose types
        // they share, are carried out of the branches.
        const IdleHint* hint = nullptr;
        velvet::exitMenu* dialog = nullptr;
        if (salon) {
            auto* s = hairSalon();
            hint = &s->idleHint();
            dialog = s->setup().exitDialog();
        } else {
            auto* s = faceSpa();
            hint = &s->idleHint();
            dialog = s->setup().exitDialog();
        }
        ASSERT_NE(dialog, nullptr);
        h.seconds(IdleHint::kDelay + 0.1);
        // The hand has to be showing first, so that the checks below prove the dialog took it
        // away.
        ASSERT_NE(hint->pointingAt(), nullptr);
        h.key(cove::KeyCode::Back);
        ASSERT_TRUE(dialog->isOpen);
        h.frames(1);
        expectHidden(*hint);
        // Twice the delay with the dialog open and no touch, so the hand must be held back by the
        // dialog and not by a restarted count.
        h.seconds(2 * IdleHint::kDelay);
        expectHidden(*hint);
        h.tap(gametest::kNo);
        ASSERT_FALSE(dialog->isOpen);
        h.seconds(IdleHint::kDelay + 1.7);  // the gate opens a moment after "no", then five quiet seconds
        EXPECT_NE(hint->pointingAt(), nullptr);
    }
}

TEST_F(IdleHints, TheHandIsNotInThePhotoThatCatchesItPointing) {
    // The hand drawn in a colour nothing else has, so its pixels can be looked for.
    constexpr std::uint32_t kHandColour = 0xffff00ffu;
    const std::string art = h.dataDir() + "art/";
    std::filesystem::create_directories(art);
    // The picture must be in place before the station starts, so that the hand is drawn from it.
    vctest::writePng(art + velvet::kIdleHandImage, 110, 130, [&](int, int) { return kHandColour; });
    salonCamera = std::make_unique<SalonCamera>(h);
    auto* s = hairSalon();
    h.seconds(IdleHint::kDelay + 0.1);
    ASSERT_NE(s->idleHint().pointingAt(), nullptr);
    auto count = [&](const std::vector<std::uint32_t>& pixels) {
        int n = 0;
        // Only exact matches count, so pixels blended with the background are left out.
        for (std::uint32_t px : pixels) n += px == kHandColour;
        return n;
    };
    // A zero count in the photo proves something only if the same count finds the hand on screen.
    // The picture has 110 x 130 = 14300 pixels, so 100 is a low bar.
    ASSERT_GT(count(salonCamera->redraw()), 100) << "the hand is not on the screen to begin with";

    h.tap(hairsalontest::kCapture);
    salonCamera->photoWritten();
    vctest::Frame photo = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
    // An empty picture would also hold no hand pixels and pass the next check, so the size is
    // settled first.
    ASSERT_EQ(photo.width, 640);
    EXPECT_EQ(count(photo.pixels), 0) << "the hand is in the photo";
}

// ---- the wardrobe's "not yet"

struct EarlySubmit {
    const char* name;
    // With two taps the second lands while the first wobble is still running.
    int taps;    // 0.1 s apart
    float pose;  // the button's rotation before (the wardrobe's submit when 0, else a button of its own)
};

TEST_F(IdleHints, AnEarlySubmitWobblesBackToExactlyItsPoseWithASoftSoundAndTakesNoPhoto) {
    const EarlySubmit cases[] = {{"submit tapped once", 1, 0},
                                 {"submit tapped again mid-wobble", 2, 0},
                                 {"a button posed at 15 degrees", 2, 15}};
    for (const EarlySubmit& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing has been put on in this wardrobe, so its submit is still disabled when it is
        // tapped.
        auto* s = wardrobe();
        cove::Node* button = s->submitButton;
        velvet::NotYetCue ownCue;
        // A button resting at 15 degrees shows that the cue returns to the pose it found and not
        // simply to 0. It is played directly, as no tap leads to it.
        if (c.pose != 0) {
            button = cove::Node::create();
            button->setRotation(c.pose);
            s->addChild(button);
            ownCue.bind(button, *s);
        }
        const cove::Vec2 place = button->position();
        // The counts run on from case to case, so the checks below compare against these starting
        // values.
        const int sounds = effects(velvet::kNotYetSound), shutters = effects("sounds/camera.mp3");
        float widest = 0;
        int swings = 0;
        float last = 0;
        // Samples the rotation after each frame, about 60 times a second, to catch the widest
        // swing and the changes of side that a single look at the end would miss.
        auto watch = [&](double seconds) {
            for (double t = 0; t < seconds; t += 1.0 / 60) {
                h.frames(1);
                const float off = button->rotation() - c.pose;
                widest = std::max(widest, std::fabs(off));
                // A swing is a change of sign against the last non-zero offset: 3, 0, -2 counts
                // once, because the 0 is skipped and 3 * -2 is negative.
                if (off * last < 0) ++swings;
                if (off != 0) last = off;
            }
        };
        for (int i = 0; i < c.taps; ++i) {
            if (c.pose != 0)
                ownCue.play();
            else
                h.tap(dressuptest::kSubmit);
            // After the last tap the whole wobble plus 0.05 s passes, so the pose is checked once
            // it has come to rest.
            watch(i + 1 < c.taps ? 0.1 : velvet::NotYetCue::kSeconds + 0.05);
        }
        EXPECT_EQ(effects(velvet::kNotYetSound), sounds + c.taps);
        EXPECT_GT(widest, velvet::NotYetCue::kSwing / 2) << "the button hardly moves";
        // Also holds for a second tap in mid-wobble: the swing starts afresh and doesn't add to
        // the one under way. The 0.01 allows for rounding.
        EXPECT_LE(widest, velvet::NotYetCue::kSwing + 0.01f);
        EXPECT_GE(swings, 3) << "it does not rock to and fro";
        // Compared exactly on purpose. A cue that took a half-swung angle as its new pose would
        // leave the button slightly tilted after two taps.
        EXPECT_EQ(button->rotation(), c.pose) << "not back at its pose";
        EXPECT_EQ(button->position().x, place.x);
        EXPECT_EQ(button->position().y, place.y);
        EXPECT_EQ(effects("sounds/camera.mp3"), shutters) << "an early submit took a photo";
        EXPECT_FALSE(s->submitEnabled());
    }
}

// The counterpart of the early submit: with all five categories on, the same tap must give one
// shutter sound, no soft sound and no tilt.
TEST_F(IdleHints, ACompleteOutfitsSubmitMakesNoNotYet) {
    auto* s = wardrobe();
    dressAll();
    ASSERT_TRUE(s->submitEnabled());
    const int sounds = effects(velvet::kNotYetSound), shutters = effects("sounds/camera.mp3");
    h.tap(dressuptest::kSubmit);
    h.frames(2);
    EXPECT_EQ(effects(velvet::kNotYetSound), sounds);
    EXPECT_EQ(effects("sounds/camera.mp3"), shutters + 1);
    EXPECT_EQ(s->submitButton->rotation(), 0.0f);
}

}  // namespace
