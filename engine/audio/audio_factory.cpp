#include <SDL.h>

#include <utility>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer_audio.h"
#include "engine/audio/opening_audio.h"
#include "engine/audio/silent_audio.h"
#include "engine/core/log.h"

namespace cove {

std::unique_ptr<AudioEngine> makeAudioEngine(bool wantDevice, AudioFileResolver resolver) {
    if (wantDevice) {
        // The device opens beside the game's start; the mixer is given paths already resolved.
        return std::make_unique<OpeningAudio>(std::move(resolver), []() -> std::unique_ptr<AudioEngine> {
            std::unique_ptr<AudioEngine> mixer = MixerAudio::open({}, MixerAudio::EffectLoads::Behind);
            // open() has already logged why it failed; the game runs on, just silently.
            if (!mixer) COVE_WARN("audio", "continuing without sound");
            SDL_TLSCleanup();  // SDL's error text of this thread, which ends here
            return mixer;
        });
    }
    return std::make_unique<SilentAudio>(std::move(resolver));
}

}  // namespace cove
