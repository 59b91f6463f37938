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
    /// Loads the mixer library and opens the audio device, or returns null after logging why (no
    /// mixer library, no device, or one already open).
    static std::unique_ptr<MixerAudio> open(AudioFileResolver resolver);
    /// Halts everything, frees every loaded sound and closes the device.
    ~MixerAudio() override;

    /// The mixer channel effect `id` still plays on, or -1 (finished ones may still report theirs).
    int channelOf(unsigned id) const { return channels_.channelOf(id); }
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
    MixerAudio(AudioFileResolver resolver, int channels);

    std::unique_ptr<Loaded> loaded_;
    ChannelTable channels_;
    bool warnedPitch_ = false;
};

}  // namespace cove
