/*
 * Plays the hair salon station from simulated touches and a test clock, then checks which step is
 * open, the opacity of the hair layers, the stored choices and the sounds. The base fixture
 * registers small in-memory layouts but starts no scene, so a test stores settings or swaps
 * layouts first and then calls enter() or enterAt(). Contact counts come from the station's own
 * step rows, while delays, opacities and resting places are written out here as fixed
 * expectations. The photo tests add a real offscreen renderer and capture on top, and must wait on
 * a worker thread as well as on frames.
 */
#include "game/stations/hairsalon/hair_salon.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/screen_capture.h"
#include "engine/render/render_fixture.h"
#include "engine/render/renderer.h"
#include "game/stations/girl_eyes.h"
#include "game/stations/makeup/makeup.h"
#include "game/stations/photo.h"
#include "game_fixture.h"
#include "hair_salon_layouts.h"

namespace {

using velvet::GamePlaySceneHairStyle;
using Step = GamePlaySceneHairStyle::Step;
using namespace hairsalontest;
namespace fs = std::filesystem;

// Finishing a care step plays this once. The cut and the two choices do not, so its count tells
// how many care steps were completed.
const std::string kCompletion = "sounds/completion.mp3";
const std::string kSave = "sounds/save.mp3";

/// The contact that finishes `step`, and the contacts between two of its sounds, as its row has them.
int contactsOf(Step step) { return GamePlaySceneHairStyle::stepRows()[step].count.contacts; }
int paceOf(Step step) { return GamePlaySceneHairStyle::stepRows()[step].count.pace; }

// A null node or one that is no sprite gives a text no picture file has, so a comparison fails
// with a readable message instead of crashing.
std::string imageOf(const cove::Node* n) {
    auto* s = dynamic_cast<const cove::Sprite*>(n);
    return s ? s->image() : "<no sprite>";
}

// Base of all the salon tests. It leaves the station unentered, because the stored girl and hair
// style are dealt with on entry.
struct HairSalon : gametest::GameFixture {
    StationImages images;
    // Null until enter(). It points into the running scene, so the tests that leave the station
    // look at the new scene's layer or the sounds afterwards, not at this.
    GamePlaySceneHairStyle* salon = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
    }
    // Anything the station reads or resets on entry, such as "selecChar" and "hair1Style", has to
    // be stored before this call.
    void enter() {
        h.start(GamePlaySceneHairStyle::createScene());
        salon = h.layer<GamePlaySceneHairStyle>();
        ASSERT_NE(salon, nullptr);
    }
    /// Enters and leaves only `stage` open, as the steps before it would.
    void enterAt(Step stage) {
        enter();
        // The scissors open by themselves five seconds in. Waiting past that moment keeps them
        // from opening later on top of the stage under test.
        h.seconds(5.1);
        salon->steps().setStageOn(GamePlaySceneHairStyle::kScissors, false);
        salon->steps().setStageOn(stage, true);
    }
    /// The one step open now: "none", or "several".
    std::string openStep() const { return salon->steps().openStep(); }
    // The node that follows the finger, separate from the icon on the tool's button: while one of
    // the button tools is held, its icon is hidden.
    cove::Node* tool(Step step) const { return salon->steps()[step].inHand; }
};

// Compares positions in the parent's space, with a small tolerance because a flight ends on
// floating-point values.
void expectAt(const cove::Node* n, cove::Vec2 p) {
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->position().x, p.x, 0.01f) << n->name();
    EXPECT_NEAR(n->position().y, p.y, 0.01f) << n->name();
}

// ---- how far each care step goes

struct CareStep {
    const char* name;
    Step step;
    // Where the finger goes down: on the tool itself for the shower, on the tool's button for the
    // other three.
    cove::Vec2 takeAt;
    /// Leaves the hair as the steps before would.
    void (*prepare)(GamePlaySceneHairStyle&);
    const char* sound;
    // The layer whose opacity shows that the step is done. It is a pointer to member because the
    // table is built before any salon exists.
    cove::Node* GamePlaySceneHairStyle::*measure;
    int finalOpacity;
    // What openStep() gives 2.1 seconds after the finish; "none" after the brush, the last step.
    const char* nextStep;
};

// enterAt() skips the earlier steps, so the dryer row sets the wet layer to 255 as a finished
// shower would. Without that the layer would start at 0, and the final check for 0 would prove
// nothing.
const CareStep kCareSteps[] = {
    {"shower", GamePlaySceneHairStyle::kShower, kShower, [](GamePlaySceneHairStyle&) {}, "sounds/shower.mp3",
     &GamePlaySceneHairStyle::hairDropLayer, 255, "dryer"},
    {"dryer", GamePlaySceneHairStyle::kDryer, kButtons[1],
     [](GamePlaySceneHairStyle& s) { s.hairDropLayer->setOpacity(255); }, "sounds/dryer.mp3",
     &GamePlaySceneHairStyle::hairDropLayer, 0, "style"},
    {"comb", GamePlaySceneHairStyle::kComb, kButtons[3], [](GamePlaySceneHairStyle&) {}, "sounds/comb.mp3",
     &GamePlaySceneHairStyle::hairsLayer, 255, "colour"},
    {"brush", GamePlaySceneHairStyle::kBrush, kButtons[4], [](GamePlaySceneHairStyle&) {}, "sounds/rubbing.mp3",
     &GamePlaySceneHairStyle::hair1Layer, 255, "none"},
};

// GoogleTest finds this overload when it prints a parameter; without it a failure would show the
// struct as raw bytes.
void PrintTo(const CareStep& s, std::ostream* os) { *os << s.name; }

struct HairSalonCare : HairSalon, ::testing::WithParamInterface<CareStep> {};

// Stops one contact short of the finish, checks that nothing has ended, then makes the last
// contact. A step that finishes early or late by a single contact fails here.
TEST_P(HairSalonCare, FinishesOnItsExactContactWithItsSoundAtItsPace) {
    const CareStep& s = GetParam();
    const int finishingContact = contactsOf(s.step);
    enterAt(s.step);
    s.prepare(*salon);
    h.down(s.takeAt);
    ASSERT_TRUE(salon->steps().dragging(s.step));
    // Going down at takeAt is clear of the hair and counts for nothing, so these are contacts 1 to
    // finishingContact - 1.
    rub(kHair, finishingContact - 1);
    EXPECT_TRUE(salon->steps().dragging(s.step)) << "one contact short";
    // Whole-number division: with a finish at 100 and a pace of 20, say, 99 contacts give 99 / 20
    // = 4 sounds, and the fifth is not yet due.
    EXPECT_EQ(effects(s.sound), (finishingContact - 1) / paceOf(s.step));
    EXPECT_EQ(effects(kCompletion), 0);
    // Both layers start at 255. By now one has lost 250 and the other just 125, so the rough layer
    // still has 130 to lose in a single contact: the finish itself has to clear it, not the
    // gradual fade.
    if (std::string(s.name) == "comb") {
        EXPECT_EQ(salon->hairCombLayer->opacity(), 5);
        EXPECT_EQ(salon->hairRoughLayer->opacity(), 130);
    }

    // The finger is still down here. The step must end on the contact itself, dropping the tool,
    // closing the stage and setting the contact count back to 0, without waiting for a release.
    h.move(kHair);
    EXPECT_FALSE(salon->steps().dragging(s.step));
    EXPECT_FALSE(salon->steps().stageOn(s.step));
    EXPECT_EQ(effects(kCompletion), 1);
    EXPECT_EQ((salon->*s.measure)->opacity(), s.finalOpacity);
    EXPECT_EQ(salon->steps().contacts(s.step), 0);
    if (std::string(s.name) == "comb") {
        EXPECT_EQ(salon->hairCombLayer->opacity(), 0);
        EXPECT_EQ(salon->hairRoughLayer->opacity(), 0);
    }
    if (std::string(s.name) == "brush") {
        EXPECT_EQ(salon->hairsLayer->opacity(), 0);
    }
    // Letting go after the finish must not disturb the move to the next step, which has opened by
    // the time this wait ends.
    h.up();
    h.seconds(2.1);
    EXPECT_EQ(openStep(), s.nextStep);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(HairSalon, HairSalonCare, ::testing::ValuesIn(kCareSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// Finishes the shower first, then takes up and lets go of the other three tools before they are
// done. A finished tool and an abandoned one end in different places.
TEST_F(HairSalon, ShowerWaitsOffTheRightEdgeAndTheHeldToolsGoHome) {
    enterAt(GamePlaySceneHairStyle::kShower);
    h.down(kShower);
    rub(kHair, contactsOf(GamePlaySceneHairStyle::kShower));
    h.up();
    h.seconds(1);
    // The picture is 640 wide and the shower 150, so its left edge is at 847.17 - 75 = 772.17: out
    // of sight although the node stays visible.
    expectAt(tool(GamePlaySceneHairStyle::kShower), {847.17f, 641.5f});
    EXPECT_TRUE(tool(GamePlaySceneHairStyle::kShower)->isVisible());

    // Each tool let go of before it is done flies home and waits there, its step still open.
    struct Release {
        Step step;
        cove::Vec2 button;
        cove::Vec2 rest;
        // Index into toolButtonIcons, the same as the index of the button in kButtons.
        int icon;
    };
    const Release releases[] = {
        {GamePlaySceneHairStyle::kDryer, kButtons[1], kDryer, 1},
        {GamePlaySceneHairStyle::kComb, kButtons[3], kComb, 3},
        {GamePlaySceneHairStyle::kBrush, kButtons[4], kBrush, 4},
    };
    for (const Release& r : releases) {
        // An abandoned tool leaves its step open, as checked at the end of each round, so all
        // three are shut before the next one is opened alone.
        for (Step open :
             {GamePlaySceneHairStyle::kDryer, GamePlaySceneHairStyle::kComb, GamePlaySceneHairStyle::kBrush})
            salon->steps().setStageOn(open, false);
        salon->steps().setStageOn(r.step, true);
        h.down(r.button);
        EXPECT_FALSE(salon->toolButtonIcons[r.icon]->isVisible());
        rub(kHair, 10);
        h.up();
        // Long enough for the flight home. On arrival the tool is hidden and the icon returns to
        // its button.
        h.seconds(0.6);
        expectAt(tool(r.step), r.rest);
        EXPECT_FALSE(tool(r.step)->isVisible());
        EXPECT_TRUE(salon->toolButtonIcons[r.icon]->isVisible());
        EXPECT_TRUE(salon->steps().stageOn(r.step));
    }
}

// ---- the scissors

TEST_F(HairSalon, ScissorsOfferedFiveSecondsInAndLetGoBeforeTheHairGoBack) {
    // The checks at 4.9 and 5.1 seconds pin the offer of the scissors between those two times.
    enter();
    h.seconds(4.9);
    EXPECT_EQ(openStep(), "none");
    h.seconds(0.2);
    ASSERT_EQ(openStep(), "scissors");

    h.down(kButtons[0]);
    EXPECT_TRUE(salon->steps().dragging(GamePlaySceneHairStyle::kScissors));
    // Taking the scissors is not enough to dismiss the hint; it goes at the first cut.
    EXPECT_TRUE(salon->setup().hintHand()->isVisible());
    EXPECT_FALSE(salon->toolButtonIcons[0]->isVisible());
    EXPECT_TRUE(tool(GamePlaySceneHairStyle::kScissors)->isVisible());
    // The cut line spans y 690 to 750 and this point is at y 300, so five moves here cut nothing
    // and the release counts as giving up.
    rub(kOffHair, 5);
    h.up();
    h.seconds(0.7);
    expectAt(tool(GamePlaySceneHairStyle::kScissors), kScissors);
    EXPECT_TRUE(salon->toolButtonIcons[0]->isVisible());
    EXPECT_FALSE(tool(GamePlaySceneHairStyle::kScissors)->isVisible());
    EXPECT_TRUE(salon->setup().hintHand()->isVisible());
    EXPECT_EQ(openStep(), "scissors");
    EXPECT_EQ(salon->hairCut1Layer->opacity(), 255);
}

// A single touch on the cut line closes the step at once and starts a sequence that runs on its
// own clock. No step is open until it ends.
TEST_F(HairSalon, FirstCutStartsTheFixedCuttingSequenceThatNoReleaseStops) {
    enter();
    h.seconds(5.1);
    h.down(kButtons[0]);
    h.move(kHairCut);
    // The moments below are measured from here, so the frames spent on entering and pressing do
    // not shift them.
    double cutAt = h.now();
    EXPECT_FALSE(salon->setup().hintHand()->isVisible());
    EXPECT_EQ(openStep(), "none");
    h.up();  // does nothing to the running cut
    EXPECT_EQ(tool(GamePlaySceneHairStyle::kScissors)->runningActionCount(), 1u);

    // Opacities of the two cut layers, `at` seconds after the cut.
    struct Moment {
        double at;
        int cut1, cut2;
    };
    // The second layer repeats the first one's fade two seconds later: the first is at 200 after
    // 1.4 s and gone by 3.4 s, when the second is at 200, and that is gone by 5.4 s.
    for (Moment m : {Moment{1.2, 255, 255}, Moment{1.4, 200, 255}, Moment{3.4, 0, 200}, Moment{5.4, 0, 0}}) {
        until(cutAt + m.at);
        EXPECT_EQ(salon->hairCut1Layer->opacity(), m.cut1) << m.at;
        EXPECT_EQ(salon->hairCut2Layer->opacity(), m.cut2) << m.at;
    }
    EXPECT_EQ(plays("Level2.csb", "scessorMove"), 1);
    // The shower must open between 7.6 and 7.7 seconds after the cut, well after both layers have
    // gone.
    until(cutAt + 7.6);
    EXPECT_EQ(openStep(), "none");
    until(cutAt + 7.7);
    EXPECT_EQ(openStep(), "shower");
    EXPECT_FALSE(tool(GamePlaySceneHairStyle::kScissors)->isVisible());
    EXPECT_TRUE(salon->toolButtonIcons[0]->isVisible());
}

// ---- style and colour

TEST_F(HairSalon, StyleAndColourAreStoredAndShownOnTheHair) {
    // An old choice, stored before entry, to show that entering sets the style back to 0.
    h.settings().setInt("hair1Style", 4);
    enterAt(GamePlaySceneHairStyle::kStyle);
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 0);

    h.tap(kButtons[2]);
    // Gives the panel time to come in; its tiles are not relied on before this.
    h.seconds(0.4);
    ASSERT_TRUE(salon->styleChoiceOn[0]);
    // Tiles count from 0 and stored styles from 1, so tile 2 is stored as 3 and shows
    // "style/3.png" on both layers.
    h.tap(kChoices[2]);
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 3);
    EXPECT_EQ(imageOf(salon->hairsLayer), "style/3.png");
    EXPECT_EQ(imageOf(salon->hair1Layer), "style/3.png");
    EXPECT_FALSE(salon->styleGrid->isVisible());

    // Inside the half second the hidden panel still answers: another tap there chooses again.
    h.seconds(0.3);
    // 0.3 seconds after the first choice, so the second one replaces it, in the setting and on the
    // hair.
    h.tap(kChoices[4]);
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 5);
    EXPECT_EQ(imageOf(salon->hairsLayer), "style/5.png");
    // The colour tiles follow the latest style: after style 5 they run from "hairsChange/5/1.png"
    // to "hairsChange/5/6.png".
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(imageOf(salon->colourChoices[j]), "hairsChange/5/" + std::to_string(j + 1) + ".png");
    h.seconds(0.6);
    EXPECT_EQ(openStep(), "comb");
    // Both panels have their tiles at the same points, so this tap would change the style if the
    // old panel were still listening.
    h.tap(kChoices[1]);
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 5) << "the panel is closed now";

    // Jumps over the combing, which the care tests cover, straight to the colour.
    salon->steps().setStageOn(GamePlaySceneHairStyle::kComb, false);
    salon->steps().setStageOn(GamePlaySceneHairStyle::kColour, true);
    h.tap(kButtons[4]);
    h.seconds(0.4);
    h.tap(kChoices[1]);
    EXPECT_EQ(h.settings().getInt("hair1Change", -1), 2);
    EXPECT_EQ(imageOf(salon->hair1Layer), "hairsChange/5/2.png");
    EXPECT_FALSE(salon->colourGrid->isVisible());
    // Still inside the colour panel's own half second, so another colour can be chosen as with the
    // style.
    h.seconds(0.2);
    h.tap(kChoices[5]);
    EXPECT_EQ(h.settings().getInt("hair1Change", -1), 6);
    EXPECT_EQ(imageOf(salon->hair1Layer), "hairsChange/5/6.png");
    h.seconds(0.6);
    EXPECT_EQ(openStep(), "brush");
}

// Leaves without choosing anything. The two settings behave differently: the style was cleared on
// entry, while the colour keeps its old value.
TEST_F(HairSalon, NextBeforeAStyleLeavesNoneChosen) {
    h.settings().setInt("hair1Change", 4);
    enter();
    h.tap(kNext);
    h.seconds(0.6);
    ASSERT_NE(h.layer<velvet::GamePlayScenceMakeUp>(), nullptr) << sceneLayer();
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 0);
    EXPECT_EQ(h.settings().getInt("hair1Change", -1), 4) << "never reset here";
}

// ---- the girl

struct GirlCase {
    // No value means the setting was never stored, which is a separate case from a stored 0.
    std::optional<int> stored;
    const char* child;
    // The girl's layout file, by which plays() counts her animations.
    const char* file;
};

void PrintTo(const GirlCase& c, std::ostream* os) { *os << (c.stored ? std::to_string(*c.stored) : "absent"); }

struct HairSalonGirl : HairSalon, ::testing::WithParamInterface<GirlCase> {};

// Checks which girl is shown, the state her hair is put in and the rhythm of her "lens" animation.
// Stored 1 shows "char2" and stored 2 shows "char1", so the number must not be taken for the
// child's.
TEST_P(HairSalonGirl, FollowsTheStoredChoiceWithHerHairAsAtStart) {
    const GirlCase& c = GetParam();
    if (c.stored) h.settings().setInt("selecChar", *c.stored);
    enter();
    EXPECT_EQ(salon->setup().girlNode()->name(), c.child);
    EXPECT_TRUE(salon->setup().girlNode()->isVisible());
    EXPECT_EQ(plays(c.file, "Breathing"), 1);
    ASSERT_NE(salon->hairCut1Layer, nullptr);
    // The layout leaves all seven layers at 255, so the zeros here are the station's doing.
    const std::pair<cove::Node*, int> start[] = {{salon->hairsLayer, 0},      {salon->hair1Layer, 0},
                                                 {salon->hairDropLayer, 0},   {salon->hairCombLayer, 255},
                                                 {salon->hairCut1Layer, 255}, {salon->hairCut2Layer, 255},
                                                 {salon->hairRoughLayer, 255}};
    for (auto [layer, opacity] : start) EXPECT_EQ(layer->opacity(), opacity) << layer->name();
    // The climb goes through hairBone, faceBone and centerBone to the girl. Five girls have layers
    // with the same names, and this proves that the station took those of the one on show.
    EXPECT_EQ(salon->hairsLayer->parent()->parent()->parent()->parent(), salon->setup().girlNode());
    h.seconds(2.1);
    EXPECT_EQ(plays(c.file, "lens"), 1);
    h.seconds(6);
    EXPECT_EQ(plays(c.file, "lens"), 2) << "every 6 s";
}

// Anything outside 1..5 shows the row-3 girl, as the face spa does.
INSTANTIATE_TEST_SUITE_P(
    HairSalon, HairSalonGirl,
    ::testing::Values(GirlCase{std::nullopt, "char5", "char5_Level2.csb"}, GirlCase{1, "char2", "char2_Level2.csb"},
                      GirlCase{2, "char1", "char1_Level2.csb"}, GirlCase{5, "char3", "char3_Level2.csb"},
                      GirlCase{0, "char5", "char5_Level2.csb"}, GirlCase{9, "char5", "char5_Level2.csb"}));

// ---- photos

// A drawing, capturing salon: the frames are really drawn and the photo really written.
struct HairSalonPhoto : HairSalon {
    std::string pictures;
    // The renderer uses this cache and the capture uses the renderer. Members are destroyed in
    // reverse order, so this order of declaration lets each outlive its user.
    std::unique_ptr<cove::TextureCache> cache;
    std::unique_ptr<cove::Renderer> renderer;
    std::unique_ptr<cove::ScreenCapture> capture;

    void SetUp() override {
        HairSalon::SetUp();
        pictures = h.dataDir() + "Pictures";
        // Kept photos land below this folder, where kept() lists them, rather than in the pictures
        // folder of whoever runs the tests.
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
        cache = std::make_unique<cove::TextureCache>(cove::TextureCache::folder(h.dataDir()));
        renderer = cove::Renderer::createOffscreen(*cache);
        ASSERT_NE(renderer, nullptr);
        capture = std::make_unique<cove::ScreenCapture>(h.runtime(), *renderer, h.dataDir());
        auto& services = h.runtime().services();
        services.textures = cache.get();
        services.capture = capture.get();
        h.runtime().setDrawer(renderer.get());
    }
    // The services hold plain pointers to objects this fixture owns, so both are cleared before
    // those are destroyed. The environment variable belongs to the whole process and would
    // otherwise reach later tests.
    void TearDown() override {
        h.runtime().services().capture = nullptr;
        h.runtime().services().textures = nullptr;
        unsetenv("XDG_PICTURES_DIR");
    }
    std::string photo() const { return h.dataDir() + velvet::kPhotoFile; }
    /// Runs frames until the photo's completion has opened the gate again (the file is written
    /// on a worker thread, so this waits on it).
    void developed() {
        // A missing "touchState" counts as open here, but the assertion after the loop defaults to
        // false, so the setting must really be stored as true. The bound turns a photo that never
        // completes into a failure instead of a hang.
        for (int i = 0; i < 3000 && !h.settings().getBool("touchState", true); ++i) {
            h.frames(1);
            // Frames alone may run out before the worker thread has had real time to write the
            // file.
            if (!h.settings().getBool("touchState", true)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(h.settings().getBool("touchState", false)) << "the photo never completed";
    }
    void snap() {
        h.tap(kCapture);
        developed();
    }
    static std::vector<std::uint32_t> pixelsOf(const std::string& file, int* w = nullptr, int* hgt = nullptr) {
        vctest::Frame f = vctest::loadPng(file);
        if (w) *w = f.width;
        if (hgt) *hgt = f.height;
        return f.pixels;
    }
    std::vector<std::string> kept() const {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code, a folder that does not exist yet gives an empty list instead of an
        // exception. The order of the names is not defined.
        for (auto& e : fs::directory_iterator(pictures + "/Velvet Cove", ec))
            out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(HairSalonPhoto, PhotoIsTheDrawnFrameWithoutButtonsAndIsKept) {
    enterAt(GamePlaySceneHairStyle::kComb);
    h.frames(1);
    // Drops the sounds of entering, so the counts below belong to the photo.
    h.audio().clearCalls();
    h.tap(kCapture);
    EXPECT_FALSE(h.settings().getBool("touchState", true));
    EXPECT_EQ(effects("sounds/camera.mp3"), 1);
    for (cove::Node* n : {static_cast<cove::Node*>(salon->setup().homeButton()),
                          static_cast<cove::Node*>(salon->setup().captureButton()), salon->setup().nextButton(),
                          salon->toolButtons[0], salon->toolButtonIcons[4], salon->styleGrid})
        EXPECT_FALSE(n->isVisible()) << n->name();
    EXPECT_EQ(h.runtime().findVisibleNode("sound"), nullptr);

    std::vector<std::uint32_t> drawn;
    // Must come before developed(), which runs more frames and brings the buttons back; the
    // comparison would then be with a different picture.
    renderer->readPixels(drawn);  // the frame the tap was answered in: buttons hidden
    developed();
    int w = 0, hgt = 0;
    EXPECT_EQ(pixelsOf(photo(), &w, &hgt), drawn);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 960);
    EXPECT_EQ(effects(kSave), 1);
    EXPECT_TRUE(salon->setup().homeButton()->isVisible());
    EXPECT_TRUE(salon->toolButtonIcons[4]->isVisible());
    EXPECT_NE(h.runtime().findVisibleNode("sound"), nullptr);
    EXPECT_TRUE(salon->steps().stageOn(GamePlaySceneHairStyle::kComb)) << "a photo changes no step";
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(pixelsOf(pictures + "/Velvet Cove/" + kept()[0]), drawn);

    // The next photo replaces the file and is kept beside the first.
    salon->hairsLayer->setOpacity(255);
    snap();
    EXPECT_EQ(kept().size(), 2u);
    EXPECT_EQ(effects(kSave), 2);
}

// A photo taken as she blinks shows her eyes open, and she is still mid-blink on the screen after.
TEST_F(HairSalonPhoto, PhotosShowHerEyesOpenWhileSheBlinksOn) {
    constexpr cove::Vec2 kEyes{320, 420};  // the girl stands at the layer's origin
    // Has to match the start of "lens" in the girls' layouts, or the blink would be keyed outside
    // the animation played below.
    constexpr int kLensStart = 60;
    // Picks the files whose names begin with "char", leaving the station's own layout alone. It
    // must happen before the station is entered and loads them.
    for (const auto& [name, text] : stationLayouts())
        if (name.rfind("char", 0) == 0) layout(name, stationtest::withEyes(text, kLensStart, kEyes));
    // The texture cache reads from this same folder.
    stationtest::writeEyePictures(h.dataDir());
    enterAt(GamePlaySceneHairStyle::kComb);
    cove::Node* eyelids = stationtest::eyelidsOf(salon->setup().girlNode());
    ASSERT_NE(eyelids, nullptr);
    // Different waits put the photo at different points of the blink, whose shut part covers
    // frames 2 to 29 of "lens".
    for (int k : {0, 4, 12}) {
        SCOPED_TRACE(k);
        salon->setup().lensTimeline()->play("lens", false);
        h.frames(k);
        h.down(kCapture);
        EXPECT_TRUE(eyelids->isVisible()) << "not caught mid-blink";
        h.up();
        developed();
        // The blink hides the open eyes as well as showing the lids, so the photo needs both
        // changed: hiding the lids alone would leave neither colour here.
        EXPECT_EQ(stationtest::colourAt(pixelsOf(photo()), kEyes), stationtest::kEyesOpenColour);
    }
}

TEST_F(HairSalonPhoto, LeavingLetsGoOfTheSalonsPicturesBeforeTheNextSceneIsMade) {
    // The home button needs a real picture, or there would be no texture whose release could be
    // watched.
    vctest::writePng(h.dataDir() + "home.png", 100, 100, [](int, int) { return vctest::argb(200, 40, 90); });
    enter();
    h.runtime().requestDraw();
    h.frames(1);
    // A weak handle does not keep the texture alive, so it tells when the last owner lets go.
    cove::Weak<cove::Texture> shown(dynamic_cast<cove::Texture*>(salon->setup().homeButton()->textureHandle()));
    // Without this check, a texture that was never loaded would pass the later test for having
    // been freed.
    ASSERT_FALSE(shown.expired());
    h.down(kNext);
    // The fade has only begun: the salon is still there, drawn from its picture.
    EXPECT_TRUE(h.runtime().inTransition());
    EXPECT_TRUE(shown.expired()) << "freed by the makeup table's creation, not at the end of the fade";
    h.up();
    h.seconds(0.6);
    EXPECT_EQ(sceneLayer(), "GamePlayScenceMakeUp");
}

TEST_F(HairSalonPhoto, FailedPhotoLeavesTheEarlierOneAndSaysNothingSaved) {
    enter();
    h.frames(1);
    snap();
    std::vector<std::uint32_t> before = pixelsOf(photo());
    ASSERT_FALSE(before.empty());
    // Forgets the first photo's save sound, so the count of 0 below speaks for the failed photo
    // alone.
    h.audio().clearCalls();

    // The folder the capture writes into has gone (a disk filling up mid-write is the capture's
    // own test): the photo fails.
    cove::ScreenCapture unwritable(h.runtime(), *renderer, h.dataDir() + "gone/");
    // This points at a local object. snap() waits for the photo to complete, and the fixture's
    // capture is put back before the local one goes out of scope.
    h.runtime().services().capture = &unwritable;
    salon->hairsLayer->setOpacity(255);
    snap();
    h.runtime().services().capture = capture.get();

    EXPECT_EQ(pixelsOf(photo()), before);
    EXPECT_EQ(effects(kSave), 0);
    // A failure must open the gate and bring the buttons back just as a success does, or the
    // station could no longer be used.
    EXPECT_TRUE(h.settings().getBool("touchState", false));
    EXPECT_TRUE(salon->setup().homeButton()->isVisible());
    EXPECT_TRUE(salon->setup().captureButton()->isVisible());
    EXPECT_NE(h.runtime().findVisibleNode("sound"), nullptr);
    EXPECT_EQ(kept().size(), 1u) << "nothing new to keep";
}

// A photo hides the style panel, then must restore the state it found: open before a choice,
// hidden after one.
TEST_F(HairSalonPhoto, OpenStylePanelComesBackAfterAPhoto) {
    enterAt(GamePlaySceneHairStyle::kStyle);
    h.tap(kButtons[2]);
    h.seconds(0.4);
    snap();
    EXPECT_TRUE(salon->styleGrid->isVisible());
    h.tap(kChoices[0]);
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 1);
    EXPECT_FALSE(salon->styleGrid->isVisible());
    // Taken straight after the choice, when the panel is already hidden but its half second has
    // not run out.
    snap();
    EXPECT_FALSE(salon->styleGrid->isVisible()) << "a chosen style's panel stays closed";
}

TEST_F(HairSalonPhoto, PhotoAfterTheStationIsGoneChangesNothing) {
    enter();
    h.frames(1);
    h.tap(kCapture);
    // Replaces the scene without a fade, while the photo may still be being written.
    h.runtime().replaceScene(cove::Scene::create(), 0);
    // The wait is for the file, not for the gate as in developed(), since the station that would
    // open the gate is gone.
    for (int i = 0; i < 3000 && !fs::exists(photo()); ++i) {
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A few more frames let a late completion arrive, so that silence afterwards means it was
    // ignored.
    h.frames(3);
    EXPECT_EQ(effects(kSave), 0);
}

// ---- the whole station

TEST_F(HairSalon, PlayedThroughStepByStep) {
    enter();
    h.seconds(5.1);
    // Takes a tool, works it for the given number of contacts and lets go. The style and colour
    // are tapped instead, as they have no tool to drag.
    auto step = [&](cove::Vec2 take, cove::Vec2 at, int contacts) {
        h.down(take);
        rub(at, contacts);
        h.up();
    };
    std::vector<std::string> order;
    auto note = [&] { order.push_back(openStep()); };
    note();
    // One contact is enough for the cut; the wait after it covers the 7.7 seconds until the shower
    // opens.
    step(kButtons[0], kHairCut, 1);
    h.seconds(7.8);
    note();
    step(kShower, kHair, contactsOf(GamePlaySceneHairStyle::kShower));
    h.seconds(2.1);
    note();
    step(kButtons[1], kHair, contactsOf(GamePlaySceneHairStyle::kDryer));
    h.seconds(2.1);
    note();
    h.tap(kButtons[2]);
    h.seconds(0.4);
    h.tap(kChoices[3]);
    h.seconds(0.6);
    note();
    step(kButtons[3], kHair, contactsOf(GamePlaySceneHairStyle::kComb));
    h.seconds(2.1);
    note();
    // The colour and the brush share this button, and the step that is open decides what it does:
    // here a panel, further down the brush.
    h.tap(kButtons[4]);
    h.seconds(0.4);
    h.tap(kChoices[2]);
    h.seconds(0.6);
    note();
    step(kButtons[4], kHair, contactsOf(GamePlaySceneHairStyle::kBrush));
    h.seconds(2.1);
    note();
    EXPECT_EQ(order,
              (std::vector<std::string>{"scissors", "shower", "dryer", "style", "comb", "colour", "brush", "none"}));
    EXPECT_EQ(salon->hair1Layer->opacity(), 255);
    // Tile 3 gave style 4 and tile 2 gave colour 3, hence folder 4 and picture 3.
    EXPECT_EQ(imageOf(salon->hair1Layer), "hairsChange/4/3.png");
    EXPECT_EQ(h.settings().getInt("hair1Style", -1), 4);
    EXPECT_EQ(h.settings().getInt("hair1Change", -1), 3);

    // Reduces the log of the whole game to the sounds that mark progress, in order. Contact sounds
    // are left out, as their number depends on the step rows.
    std::vector<std::string> milestones;
    for (auto& c : h.audio().calls()) {
        if (c.kind != cove::AudioEventKind::EffectPlay) continue;
        if (c.file.rfind("sounds/dressUp/speaking/", 0) == 0) milestones.push_back("voice");
        if (c.file == kCompletion) milestones.push_back("completion");
        if (c.file == "sounds/towel.mp3") milestones.push_back("towel");
        if (c.file == "sounds/scessor.mp3") milestones.push_back("scissors");
    }
    EXPECT_EQ(milestones, (std::vector<std::string>{"scissors",                         // cut
                                                    "completion", "towel", "voice",     // shower
                                                    "completion", "towel", "voice",     // dryer
                                                    "completion", "towel", "voice",     // comb
                                                    "completion", "towel", "voice"}));  // brush
}

struct Leaving {
    cove::Vec2 button;
    const char* layer;
};

void PrintTo(const Leaving& l, std::ostream* os) { *os << l.layer; }

struct HairSalonLeaving : HairSalon, ::testing::WithParamInterface<Leaving> {};

// Leaves with the shower let go of ten contacts in, so there is an unfinished step to break off.
TEST_P(HairSalonLeaving, AButtonLeavesInTheMiddleOfAStepStoppingEverythingFirst) {
    enterAt(GamePlaySceneHairStyle::kShower);
    h.down(kShower);
    rub(kHair, 10);
    h.up();
    // Makes the first entry of the log the first thing the button does.
    h.audio().clearCalls();
    h.tap(GetParam().button);
    const auto& calls = h.audio().calls();
    ASSERT_GE(calls.size(), 2u);
    // The order matters: stopping all effects after the button's own sound would silence that too.
    EXPECT_EQ(calls[0].kind, cove::AudioEventKind::EffectStopAll);
    EXPECT_EQ(calls[1].file, "sounds/selection.mp3");
    h.seconds(0.6);
    EXPECT_EQ(sceneLayer(), GetParam().layer);
}

// The layer's name serves as the test's name, so it must stay a plain identifier.
INSTANTIATE_TEST_SUITE_P(HairSalon, HairSalonLeaving,
                         ::testing::Values(Leaving{kHome, "MainMenu"}, Leaving{kNext, "GamePlayScenceMakeUp"}),
                         [](const auto& info) { return std::string(info.param.layer); });

}  // namespace
