#pragma once
// What the tests of the real layout files share: a headless harness whose file lookup is the
// built asset tree with the game's search folders, layouts and particle files read from it, a
// texture cache over it, and every warning logged meanwhile kept in `errors`.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/texture_cache.h"
#include "tests/harness/harness.h"

namespace assettest {

struct BuiltAssets : ::testing::Test {
    vctest::Harness h;
    cove::FileLocator& files = h.files();
    std::vector<std::string> errors;
    cove::LogSink previousSink;
    cove::LayoutResolver previousResolver;
    cove::ParticleFileReader previousParticles;
    std::unique_ptr<cove::TextureCache> images;

    void SetUp() override {
        files.addRoot(VC_TEST_ASSET_DIR);
        for (const char* folder : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"})
            files.addSearchPath(folder);
        previousSink = cove::setLogSink([this](cove::LogLevel level, const std::string& tag, const std::string& msg) {
            if (level >= cove::LogLevel::Warn) errors.push_back(tag + ": " + msg);
        });
        previousResolver = cove::setLayoutResolver([this](const std::string& name) { return files.fullPath(name); });
        previousParticles = cove::setParticleFileReader([this](const std::string& name) -> std::optional<std::string> {
            std::ifstream in(files.fullPath(name), std::ios::binary);
            if (!in) return std::nullopt;
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        });
        images = std::make_unique<cove::TextureCache>([this](const std::string& name) { return files.fullPath(name); });
    }
    void TearDown() override {
        cove::setLayoutResolver(previousResolver);
        cove::setParticleFileReader(previousParticles);
        cove::setLogSink(previousSink);
        cove::FramePool::current().drain();
    }
};

}  // namespace assettest
