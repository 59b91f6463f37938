/*
 * Gives each kind of audio call a fixed text name.
 */
#include "engine/audio/audio_event.h"

namespace cove {

const char* audioEventKindName(AudioEventKind kind) {
    // There is no default case, so compilers that check enum switches can point out a kind added
    // without a name.
    switch (kind) {
        case AudioEventKind::MusicPlay: return "music-play";
        case AudioEventKind::MusicStop: return "music-stop";
        case AudioEventKind::MusicVolume: return "music-volume";
        case AudioEventKind::EffectPlay: return "effect-play";
        case AudioEventKind::EffectStop: return "effect-stop";
        case AudioEventKind::EffectPause: return "effect-pause";
        case AudioEventKind::EffectResume: return "effect-resume";
        case AudioEventKind::EffectStopAll: return "effect-stop-all";
        case AudioEventKind::EffectPauseAll: return "effect-pause-all";
        case AudioEventKind::EffectResumeAll: return "effect-resume-all";
    }
    // Reached only by a value outside the listed kinds, such as a bad cast.
    return "unknown";
}

}  // namespace cove
