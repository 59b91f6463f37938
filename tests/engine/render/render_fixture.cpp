/*
 * Writes, loads and compares test images, and gives each render test its own scratch folder,
 * texture cache and offscreen renderer. SetUp builds these in that order, because the cache reads
 * from the folder and the renderer is made from the cache; TearDown goes the other way. Pixels are
 * 32-bit ARGB values in painted images, files and frames alike, so they can be compared directly.
 */
#include "render_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/object.h"

namespace vctest {

int channelDiff(std::uint32_t p, std::uint32_t q) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each channel is taken out and made signed before subtracting, so nothing wraps or
        // borrows from its neighbour: 0xff100000 against 0xff0f00ff gives 1 for red and 255 for
        // blue, so 255.
        int d = std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
        worst = std::max(worst, d);
    }
    return worst;
}

void writePng(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& paint) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    // A failed ASSERT returns from this helper only; the calling test records the failure but runs
    // on.
    ASSERT_NE(s, nullptr) << SDL_GetError();
    for (int y = 0; y < h; ++y) {
        // The pitch is in bytes and may be larger than w * 4, so the row is found on a byte
        // pointer before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = paint(x, y);
    }
    int rc = IMG_SavePNG(s, path.c_str());
    // Freed before the check below, which returns early on failure.
    SDL_FreeSurface(s);
    ASSERT_EQ(rc, 0) << SDL_GetError();
}

Frame loadPng(const std::string& path) {
    Frame f;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return f;
    // A PNG may load as palette or 24-bit, while the copy below reads 32-bit ARGB values.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return f;
    f.width = s->w;
    f.height = s->h;
    f.pixels.resize(static_cast<std::size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        std::copy(row, row + s->w, f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * s->w);
    }
    SDL_FreeSurface(s);
    return f;
}

bool savePng(const Frame& f, const std::string& path) {
    // The surface borrows the frame's pixels without copying them, so the frame must outlive it.
    // The const_cast is there because SDL takes a non-const pointer; saving only reads.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(f.pixels.data()), f.width, f.height,
                                                        32, f.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

void RenderFixture::SetUp() {
    std::string templ = (std::filesystem::temp_directory_path() / "vc-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // Set only once the folder exists, so TearDown has nothing to remove after a failed mkdtemp.
    // The slash matters because path() simply appends the name.
    dir_ = templ + "/";
    cache_ = std::make_unique<cove::TextureCache>(cove::TextureCache::folder(dir_));
    renderer_ = cove::Renderer::createOffscreen(*cache_);
    ASSERT_NE(renderer_, nullptr);
}

void BackendFixture::SetUp() {
    RenderFixture::SetUp();
    // Replaces the default renderer from the base SetUp, keeping the same folder and cache.
    renderer_ = cove::Renderer::createOffscreen(*cache_, {640, 960}, GetParam());
    ASSERT_NE(renderer_, nullptr);
}

std::string backendName(const ::testing::TestParamInfo<cove::DrawBackend>& info) {
    return info.param == cove::DrawBackend::Software ? "software" : "sdl";
}

void RenderFixture::TearDown() {
    // Drained first, so whatever the pool lets go of is gone while the renderer and cache still
    // exist.
    cove::FramePool::current().drain();
    renderer_.reset();
    cache_.reset();
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw out of TearDown.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

Frame RenderFixture::draw(cove::Scene* scene, float cover) {
    renderer_->drawFrame(scene, cover);
    return read();
}

Frame RenderFixture::read() { return read(*renderer_); }

Frame RenderFixture::read(cove::Renderer& r) {
    Frame f;
    cove::Size px = r.pixels();
    f.width = static_cast<int>(px.width);
    f.height = static_cast<int>(px.height);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(r.readPixels(f.pixels));
    return f;
}

}  // namespace vctest
