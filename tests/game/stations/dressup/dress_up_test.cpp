/*
 * Runs the dress-up station inside a test harness and checks what a player would see, hear and be
 * able to touch. The fixture starts a station, advances the harness clock by set amounts, taps
 * fixed places, and reads back sprites, animation counts, the audio log and the stored photo. Most
 * tests follow one path: enter, wait for the tray, dress all five categories, submit, then deal
 * with the framed photo. Settings and logs outlive a station within one test, so cases run in a
 * chosen order and counts are compared with a baseline. Tests that need a written photo must call
 * useCamera first; without it a photo ends unwritten.
 */
#include "game/stations/dressup/dress_up.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "dress_up_layouts.h"
#include "engine/capture/screen_capture.h"
#include "engine/render/render_fixture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/station_camera.h"
#include "game_fixture.h"

namespace {

using velvet::GamePlaySceneDressUp;
using namespace dressuptest;

// Seconds from entry until the tray takes taps. The entry test probes both sides of this moment,
// at about 3.85 s and 4 s, so a change to the station's timing has to be matched here.
constexpr double kTrayAnswers = 4;
// Seconds a picked item is in the air. Tests look just before and just after it, for example at
// 0.6 s and again at about 0.73 s, to pin down the landing.
constexpr double kFlight = 0.7;
// Index i holds the stored item for picture folder i + 1: entry 0 selects from MakeUp/1 and entry
// 4 from MakeUp/5, which both earrings share.
const char* const kMakeupKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3", "MakeUpThing4"};

// The type name of the running scene's first child tells which screen is up. With no scene, or a
// scene without children, the result is an empty string, so a comparison fails cleanly instead of
// dereferencing null.
std::string runningLayer(vctest::Harness& h) {
    auto* s = h.runtime().runningScene();
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

using Camera = stationtest::StationCamera<StationImages>;

// Shared setup for the tests below. `station` is a plain pointer to the layer now running, and
// enter() must refresh it whenever a new station takes over, because the earlier one is replaced.
struct DressUp : gametest::GameFixture {
    StationImages images;
    // Empty until useCamera() is called. Some tests leave it empty on purpose, to see how the
    // station recovers from a photo that can't be written.
    std::unique_ptr<Camera> camera;
    GamePlaySceneDressUp* station = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
    }
    // The camera is built on the harness, so it is released here while the harness still exists.
    void TearDown() override { camera.reset(); }
    void useCamera() { camera = std::make_unique<Camera>(h); }
    /// Runs a new station (a second one replaces the first at the next frame).
    void enter() {
        // Has to be read before start(), since afterwards a running scene no longer tells a first
        // entry from a replacement. Only a replacement needs the extra frames; without them
        // h.layer could still find the outgoing station.
        bool replacing = h.runtime().runningScene() != nullptr;
        h.start(GamePlaySceneDressUp::createScene());
        if (replacing) h.frames(2);
        station = h.layer<GamePlaySceneDressUp>();
        ASSERT_NE(station, nullptr);
    }
    // Sleeps to 3.8 s, then steps single frames, at most 30, until the first category button is
    // enabled. Stopping on the button's state leaves the test close to the moment the tray opens.
    // Checking the last button as well shows that the tray opened as a whole.
    void enterAndWait() {
        enter();
        h.seconds(kTrayAnswers - 0.2);
        for (int i = 0; i < 30 && !station->tray.categoryButtonEnabled[0]; ++i) h.frames(1);
        ASSERT_TRUE(station->tray.categoryButtonEnabled[4]);
    }
    // `category` is 0 to 4. The 0.55 s wait outlasts the lock that a press puts on the next one,
    // so a tap made straight after this call is answered.
    void open(int category) {
        h.tap(kButtons[category]);
        h.seconds(0.55);
    }
    /// Opens `category`, picks item `k` and waits for it to land.
    void dress(int category, int k) {
        open(category);
        h.tap(thumb(k));
        h.seconds(kFlight + 0.05);
    }
    // Completes the outfit with a different item per category: item 0 of the first up to item 4 of
    // the fifth. The submit button works only after this, so tests of the final photo call it
    // first.
    void dressAll() {
        for (int c = 0; c < 5; ++c) dress(c, c);
        ASSERT_TRUE(station->submitEnabled());
    }
    /// Waits for the camera's next photo to be written and its completion to run.
    void photoWritten() {
        ASSERT_TRUE(camera);
        camera->photoWritten();
    }
    /// A touch begin handed to the station between frames, so what it hides can be seen before
    /// the photo ends.
    void touchOutsideAFrame(cove::Vec2 p) {
        cove::Touch t;
        t.location = p;
        station->onTouchBegan(t);
    }
    // Counts plays in the whole audio log, so a test where a sound may have played before takes a
    // count first and expects one more. The name must match exactly, and case matters:
    // sounds/Camera.mp3 belongs to the camera button, sounds/camera.mp3 to the final photo.
    int effects(const std::string& file) {
        int n = 0;
        for (auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectPlay && c.file == file;
        return n;
    }
    /// Whether the buttons a photo hides are all drawn (true) or all not drawn (false); fails on a mix.
    void expectButtons(bool shown) {
        for (cove::Node* n : station->tray.categoryButtons)
            EXPECT_EQ(static_cast<bool>(vctest::drawn(h.runtime(), n)), shown) << n->name();
        // The casts give the list a single element type, which a braced list in a range-for needs
        // in order to be deduced.
        for (cove::Node* n : {static_cast<cove::Node*>(station->setup().homeButton()),
                              static_cast<cove::Node*>(station->setup().captureButton()), station->submitButton})
            EXPECT_EQ(static_cast<bool>(vctest::drawn(h.runtime(), n)), shown) << n->name();
        ASSERT_NE(station->soundMenu, nullptr);
        EXPECT_EQ(static_cast<bool>(vctest::drawn(h.runtime(), station->soundItem)), shown) << "sound button";
    }
};

// ---- the restored girl

struct MakeupCase {
    const char* name;
    // One value per entry of kMakeupKeys. A stored 0 means nothing was applied and keeps the
    // layout's own picture, while a key never stored falls back to item 1. The two look alike but
    // give different girls.
    int keys[5];            // -1: never stored (only in the first case: the store keeps what a case wrote)
    const char* images[6];  // lips, eye shade, blush, necklace, both earrings
};

TEST_F(DressUp, TheGirlWearsWhatTheMakeupTableStored) {
    const MakeupCase cases[] = {
        {"keys never stored",
         {-1, -1, -1, -1, -1},
         {"MakeUp/1/1.png", "MakeUp/2/1.png", "MakeUp/3/1.png", "MakeUp/4/1.png", "MakeUp/5/1.png", "MakeUp/5/1.png"}},
        {"nothing applied",
         {0, 0, 0, 0, 0},
         {"layout-lips.png", "layout-eyeShade.png", "layout-faceShade.png", "layout-neckless.png",
          "layout-earRing1.png", "layout-earRing2.png"}},
        {"mixed",
         {3, 0, 6, 5, 2},
         {"MakeUp/1/3.png", "layout-eyeShade.png", "MakeUp/3/6.png", "MakeUp/4/5.png", "MakeUp/5/2.png",
          "MakeUp/5/2.png"}},
    };
    for (const MakeupCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i) {
            // Skipping -1 leaves the key absent instead of storing a number, which is what lets
            // the first case reach the fallback.
            if (c.keys[i] >= 0) h.settings().setInt(kMakeupKeys[i], c.keys[i]);
        }
        enter();
        cove::Sprite* parts[] = {station->parts.lipsSprite,      station->parts.eyeShadeSprite,
                                 station->parts.faceShadeSprite, station->parts.necklaceSprite,
                                 station->parts.earRing1Sprite,  station->parts.earRing2Sprite};
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(parts[i], nullptr) << i;
            EXPECT_EQ(parts[i]->image(), c.images[i]);
        }
        // Whatever was rubbed in at the makeup table, the shades show at full strength here.
        EXPECT_EQ(station->parts.eyeShadeSprite->opacity(), 255);
        EXPECT_EQ(station->parts.faceShadeSprite->opacity(), 255);
        for (cove::Sprite* shown : parts) EXPECT_TRUE(vctest::drawn(h.runtime(), shown));
    }
}

// The colour of the picture "MakeUp/<category>/<item>.png" in the photo tests.
std::uint32_t makeupColour(int category, int item) {
    return vctest::argb(static_cast<std::uint8_t>(40 * category), static_cast<std::uint8_t>(30 * item), 200);
}

// Every girl wears every item the makeup table stored, on the wardrobe girl as drawn and in the
// final photo's pixels.
TEST_F(DressUp, EveryGirlWearsTheStoredMakeupOnScreenAndInTheFinalPhoto) {
    // Writes real pictures for the ten category and item pairs before any station starts, so the
    // parts have known pixels to draw.
    for (int c = 1; c <= 5; ++c)
        for (int v : {2, 6}) {
            std::string file = h.dataDir() + "art/MakeUp/" + std::to_string(c) + "/" + std::to_string(v) + ".png";
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            vctest::writePng(file, 60, 40, [&](int, int) { return makeupColour(c, v); });
        }
    useCamera();
    const char* parts[] = {"lips", "eye shade", "blush", "necklace", "earring 1", "earring 2"};
    // Maps the six worn sprites to five picture folders; the last two entries are equal because
    // both earrings come from one stored item.
    const int categories[] = {1, 2, 3, 4, 5, 5};
    for (int girl = 1; girl <= 5; ++girl)
        for (int v : {2, 6}) {
            SCOPED_TRACE("selecChar " + std::to_string(girl) + ", items " + std::to_string(v));
            h.settings().setInt("selecChar", girl);
            for (const char* k : kMakeupKeys) h.settings().setInt(k, v);
            enterAndWait();
            cove::Sprite* worn[] = {station->parts.lipsSprite,      station->parts.eyeShadeSprite,
                                    station->parts.faceShadeSprite, station->parts.necklaceSprite,
                                    station->parts.earRing1Sprite,  station->parts.earRing2Sprite};
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(parts[i]);
                ASSERT_NE(worn[i], nullptr);
                EXPECT_EQ(worn[i]->image(),
                          "MakeUp/" + std::to_string(categories[i]) + "/" + std::to_string(v) + ".png");
                EXPECT_TRUE(vctest::drawn(h.runtime(), worn[i]));
            }
            dressAll();
            h.tap(kSubmit);
            photoWritten();
            vctest::Frame photo = vctest::loadPng(h.dataDir() + "GalleryImageName.png");
            ASSERT_EQ(photo.width, 640);
            ASSERT_EQ(photo.height, 960);
            for (int i = 0; i < 6; ++i) {
                const cove::Vec2 at = kMakeupParts[i];
                // Scene points count y upwards and picture rows run downwards, so the row is 960 -
                // y. A point at (320, 600) is row 360, index 360 * 640 + 320 = 230720. The exact
                // match needs the point to lie on its part and not under anything drawn over it.
                const std::uint32_t px =
                    photo.pixels[static_cast<std::size_t>(960 - at.y) * 640 + static_cast<std::size_t>(at.x)];
                EXPECT_EQ(px, makeupColour(categories[i], v)) << parts[i] << " is not in the photo";
            }
        }
}

TEST_F(DressUp, TheHairIsTheSalonsStyleInItsColour) {
    struct Case {
        int style, colour;  // -1: never stored
        const char* image;
    };
    // Keys never stored come first: the store keeps what a case wrote.
    const Case cases[] = {{-1, -1, "hairsChange/1/1.png"},
                          {4, -1, "hairsChange/4/1.png"},
                          {0, 3, "layout-hair1.png"},
                          {7, 3, "layout-hair1.png"},
                          {6, 5, "hairsChange/6/5.png"},
                          // A colour the salon never stores (a damaged store) is colour 1, never no hair.
                          {2, 9, "hairsChange/2/1.png"},
                          {3, 0, "hairsChange/3/1.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.colour));
        if (c.style >= 0) h.settings().setInt("hair1Style", c.style);
        if (c.colour >= 0) h.settings().setInt("hair1Change", c.colour);
        enter();
        ASSERT_NE(station->parts.hairSprite, nullptr);
        EXPECT_EQ(station->parts.hairSprite->image(), c.image);
    }
}

TEST_F(DressUp, TheChosenGirlStandsInTheWardrobeWithHerOwnTimelines) {
    struct Case {
        int chosen;  // -1: never stored (first, as the store keeps what a case wrote)
        const char* child;
        const char* file;
    };
    // The stored number is not the number in the child's name: 1 shows char2, 2 shows char1 and 5
    // shows char3. With nothing stored the girl is char5, which is why tests that never store a
    // choice count animations in char5_DressUp.csb.
    const Case cases[] = {{-1, "char5", "char5_DressUp.csb"},
                          {1, "char2", "char2_DressUp.csb"},
                          {2, "char1", "char1_DressUp.csb"},
                          {4, "char4", "char4_DressUp.csb"},
                          {5, "char3", "char3_DressUp.csb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        if (c.chosen >= 0) h.settings().setInt("selecChar", c.chosen);
        // Counted before entry, so the check below proves that this entry started the breathing
        // once, on the chosen girl's own file.
        int breaths = plays(c.file, "Breathing");
        enter();
        ASSERT_NE(station->setup().girlNode(), nullptr);
        EXPECT_EQ(station->setup().girlNode()->name(), c.child);
        EXPECT_TRUE(station->setup().girlNode()->isVisible());
        EXPECT_EQ(plays(c.file, "Breathing"), breaths + 1);
        EXPECT_NE(station->setup().lensTimeline(), station->setup().girlTimeline());
        // Her garments' places, whichever girl: the tray dresses these.
        cove::Sprite* targets[] = {station->dressSprite, station->capSprite, station->purseSprite, station->shoesSprite,
                                   station->glassesSprite};
        const char* names[] = {"dress", "cap", "purse", "shoes", "glasses"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(targets[i], nullptr) << names[i];
            EXPECT_EQ(targets[i]->name(), names[i]);
            // The tray must point at the sprites of the girl on stage. If it kept another girl's,
            // a garment would land on someone who isn't shown.
            EXPECT_EQ(station->tray.categoryTargets[i], targets[i]);
        }
        ASSERT_NE(station->parts.earRing1Sprite, nullptr);
        EXPECT_TRUE(station->parts.earRing1Sprite->isVisible());
        EXPECT_TRUE(station->parts.earRing2Sprite->isVisible());
    }
}

// ---- entry

TEST_F(DressUp, TheTrayAnswersFourSecondsAfterTheTransition) {
    enter();
    h.seconds(1.05);
    EXPECT_EQ(plays("DressUp.csb", "btnIn"), 1);
    EXPECT_EQ(plays("char5_DressUp.csb", "faceMove"), 1);
    EXPECT_EQ(effects("sounds/dressUpstart.mp3"), 1);
    // Brings the clock to about 3.85 s, just short of the opening. The blink of the buttons is the
    // visible sign that the tray is ready, so it has to be absent here and present 0.15 s later.
    h.seconds(kTrayAnswers - 1.05 - 0.15);
    h.tap(kButtons[0]);
    EXPECT_FALSE(station->tray.gridOpen) << "a button answered before the tray came in";
    EXPECT_EQ(plays("DressUp.csb", "blink"), 0);
    h.seconds(0.15);
    EXPECT_EQ(plays("DressUp.csb", "blink"), 1);
    h.tap(kButtons[2]);
    EXPECT_TRUE(station->tray.gridOpen);
    EXPECT_EQ(station->tray.currentCategory, 2);
}

// ---- garments

TEST_F(DressUp, EachGarmentLandsWithItsOwnReaction) {
    struct Case {
        const char* name;
        const char* animation;
        const char* sound;
        const char* image;    // item 6 of the category
        const char* emitter;  // the burst: a layout emitter, or the cap's own
    };
    // Shoes and glasses share a sound, an animation and the emitter p5, so these checks can't tell
    // the two apart by reaction; the image and categoryDone do.
    const Case cases[] = {{"dress", "face", "sounds/Fab.mp3", "DressUp/1/6.png", "p3"},
                          {"cap", "lens", "sounds/perfect.mp3", "DressUp/2/6.png", "cap"},
                          {"purse", "faceMove", "sounds/like.mp3", "DressUp/3/6.png", "p2"},
                          {"shoes", "faceMove", "sounds/owsam.mp3", "DressUp/4/6.png", "p5"},
                          {"glasses", "faceMove", "sounds/owsam.mp3", "DressUp/5/6.png", "p5"}};
    enterAndWait();
    cove::Emitter* emitters[5] = {};
    for (int c = 0; c < 5; ++c) emitters[c] = station->setup().emitter(cases[c].emitter);
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(cases[c].name);
        ASSERT_NE(emitters[c], nullptr);
        // Stopped first so that isEmitting() below can only come from this landing. The glasses
        // would otherwise find p5 still running from the shoes.
        emitters[c]->stop();
        // Baselines are needed because faceMove already played at entry and is shared by three
        // garments.
        int anims = plays("char5_DressUp.csb", cases[c].animation), sounds = effects(cases[c].sound);
        int enjoys = plays("char5_DressUp.csb", "enjoy");
        open(c);
        h.tap(thumb(5));
        h.seconds(kFlight - 0.1);
        EXPECT_FALSE(station->categoryDone(c)) << "done before it landed";
        // About 0.73 s after the pick: past the landing at 0.7 s, but before the follow-up at 0.8
        // s. The next 0.1 s step crosses that second moment, which separates the two animations.
        h.seconds(0.1 + 1.0 / 30);
        EXPECT_TRUE(station->categoryDone(c));
        EXPECT_EQ(station->tray.categoryTargets[c]->image(), cases[c].image);
        EXPECT_TRUE(station->tray.categoryTargets[c]->isVisible());
        EXPECT_EQ(plays("char5_DressUp.csb", cases[c].animation), anims + 1);
        EXPECT_EQ(effects(cases[c].sound), sounds + 1);
        EXPECT_TRUE(emitters[c]->isEmitting());
        EXPECT_EQ(plays("char5_DressUp.csb", "enjoy"), enjoys) << "enjoy came with the landing";
        h.seconds(0.1);
        EXPECT_EQ(plays("char5_DressUp.csb", "enjoy"), enjoys + 1) << "enjoy 0.1 s after the sweep";
        h.seconds(2.5);
    }
}

TEST_F(DressUp, CompletionCountsCategoriesNotItems) {
    enterAndWait();
    // Six items in one category plus one in each of three others make nine landings but only four
    // categories, so a count of landings would wrongly enable submit.
    for (int k = 0; k < 6; ++k) dress(0, k);
    for (int c = 1; c < 4; ++c) dress(c, 0);
    EXPECT_FALSE(station->submitEnabled()) << "four categories made the outfit complete";

    // Submit before completion is not a button: the touch goes on, and nothing is photographed.
    open(4);
    h.tap(kSubmit);
    EXPECT_EQ(effects("sounds/camera.mp3"), 0);
    EXPECT_TRUE(station->isSceneTouchEnable());
    // The grid opened above must still accept a pick after the early tap on submit. If that tap
    // had closed the touch gate or been taken for a photo, nothing would be chosen here.
    h.tap(thumb(1));
    EXPECT_TRUE(station->tray.itemChosen);
    h.seconds(kFlight + 0.05);
    EXPECT_TRUE(station->submitEnabled());
    // The one running action is the pulse that starts when the outfit becomes complete.
    EXPECT_EQ(station->submitButton->runningActionCount(), 1u);

    h.tap(kSubmit);
    EXPECT_EQ(effects("sounds/camera.mp3"), 1);
    EXPECT_EQ(effects("sounds/completion.mp3"), 1);
    EXPECT_FALSE(station->isSceneTouchEnable());
}

TEST_F(DressUp, ALandingDressesTheCategoryThatFlewEvenAfterAnotherOpened) {
    enterAndWait();
    open(0);
    h.tap(thumb(2));
    h.seconds(0.55);     // the lock of the next press is over before the dress lands
    h.tap(kButtons[1]);  // the caps open while the dress is in the air
    EXPECT_EQ(station->tray.currentCategory, 1);
    int fab = effects("sounds/Fab.mp3"), perfect = effects("sounds/perfect.mp3");
    // About 0.85 s after the pick, so the dress is down. The landing must use the category stored
    // with the flight and not currentCategory, which is 1 by now.
    h.seconds(0.3);
    EXPECT_TRUE(station->categoryDone(0));
    EXPECT_FALSE(station->categoryDone(1)) << "the open category was marked done with nothing on";
    EXPECT_EQ(effects("sounds/Fab.mp3"), fab + 1);
    EXPECT_EQ(effects("sounds/perfect.mp3"), perfect);
    EXPECT_EQ(station->dressSprite->image(), "DressUp/1/3.png");
    EXPECT_FALSE(station->capSprite->isVisible());
}

TEST_F(DressUp, TheSubmitButtonPulsesOnceHoweverManyGarmentsLandAfter) {
    enterAndWait();
    dressAll();
    // Changes three garments on an outfit that is already complete. A pulse started on each
    // landing would stack actions and make the count grow past 1.
    for (int k = 0; k < 3; ++k) dress(k, 5);
    EXPECT_EQ(station->submitButton->runningActionCount(), 1u);
}

// ---- photos and the frame

TEST_F(DressUp, TheCameraWaitsForAPickAndBringsEverythingBack) {
    enterAndWait();
    h.tap(kCapture);
    EXPECT_EQ(effects("sounds/Camera.mp3"), 0) << "a photo before anything was picked";
    dress(0, 0);
    touchOutsideAFrame(kCapture);
    EXPECT_EQ(effects("sounds/Camera.mp3"), 1);
    expectButtons(false);
    EXPECT_FALSE(station->tray.itemGrid->isVisible());
    h.frames(2);  // no screen here: the photo ends unwritten
    expectButtons(true);
    EXPECT_TRUE(station->tray.itemGrid->isVisible());
    EXPECT_TRUE(station->isSceneTouchEnable());
}

TEST_F(DressUp, AFailedFinalPhotoBringsNoFrameButEverythingBack) {
    enterAndWait();
    dressAll();
    touchOutsideAFrame(kSubmit);
    expectButtons(false);
    h.frames(2);  // no screen here: the photo ends unwritten
    EXPECT_EQ(plays("snapShot_0.csb", "snap"), 0);
    expectButtons(true);
    EXPECT_EQ(effects("sounds/save.mp3"), 0) << "an unwritten photo was announced as kept";
    // The gate stays shut for a moment after the buttons return and opens within the next 0.2 s,
    // so visible buttons alone don't mean that touches are answered.
    EXPECT_FALSE(station->isSceneTouchEnable());
    h.seconds(0.2);
    EXPECT_TRUE(station->isSceneTouchEnable());
    open(2);
    EXPECT_TRUE(station->tray.gridOpen) << "the tray does not answer after a failed photo";
}

// The frame's picture as the renderer shows it: the top-left pixel of its texture.
std::uint32_t shownPixel(cove::Sprite* pic) {
    auto* t = dynamic_cast<cove::Texture*>(pic->textureHandle());
    const std::uint32_t* px = t ? t->premultiplied() : nullptr;
    return px ? px[0] & 0xFFFFFF : 0;  // the photo is opaque: premultiplied is as it is
}

TEST_F(DressUp, TheFrameShowsEachNewFinalPhotoAndKeepsTheGateShutForThreeAndAHalfSeconds) {
    useCamera();
    enterAndWait();
    dressAll();
    // Both rounds save to the same file name, so only the colour tells a fresh photo from a stale
    // cached one. The first must read 0xFA1414 and the second 0x1414FA.
    const cove::Color3 backdrops[] = {{250, 20, 20}, {20, 20, 250}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* backdrop = cove::ColorLayer::create({backdrops[round].r, backdrops[round].g, backdrops[round].b, 255});
        // Placed behind the station's other content, so it shows through at the photo's corner. It
        // is removed once the photo is written, which leaves the frame's picture as the only place
        // its colour is read from.
        station->addChild(backdrop, -100);
        // Must be read before submit. Settling the cache later lets the worker's decode finish,
        // and the count has to rise by exactly one without waiting for a draw.
        const std::size_t decodes = cove::TextureCache::decodesStarted();
        h.tap(kSubmit);
        photoWritten();
        backdrop->removeFromParent(true);
        camera->cache.settle();
        EXPECT_EQ(cove::TextureCache::decodesStarted(), decodes + 1)
            << "the new photo is decoded on the workers as soon as the frame has it, before it is drawn";
        EXPECT_EQ(plays("snapShot_0.csb", "snap"), round + 1);
        EXPECT_EQ(station->snapshotPicture->image(), h.dataDir() + "GalleryImageName.png");
        h.seconds(kSnapLength + 0.05);  // in
        h.runtime().requestDraw();
        h.frames(1);
        std::uint32_t want = backdrops[round].r << 16 | backdrops[round].g << 8 | backdrops[round].b;
        EXPECT_EQ(shownPixel(station->snapshotPicture), want) << "the frame shows another picture";

        // Together with the wait above this makes 3.4 s since the photo, just before the gate
        // opens; the 0.15 s step that follows goes just past it.
        h.seconds(3.4 - kSnapLength - 0.05);
        EXPECT_FALSE(station->isSceneTouchEnable());
        h.tap(kSave);
        EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), round) << "the frame answered while the gate was shut";
        h.seconds(0.15);
        EXPECT_TRUE(station->isSceneTouchEnable());
        h.tap(kButtons[0]);
        EXPECT_FALSE(station->tray.gridOpen) << "a category button hidden by the photo answered";
        h.tap(kSave);
        EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), round + 1);
        expectButtons(true);
        // Lets the frame leave fully before the next round submits again on the same station.
        h.seconds(kSnapOutLength + 0.1);
    }
}

// The back key while the frame comes in: the frame's own 3.5 s reopening must not open the gate
// under the dialog; nothing of the wardrobe answers until the dialog's reopening, then the frame works.
TEST_F(DressUp, UnderTheExitDialogNothingOfTheWardrobeAnswersUntilItsReopening) {
    useCamera();
    enterAndWait();
    dressAll();
    h.tap(kSubmit);
    photoWritten();
    h.seconds(0.5);
    h.key(cove::KeyCode::Back);
    ASSERT_TRUE(station->setup().exitDialog()->isOpen);
    EXPECT_TRUE(vctest::drawn(h.runtime(), station->setup().exitDialog()->textPanel))
        << "the dialog's panel is on screen";
    // 0.5 + 3.2 = 3.7 s after the photo, so the frame's own timer has run out while the dialog is
    // open and must have left the gate shut.
    h.seconds(3.2);  // past the frame's reopening
    EXPECT_FALSE(station->isSceneTouchEnable());
    for (cove::Vec2 p : {kSave, kCross, kButtons[0], kHome}) h.tap(p);
    EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), 0) << "the frame answered under the dialog";
    EXPECT_FALSE(station->tray.gridOpen);
    EXPECT_EQ(runningLayer(h), "GamePlaySceneDressUp");

    h.tap(gametest::kNo);
    EXPECT_FALSE(station->setup().exitDialog()->isOpen);
    // The dialog's reopening is bracketed: 1.4 s after No the frame must still ignore a tap, and
    // 0.2 s later it must answer.
    h.seconds(1.4);
    h.tap(kSave);
    EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), 0) << "the frame answered before the dialog's reopening";
    h.seconds(0.2);
    h.tap(kSave);
    EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), 1);
    expectButtons(true);
}

// The final photo holds what the player dressed and nothing of the station's controls: it is the
// frame of its moment drawn again with every button, the sound button and every emitter hidden,
// and without the flash that comes after it. The celebration here gives birth to sparkles that
// live shorter than a frame all over her: the photo must show none of them.
TEST_F(DressUp, TheFinalPhotoIsTheCleanFrameOfItsMoment) {
    // Setting a reader hands back the previous one, which is how the current reader is obtained.
    // The replacement forwards other file names to it, and it is put back at the end. This must
    // happen before the station is entered, so that the celebration is built from the text below.
    cove::ParticleFileReader quiet = cove::setParticleFileReader(nullptr);
    cove::setParticleFileReader([quiet](const std::string& name) -> std::optional<std::string> {
        if (name != "particles/DressUpEnd.plist") return quiet(name);
        // 3000 births a second living 0.02 s keep about 60 sparkles alive, well below the limit of
        // 500, so the emitter isn't starved when the photo is taken.
        return std::string(R"(<plist><dict><key>birthRate</key><real>3000</real><key>life</key><real>0.02</real>)"
                           R"(<key>speed</key><real>0</real><key>startSize</key><real>40</real>)"
                           R"(<key>birthAreaX</key><real>150</real><key>birthAreaY</key><real>150</real>)"
                           R"(<key>maxParticles</key><integer>500</integer></dict></plist>)");
    });
    std::filesystem::create_directories(h.dataDir() + "art");
    for (const char* name : {"home.png", "capture.png", "soundOn.png", "button.png"})
        vctest::writePng(h.dataDir() + "art/" + name, 100, 100, [](int, int) { return vctest::argb(30, 200, 90); });
    useCamera();
    enterAndWait();
    for (cove::Node* b : station->tray.categoryButtons) dynamic_cast<cove::Sprite&>(*b).setImage("button.png");
    dynamic_cast<cove::Sprite&>(*station->submitButton).setImage("button.png");
    dressAll();
    h.seconds(2.2);  // the celebration after the last garment is under way
    ASSERT_TRUE(station->setup().emitter("celebration")->isEmitting());

    h.down(kSubmit);  // the photo is of the frame this touch is answered in
    photoWritten();
    vctest::Frame photo = vctest::loadPng(h.dataDir() + "GalleryImageName.png");
    // Hides by hand what the station hides for a photo, then has the camera draw the same moment
    // again. The two pictures must agree in every pixel, so a control newly added to the station
    // has to be hidden both there and here.
    for (cove::Node* n : station->tray.categoryButtons) n->setVisible(false);
    for (cove::Node* n : {static_cast<cove::Node*>(station->setup().homeButton()),
                          static_cast<cove::Node*>(station->setup().captureButton()), station->submitButton,
                          static_cast<cove::Node*>(station->soundMenu),
                          static_cast<cove::Node*>(station->setup().emitter("celebration"))})
        n->setVisible(false);
    for (cove::Node* e : velvet::emittersIn(*station)) e->setVisible(false);
    EXPECT_TRUE(photo.pixels == camera->redrawWithoutFlash())
        << "the photo holds more than the clean frame of its moment";
    cove::setParticleFileReader(quiet);
}

TEST_F(DressUp, SaveAndCrossBothSendTheFrameAwayAndBringTheButtonsBack) {
    struct Case {
        const char* name;
        cove::Vec2 at;
        int saveSounds;
    };
    const Case cases[] = {{"save", kSave, 1}, {"cross", kCross, 0}};
    useCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterAndWait();
        // The frame rests out of reach: its buttons' places are only the tray's then.
        int resting = plays("snapShot_0.csb", "snapOut");
        h.tap(c.at);
        EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), resting);
        dressAll();
        int saves = effects("sounds/save.mp3"), outs = plays("snapShot_0.csb", "snapOut");
        h.tap(kSubmit);
        photoWritten();
        // Just past the frame's 3.5 s gate; an earlier tap would be ignored.
        h.seconds(3.55);
        h.tap(c.at);
        EXPECT_EQ(plays("snapShot_0.csb", "snapOut"), outs + 1);
        EXPECT_EQ(effects("sounds/save.mp3"), saves + c.saveSounds);
        expectButtons(true);
        open(3);
        EXPECT_TRUE(station->tray.gridOpen);
        EXPECT_TRUE(station->submitEnabled()) << "the outfit stays complete";
    }
}

TEST_F(DressUp, TheCrossDipsAndGrowsToStayLarger) {
    useCamera();
    enterAndWait();
    dressAll();
    h.tap(kSubmit);
    photoWritten();
    h.seconds(3.55);
    h.down(kCross);
    // Subtracting one step makes the time since the press exactly 0.2 s, the end of the dip. There
    // the cross is darkened to about 190 and near scale 1.0; after release it grows to 1.2 and
    // regains full colour.
    h.seconds(0.2 - vctest::Harness::kStep);  // the down's frame was the first step
    EXPECT_NEAR(station->crossButton->scale(), 1.0f, 0.04f);
    EXPECT_NEAR(station->crossButton->color().r, 190, 12);
    h.up();
    h.seconds(0.25);
    EXPECT_NEAR(station->crossButton->scale(), 1.2f, 0.01f);
    EXPECT_EQ(station->crossButton->color().r, 255);
}

// ---- leaving

TEST_F(DressUp, HomeEndsTheRoadAtTheMainMenu) {
    enterAndWait();
    h.tap(kHome);
    h.seconds(0.6);
    EXPECT_EQ(runningLayer(h), "MainMenu");
    // The default passed is 0, so reading 1 proves that leaving through home stored the value.
    EXPECT_EQ(h.settings().getInt("HandPointerPosition", 0), 1);
}

TEST_F(DressUp, TheStationsWorldHoldsOnlyTheEdgeBoxAndRejectsEveryContact) {
    enter();
    ASSERT_NE(station->setup().physicsWorld(), nullptr);
    EXPECT_EQ(station->setup().physicsWorld(), h.runtime().runningScene()->physicsWorld());
    EXPECT_EQ(station->setup().physicsWorld()->bodyCount(), 1u);
    cove::Contact c;
    // A false result rejects the contact. Both stages are asked, since a contact let through at
    // either one would count as accepted.
    EXPECT_FALSE(h.runtime().input().dispatchContactBegin(c));
    EXPECT_FALSE(h.runtime().input().dispatchContactPreSolve(c));
}

}  // namespace
