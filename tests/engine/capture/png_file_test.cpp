// The PNG writer: what it writes must decode to the very pixels it was given, at either effort,
// whatever the frame's size and however it is split for compressing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/capture/png_file.h"

using namespace cove;
namespace fs = std::filesystem;

namespace {

// Smooth gradients, hard edges and noise, so every row filter has something to win on.
std::vector<std::uint32_t> frame(int w, int h) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t noise = (seed >> 16) & 0xff;
            const std::uint32_t r = (x * 255 / std::max(1, w - 1)) & 0xff;
            const std::uint32_t g = ((y / 7) % 2) ? 0xf0 : 0x10;
            const std::uint32_t b = y % 3 == 0 ? noise : (x + y) & 0xff;
            px[static_cast<std::size_t>(y) * w + x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    return px;
}

std::vector<std::uint32_t> decode(const std::string& path, int& w, int& h) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return {};
    im.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(im.width) * im.height);
    if (!png_image_finish_read(&im, nullptr, px.data(), 0, nullptr)) return {};
    w = static_cast<int>(im.width);
    h = static_cast<int>(im.height);
    return px;
}

struct Case {
    int w, h;
};

TEST(png_File, decodesToTheSamePixelsAtEverySizeAndEffort) {
    const std::string path = (fs::temp_directory_path() / ("vc-png-" + std::to_string(::getpid()) + ".png")).string();
    // One pixel; fewer rows than one band needs; uneven bands; a full frame; a tall thin strip.
    const Case cases[] = {{1, 1}, {3, 2}, {640, 63}, {17, 301}, {640, 960}, {5, 1000}};
    for (PngEffort effort : {PngEffort::Fast, PngEffort::Small})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                         (effort == PngEffort::Fast ? " fast" : " small"));
            const std::vector<std::uint32_t> want = frame(c.w, c.h);
            std::string error;
            ASSERT_TRUE(writePngFile(path, want.data(), c.w, c.h, effort, error)) << error;
            int w = 0, h = 0;
            const std::vector<std::uint32_t> got = decode(path, w, h);
            ASSERT_EQ(w, c.w);
            ASSERT_EQ(h, c.h);
            EXPECT_EQ(got, want);
        }
    fs::remove(path);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A screenshot is copied off the frame as three bytes a pixel, and a window compresses fewer bands
// at once: the file must tell neither.
TEST(png_File, aFrameGivenAsBytesOrFewerBandsAtOnceWritesTheSameFile) {
    const std::string base = (fs::temp_directory_path() / ("vc-png-rgb-" + std::to_string(::getpid()))).string();
    const Case cases[] = {{1, 1}, {17, 301}, {640, 960}};
    for (PngEffort effort : {PngEffort::Fast, PngEffort::Small})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                         (effort == PngEffort::Fast ? " fast" : " small"));
            const std::vector<std::uint32_t> px = frame(c.w, c.h);
            std::vector<std::uint8_t> rgb;
            for (std::uint32_t p : px)
                rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            std::string error;
            ASSERT_TRUE(writePngFile(base + "-argb.png", px.data(), c.w, c.h, effort, error)) << error;
            const std::string want = bytesOf(base + "-argb.png");
            EXPECT_FALSE(want.empty());
            for (int atOnce : {0, 1, 2}) {
                const int fd = ::open((base + "-rgb.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ASSERT_TRUE(writePngFile(fd, PngPixels{nullptr, rgb.data()}, c.w, c.h, effort, error, atOnce)) << error;
                EXPECT_EQ(bytesOf(base + "-rgb.png"), want) << atOnce << " bands at once";
            }
        }
    fs::remove(base + "-argb.png");
    fs::remove(base + "-rgb.png");
}

TEST(png_File, theSmallEffortGivesTheSmallerFile) {
    const std::string base = (fs::temp_directory_path() / ("vc-png-size-" + std::to_string(::getpid()))).string();
    const std::vector<std::uint32_t> px = frame(640, 960);
    std::string error;
    ASSERT_TRUE(writePngFile(base + "-fast.png", px.data(), 640, 960, PngEffort::Fast, error)) << error;
    ASSERT_TRUE(writePngFile(base + "-small.png", px.data(), 640, 960, PngEffort::Small, error)) << error;
    EXPECT_LT(fs::file_size(base + "-small.png"), fs::file_size(base + "-fast.png"));
    // Far below the raw frame either way.
    EXPECT_LT(fs::file_size(base + "-fast.png"), 640u * 960u * 3u / 2u);
    fs::remove(base + "-fast.png");
    fs::remove(base + "-small.png");
}

}  // namespace
