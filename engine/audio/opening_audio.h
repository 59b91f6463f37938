#pragma once
// Sound whose device opens on a thread of its own, so a slow or failing device (a sound server
// that is not there, a driver that takes its time) never holds up the start of the game.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/audio_engine.h"

namespace cove {

/// Plays through the engine an opener makes on a thread of its own, once it is there. Until then
/// the music asked for is kept and started as soon as the device opens (from its beginning, at the
/// level set meanwhile), and effects are dropped: one heard late would be heard out of place. An
/// opener that gives nothing leaves the game silent. The game-facing side (ids, observer, missing
/// files) is the same as every engine's.
class OpeningAudio final : public AudioEngine {
public:
    /// Makes the engine the sound goes to; runs on the opening thread. Its hooks are given the
    /// calls with the paths already resolved and the ids handed out here.
    using Opener = std::function<std::unique_ptr<AudioEngine>()>;

    /// Starts `open` on a thread of its own; `resolver` finds the files as for any engine.
    OpeningAudio(AudioFileResolver resolver, Opener open);
    /// Waits for the opening thread, then closes whatever it opened.
    ~OpeningAudio() override;

    /// Waits until the opener has finished; true when it gave an engine. For tests and tools.
    bool waitUntilOpen();

protected:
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
    // The opening thread's end: takes the engine and starts the music asked for meanwhile.
    void opened(std::unique_ptr<AudioEngine> device);

    std::mutex mutex_;
    std::unique_ptr<AudioEngine> device_;  // null until open, and for good when opening failed
    bool finished_ = false;                // the opener has returned
    // The music as the game last left it, for the device that opens late.
    std::string musicPath_;
    bool musicLoop_ = false;
    bool musicOn_ = false;
    float musicVolume_ = 1.0f;
    std::thread opener_;
};

}  // namespace cove
