// The mixer backend on SDL's dummy driver: a real mixer with real channels
// that needs no sound hardware, so this runs everywhere.

#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/mixer_audio.h"
#include "engine/audio/opening_audio.h"
#include "engine/audio/silent_audio.h"
#include "engine/core/log.h"

#include "engine/audio/wav_file.h"  // test helper next to this file

namespace {

namespace fs = std::filesystem;
using cove::MixerAudio;

// Gives each test a directory with one playable and one undecodable file, and collects log
// messages so that reports can be counted. SDL reads the driver variable when audio is opened, so
// it is set before a test opens the mixer. The process id in the directory name keeps test
// processes running side by side out of each other's files.
class DummyMixer : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = fs::path(::testing::TempDir()) / ("vc_audio_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        tone_ = audiotest::writeWav(dir_ / "tone.wav", 0.25, 440.0);
        std::ofstream(dir_ / "broken.wav") << "not a sound at all";
        previousSink_ = cove::setLogSink(
            [this](cove::LogLevel, const std::string&, const std::string& msg) { log_.push_back(msg); });
    }
    void TearDown() override {
        // The test's sink captures this fixture, so the previous one has to be back in place
        // before the fixture is destroyed.
        cove::setLogSink(std::move(previousSink_));
        fs::remove_all(dir_);
    }

    // Resolves by name only, so a file deleted after loading still resolves.
    cove::AudioFileResolver resolver() const {
        // Captures a copy of the directory, not the fixture, so the resolver stays valid wherever
        // it is kept. A name starting with "missing" resolves to an empty path, which stands for a
        // file that was not found.
        return [dir = dir_](const std::string& name) {
            return name.rfind("missing", 0) == 0 ? std::string() : (dir / name).string();
        };
    }

    int logLinesMentioning(const std::string& word) const {
        int n = 0;
        // Adds one per matching line, however often the word occurs in it.
        for (const auto& l : log_) n += l.find(word) != std::string::npos;
        return n;
    }

    fs::path dir_;
    std::string tone_;
    std::vector<std::string> log_;
    cove::LogSink previousSink_;
};
// Suites carry an "audio_" prefix so `ctest -R audio` picks this module's cases.
using audio_DummyMixer = DummyMixer;

TEST_F(audio_DummyMixer, MusicStopsWithoutBeingFreedAndFollowsTheVolume) {
    auto audio = MixerAudio::open(resolver());
    ASSERT_NE(audio, nullptr) << "the dummy driver should always open";

    audio->setMusicVolume(0.5f);
    audio->playMusic("tone.wav", true);
    EXPECT_TRUE(Mix_PlayingMusic());
    // Passing -1 reads the volume without changing it; 0.5 of the mixer's 128 is 64.
    EXPECT_EQ(Mix_VolumeMusic(-1), 64) << "a level set before the music applies to it";
    audio->setMusicVolume(0.0f);
    // Volume zero is not a stop: the music runs on unheard and still counts as playing.
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_TRUE(audio->isMusicPlaying());

    audio->stopMusic();
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_FALSE(audio->isMusicPlaying());

    // With the file gone, only music that stayed loaded can start again.
    fs::remove(tone_);
    audio->playMusic("tone.wav", true);
    EXPECT_TRUE(Mix_PlayingMusic());
}

TEST_F(audio_DummyMixer, EffectsOwnChannelsAndATakenOverIdCannotStopTheNewcomer) {
    auto audio = MixerAudio::open(resolver());
    ASSERT_NE(audio, nullptr);
    const int n = audio->channelCount();
    ASSERT_GT(n, 0);

    std::vector<unsigned> ids;
    std::map<int, unsigned> byChannel;
    for (int i = 0; i < n; ++i) {
        // Looped, because the tone lasts only 0.25 s and an effect that ended by itself would
        // upset the channel counts below.
        ids.push_back(audio->playEffect("tone.wav", true));
        // Two effects on one channel would collapse into one entry, and an effect without a
        // channel would land under -1, so the two checks below catch both.
        byChannel[audio->channelOf(ids.back())] = ids.back();
    }
    EXPECT_EQ(byChannel.size(), static_cast<size_t>(n)) << "each effect gets its own channel";
    EXPECT_EQ(byChannel.count(-1), 0u);
    EXPECT_EQ(Mix_Playing(-1), n);
    EXPECT_EQ(audio->cachedEffects(), 1u) << "one decode per file";

    // All n channels are busy with loops, so this effect can only play by taking one over.
    const unsigned newcomer = audio->playEffect("tone.wav", true, 1.0f, 0.5f, 0.5f);
    const int ch = audio->channelOf(newcomer);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(audio->channelOf(ids.front()), -1) << "the oldest effect gave up its channel";
    EXPECT_EQ(Mix_Volume(ch, -1), 64) << "gain reaches the channel";

    audio->stopEffect(ids.front());
    EXPECT_TRUE(Mix_Playing(ch)) << "stopping the old id left the newcomer alone";

    audio->pauseEffect(newcomer);
    EXPECT_TRUE(Mix_Paused(ch));
    audio->resumeEffect(newcomer);
    EXPECT_FALSE(Mix_Paused(ch));

    audio->stopEffect(ids[1]);
    EXPECT_EQ(Mix_Playing(-1), n - 1);

    audio->pauseAllEffects();
    // The effect stopped above no longer plays, so its channel cannot be paused and is not
    // counted.
    EXPECT_EQ(Mix_Paused(-1), n - 1);
    audio->resumeAllEffects();
    EXPECT_EQ(Mix_Paused(-1), 0);

    // The cached decode outlives its file.
    fs::remove(tone_);
    const unsigned again = audio->playEffect("tone.wav", true);
    EXPECT_GE(audio->channelOf(again), 0);

    audio->stopAllEffects();
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(audio->channelOf(newcomer), -1);
}

// Loaded behind, an effect's first play returns before its file is decoded; it sounds once it is,
// in the state the calls made meanwhile left it, and later plays of the file start at once.
TEST_F(audio_DummyMixer, EffectsLoadedBehindStartOnceDecodedAsTheCallsMeanwhileLeftThem) {
    auto audio = MixerAudio::open(resolver(), MixerAudio::EffectLoads::Behind);
    ASSERT_NE(audio, nullptr);
    const unsigned plain = audio->playEffect("tone.wav", true);
    const unsigned paused = audio->playEffect("tone.wav", true);
    const unsigned stopped = audio->playEffect("tone.wav", true);
    const unsigned broken = audio->playEffect("broken.wav", true);
    audio->pauseEffect(paused);
    audio->stopEffect(stopped);
    // Decoding finishes in its own time, so channels and cache can be checked reliably only after
    // this wait.
    audio->waitForLoads();
    // The three plays of tone.wav share one entry, and the failed broken.wav takes the other.
    EXPECT_EQ(audio->cachedEffects(), 2u);
    const int ch = audio->channelOf(plain), pch = audio->channelOf(paused);
    ASSERT_GE(ch, 0);
    ASSERT_GE(pch, 0);
    EXPECT_TRUE(Mix_Playing(ch));
    EXPECT_TRUE(Mix_Paused(pch)) << "paused while it waited";
    EXPECT_EQ(audio->channelOf(stopped), -1) << "stopped while it waited: never heard";
    EXPECT_EQ(audio->channelOf(broken), -1);
    EXPECT_EQ(logLinesMentioning("broken.wav"), 1);
    const unsigned again = audio->playEffect("tone.wav");
    EXPECT_GE(audio->channelOf(again), 0) << "a decoded file plays in the call";

    audio->stopAllEffects();
    // A new file is needed here: tone.wav is already decoded and would start within the call,
    // leaving nothing waiting for stop-all to reach.
    audiotest::writeWav(dir_ / "tone2.wav", 0.25, 220.0);
    const unsigned waiting = audio->playEffect("tone2.wav", true);
    audio->stopAllEffects();
    audio->waitForLoads();
    EXPECT_EQ(audio->channelOf(waiting), -1) << "stop-all reaches effects still waiting";
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(audio_DummyMixer, MissingAndBrokenFilesStaySilentWithOneLineEach) {
    auto audio = MixerAudio::open(resolver());
    ASSERT_NE(audio, nullptr);
    // Drops whatever was logged while the mixer opened, so that only the plays below are counted.
    log_.clear();

    for (int i = 0; i < 2; ++i) {
        const unsigned missing = audio->playEffect("missing.wav");
        const unsigned broken = audio->playEffect("broken.wav", true);
        // Even a play that makes no sound returns a nonzero id, and stopping such an id is
        // harmless.
        EXPECT_NE(missing, 0u);
        EXPECT_NE(broken, 0u);
        EXPECT_EQ(audio->channelOf(broken), -1);
        audio->stopEffect(broken);
        audio->playMusic("broken.wav", true);
    }
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(logLinesMentioning("missing.wav"), 1);
    // The file is requested four times, twice as an effect and twice as music, yet it is reported
    // once in all.
    EXPECT_EQ(logLinesMentioning("broken.wav"), 1);
}

// An MP3 decoder may take any bytes as a (silent) tune: garbage music must still be reported.
TEST_F(audio_DummyMixer, GarbageMusicIsReportedOnceByName) {
    std::string noise(64 * 1024, '\0');
    unsigned seed = 12345;
    // The fixed seed gives the same bytes on each run. Unsigned arithmetic wraps without undefined
    // behaviour, and the shift takes the higher bits because the low bits of such a generator
    // repeat after short periods.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    std::ofstream(dir_ / "bg.mp3", std::ios::binary) << noise;
    auto audio = MixerAudio::open(resolver());
    ASSERT_NE(audio, nullptr);
    log_.clear();
    // Played twice, so the single log line expected below also shows that a repeat is not reported
    // again.
    for (int i = 0; i < 2; ++i) audio->playMusic("bg.mp3", true);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(logLinesMentioning("bg.mp3"), 1);
}

TEST_F(audio_DummyMixer, OneDeviceAtATimeAndItReopensAfterClosing) {
    auto first = MixerAudio::open(resolver());
    ASSERT_NE(first, nullptr);
    first->playEffect("tone.wav", true);
    first->playMusic("tone.wav", true);
    EXPECT_EQ(MixerAudio::open(resolver()), nullptr);

    // Closes the device while an effect and music are still looping; until then a second open
    // yields null.
    first.reset();
    auto second = MixerAudio::open(resolver());
    ASSERT_NE(second, nullptr);
    second->playEffect("tone.wav", true);
    // Exactly one: the loop started on the first mixer must not survive into the second.
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(audio_DummyMixer, FactoryFallsBackToSilentWhenNoDeviceOpens) {
    struct Case {
        bool wantDevice;
        const char* driver;
        bool mixer;
    };
    const Case cases[] = {{false, "dummy", false}, {true, "no-such-driver", false}, {true, "dummy", true}};
    for (const Case& c : cases) {
        // Set before the engine is made, since the driver is chosen when the device opens. The
        // engine from the previous round is already gone, as it lives only inside the loop body.
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        log_.clear();
        auto audio = cove::makeAudioEngine(c.wantDevice, resolver());
        ASSERT_NE(audio, nullptr);
        // A device is opened beside the game, which goes on silent when none opens.
        auto* opening = dynamic_cast<cove::OpeningAudio*>(audio.get());
        // The type depends on wantDevice alone: with "no-such-driver" the result is still an
        // OpeningAudio, and only waitUntilOpen tells that no device opened.
        EXPECT_EQ(opening != nullptr, c.wantDevice) << c.driver;
        EXPECT_EQ(dynamic_cast<cove::SilentAudio*>(audio.get()) != nullptr, !c.wantDevice) << c.driver;
        if (opening) {
            // Waiting also settles the log: before the attempt has ended, the failure line counted
            // below might not be there yet.
            EXPECT_EQ(opening->waitUntilOpen(), c.mixer) << c.driver;
        }
        if (c.wantDevice && !c.mixer) {
            EXPECT_EQ(logLinesMentioning("no audio device"), 1) << "the reason is logged";
        }
        audio->playEffect("tone.wav");  // either backend takes the same calls
    }
}

}  // namespace
