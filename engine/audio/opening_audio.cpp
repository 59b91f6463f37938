/*
 * Stands in for a sound device while one opens on a second thread, so the game can make calls at
 * once. Until then music calls are only remembered and effect calls dropped; opened() then replays
 * the music state, and later hooks pass straight through. One mutex orders the two threads.
 */
#include "engine/audio/opening_audio.h"

#include <utility>

namespace cove {

OpeningAudio::OpeningAudio(AudioFileResolver resolver, Opener open) : AudioEngine(std::move(resolver)) {
    // The slow open() runs without the lock, so game calls don't wait for it; an empty opener
    // counts as no device.
    opener_ = std::thread([this, open = std::move(open)] { opened(open ? open() : nullptr); });
}

OpeningAudio::~OpeningAudio() {
    if (opener_.joinable()) opener_.join();
}

bool OpeningAudio::waitUntilOpen() {
    // Joined before locking, since opened() needs the mutex to finish.
    if (opener_.joinable()) opener_.join();
    std::lock_guard lock(mutex_);
    return static_cast<bool>(device_);
}

void OpeningAudio::opened(std::unique_ptr<AudioEngine> device) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    device_ = std::move(device);
    if (!device_) return;
    device_->onMusicVolume(musicVolume_);
    // Music asked for at 0.3 during the opening starts now, from its beginning, at 0.3; music
    // stopped meanwhile stays off.
    if (musicOn_) device_->onPlayMusic(musicPath_, musicLoop_, musicVolume_);
}

void OpeningAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    std::lock_guard lock(mutex_);
    musicPath_ = path;
    musicLoop_ = loop;
    musicOn_ = true;
    musicVolume_ = volume;
    if (device_) device_->onPlayMusic(path, loop, volume);
}

void OpeningAudio::onStopMusic() {
    std::lock_guard lock(mutex_);
    musicOn_ = false;
    if (device_) device_->onStopMusic();
}

void OpeningAudio::onMusicVolume(float volume) {
    std::lock_guard lock(mutex_);
    musicVolume_ = volume;
    if (device_) device_->onMusicVolume(volume);
}

void OpeningAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    std::lock_guard lock(mutex_);
    // An effect dropped here never starts late; its id stays unknown to the device, which ignores
    // it.
    if (device_) device_->onPlayEffect(play, path);
}

void OpeningAudio::onStopEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (device_) device_->onStopEffect(id);
}

void OpeningAudio::onPauseEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (device_) device_->onPauseEffect(id);
}

void OpeningAudio::onResumeEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    if (device_) device_->onResumeEffect(id);
}

void OpeningAudio::onStopAllEffects() {
    std::lock_guard lock(mutex_);
    if (device_) device_->onStopAllEffects();
}

void OpeningAudio::onPauseAllEffects() {
    std::lock_guard lock(mutex_);
    if (device_) device_->onPauseAllEffects();
}

void OpeningAudio::onResumeAllEffects() {
    std::lock_guard lock(mutex_);
    if (device_) device_->onResumeAllEffects();
}

}  // namespace cove
