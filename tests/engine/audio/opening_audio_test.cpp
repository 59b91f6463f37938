// Sound whose device opens on a thread of its own: the game goes on meanwhile, the music asked for
// starts once the device is there, and effects from before are not played late.

#include "engine/audio/opening_audio.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/audio/silent_audio.h"

namespace {

using cove::OpeningAudio;
using cove::SilentAudio;

// An opener held until the test lets it go, handing out a silent device the test can look at.
struct HeldOpener {
    // Must be declared before released, which takes its future from it while the members are being
    // built.
    std::promise<void> go;
    std::shared_future<void> released{go.get_future().share()};
    // Not owned: the unique_ptr handed out by the opener owns the device. It is written on
    // whichever thread runs the opener, so the tests read it only after waitUntilOpen() has
    // returned true.
    SilentAudio* device = nullptr;
    bool gives = true;
    // The returned function keeps a pointer to this object, so the HeldOpener has to outlive the
    // OpeningAudio using it. Each test declares held first, and it is therefore destroyed last.
    OpeningAudio::Opener opener() {
        return [this]() -> std::unique_ptr<cove::AudioEngine> {
            released.wait();
            if (!gives) return nullptr;
            auto d = std::make_unique<SilentAudio>();
            device = d.get();
            return d;
        };
    }
};

// The added folder makes a resolved path differ from the game's name, so a check on a device path
// also shows that the resolver ran.
std::string resolve(const std::string& name) { return "/sounds/" + name; }

TEST(OpeningAudio, MusicAskedForBeforeTheDeviceOpensStartsThenAndEarlierEffectsAreDropped) {
    struct Case {
        const char* name;
        bool stopBeforeOpen;
        unsigned starts;
    };
    for (const Case c : {Case{"music on", false, 1}, Case{"music stopped again", true, 0}}) {
        SCOPED_TRACE(c.name);
        HeldOpener held;
        OpeningAudio audio(resolve, held.opener());  // returns while the device is still opening
        std::vector<cove::AudioEventKind> seen;
        audio.setObserver([&](const cove::AudioEvent& e) { seen.push_back(e.kind); });
        audio.playMusic("bg.mp3", true);
        audio.setMusicVolume(0.5f);
        const unsigned early = audio.playEffect("tap.wav");
        audio.stopEffect(early);
        if (c.stopBeforeOpen) audio.stopMusic();
        EXPECT_TRUE(audio.isMusicPlaying() != c.stopBeforeOpen) << "the game side answers at once";
        // Four calls are made in both cases: play music, set volume, play effect, stop effect. The
        // stopMusic() of the second case makes five.
        EXPECT_EQ(seen.size(), c.stopBeforeOpen ? 5u : 4u) << "the observer hears every call as it is made";

        // Everything above ran with the opener still blocked, so those answers cannot have come
        // from the device.
        held.go.set_value();
        ASSERT_TRUE(audio.waitUntilOpen());
        ASSERT_NE(held.device, nullptr);
        const SilentAudio::Music& m = held.device->music();
        EXPECT_EQ(m.starts, c.starts);
        EXPECT_EQ(m.running, !c.stopBeforeOpen);
        if (c.starts) {
            EXPECT_EQ(m.path, "/sounds/bg.mp3");
            EXPECT_TRUE(m.loop);
        }
        // Checked in both cases: the level reaches the device even if the music was stopped before
        // it opened.
        EXPECT_FLOAT_EQ(m.volume, 0.5f);
        EXPECT_TRUE(held.device->effects().empty()) << "an effect from before the device is not played late";
    }
}

TEST(OpeningAudio, OnceOpenEveryCallReachesTheDeviceUnderTheGamesIds) {
    HeldOpener held;
    OpeningAudio audio(resolve, held.opener());
    const unsigned dropped = audio.playEffect("before-the-device.wav");
    held.go.set_value();
    ASSERT_TRUE(audio.waitUntilOpen());
    const unsigned first = audio.playEffect("first.wav");
    const unsigned a = audio.playEffect("a.wav", true, 1.0f, -0.5f, 0.8f);
    const unsigned b = audio.playEffect("b.wav");
    audio.pauseEffect(a);
    // Only first, a and b count; the effect played before the device opened must not be among
    // them.
    ASSERT_EQ(held.device->effects().size(), 3u);
    EXPECT_EQ(held.device->effects().count(dropped), 0u);
    EXPECT_EQ(held.device->effects().at(first).path, "/sounds/first.wav") << "the id the game was given";
    // Looks the effect up afresh in the device's map and gives null once it is gone. A pointer
    // from an earlier call must not be used after that effect is stopped.
    auto effectNamed = [&](const std::string& path) -> const SilentAudio::Effect* {
        for (const auto& [id, e] : held.device->effects())
            if (e.path == path) return &e;
        return nullptr;
    };
    const SilentAudio::Effect* ea = effectNamed("/sounds/a.wav");
    ASSERT_NE(ea, nullptr);
    EXPECT_TRUE(ea->loop);
    EXPECT_TRUE(ea->paused);
    EXPECT_FLOAT_EQ(ea->pan, -0.5f);
    audio.stopEffect(b);
    EXPECT_EQ(effectNamed("/sounds/b.wav"), nullptr);
    audio.resumeEffect(a);
    EXPECT_FALSE(effectNamed("/sounds/a.wav")->paused);
    audio.stopAllEffects();
    EXPECT_TRUE(held.device->effects().empty());
    audio.playMusic("bg.mp3", false);
    audio.stopMusic();
    EXPECT_EQ(held.device->music().starts, 1u);
    EXPECT_FALSE(held.device->music().running);
}

TEST(OpeningAudio, ADeviceThatNeverOpensLeavesTheGameSilentAndWorking) {
    HeldOpener held;
    held.gives = false;
    OpeningAudio audio(resolve, held.opener());
    held.go.set_value();
    // The opener has run and returned null, so the wait ends with false instead of blocking.
    EXPECT_FALSE(audio.waitUntilOpen());
    audio.playMusic("bg.mp3", true);
    const unsigned id = audio.playEffect("tap.wav");
    EXPECT_NE(id, 0u);
    audio.pauseAllEffects();
    audio.resumeAllEffects();
    audio.stopEffect(id);
    // The answer comes from what the game asked for, as there is no device to ask.
    EXPECT_TRUE(audio.isMusicPlaying());
}

}  // namespace
