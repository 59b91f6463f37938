#pragma once
// The headless backend: no device at all. Servers, tests and machines
// without sound get the same game-facing behaviour, and tests can read back
// both what was asked and what a device would now be doing.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"

namespace cove {

/// Opens nothing, records every call in order and keeps the state a real device would be in.
/// Effects never end by themselves here: each one stays live until it is stopped.
class SilentAudio final : public AudioEngine {
public:
    /// What the silent device was last told about the music.
    struct Music {
        /// Resolved path of the music last started ("" before any); kept after a stop.
        std::string path;
        /// Whether that music repeats.
        bool loop = false;
        /// True between a start and a stop.
        bool running = false;
        /// Level the device applies, 0..1.
        float volume = 1.0f;
        /// How many times music was started from its beginning.
        unsigned starts = 0;
    };

    /// One live effect as the silent device holds it.
    struct Effect {
        /// Game file name as the caller gave it.
        std::string file;
        /// Resolved path it plays from.
        std::string path;
        /// Whether it repeats.
        bool loop = false;
        /// True while paused.
        bool paused = false;
        /// Playback speed as accepted.
        float pitch = 1.0f;
        /// Stereo position as accepted.
        float pan = 0.0f;
        /// Level as accepted.
        float gain = 1.0f;
    };

    /// A silent engine using `resolver` for file names (empty: names are paths).
    explicit SilentAudio(AudioFileResolver resolver = {});

    /// Every call so far, in order, exactly as the observer saw it.
    const std::vector<AudioEvent>& calls() const { return calls_; }
    /// Forgets the recorded calls; the device state stays.
    void clearCalls() { calls_.clear(); }
    /// The music state of the silent device.
    const Music& music() const { return music_; }
    /// Live effects by id.
    const std::map<unsigned, Effect>& effects() const { return effects_; }

protected:
    void onCall(const AudioEvent& event) override;
    void onPlayMusic(const std::string& path, bool loop, float volume) override;
    void onStopMusic() override;
    void onMusicVolume(float volume) override;
    void onPlayEffect(const AudioEvent& play, const std::string& path) override;
    void onStopEffect(unsigned id) override;
    void onPauseEffect(unsigned id) override;
    void onResumeEffect(unsigned id) override;
    void onStopAllEffects() override;
    void onPauseAllEffects() override;
    void onResumeAllEffects() override;

private:
    void checkLooksLikeSound(const std::string& path);

    std::vector<AudioEvent> calls_;
    std::set<std::string> checked_;  // paths whose first bytes were looked at
    Music music_;
    std::map<unsigned, Effect> effects_;
};

}  // namespace cove
