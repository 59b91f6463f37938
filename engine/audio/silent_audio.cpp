#include "engine/audio/silent_audio.h"

#include <cstring>
#include <fstream>
#include <utility>

#include "engine/core/log.h"

namespace cove {

namespace {

// The formats the device mixer decodes, told apart by their first bytes.
bool startsLikeSound(const unsigned char* b, std::size_t n) {
    auto is = [&](std::size_t at, const char* tag) {
        std::size_t len = std::strlen(tag);
        return n >= at + len && std::memcmp(b + at, tag, len) == 0;
    };
    bool mp3Frame = n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
    return is(0, "ID3") || mp3Frame || (is(0, "RIFF") && is(8, "WAVE")) || is(0, "OggS") || is(0, "fLaC");
}

}  // namespace

SilentAudio::SilentAudio(AudioFileResolver resolver) : AudioEngine(std::move(resolver)) {}

// Nothing is decoded here, so a broken file would pass unnoticed in every headless run; a look
// at its first bytes catches one that is not a sound at all. A file that cannot be opened is
// left to the device's decoder to report.
void SilentAudio::checkLooksLikeSound(const std::string& path) {
    if (!checked_.insert(path).second) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    unsigned char head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!startsLikeSound(head, static_cast<std::size_t>(in.gcount())))
        COVE_WARN("audio", "sound file '%s' is not MP3, WAV, Ogg or FLAC; it will not play", path.c_str());
}

void SilentAudio::onCall(const AudioEvent& event) { calls_.push_back(event); }

void SilentAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    checkLooksLikeSound(path);
    music_.path = path;
    music_.loop = loop;
    music_.running = true;
    music_.volume = volume;
    ++music_.starts;
}

void SilentAudio::onStopMusic() { music_.running = false; }

void SilentAudio::onMusicVolume(float volume) { music_.volume = volume; }

void SilentAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    checkLooksLikeSound(path);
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
