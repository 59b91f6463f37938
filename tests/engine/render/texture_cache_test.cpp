// Images that cannot be had, and textures whose cache or renderer goes away under them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;
using vctest::Frame;

namespace {

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = setLogSink([this](LogLevel, const std::string& tag, const std::string& msg) {
            std::lock_guard lock(mutex_);
            lines_.push_back(tag + ": " + msg);
        });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }
    std::vector<std::string> linesWith(const std::string& word) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.find(word) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

class render_Images : public vctest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        vctest::writePng(path("quad.png"), 32, 32, [](int x, int y) {
            return y < 16 ? (x < 16 ? argb(230, 40, 40) : argb(40, 200, 60)) : argb(50, 70, 230);
        });
    }
    // A scene of a plain background and one sprite of `file`, 100 x 100 whatever its image says.
    Scene* sceneWith(const std::string& file, Sprite** out = nullptr) {
        Scene* scene = Scene::create();
        scene->addChild(ColorLayer::create({10, 20, 30, 255}));
        auto* s = Sprite::create(file);
        s->setContentSize({100, 100});
        s->setPosition(320, 480);
        scene->addChild(s);
        if (out) *out = s;
        return scene;
    }
};

TEST_F(render_Images, unusableImageIsLoggedOnceAndDrawsNothing) {
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing.png", false, ""},
        {"garbage.png", true, "definitely not a PNG, just some bytes\x01\x02\x03"},
        {"truncated.png", true, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) std::ofstream(path(c.name), std::ios::binary) << c.bytes;
        LogCapture log;
        Ptr<Scene> scene(sceneWith(c.name));
        Frame first = draw(scene.get());
        Frame second = draw(scene.get());
        EXPECT_EQ(log.linesWith(c.name).size(), 1u);
        for (const std::string& line : log.linesWith(c.name)) EXPECT_EQ(line.find('\n'), std::string::npos);
        for (std::size_t i = 0; i < first.pixels.size(); i += 53) {
            ASSERT_EQ(first.pixels[i], argb(10, 20, 30)) << "pixel " << i;
            ASSERT_EQ(second.pixels[i], argb(10, 20, 30)) << "pixel " << i;
        }
    }
}

TEST_F(render_Images, sizesAreKnownWithoutAnyRenderer) {
    renderer_.reset();
    auto* s = Sprite::create("quad.png");
    EXPECT_EQ(s->contentSize(), Size(32, 32));
    auto* part = Sprite::create("quad.png", Rect(0, 0, 16, 8));
    EXPECT_EQ(part->contentSize(), Size(16, 8));
    EXPECT_EQ(cache_->imageSize("nope.png"), std::nullopt);
}

TEST_F(render_Images, clearedCacheLeavesTexturesInUseDrawing) {
    Sprite* sprite = nullptr;
    Ptr<Scene> scene(sceneWith("quad.png", &sprite));
    Frame before = draw(scene.get());
    ASSERT_EQ(before.at(320 - 25, 480 - 25), argb(230, 40, 40));  // top-left quadrant
    Weak<Texture> texture(dynamic_cast<Texture*>(sprite->textureHandle()));
    ASSERT_NE(texture.get(), nullptr);

    // With the file gone too, only the sprite's own handle can still be drawing it.
    cache_->clear();
    std::filesystem::remove(path("quad.png"));
    EXPECT_EQ(cache_->size(), 0u);
    Frame after = draw(scene.get());
    EXPECT_EQ(after.pixels, before.pixels);

    // A renderer that goes first takes its SDL textures with it; the image itself stays usable.
    renderer_ = Renderer::createOffscreen(*cache_);
    EXPECT_EQ(draw(scene.get()).pixels, before.pixels);

    // The last sprite letting go frees it (once the parent has drawn again and dropped its sorted list).
    sprite->removeFromParent();
    draw(scene.get());
    FramePool::current().drain();
    EXPECT_TRUE(texture.expired());
}

// A station empties the cache before each photo; the pictures on screen must not be decoded
// again for the frames after it, yet a file written since (the photo itself) must be.
TEST_F(render_Images, clearedCacheHandsBackPicturesInUseUnlessTheirFileChanged) {
    vctest::writePng(path("kept.png"), 8, 8, [](int, int) { return argb(200, 10, 10); });
    Sprite* shown = nullptr;
    Ptr<Scene> scene(sceneWith("kept.png", &shown));
    draw(scene.get());
    Texture* before = cache_->get("kept.png");
    Texture* unused = cache_->get("quad.png");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(unused, nullptr);

    cache_->clear();
    EXPECT_EQ(cache_->size(), 0u);
    EXPECT_EQ(cache_->get("kept.png"), before) << "still shown: handed back, not decoded";

    cache_->clear();
    std::filesystem::file_time_type old = std::filesystem::last_write_time(path("kept.png"));
    vctest::writePng(path("kept.png"), 8, 8, [](int, int) { return argb(10, 200, 10); });
    std::filesystem::last_write_time(path("kept.png"), old + std::chrono::seconds(1));
    Texture* after = cache_->get("kept.png");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "written since: decoded afresh";
    const auto* rgba = static_cast<const std::uint8_t*>(after->surface()->pixels);
    EXPECT_EQ(rgba[1], 200) << "the new file's green";
}

}  // namespace
