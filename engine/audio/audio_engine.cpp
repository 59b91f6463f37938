/*
 * Turns each public call into an AudioEvent holding the cleaned-up arguments, shows it to the
 * observer and onCall, then invokes the matching backend hook. The two play calls look up their
 * file after the event is sent, so a missing file is still reported but never reaches its play
 * hook. Music name, level and playing flag are kept here and record what was asked for, not what
 * the backend managed.
 */
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"

namespace cove {
namespace {

constexpr const char* kTag = "audio";

// A NaN level must not reach the mixer's integer conversion, and silence is
// the least surprising reading of a broken number.
float clampOr(float v, float lo, float hi, float fallback) {
    // std::clamp would hand a NaN straight back, because its comparisons are all false; infinities
    // do clamp to the nearer bound.
    if (std::isnan(v)) return fallback;
    return std::clamp(v, lo, hi);
}

}  // namespace

AudioEngine::AudioEngine(AudioFileResolver resolver) : resolver_(std::move(resolver)) {}

AudioEngine::~AudioEngine() = default;

void AudioEngine::onCall(const AudioEvent&) {}

void AudioEngine::setObserver(AudioObserver observer) { observer_ = std::move(observer); }

void AudioEngine::emit(const AudioEvent& event) {
    if (observer_) observer_(event);
    onCall(event);
}

std::string AudioEngine::resolve(const std::string& file) {
    std::string path = resolver_ ? resolver_(file) : file;
    // Scenes replay the same sound every tap; one line per name is enough to
    // spot a packaging mistake without drowning the log.
    if (path.empty() && warnedMissing_.insert(file).second) {
        COVE_WARN(kTag, "missing sound file '%s'", file.c_str());
    }
    return path;
}

unsigned AudioEngine::nextEffectId() {
    // 0 means "no effect" to callers, so skip it if the counter ever wraps.
    if (++lastEffectId_ == 0) ++lastEffectId_;
    return lastEffectId_;
}

void AudioEngine::playMusic(const std::string& file, bool loop) {
    AudioEvent ev;
    ev.kind = AudioEventKind::MusicPlay;
    ev.file = file;
    ev.loop = loop;
    ev.volume = musicVolume_;
    emit(ev);

    std::string path = resolve(file);
    if (path.empty()) return;  // whatever played before keeps playing
    // Updated only once the file is found, so a failed lookup leaves the name and flag of the
    // earlier music in place.
    musicFile_ = file;
    musicPlaying_ = true;
    onPlayMusic(path, loop, musicVolume_);
}

void AudioEngine::stopMusic() {
    AudioEvent ev;
    ev.kind = AudioEventKind::MusicStop;
    emit(ev);
    // Cleared after the event, so an observer that asks isMusicPlaying() still sees the state
    // before the stop.
    musicPlaying_ = false;
    onStopMusic();
}

void AudioEngine::setMusicVolume(float volume) {
    // Stored before the event, so an observer reading musicVolume() already gets the new level.
    musicVolume_ = clampOr(volume, 0.0f, 1.0f, 0.0f);
    AudioEvent ev;
    ev.kind = AudioEventKind::MusicVolume;
    ev.volume = musicVolume_;
    emit(ev);
    onMusicVolume(musicVolume_);
}

unsigned AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectPlay;
    ev.file = file;
    ev.loop = loop;
    // Zero, negative, NaN and infinite pitches all become 1 rather than being clamped, as there is
    // no upper limit to clamp to.
    ev.pitch = (pitch > 0.0f && std::isfinite(pitch)) ? pitch : 1.0f;
    // A NaN pan falls back to the centre, a NaN gain to silence.
    ev.pan = clampOr(pan, -1.0f, 1.0f, 0.0f);
    ev.gain = clampOr(gain, 0.0f, 1.0f, 0.0f);
    // Taken before the lookup, so a missing file uses up an id too; stopping it later passes the
    // backend an id it never saw.
    ev.id = nextEffectId();
    emit(ev);

    std::string path = resolve(file);
    if (!path.empty()) onPlayEffect(ev, path);
    return ev.id;
}

// Ids are not tracked in this class: this call, pause and resume forward any id, and the backend
// must ignore those it does not know.
void AudioEngine::stopEffect(unsigned id) {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectStop;
    ev.id = id;
    emit(ev);
    onStopEffect(id);
}

void AudioEngine::pauseEffect(unsigned id) {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectPause;
    ev.id = id;
    emit(ev);
    onPauseEffect(id);
}

void AudioEngine::resumeEffect(unsigned id) {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectResume;
    ev.id = id;
    emit(ev);
    onResumeEffect(id);
}

void AudioEngine::stopAllEffects() {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectStopAll;
    emit(ev);
    onStopAllEffects();
}

void AudioEngine::pauseAllEffects() {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectPauseAll;
    emit(ev);
    onPauseAllEffects();
}

void AudioEngine::resumeAllEffects() {
    AudioEvent ev;
    ev.kind = AudioEventKind::EffectResumeAll;
    emit(ev);
    onResumeAllEffects();
}

}  // namespace cove
