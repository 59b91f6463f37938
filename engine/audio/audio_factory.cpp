#include <utility>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer_audio.h"
#include "engine/audio/silent_audio.h"
#include "engine/core/log.h"

namespace cove {

std::unique_ptr<AudioEngine> makeAudioEngine(bool wantDevice, AudioFileResolver resolver) {
    if (wantDevice) {
        // open() has already logged why it failed; the game runs on, just silently.
        if (auto mixer = MixerAudio::open(resolver)) return mixer;
        COVE_WARN("audio", "continuing without sound");
    }
    return std::make_unique<SilentAudio>(std::move(resolver));
}

}  // namespace cove
