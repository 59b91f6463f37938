#pragma once
// The real-sound backend on SDL_mixer. SDL types stay in the .cpp so that
// including this header never drags the SDL headers into game code.

#include <memory>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer_channels.h"

namespace cove {

/// Plays through SDL_mixer: 44.1 kHz stereo, a fixed set of effect channels, decoded effects cached
/// per file for the engine's lifetime and the current music kept loaded across stops. Pitch is
/// accepted but played at normal speed, since the mixer cannot resample per channel. Only one may
/// be open at a time, as the mixer device is process-wide.
class MixerAudio final : public AudioEngine {
public:
    /// Where an effect's file is decoded the first time it plays.
    enum class EffectLoads {
        /// In the call that plays it, which returns once the effect sounds.
        InCall,
        /// On the engine's loader thread: the call returns at once and the effect starts once
        /// decoded (a long clip takes a tenth of a second), so the game's frame never waits for it.
        /// Stopped, paused or resumed meanwhile, it starts that way (or not at all).
        Behind,
    };
    /// Loads the mixer library and opens the audio device, or returns null after logging why (no
    /// mixer library, no device, or one already open).
    static std::unique_ptr<MixerAudio> open(AudioFileResolver resolver, EffectLoads loads = EffectLoads::InCall);
    /// Returns once every effect file asked for so far is decoded (and its waiting effects started).
    void waitForLoads();
    /// Halts everything, frees every loaded sound and closes the device.
    ~MixerAudio() override;

    /// The mixer channel effect `id` still plays on, or -1 (finished ones may still report theirs).
    int channelOf(unsigned id) const;
    /// Number of mixer channels effects share.
    int channelCount() const { return channels_.size(); }
    /// Number of effect files held decoded in memory (failed loads included, so they are not retried).
    std::size_t cachedEffects() const;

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
    struct Loaded;
    MixerAudio(AudioFileResolver resolver, int channels, EffectLoads loads);
    // Starts effect `play` from `chunk` (a Mix_Chunk) on a channel, paused if `paused`. The caller
    // holds the lock.
    void start(const AudioEvent& play, const std::string& path, void* chunk, bool paused);
    // The loader thread: decodes queued files and starts the effects waiting for them.
    void loadLoop();

    std::unique_ptr<Loaded> loaded_;
    ChannelTable channels_;
    bool warnedPitch_ = false;
};

}  // namespace cove
