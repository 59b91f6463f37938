/*
 * Drives a layer's sound button through taps and reads the outcome from the settings, the silent
 * audio device and the button's picture. The fixture's start() enters the layer, sizes its button
 * and asks for the background music, so a setting that must shape the entry has to be stored
 * before it. With sound off the volume is 0, while effects are still sent to the device.
 */
#include "engine/audio/silent_audio.h"
#include "game/app/music.h"
#include "game_fixture.h"

namespace {

// A scene whose layer carries the helper and its sound button at (100, 100).
struct SoundLayer : cove::Layer, velvet::Music {
    void onEntered() override {
        addSoundButton(100, 100, this);
        cove::Layer::onEntered();
    }
};

struct ShellSound : gametest::GameFixture {
    SoundLayer* layer = nullptr;
    void start() {
        cove::Scene* s = cove::Scene::create();
        layer = cove::createNode<SoundLayer>();
        s->addChild(layer);
        h.start(s);
        layer->soundItem->setContentSize({80, 80});
        // Asked for once the scene is running; with "soundState" false this same call leaves the
        // music unstarted.
        layer->playbackGroundMusic("bg.mp3");
    }
};

TEST_F(ShellSound, ClosedGateOnlyPlaysThePressAnimation) {
    start();
    h.settings().setBool("touchState", false);
    // Counted after "touchState" is stored, so that write is not mistaken for one made by the tap.
    size_t before = writes().size();
    std::string image = layer->soundItem->normalImage()->image();
    h.tap({100, 100});
    EXPECT_GT(layer->soundItem->runningActionCount(), 0u) << "the press animation runs";
    EXPECT_TRUE(layer->soundOn);
    EXPECT_EQ(writes().size(), before);
    EXPECT_EQ(h.audio().musicVolume(), 1.0f);
    EXPECT_EQ(layer->soundItem->normalImage()->image(), image);
}

TEST_F(ShellSound, OffKeepsTheMusicRunningSilentlyAndOnRestartsIt) {
    start();
    // start() has already started the music, so only the restart may raise this count.
    int startsBefore = h.audio().music().starts;
    h.tap({100, 100});
    EXPECT_FALSE(layer->soundOn);
    EXPECT_FALSE(h.settings().getBool("soundState", true));
    EXPECT_TRUE(h.audio().isMusicPlaying());
    EXPECT_EQ(h.audio().musicVolume(), 0.0f);
    EXPECT_EQ(layer->soundItem->normalImage()->image(), "soundOff.png");
    h.seconds(0.5);
    h.tap({100, 100});
    EXPECT_TRUE(layer->soundOn);
    EXPECT_EQ(h.audio().musicVolume(), 1.0f);
    EXPECT_EQ(h.audio().music().starts, startsBefore + 1) << "bg.mp3 starts again from its beginning";
    EXPECT_EQ(h.audio().musicFile(), "bg.mp3");
    EXPECT_EQ(layer->soundItem->normalImage()->image(), "soundOn.png");
}

TEST_F(ShellSound, ASceneEnteredWithSoundOffStartsSilentButEffectsStillPlay) {
    h.settings().setBool("soundState", false);
    start();
    EXPECT_EQ(h.audio().musicVolume(), 0.0f);
    EXPECT_FALSE(h.audio().isMusicPlaying()) << "with sound off the music is not started";
    EXPECT_EQ(layer->soundItem->normalImage()->image(), "soundOff.png");
    layer->playEffect("sounds/selection.mp3", false);
    EXPECT_EQ(h.audio().calls().back().file, "sounds/selection.mp3");
}

}  // namespace
