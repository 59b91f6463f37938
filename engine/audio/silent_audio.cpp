#include "engine/audio/silent_audio.h"

#include <utility>

namespace cove {

SilentAudio::SilentAudio(AudioFileResolver resolver) : AudioEngine(std::move(resolver)) {}

void SilentAudio::onCall(const AudioEvent& event) { calls_.push_back(event); }

void SilentAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    music_.path = path;
    music_.loop = loop;
    music_.running = true;
    music_.volume = volume;
    ++music_.starts;
}

void SilentAudio::onStopMusic() { music_.running = false; }

void SilentAudio::onMusicVolume(float volume) { music_.volume = volume; }

void SilentAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    Effect e;
    e.file = play.file;
    e.path = path;
    e.loop = play.loop;
    e.pitch = play.pitch;
    e.pan = play.pan;
    e.gain = play.gain;
    effects_[play.id] = std::move(e);
}

void SilentAudio::onStopEffect(unsigned id) { effects_.erase(id); }

void SilentAudio::onPauseEffect(unsigned id) {
    if (auto it = effects_.find(id); it != effects_.end()) it->second.paused = true;
}

void SilentAudio::onResumeEffect(unsigned id) {
    if (auto it = effects_.find(id); it != effects_.end()) it->second.paused = false;
}

void SilentAudio::onStopAllEffects() { effects_.clear(); }

void SilentAudio::onPauseAllEffects() {
    for (auto& [id, e] : effects_) e.paused = true;
}

void SilentAudio::onResumeAllEffects() {
    for (auto& [id, e] : effects_) e.paused = false;
}

}  // namespace cove
