// Images that cannot be had, and textures whose cache or renderer goes away under them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/particles/emitter.h"
#include "engine/render/image_bound.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "harness/harness.h"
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
        // The decoder would draw this at its declared size; only formats whose size is checked load.
        {"drawing.gif", true, std::string("GIF89a\x08\0\x08\0\0\0\0", 13)},
        {"drawing.png", true, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"/>"},
        {"truncated.png", true, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20", 20)},
        // A sound header, so its size is known at once; the decode on a worker fails later.
        {"corrupt.png", true,
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0junkjunkjunk", 41)},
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

// A PNG header and nothing else: enough for the size check, which must refuse before decoding.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    return b + std::string("\x08\x06\0\0\0", 5) + "crc!";
}

TEST_F(render_Images, picturesOverTheSizeBoundAreRefusedByNameBeforeDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"wide.png", pngHeader(16384, 16384)},
        {"tall.png", pngHeader(1, 4097)},
        {"promo0.jpg", pngHeader(4097, 1)},  // a download is checked by its bytes, not its name
        // A JPEG's frame comes after its metadata, well past a PNG's header.
        {"deep.jpg", std::string("\xFF\xD8\xFF\xE1\x10\x02", 6) + std::string(0x1000, 'x') +
                         std::string("\xFF\xC0\x00\x11\x08\x00\x10\x13\x88\x03", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path(c.name), std::ios::binary) << c.bytes;
        LogCapture log;
        EXPECT_EQ(cache_->get(c.name), nullptr);
        EXPECT_EQ(cache_->get(c.name), nullptr);
        ASSERT_EQ(log.linesWith(c.name).size(), 1u);
        EXPECT_NE(log.linesWith(c.name)[0].find("more than 4096 on a side"), std::string::npos)
            << log.linesWith(c.name)[0];
    }
    EXPECT_NE(cache_->get("quad.png"), nullptr);
}

TEST(render_PictureHeader, SizesAreReadFromEachKnownHeader) {
    using Kind = PictureHeader::Kind;
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int b : v) s += static_cast<char>(b);
        return s;
    };
    // JPEG: start, an APP0 segment of 16 bytes, then a baseline frame of 300 x 200.
    std::string jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}) + std::string(14, 'j') +
                       bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0x2C, 0x03});
    const struct {
        const char* name;
        std::string data;
        Kind kind;
        std::uint32_t w, h;
    } cases[] = {
        {"png", pngHeader(640, 960), Kind::Sized, 640, 960},
        {"png cut short", pngHeader(640, 960).substr(0, 20), Kind::Unsized, 0, 0},
        {"jpeg", jpeg, Kind::Sized, 300, 200},
        {"jpeg cut before its frame", jpeg.substr(0, 22), Kind::Unsized, 0, 0},
        {"jpeg scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x04, 0, 0}), Kind::Unsized, 0, 0},
        // Formats whose size is not checked here are not decoded at all.
        {"gif", std::string("GIF89a") + bytes({8, 0, 8, 0, 0, 0, 0, 0x2C}), Kind::Unknown, 0, 0},
        {"bmp", "BM" + std::string(24, '\0'), Kind::Unknown, 0, 0},
        {"text", "just some words", Kind::Unknown, 0, 0},
        {"empty", "", Kind::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        PictureHeader h = readPictureHeader(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
        EXPECT_EQ(h.kind, c.kind) << c.name;
        EXPECT_EQ(h.width, c.w) << c.name;
        EXPECT_EQ(h.height, c.h) << c.name;
        EXPECT_EQ(h.png, std::string_view(c.name).starts_with("png")) << c.name;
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

// Many images asked for at once come back decoded, each once, failures reported once by name.
TEST_F(render_Images, prefetchedImagesAreReadyAndFailuresReportedOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        std::string name = "pic" + std::to_string(i) + ".png";
        vctest::writePng(path(name), 8 + i, 4 + i,
                         [i](int, int) { return argb(static_cast<std::uint8_t>(i * 20), 0, 0); });
        names.push_back(name);
    }
    { std::ofstream(path("broken.png")) << "not a picture"; }
    names.insert(names.begin() + 3, {"missing.png", "broken.png", "pic0.png", ""});
    LogCapture log;
    cache_->prefetch(names);
    cache_->settle();
    EXPECT_EQ(cache_->size(), 12u);
    // Decoded by the prefetch: the files can go, the images stay.
    for (int i = 0; i < 12; ++i) std::filesystem::remove(path("pic" + std::to_string(i) + ".png"));
    for (int i = 0; i < 12; ++i) {
        Texture* t = cache_->get("pic" + std::to_string(i) + ".png");
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->width(), 8 + i);
        EXPECT_EQ(t->height(), 4 + i);
    }
    cache_->prefetch(names);  // nothing new: no second report
    EXPECT_EQ(cache_->get("missing.png"), nullptr);
    EXPECT_EQ(log.linesWith("missing.png").size(), 1u);
    EXPECT_EQ(log.linesWith("broken.png").size(), 1u);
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
    // Asked for again while in use, it comes back as it is: no second decode (which would fail now).
    EXPECT_EQ(cache_->get("quad.png"), texture.get());
    cache_->clear();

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
    EXPECT_NE(cache_->get("quad.png"), nullptr);

    cache_->clear();
    std::filesystem::file_time_type old = std::filesystem::last_write_time(path("kept.png"));
    vctest::writePng(path("kept.png"), 8, 8, [](int, int) { return argb(10, 200, 10); });
    std::filesystem::last_write_time(path("kept.png"), old + std::chrono::seconds(1));
    Texture* after = cache_->get("kept.png");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "written since: decoded afresh";
    SDL_Surface* straight = after->makeSurface();
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(static_cast<const std::uint8_t*>(straight->pixels)[1], 200) << "the new file's green";
    SDL_FreeSurface(straight);
}

// An emitter's particle picture counts as in use like a sprite's: with the cache emptied and the
// file gone, the next frame still draws it.
TEST_F(render_Images, emptiedCacheLeavesEmittersDrawing) {
    vctest::Harness h;  // emitters want an action host
    vctest::writePng(path("dot.png"), 8, 8, [](int, int) { return argb(255, 255, 255); });
    ParticleDef def;
    def.birthRate = 1000;
    def.life = 100;
    def.speed = 0;
    def.maxParticles = 3;
    def.startSize = def.endSize = 40;
    def.startColor = def.endColor = {1, 0, 0, 1};
    def.texture = "dot.png";
    Ptr<Scene> scene(Scene::create());
    scene->addChild(ColorLayer::create({10, 20, 30, 255}));
    auto* emitter = Emitter::create(def);
    emitter->setPosition(320, 480);
    scene->addChild(emitter);
    emitter->advance(0.05f);
    Frame before = draw(scene.get());
    ASSERT_NE(before.at(320, 480), argb(10, 20, 30));

    cache_->clear();
    std::filesystem::remove(path("dot.png"));
    LogCapture log;
    EXPECT_EQ(draw(scene.get()).pixels, before.pixels);
    EXPECT_TRUE(log.linesWith("dot.png").empty()) << "not looked for again";
}

}  // namespace

// A station lets go of pictures of nodes it will never show; whatever a sprite drew stays, and a
// released picture asked for again is decoded afresh rather than lost.
TEST_F(render_Images, releasedPicturesAreFreedUnlessDrawn) {
    vctest::writePng(path("shown.png"), 8, 8, [](int, int) { return argb(200, 10, 10); });
    Ptr<Scene> scene(sceneWith("shown.png"));
    Frame before = draw(scene.get());
    Weak<Texture> shown(cache_->get("shown.png"));
    Weak<Texture> hidden(cache_->get("quad.png"));
    ASSERT_NE(hidden.get(), nullptr);

    cache_->release({"shown.png", "quad.png", "never-asked.png"});
    EXPECT_TRUE(hidden.expired()) << "only the cache held it";
    EXPECT_EQ(cache_->get("shown.png"), shown.get()) << "drawn: kept, not decoded twice";
    EXPECT_EQ(draw(scene.get()).pixels, before.pixels);

    // Released while the workers may still be at it: settling waits for nothing that is lost.
    for (int i = 0; i < 8; ++i) {
        std::string name = "many" + std::to_string(i) + ".png";
        vctest::writePng(path(name), 64, 64, [](int, int) { return argb(10, 20, 30); });
        ASSERT_NE(cache_->get(name), nullptr);
        cache_->release({name});
    }
    cache_->settle();
    Texture* many = cache_->get("many7.png");
    ASSERT_NE(many, nullptr);
    ASSERT_NE(many->premultiplied(), nullptr) << "asked for again: decoded";

    Texture* again = cache_->get("quad.png");
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->premultiplied(), nullptr);
    EXPECT_EQ(again->premultiplied()[0] & 0xffffffu, argb(230, 40, 40) & 0xffffffu);
    EXPECT_EQ(cache_->size(), 3u);
}

// Sizing a picture (a sprite made, a layout built) reads its header only; its pixels are decoded
// once something draws it, and only once.
TEST_F(render_Images, aPictureOnlySizedIsNeverDecoded) {
    const std::size_t before = TextureCache::decodesStarted();
    auto* s = Sprite::create("quad.png");
    EXPECT_EQ(s->contentSize(), Size(32, 32));
    EXPECT_EQ(cache_->imageSize("quad.png"), Size(32, 32));
    cache_->settle();
    EXPECT_EQ(TextureCache::decodesStarted(), before) << "sized, not decoded";

    Sprite* shown = nullptr;
    Ptr<Scene> scene(sceneWith("quad.png", &shown));
    EXPECT_EQ(draw(scene.get()).at(320 - 25, 480 - 25), argb(230, 40, 40));
    draw(scene.get());
    EXPECT_EQ(cache_->imageSize("quad.png"), Size(32, 32));
    EXPECT_EQ(TextureCache::decodesStarted(), before + 1);
}

// A picture let go while a sprite still shows it lives on with that sprite, is handed back (not
// decoded again) while it does, and is freed with the last sprite.
TEST_F(render_Images, releasedPictureInUseLivesWithItsSpriteAndIsFreedWithIt) {
    Sprite* sprite = nullptr;
    Ptr<Scene> scene(sceneWith("quad.png", &sprite));
    Frame before = draw(scene.get());
    Weak<Texture> texture(cache_->get("quad.png"));
    ASSERT_NE(texture.get(), nullptr);
    const std::size_t decodes = TextureCache::decodesStarted();

    cache_->release({"quad.png"});
    EXPECT_EQ(cache_->size(), 0u) << "the cache's own hold is gone";
    ASSERT_FALSE(texture.expired()) << "the sprite still holds it";
    EXPECT_EQ(draw(scene.get()).pixels, before.pixels);
    EXPECT_EQ(cache_->get("quad.png"), texture.get()) << "handed back while alive";
    EXPECT_EQ(TextureCache::decodesStarted(), decodes);

    cache_->release({"quad.png"});
    sprite->removeFromParent();
    draw(scene.get());
    FramePool::current().drain();
    EXPECT_TRUE(texture.expired()) << "freed with its last sprite";
    Texture* again = cache_->get("quad.png");
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->premultiplied(), nullptr) << "asked for again: decoded afresh";
    EXPECT_EQ(TextureCache::decodesStarted(), decodes + 1);
}
