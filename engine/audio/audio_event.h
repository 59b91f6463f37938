#pragma once
// One record per call made on the audio engine. The trace log and the tests
// read these, so they carry the arguments as the engine actually used them.

#include <string>

namespace cove {

/// Which audio call an event records.
enum class AudioEventKind {
    MusicPlay,
    MusicStop,
    MusicVolume,
    EffectPlay,
    EffectStop,
    EffectPause,
    EffectResume,
    EffectStopAll,
    EffectPauseAll,
    EffectResumeAll,
};

/// Stable name of a kind ("music-play", "effect-stop-all", ...) for logs and traces.
const char* audioEventKindName(AudioEventKind kind);

/// One call on an AudioEngine after clamping; fields the call has no use for keep their defaults.
struct AudioEvent {
    /// The call made.
    AudioEventKind kind = AudioEventKind::MusicStop;
    /// Game file name as the caller gave it (MusicPlay, EffectPlay).
    std::string file;
    /// Whether the sound repeats (MusicPlay, EffectPlay).
    bool loop = false;
    /// Music level 0..1: the new level (MusicVolume) or the level it starts at (MusicPlay).
    float volume = 1.0f;
    /// Playback speed, 1 is normal (EffectPlay).
    float pitch = 1.0f;
    /// Stereo position, -1 left .. 1 right (EffectPlay).
    float pan = 0.0f;
    /// Effect level 0..1 (EffectPlay).
    float gain = 1.0f;
    /// Effect id (EffectPlay and the single-effect calls), 0 otherwise.
    unsigned id = 0;

    /// Field-by-field equality, so tests can compare whole call sequences.
    bool operator==(const AudioEvent&) const = default;
};

}  // namespace cove
