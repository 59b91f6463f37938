#include "engine/audio/opening_audio.h"

#include <utility>

namespace cove {

OpeningAudio::OpeningAudio(AudioFileResolver resolver, Opener open) : AudioEngine(std::move(resolver)) {
    opener_ = std::thread([this, open = std::move(open)] { opened(open ? open() : nullptr); });
}

OpeningAudio::~OpeningAudio() {
    if (opener_.joinable()) opener_.join();
}

bool OpeningAudio::waitUntilOpen() {
    if (opener_.joinable()) opener_.join();
    std::lock_guard lock(mutex_);
    return static_cast<bool>(device_);
}

void OpeningAudio::opened(std::unique_ptr<AudioEngine> device) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    device_ = std::move(device);
    if (!device_) return;
    device_->setMusicVolume(musicVolume_);
    if (musicOn_) device_->playMusic(musicPath_, musicLoop_);
}

unsigned OpeningAudio::deviceId(unsigned id) const {
    auto it = effectIds_.find(id);
    return it == effectIds_.end() ? 0 : it->second;
}

void OpeningAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    std::lock_guard lock(mutex_);
    musicPath_ = path;
    musicLoop_ = loop;
    musicOn_ = true;
    musicVolume_ = volume;
    if (device_) {
        device_->setMusicVolume(volume);
        device_->playMusic(path, loop);
    }
}

void OpeningAudio::onStopMusic() {
    std::lock_guard lock(mutex_);
    musicOn_ = false;
    if (device_) device_->stopMusic();
}

void OpeningAudio::onMusicVolume(float volume) {
    std::lock_guard lock(mutex_);
    musicVolume_ = volume;
    if (device_) device_->setMusicVolume(volume);
}

void OpeningAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!device_) return;
    effectIds_[play.id] = device_->playEffect(path, play.loop, play.pitch, play.pan, play.gain);
}

void OpeningAudio::onStopEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (unsigned d = deviceId(id); d && device_) device_->stopEffect(d);
    effectIds_.erase(id);
}

void OpeningAudio::onPauseEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (unsigned d = deviceId(id); d && device_) device_->pauseEffect(d);
}

void OpeningAudio::onResumeEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (unsigned d = deviceId(id); d && device_) device_->resumeEffect(d);
}

void OpeningAudio::onStopAllEffects() {
    std::lock_guard lock(mutex_);
    effectIds_.clear();
    if (device_) device_->stopAllEffects();
}

void OpeningAudio::onPauseAllEffects() {
    std::lock_guard lock(mutex_);
    if (device_) device_->pauseAllEffects();
}

void OpeningAudio::onResumeAllEffects() {
    std::lock_guard lock(mutex_);
    if (device_) device_->resumeAllEffects();
}

}  // namespace cove
