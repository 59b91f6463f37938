/*
 * Checks the audio engine that makes no sound but behaves towards the game like a real one. Each
 * test drives a SilentAudio and compares what it leaves behind: the state in music() and
 * effects(), the record in calls(), and the events given to an observer. Small builders make the
 * expected events, so that whole sequences can be compared at once. Tests about warnings swap the
 * global log sink for a collecting one and put the old one back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/silent_audio.h"
#include "engine/core/log.h"

namespace cove {
// Readable failures when whole event sequences differ.
void PrintTo(const AudioEvent& e, std::ostream* os) {
    *os << audioEventKindName(e.kind) << "{file=" << e.file << " loop=" << e.loop << " volume=" << e.volume
        << " pitch=" << e.pitch << " pan=" << e.pan << " gain=" << e.gain << " id=" << e.id << "}";
}
}  // namespace cove

namespace {

using cove::AudioEvent;
using cove::SilentAudio;
using Kind = cove::AudioEventKind;

// Game files live under /assets; anything named "missing..." is not shipped.
std::string assets(const std::string& name) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "missing-tap.mp3" gives an empty path, which the engine takes as not found, while "tap.mp3"
    // gives "/assets/tap.mp3".
    return name.rfind("missing", 0) == 0 ? std::string() : "/assets/" + name;
}

// Fields not set here keep the defaults of AudioEvent. The other builders start from this one and
// fill in just what their kind of call carries.
AudioEvent call(Kind kind, unsigned id = 0) {
    AudioEvent e;
    e.kind = kind;
    e.id = id;
    return e;
}

// A play event also carries the music level in force at that moment, though playMusic() itself
// takes no volume.
AudioEvent musicPlay(const std::string& file, bool loop, float volume) {
    AudioEvent e = call(Kind::MusicPlay);
    e.file = file;
    e.loop = loop;
    e.volume = volume;
    return e;
}

AudioEvent musicVolume(float volume) {
    AudioEvent e = call(Kind::MusicVolume);
    e.volume = volume;
    return e;
}

// The defaults stand for a playEffect() call that gives no pitch, pan or gain.
AudioEvent effectPlay(unsigned id, const std::string& file, bool loop, float pitch = 1, float pan = 0, float gain = 1) {
    AudioEvent e = call(Kind::EffectPlay, id);
    e.file = file;
    e.loop = loop;
    e.pitch = pitch;
    e.pan = pan;
    e.gain = gain;
    return e;
}

// Collects log lines for one test and restores the previous sink afterwards.
struct LogCapture {
    std::vector<std::string> lines;
    cove::LogSink previous;
    // The sink keeps a pointer to this object, so the object must stay where it is until the
    // destructor has put the previous sink back.
    LogCapture() {
        previous = cove::setLogSink([this](cove::LogLevel, const std::string& tag, const std::string& msg) {
            lines.push_back(tag + ": " + msg);
        });
    }
    ~LogCapture() { cove::setLogSink(std::move(previous)); }
    // Counts lines, not occurrences: a line with the word twice adds one. The tag is part of the
    // line and is searched too.
    int mentioning(const std::string& word) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(word) != std::string::npos;
        return n;
    }
};

TEST(audio_SilentAudio, TypicalSessionIsSeenInOrderAndLeavesMatchingState) {
    SilentAudio audio(assets);
    std::vector<AudioEvent> seen;
    audio.setObserver([&](const AudioEvent& e) { seen.push_back(e); });

    audio.playMusic("bg.mp3", true);
    // Level 0 must not be treated as a stop, or the music would not be there when the level goes
    // up again.
    audio.setMusicVolume(0.0f);
    EXPECT_TRUE(audio.isMusicPlaying()) << "music at level 0 still counts as playing";
    audio.setMusicVolume(1.0f);
    audio.playMusic("bg.mp3", true);
    EXPECT_EQ(audio.music().starts, 2u) << "playing the current music again restarts it";
    EXPECT_EQ(audio.music().path, "/assets/bg.mp3");

    const unsigned tap = audio.playEffect("sounds/tap.mp3");
    const unsigned dryer = audio.playEffect("sounds/dryer.mp3", true, 1.0f, -0.5f, 0.8f);
    const unsigned talk = audio.playEffect("sounds/dressUp/speaking/3.mp3", true);
    EXPECT_NE(tap, 0u);
    EXPECT_NE(dryer, 0u);
    EXPECT_NE(talk, 0u);
    EXPECT_NE(tap, dryer);
    EXPECT_NE(dryer, talk);
    EXPECT_NE(tap, talk);
    ASSERT_EQ(audio.effects().size(), 3u);
    EXPECT_EQ(audio.effects().at(talk).path, "/assets/sounds/dressUp/speaking/3.mp3");
    EXPECT_FALSE(audio.effects().at(tap).loop);
    EXPECT_TRUE(audio.effects().at(dryer).loop);
    EXPECT_FLOAT_EQ(audio.effects().at(dryer).pan, -0.5f);

    audio.stopEffect(tap);
    EXPECT_EQ(audio.effects().count(tap), 0u);
    audio.pauseEffect(dryer);
    EXPECT_TRUE(audio.effects().at(dryer).paused);
    EXPECT_FALSE(audio.effects().at(talk).paused);
    audio.resumeEffect(dryer);
    EXPECT_FALSE(audio.effects().at(dryer).paused);

    // One effect is paused by itself before the pause of all, so the resume of all below has both
    // kinds to deal with.
    audio.pauseEffect(dryer);
    audio.pauseAllEffects();
    EXPECT_TRUE(audio.effects().at(dryer).paused && audio.effects().at(talk).paused);
    audio.resumeAllEffects();
    EXPECT_FALSE(audio.effects().at(dryer).paused || audio.effects().at(talk).paused)
        << "resuming all also resumes effects paused one by one";

    audio.stopAllEffects();
    EXPECT_TRUE(audio.effects().empty());
    EXPECT_TRUE(audio.isMusicPlaying()) << "effect calls leave the music alone";
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_FALSE(audio.music().running);
    // The name of the last music outlives the stop; only the running state changes.
    EXPECT_EQ(audio.musicFile(), "bg.mp3");

    // Events hold the name the game used, not the resolved path, which is found in the state only.
    // Both plays show volume 1, the first from the starting level and the second because the level
    // had been set back from 0.
    const std::vector<AudioEvent> expected = {
        musicPlay("bg.mp3", true, 1.0f),
        musicVolume(0.0f),
        musicVolume(1.0f),
        musicPlay("bg.mp3", true, 1.0f),
        effectPlay(tap, "sounds/tap.mp3", false),
        effectPlay(dryer, "sounds/dryer.mp3", true, 1.0f, -0.5f, 0.8f),
        effectPlay(talk, "sounds/dressUp/speaking/3.mp3", true),
        call(Kind::EffectStop, tap),
        call(Kind::EffectPause, dryer),
        call(Kind::EffectResume, dryer),
        call(Kind::EffectPause, dryer),
        call(Kind::EffectPauseAll),
        call(Kind::EffectResumeAll),
        call(Kind::EffectStopAll),
        call(Kind::MusicStop),
    };
    EXPECT_EQ(seen, expected);
    // The engine's own record and the observer must agree event for event.
    EXPECT_EQ(audio.calls(), expected);

    audio.clearCalls();
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_EQ(audio.music().starts, 2u) << "clearing the record keeps the state";
}

TEST(audio_SilentAudio, UnknownAndStoppedIdsAreIgnoredButStillObserved) {
    SilentAudio audio(assets);
    const unsigned live = audio.playEffect("tap.mp3", true);
    const unsigned gone = audio.playEffect("drip.mp3");
    audio.stopEffect(gone);
    // Drops the three set-up calls, so the counts and indexes below start with the loop.
    audio.clearCalls();

    // An id that is never a real effect, one already stopped, and one that was not handed out.
    for (unsigned id : {0u, gone, live + 1000}) {
        audio.pauseEffect(id);
        audio.resumeEffect(id);
        audio.stopEffect(id);
    }
    audio.resumeEffect(live);  // not paused: nothing to do

    ASSERT_EQ(audio.effects().size(), 1u);
    EXPECT_FALSE(audio.effects().at(live).paused);
    // Three ids with three calls each, plus the single resume of the live effect: 3 * 3 + 1 = 10.
    EXPECT_EQ(audio.calls().size(), 10u) << "the trace mirrors every call, known id or not";
    // Index 3 is the first call of the second round, the pause of the stopped id.
    EXPECT_EQ(audio.calls()[3].id, gone);
}

TEST(audio_SilentAudio, MusicVolumeIsClampedAndKeptForTheNextMusic) {
    struct Case {
        float in;
        float out;
    };
    // Levels end up within 0 to 1. NaN compares false with everything, so a plain clamp could let
    // it through; here it has to become 0.
    const Case cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        SilentAudio audio;  // no resolver: names are paths
        audio.setMusicVolume(c.in);
        EXPECT_FLOAT_EQ(audio.musicVolume(), c.out) << "in " << c.in;
        EXPECT_FALSE(audio.isMusicPlaying());
        audio.playMusic("bg.mp3", false);
        EXPECT_FLOAT_EQ(audio.music().volume, c.out) << "a level set before any music applies to it";
        // The last call is the play, and it must report the clamped level, not the one passed in.
        EXPECT_FLOAT_EQ(audio.calls().back().volume, c.out);
        EXPECT_EQ(audio.music().path, "bg.mp3");
    }

    // Here the level changes between two pieces of music, while none is playing.
    SilentAudio audio;
    audio.playMusic("a.mp3", true);
    audio.stopMusic();
    audio.setMusicVolume(0.6f);
    audio.playMusic("b.mp3", true);
    EXPECT_FLOAT_EQ(audio.music().volume, 0.6f) << "a level set after a stop carries to the next music";
}

TEST(audio_SilentAudio, EffectArgumentsAreSanitisedBeforeAnyoneSeesThem) {
    struct Case {
        float pitch, pan, gain;
        float wantPitch, wantPan, wantGain;
    };
    // Pan is held to -1..1 and gain to 0..1, with NaN turning into 0 for both. A pitch that is
    // zero, negative or not finite becomes 1, the normal speed, and is not clamped to a nearest
    // value. So 0, -3, 2 comes out as 1, -1, 1.
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},   {1.5f, -0.25f, 0.5f, 1.5f, -0.25f, 0.5f},
        {0.0f, -3.0f, 2.0f, 1.0f, -1.0f, 1.0f}, {-2.0f, 3.0f, -1.0f, 1.0f, 1.0f, 0.0f},
        {NAN, NAN, NAN, 1.0f, 0.0f, 0.0f},      {INFINITY, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SilentAudio audio;
        const unsigned id = audio.playEffect("tap.wav", false, c.pitch, c.pan, c.gain);
        const auto& e = audio.effects().at(id);
        EXPECT_FLOAT_EQ(e.pitch, c.wantPitch) << "pitch in " << c.pitch;
        EXPECT_FLOAT_EQ(e.pan, c.wantPan) << "pan in " << c.pan;
        EXPECT_FLOAT_EQ(e.gain, c.wantGain) << "gain in " << c.gain;
        // The recorded event has to carry the corrected values as well, not just the effect's
        // state.
        EXPECT_EQ(audio.calls().back(), effectPlay(id, "tap.wav", false, c.wantPitch, c.wantPan, c.wantGain));
    }
}

TEST(audio_SilentAudio, MissingFileIsWarnedOncePerNameAndOtherwiseDoesNothing) {
    // Declared before the engine, so it is destroyed after it and catches lines logged up to the
    // end.
    LogCapture log;
    SilentAudio audio(assets);
    int observed = 0;
    audio.setObserver([&](const AudioEvent&) { ++observed; });
    audio.playMusic("bg.mp3", true);

    audio.playMusic("missing-theme.mp3", true);
    audio.playMusic("missing-theme.mp3", false);
    const unsigned a = audio.playEffect("missing-tap.mp3");
    // The same missing name again, now looping: it gets a new id but no second warning.
    const unsigned b = audio.playEffect("missing-tap.mp3", true);
    audio.stopEffect(a);
    audio.pauseEffect(b);

    // Four requests for two missing names give two lines, one for each name.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.mentioning("missing-theme.mp3"), 1);
    EXPECT_EQ(log.mentioning("missing-tap.mp3"), 1);

    EXPECT_EQ(audio.musicFile(), "bg.mp3") << "the current music keeps playing";
    EXPECT_TRUE(audio.isMusicPlaying());
    EXPECT_EQ(audio.music().starts, 1u);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // The ids handed out for missing files have no effect behind them, so the stop and pause above
    // found nothing to change.
    EXPECT_TRUE(audio.effects().empty());
    // One play of the real music, two of the missing music, two missing effects, one stop and one
    // pause make 7.
    EXPECT_EQ(observed, 7) << "missing files still reach the trace";
}

// Headless runs decode nothing, so a file that is no sound at all is caught by its first bytes.
TEST(audio_SilentAudio, AFileThatIsNoSoundIsWarnedOnceByName) {
    const std::string dir = testing::TempDir();
    // A plain literal becomes a string that ends at its first zero byte, so the ID3 file holds
    // four bytes and the OggS file four. The WAV header needs its WAVE tag after four zero bytes,
    // so its length, 16, is given explicitly.
    const std::pair<const char*, std::string> files[] = {
        {"vc-garbage-bg.mp3", "<html>not found</html>"},
        {"vc-id3.mp3", "ID3\x04\0\0\0\0\0\0"},
        {"vc-frame.mp3", "\xff\xfb\x90\x64 frame"},
        {"vc-tone.wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16)},
        {"vc-tone.ogg", "OggS\0\x02"},
    };
    // Each temporary stream closes at the end of its statement, so the bytes are on disk before
    // the engine looks at the file.
    for (auto& [name, bytes] : files) std::ofstream(dir + name, std::ios::binary) << bytes;
    LogCapture log;
    SilentAudio audio([&](const std::string& name) { return dir + name; });
    // Two rounds, each asking for the garbage file once as music and once as an effect: four
    // requests that must give a single line. The other four files must give none.
    for (int i = 0; i < 2; ++i) {
        audio.playMusic("vc-garbage-bg.mp3", true);
        for (auto& [name, bytes] : files) audio.playEffect(name);
    }
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.mentioning("vc-garbage-bg.mp3"), 1);
    EXPECT_TRUE(audio.isMusicPlaying()) << "it still counts as playing, as on a device that failed quietly";
    for (auto& [name, bytes] : files) std::remove((dir + name).c_str());
}

}  // namespace
