#pragma once
// What the station benchmarks share: a sound engine whose game-facing calls run in full over a
// device that does nothing, and a scratch folder for the settings store and photos.

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <map>
#include <optional>

#include <benchmark/benchmark.h>

#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"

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

/// A runtime of its own with a settings store and a quiet sound engine in a scratch folder (also
/// its writable folder); logs are formatted and dropped, as a phone's log would take them.
class Stage {
public:
    explicit Stage(const char* prefix) : dir_(scratchDir(prefix)), settings_(dir_ + "settings.db") {
        cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
        auto& s = rt_.services();
        s.settings = &settings_;
        s.audio = &audio_;
        s.writableDir = dir_;
    }
    ~Stage() {
        cove::setLogSink({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    cove::Runtime& runtime() { return rt_; }
    const std::string& dir() const { return dir_; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt_.frame(1.0f / 30);
    }

private:
    std::string dir_;
    cove::SettingsStore settings_;
    QuietAudio audio_;
    cove::Runtime rt_;
};

/// The built asset folder found the way the game finds it (its search folders first, then the
/// root), with particle files read from it, while it lives.
class BuiltAssets {
public:
    explicit BuiltAssets(const char* root) {
        files_.addRoot(root);
        for (const char* folder : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"})
            files_.addSearchPath(folder);
        cove::setParticleFileReader([this](const std::string& name) -> std::optional<std::string> {
            if (files_.fullPath(name).empty()) return std::nullopt;
            return files_.readText(name);
        });
    }
    ~BuiltAssets() {
        cove::setLayoutResolver({});
        cove::setParticleFileReader({});
    }
    BuiltAssets(const BuiltAssets&) = delete;
    BuiltAssets& operator=(const BuiltAssets&) = delete;
    /// Full path of a game file name, empty when there is none.
    std::function<std::string(const std::string&)> resolver() {
        return [this](const std::string& name) { return files_.fullPath(name); };
    }

private:
    cove::FileLocator files_;
};

/// Times `create()` (a station's createScene) with every picture and layout still to be read:
/// each round gets an empty texture cache on `stage` and an emptied layout cache (untimed), and
/// what it made is let go afterwards (untimed). The cache decodes pictures on its workers; with
/// `untilDecoded` the time also runs until every one of them is decoded.
template <class Create>
void timeColdCreation(benchmark::State& state, Stage& stage,
                      const std::function<std::string(const std::string&)>& resolve, Create create, bool untilDecoded) {
    for (auto _ : state) {
        state.PauseTiming();
        auto textures = std::make_unique<cove::TextureCache>(resolve);
        stage.runtime().services().textures = textures.get();
        cove::setLayoutResolver(resolve);  // also empties the layout cache
        state.ResumeTiming();
        benchmark::DoNotOptimize(create());
        if (untilDecoded) textures->settle();
        state.PauseTiming();
        cove::FramePool::current().drain();
        stage.runtime().services().textures = nullptr;
        textures.reset();
        state.ResumeTiming();
    }
}

}  // namespace vcbench
