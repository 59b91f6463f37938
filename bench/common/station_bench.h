#pragma once
// What the station benchmarks share: a sound engine whose game-facing calls run in full over a
// device that does nothing, and a scratch folder for the settings store and photos.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/audio/audio_engine.h"

namespace vcbench {

// The game-facing audio calls run in full; only the device underneath does nothing.
class QuietAudio final : public cove::AudioEngine {
public:
    QuietAudio() : cove::AudioEngine({}) {}

protected:
    void onPlayMusic(const std::string&, bool, float) override {}
    void onStopMusic() override {}
    void onMusicVolume(float) override {}
    void onPlayEffect(const cove::AudioEvent&, const std::string&) override {}
    void onStopEffect(unsigned) override {}
    void onPauseEffect(unsigned) override {}
    void onResumeEffect(unsigned) override {}
    void onStopAllEffects() override {}
    void onPauseAllEffects() override {}
    void onResumeAllEffects() override {}
};

/// A new empty folder under the system's temporary folder, its path ending with '/'.
inline std::string scratchDir(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    return (mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string()) + "/";
}

}  // namespace vcbench
