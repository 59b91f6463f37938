#pragma once
// What the renderer tests share: a scratch folder of images made in code, a texture cache over it,
// and frame comparison helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"

namespace vctest {

/// One frame read back: 0xAARRGGBB values, top row first.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    /// The pixel at (x, y) from the top-left.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// Packs a colour the way frames hold it.
constexpr std::uint32_t argb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

/// Largest difference over the four channels of two pixels.
int channelDiff(std::uint32_t p, std::uint32_t q);

/// Writes a PNG of `w` x `h` whose pixel (x, y from the top-left) is `paint(x, y)` (0xAARRGGBB).
void writePng(const std::string& path, int w, int h, const std::function<std::uint32_t(int x, int y)>& paint);

/// Loads a PNG as a frame; empty frame when it cannot be read.
Frame loadPng(const std::string& path);

/// Saves a frame as a PNG; false on failure.
bool savePng(const Frame& f, const std::string& path);

/// A scratch folder with a texture cache over it (installed as ImageInfo) and an offscreen renderer.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Full path of `name` inside the scratch folder.
    std::string path(const std::string& name) const { return dir_ + name; }
    /// Draws `scene` with the fixture's renderer and reads the frame back.
    Frame draw(cove::Scene* scene, float cover = 0);
    /// Reads the renderer's current frame.
    Frame read();
    /// Reads the frame of another renderer.
    static Frame read(cove::Renderer& r);

    std::string dir_;
    std::unique_ptr<cove::TextureCache> cache_;
    std::unique_ptr<cove::Renderer> renderer_;
};

/// The fixture above, with its renderer on the backend the test is instantiated for.
class BackendFixture : public RenderFixture, public ::testing::WithParamInterface<cove::DrawBackend> {
protected:
    void SetUp() override;
};

/// Both backends, to instantiate a BackendFixture test with.
inline auto bothBackends() { return ::testing::Values(cove::DrawBackend::Software, cove::DrawBackend::Sdl); }
/// The backend's name in test names: "software" or "sdl".
std::string backendName(const ::testing::TestParamInfo<cove::DrawBackend>& info);

}  // namespace vctest
