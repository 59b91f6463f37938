#pragma once
// What the station benchmarks share: a sound engine whose game-facing calls run in full over a
// device that does nothing, and a scratch folder for the settings store and photos.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <map>
#include <optional>

#include "engine/audio/audio_engine.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"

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

/// Serves `files` (name to text, kept alive by the caller) as the layout files and every particle
/// file as a quiet one, until stopServing.
inline void serveFromMemory(const std::map<std::string, std::string>& files) {
    cove::setLayoutResolver([&files](const std::string& name) { return files.count(name) ? name : std::string(); });
    cove::setLayoutReader([&files](const std::string& path) -> std::optional<std::string> {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    });
    cove::setParticleFileReader([](const std::string&) -> std::optional<std::string> {
        return std::string("<plist><dict><key>birthRate</key><real>30</real></dict></plist>");
    });
}

/// Puts the layout and particle file lookups back to the disk.
inline void stopServing() {
    cove::setParticleFileReader({});
    cove::setLayoutReader({});
    cove::setLayoutResolver({});
}

}  // namespace vcbench
