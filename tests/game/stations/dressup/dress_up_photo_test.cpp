// The wardrobe's photos of the girl: her eyes open in the photo whatever moment of her blink it
// catches, no sparkle over her face, and a flash after the photo that is never in it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dress_up_layouts.h"
#include "engine/particles/emitter.h"
#include "engine/render/render_fixture.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/girl_eyes.h"
#include "game/stations/photo.h"
#include "game/stations/station_camera.h"
#include "game_fixture.h"

namespace {

using velvet::GamePlaySceneDressUp;
using namespace dressuptest;

constexpr double kTrayAnswers = 4;
constexpr double kFlight = 0.7;

using namespace stationtest;

// Her eyes, open and shut, sit over one spot of her face where nothing else of the wardrobe is.
constexpr cove::Vec2 kEyes{420, 420};
constexpr cove::Vec2 kBrows{kEyes.x, kEyes.y + kBrowsAbove};
constexpr int kLensStart = 120;  // "lens" is the third animation of the made-up girl's file
constexpr int kShutFrom = kLensStart + kBlinkShuts, kOpenAgain = kLensStart + kBlinkOpens;

using Camera = stationtest::StationCamera<StationImages>;

std::uint32_t rgb(const vctest::Frame& f, cove::Vec2 p) { return colourAt(f.pixels, p); }
std::uint32_t rgb(const std::vector<std::uint32_t>& px, cove::Vec2 p) { return colourAt(px, p); }

struct DressUpPhoto : gametest::GameFixture {
    std::unique_ptr<Camera> camera;
    GamePlaySceneDressUp* station = nullptr;

    cove::ParticleFileReader files_;

    void SetUp() override {
        // The celebration: long-lived sparkles, born close round the emitter.
        files_ = cove::setParticleFileReader(nullptr);
        cove::setParticleFileReader([files = files_](const std::string& name) -> std::optional<std::string> {
            if (name != "particles/DressUpEnd.plist") return files(name);
            return std::string(R"(<plist><dict><key>birthRate</key><real>200</real><key>life</key><real>20</real>)"
                               R"(<key>speed</key><real>0</real><key>startSize</key><real>30</real>)"
                               R"(<key>endSize</key><real>30</real><key>birthAreaX</key><real>2</real>)"
                               R"(<key>birthAreaY</key><real>2</real><key>maxParticles</key><integer>50</integer>)"
                               R"(</dict></plist>)");
        });
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
        for (int n = 1; n <= 5; ++n)
            layout(girlFileName(n), withEyes(girlFile(false), kLensStart, {kEyes.x - kGirl.x, kEyes.y - kGirl.y}));
        writeEyePictures(h.dataDir() + "art");
        camera = std::make_unique<Camera>(h);
        h.start(GamePlaySceneDressUp::createScene());
        station = h.layer<GamePlaySceneDressUp>();
        ASSERT_NE(station, nullptr);
        h.seconds(kTrayAnswers - 0.2);
        for (int i = 0; i < 30 && !station->tray.categoryButtonEnabled[0]; ++i) h.frames(1);
        ASSERT_TRUE(station->tray.categoryButtonEnabled[4]);
    }
    void TearDown() override {
        camera.reset();
        cove::setParticleFileReader(files_);
    }

    void dressAll() {
        for (int c = 0; c < 5; ++c) {
            h.tap(kButtons[c]);
            h.seconds(0.55);
            h.tap(thumb(c));
            h.seconds(kFlight + 0.05);
        }
        ASSERT_TRUE(station->submitEnabled());
    }
    cove::Node* eyelids() const {
        return station->setup().girlNode()->child("centerBone")->child("faceBone")->child("eyelids");
    }
    cove::Node* brows() const {
        return station->setup().girlNode()->child("centerBone")->child("faceBone")->child("brows");
    }
    /// Sends the picture frame of a final photo away again once its gate has opened.
    void closeFrame() {
        h.seconds(3.55);
        h.tap(kSave);
        h.seconds(kSnapOutLength + 0.1);
    }
};

// Final photos at every moment of a blink: each one shows her eyes open, while the frame she
// stands in right after still shows the blink where it was, so she goes on blinking between photos.
TEST_F(DressUpPhoto, EveryFinalPhotoShowsHerEyesOpenAndSheBlinksOnBetweenThem) {
    dressAll();
    cove::TimelineAction* look = station->setup().lensTimeline();
    int midBlink = 0;
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        look->play("lens", false);
        h.frames(k);
        h.down(kSubmit);  // the photo is of the frame this touch is answered in
        const int frame = look->currentFrame();
        const bool shut = eyelids()->isVisible();
        // The pose is for the photo alone: the timeline's own look is back, its clock untouched.
        EXPECT_EQ(shut, frame >= kShutFrom && frame < kOpenAgain) << "frame " << frame;
        EXPECT_EQ(brows()->position().y, kBrows.y - kGirl.y - (shut ? kBrowsDip : 0));
        midBlink += shut;
        camera->photoWritten();
        vctest::Frame photo = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
        EXPECT_EQ(rgb(photo, kEyes), kEyesOpenColour) << "her eyes are not open in the photo at frame " << frame;
        EXPECT_EQ(rgb(photo, kBrows), kBrowsColour) << "her brows are not at rest";
        EXPECT_EQ(rgb(camera->redrawWithoutFlash(), kEyes), shut ? kEyesShutColour : kEyesOpenColour)
            << "the screen after the photo lost her blink";
        h.up();
        closeFrame();
    }
    EXPECT_GE(midBlink, 10) << "the photos missed the blink they are meant to catch";
    // Left to herself she blinks on: her next look closes her eyes and opens them again.
    look->play("lens", false);
    h.frames(2);
    EXPECT_TRUE(eyelids()->isVisible());
    h.seconds(0.6);
    EXPECT_FALSE(eyelids()->isVisible());
}

// A garment that lands while she blinks starts her reaction, which cuts the blink short: her eyes
// as drawn are shut only while a blink is under way, and open as the reaction starts, not at the
// next blink.
TEST_F(DressUpPhoto, AReactionStartedMidBlinkLeavesHerEyesOpenAsTheBlinkEnds) {
    cove::TimelineAction* blink = station->setup().lensTimeline();
    for (int c : {0, 2, 3, 4}) {  // "face", then "faceMove" three times
        SCOPED_TRACE(c);
        h.tap(kButtons[c]);
        h.seconds(0.55);
        h.tap(thumb(c));
        h.seconds(kFlight - 0.3);
        ASSERT_FALSE(station->categoryDone(c));
        blink->play("lens", false);
        bool shutAsItLands = false;
        for (int i = 0; i < 60 && !station->categoryDone(c); ++i) {
            shutAsItLands = eyelids()->isVisible();
            h.frames(1);
        }
        ASSERT_TRUE(station->categoryDone(c));
        ASSERT_TRUE(shutAsItLands) << "the garment did not land mid-blink";
        bool opened = false;  // (the station's own blink every 6 s may follow at once)
        for (int i = 0; i < 40; ++i) {
            const int frame = blink->currentFrame();
            const bool blinking = frame >= kShutFrom && frame < kOpenAgain;
            const std::uint32_t eyes = rgb(camera->redraw(), kEyes);
            EXPECT_EQ(eyes, blinking ? kEyesShutColour : kEyesOpenColour)
                << i << " frames after the landing, her blink's timeline at " << frame;
            opened = opened || eyes == kEyesOpenColour;
            h.frames(1);
        }
        EXPECT_TRUE(opened) << "her eyes were left shut";
    }
}

// The celebration bursts right over her eyes: the photo shows her face bare, and the sparkles
// are back on the screen after it, none lost.
TEST_F(DressUpPhoto, NoSparkleLiesOverHerFaceInThePhotoAndTheSparklesStayAfter) {
    cove::Emitter* sparkles = station->setup().emitter("celebration");
    ASSERT_NE(sparkles, nullptr);
    sparkles->setPosition(kEyes);
    dressAll();
    h.seconds(2.2);
    ASSERT_TRUE(sparkles->isActive());
    const std::size_t before = sparkles->particles().size();
    h.down(kSubmit);
    ASSERT_GT(before, 0u);
    EXPECT_GE(sparkles->particles().size(), before) << "sparkles were lost to the photo";
    EXPECT_TRUE(sparkles->isVisible());
    camera->photoWritten();
    vctest::Frame photo = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
    EXPECT_EQ(rgb(photo, kEyes), kEyesOpenColour) << "a sparkle lies over her face in the photo";
    EXPECT_NE(rgb(camera->redrawWithoutFlash(), kEyes), kEyesOpenColour) << "the sparkles are gone from the screen";
    h.up();
}

// After each kind of photo a white flash fades over the whole screen and lets touches through;
// the photo holds the frame as it was before the flash.
TEST_F(DressUpPhoto, AFlashFollowsEachPhotoAndNeverReachesIt) {
    struct Case {
        const char* name;
        cove::Vec2 button;
        bool gateOpensAtOnce;  // the in-between photo; the final one's frame keeps it shut a while
    };
    const Case cases[] = {{"in-between photo", kCapture, true}, {"final photo", kSubmit, false}};
    constexpr cove::Vec2 kBare{300, 900};  // nothing of the wardrobe is drawn here
    dressAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(camera->flash(), nullptr);
        const std::uint32_t bare = rgb(camera->redraw(), kBare);
        h.down(c.button);
        cove::Node* white = camera->flash();
        ASSERT_NE(white, nullptr) << "no flash after the photo's frame";
        EXPECT_EQ(white->opacity(), velvet::kPhotoFlashOpacity);
        camera->photoWritten();
        vctest::Frame photo = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
        EXPECT_EQ(rgb(photo, kBare), bare) << "the flash reached the photo";
        EXPECT_EQ(rgb(camera->redrawWithoutFlash(), kBare), bare);
        EXPECT_NE(rgb(camera->redraw(), kBare), bare) << "the flash is not on the screen";
        h.up();
        if (c.gateOpensAtOnce) {
            // A second photo while the first one's flash still fades and its copy slides.
            ASSERT_NE(camera->thumbnail(), nullptr);
            h.down(c.button);
            // Where the copy shows her eyes (the wardrobe here is dark but for a few pieces).
            const float s = camera->thumbnail()->scale();
            const cove::Vec2 copyAt =
                cove::Runtime::worldCenter(camera->thumbnail()) + cove::Vec2{(kEyes.x - 320) * s, (kEyes.y - 480) * s};
            camera->photoWritten();
            vctest::Frame second = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
            EXPECT_EQ(rgb(second, kBare), bare) << "the first photo's flash reached the second";
            for (cove::Node* e : velvet::emittersIn(*station)) e->setVisible(false);
            EXPECT_EQ(rgb(second, copyAt), rgb(camera->redrawWithoutFlash(), copyAt))
                << "the first photo's copy reached the second";
            for (cove::Node* e : velvet::emittersIn(*station)) e->setVisible(true);
            h.up();
            h.tap(kButtons[1]);
            EXPECT_NE(camera->flash(), nullptr);
            h.seconds(0.55);
            EXPECT_TRUE(station->tray.gridOpen) << "the flash held back a touch";
        }
        h.seconds(velvet::kPhotoFlashSeconds + 0.1);
        EXPECT_EQ(camera->flash(), nullptr) << "the flash outstays its fade";
        if (!c.gateOpensAtOnce) closeFrame();
    }
}

// The in-between photo, once written, slides small into the camera button; the final photo,
// shown whole in its frame, sends none.
TEST_F(DressUpPhoto, TheInBetweenPhotoSlidesIntoTheCameraButton) {
    dressAll();
    h.down(kCapture);
    EXPECT_EQ(camera->thumbnail(), nullptr) << "a copy before the photo was written";
    camera->photoWritten();
    auto* copy = dynamic_cast<cove::Sprite*>(camera->thumbnail());
    ASSERT_NE(copy, nullptr);
    // The copy shows the picture the capture wrote, as the file decodes, without reading it back.
    auto* picture = dynamic_cast<cove::Texture*>(copy->textureHandle());
    ASSERT_TRUE(copy->showsMadeImage() && picture);
    const vctest::Frame file = vctest::loadPng(h.dataDir() + velvet::kPhotoFile);
    ASSERT_EQ(picture->width(), file.width);
    ASSERT_EQ(picture->height(), file.height);
    EXPECT_TRUE(std::equal(file.pixels.begin(), file.pixels.end(), picture->premultiplied()))
        << "the copy shows other pixels than the photo's file";
    EXPECT_TRUE(vctest::drawn(h.runtime(), station->setup().captureButton())) << "the button it slides to is hidden";
    const cove::Weak<cove::Texture> held(picture);
    const std::size_t kept = camera->cache.size();
    camera->redraw();
    EXPECT_EQ(camera->cache.size(), kept) << "the photo's file was decoded for its copy";
    h.up();
    h.seconds(velvet::kPhotoThumbnailSeconds - 0.1);
    ASSERT_NE(camera->thumbnail(), nullptr);
    const cove::Vec2 near = cove::Runtime::worldCenter(copy), button = kCapture;
    EXPECT_LT(std::abs(near.x - button.x) + std::abs(near.y - button.y), 60) << "not on its way to the camera";
    h.seconds(0.15);
    EXPECT_EQ(camera->thumbnail(), nullptr) << "the copy outstays its slide";
    // A window's photo is as large as the window: nothing keeps it once the copy is gone.
    EXPECT_EQ(held.get(), nullptr) << "the photo's picture outlives its copy";

    h.seconds(0.5);
    h.tap(kSubmit);
    camera->photoWritten();
    EXPECT_EQ(camera->thumbnail(), nullptr) << "the final photo slid away from its frame";
}

}  // namespace
