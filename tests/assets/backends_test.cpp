// The road played headless twice, once drawn by the software compositor and once through SDL's
// renderer: every screenshot, one a scene or a moment in it, must look the same on both.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Average difference over all channels of a shot, in 1/255...
constexpr double kMeanTolerance = 2.0;
// ...and the share of its pixels that may differ by more than a few levels, which is where the two
// sample the edges of turned and stretched pictures differently.
constexpr double kEdgeShare = 0.05;
constexpr int kChannelTolerance = 8;

struct Compared {
    double mean = 0, share = 0;
};

// Null when the file cannot be read.
SDL_Surface* loadArgb(const fs::path& p) {
    SDL_Surface* s = IMG_Load(p.c_str());
    if (!s) return nullptr;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return c;
}

Compared compare(SDL_Surface* a, SDL_Surface* b) {
    Compared c;
    std::uint64_t sum = 0, different = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* pa =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a->pixels) + y * a->pitch);
        const auto* pb =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = std::abs(static_cast<int>((pa[x] >> shift) & 0xff) - static_cast<int>((pb[x] >> shift) & 0xff));
                sum += static_cast<std::uint64_t>(d);
                worst = std::max(worst, d);
            }
            different += worst > kChannelTolerance;
        }
    }
    const double n = static_cast<double>(a->w) * a->h;
    c.mean = static_cast<double>(sum) / (3 * n);
    c.share = static_cast<double>(different) / n;
    return c;
}

fs::path playRoad(const std::string& renderer) {
    std::string templ = (fs::temp_directory_path() / ("vc-road-" + renderer + "-XXXXXX")).string();
    if (!mkdtemp(templ.data())) return {};
    fs::path dir = templ;
    // Photos are also kept under a dated name; those go to a folder of their own, out of the comparison.
    std::string command = "XDG_PICTURES_DIR='" + (dir / "Pictures").string() + "' '" + VC_TEST_GAME +
                          "' --headless --renderer " + renderer + " --assets '" + VC_TEST_ASSET_DIR + "' --data-dir '" +
                          dir.string() + "' --script '" + VC_TEST_ROAD + "' > '" + (dir / "log.txt").string() +
                          "' 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return dir;
}

TEST(Backends, everyShotOfTheRoadLooksTheSameOnBoth) {
    fs::path software = playRoad("software"), sdl = playRoad("gpu");
    ASSERT_FALSE(software.empty()) << "the road did not play with the compositor";
    ASSERT_FALSE(sdl.empty()) << "the road did not play through SDL";
    int shots = 0;
    for (const auto& entry : fs::directory_iterator(software)) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().filename().string());
        SDL_Surface* a = loadArgb(entry.path());
        SDL_Surface* b = loadArgb(sdl / entry.path().filename());
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->w, b->w);
        ASSERT_EQ(a->h, b->h);
        Compared c = compare(a, b);
        EXPECT_LE(c.mean, kMeanTolerance);
        EXPECT_LE(c.share, kEdgeShare);
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
        ++shots;
    }
    EXPECT_GT(shots, 0);
    std::error_code ec;
    fs::remove_all(software, ec);
    fs::remove_all(sdl, ec);
}

}  // namespace
