#pragma once
// The game-facing sound API. Clamping, id handout, file lookup, the
// missing-file warning and the observer all live here once, so the silent
// and the mixer backend look exactly alike to the game and to the trace log;
// a backend only supplies the device-facing hooks below.

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/audio/audio_event.h"

namespace cove {

/// Maps a game file name ("bg.mp3", "sounds/dressUp/speaking/3.mp3") to a full path, "" when it does not exist.
using AudioFileResolver = std::function<std::string(const std::string& file)>;

/// Receives every call made on an AudioEngine, in call order.
using AudioObserver = std::function<void(const AudioEvent&)>;

/// Background music on one channel plus any number of sound effects, behind one backend-neutral API.
/// A missing file is warned about once per name and the call does nothing else (playEffect still
/// hands out an id); the observer is told about every call regardless, exactly as it was made.
class AudioEngine {
public:
    /// Uses `resolver` for every file name; an empty resolver takes names as paths.
    explicit AudioEngine(AudioFileResolver resolver);
    /// Backends release their device and data in their own destructor.
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /// Starts `file` from its beginning as the only music, replacing any current music.
    void playMusic(const std::string& file, bool loop);
    /// Stops the music but keeps it loaded, so playing the same file again is cheap.
    void stopMusic();
    /// Sets the music level, clamped to 0..1 (NaN reads as 0); kept while nothing plays.
    void setMusicVolume(float volume);
    /// The music level, 0..1 (1 until set).
    float musicVolume() const { return musicVolume_; }
    /// True from playMusic until stopMusic, also at level 0 and after a non-looped piece ran out.
    bool isMusicPlaying() const { return musicPlaying_; }
    /// Name of the music last started, kept after stopMusic; "" before any.
    const std::string& musicFile() const { return musicFile_; }

    /// Starts an effect and returns its fresh non-zero id, also for a missing file.
    /// pitch > 0 (1 is normal; anything else non-positive reads as 1), pan -1..1, gain 0..1, both clamped.
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    /// Stops one effect; unknown or finished ids are ignored.
    void stopEffect(unsigned id);
    /// Pauses one effect where it is; unknown or finished ids are ignored.
    void pauseEffect(unsigned id);
    /// Continues a paused effect; unknown, finished or unpaused ids are ignored.
    void resumeEffect(unsigned id);
    /// Stops every effect; the music is untouched.
    void stopAllEffects();
    /// Pauses every playing effect; the music is untouched.
    void pauseAllEffects();
    /// Continues every paused effect, also ones paused one by one.
    void resumeAllEffects();

    /// Installs the observer that is told about every call before the backend acts; empty removes it.
    void setObserver(AudioObserver observer);

protected:
    /// Sees every call as an event, after the observer and before the matching hook, including
    /// calls that reach no other hook (missing files). The default does nothing.
    virtual void onCall(const AudioEvent& event);

    /// Start the music at `path` (never empty) from its beginning at `volume` (0..1), replacing any
    /// current music; loop forever when `loop`, else play once.
    virtual void onPlayMusic(const std::string& path, bool loop, float volume) = 0;
    /// Halt the music and keep it loaded for a replay; also called when nothing plays.
    virtual void onStopMusic() = 0;
    /// Apply the music level (0..1) now and to later music; also called when nothing plays.
    virtual void onMusicVolume(float volume) = 0;
    /// Start effect `play.id` (fresh, non-zero) from `path` (never empty) with the clamped
    /// loop/pitch/pan/gain carried in `play`. Failing to load or to find a channel stays quiet
    /// beyond a log line; the id then simply stays unknown to the backend.
    virtual void onPlayEffect(const AudioEvent& play, const std::string& path) = 0;
    /// Stop effect `id` for good; ids never started, already stopped or finished must be ignored.
    virtual void onStopEffect(unsigned id) = 0;
    /// Pause effect `id`; the same unknown-id rule as onStopEffect, and pausing twice is harmless.
    virtual void onPauseEffect(unsigned id) = 0;
    /// Resume effect `id`; the same unknown-id rule, and resuming an unpaused effect is harmless.
    virtual void onResumeEffect(unsigned id) = 0;
    /// Stop every effect; after this no earlier id is live.
    virtual void onStopAllEffects() = 0;
    /// Pause every live effect.
    virtual void onPauseAllEffects() = 0;
    /// Resume every paused effect.
    virtual void onResumeAllEffects() = 0;

private:
    // Hands the calls it takes to the hooks of the engine it opened, ids and all.
    friend class OpeningAudio;

    void emit(const AudioEvent& event);
    std::string resolve(const std::string& file);
    unsigned nextEffectId();

    AudioFileResolver resolver_;
    AudioObserver observer_;
    std::unordered_set<std::string> warnedMissing_;
    std::string musicFile_;
    float musicVolume_ = 1.0f;
    bool musicPlaying_ = false;
    unsigned lastEffectId_ = 0;
};

/// With `wantDevice`, sound through the mixer on a device opened on a thread of its own (silent
/// when none opens); else the silent backend. Never null.
std::unique_ptr<AudioEngine> makeAudioEngine(bool wantDevice, AudioFileResolver resolver);

}  // namespace cove
