// Screenshots written off the main thread: what lands on disk, and when and how the game hears of it.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "engine/capture/screen_capture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "harness/harness.h"

using namespace cove;
namespace fs = std::filesystem;

namespace {

struct Result {
    bool ok = false;
    std::string path;
    std::thread::id thread;
};

class capture_File : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "vc-capture-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ + "/";
        cache_ = std::make_unique<TextureCache>(TextureCache::folder(dir_));
        renderer_ = Renderer::createOffscreen(*cache_);
        ASSERT_NE(renderer_, nullptr);
        h_.runtime().setDrawer(renderer_.get());
        layer_ = ColorLayer::create({200, 40, 40, 255});
        auto* scene = Scene::create();
        scene->addChild(layer_);
        auto* half = ColorLayer::create({20, 200, 90, 255}, {320, 960});  // so the picture is not one colour
        scene->addChild(half);
        h_.start(scene);
    }
    void TearDown() override {
        capture_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ScreenCapture& capture() {
        if (!capture_) capture_ = std::make_unique<ScreenCapture>(h_.runtime(), *renderer_, dir_);
        return *capture_;
    }
    // Requests a capture, lets the frame be drawn, and pumps the main queue until it completes.
    Result captureNow(const std::string& name, std::vector<std::uint32_t>* frame = nullptr) {
        std::optional<Result> got;
        capture().capture(name, [&](bool ok, const std::string& p) {
            got = Result{ok, p, std::this_thread::get_id()};
        });
        h_.frames(1);
        if (frame) renderer_->readPixels(*frame);
        for (int i = 0; i < 5000 && !got; ++i) {
            h_.runtime().mainQueue().runPending();
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(got.has_value()) << "capture of " << name << " never completed";
        return got.value_or(Result{});
    }
    // The file's pixels as 0xAARRGGBB, or empty.
    static std::vector<std::uint32_t> pixelsOf(const std::string& file, int* w = nullptr, int* h = nullptr) {
        std::vector<std::uint32_t> out;
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded) return out;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        if (w) *w = s->w;
        if (h) *h = s->h;
        for (int y = 0; y < s->h; ++y) {
            auto* row =
                reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
            out.insert(out.end(), row, row + s->w);
        }
        SDL_FreeSurface(s);
        return out;
    }

    vctest::Harness h_;
    std::string dir_;
    std::unique_ptr<TextureCache> cache_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<ScreenCapture> capture_;
    ColorLayer* layer_ = nullptr;
};

TEST_F(capture_File, writesTheDrawnFrameAndReplacesItNextTime) {
    std::vector<std::string> seen;
    capture().setObserver([&](const std::string& p, bool ok) { seen.push_back(p + (ok ? " ok" : " failed")); });

    std::vector<std::uint32_t> first;
    Result r = captureNow("shot.png", &first);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, dir_ + "shot.png");
    EXPECT_EQ(r.thread, std::this_thread::get_id());
    int w = 0, hgt = 0;
    EXPECT_EQ(pixelsOf(r.path, &w, &hgt), first);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 960);

    layer_->setColor({30, 30, 220});
    std::vector<std::uint32_t> second;
    Result again = captureNow("shot.png", &second);
    ASSERT_TRUE(again.ok);
    ASSERT_NE(second, first);
    EXPECT_EQ(pixelsOf(again.path), second);

    // Nothing but the capture is left in the folder (no temporary files).
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"shot.png"});
    EXPECT_EQ(seen, (std::vector<std::string>{r.path + " ok", r.path + " ok"}));
}

// What the before hook changes is in the picture, what the after hook changes is not; the after
// hook runs even when the capture object is gone by the frame.
TEST_F(capture_File, frameHooksRunAroundTheCapturedFrameOnly) {
    std::vector<std::uint32_t> plain;
    ASSERT_TRUE(captureNow("plain.png", &plain).ok);
    std::vector<std::string> order;
    std::optional<bool> done;
    capture().capture("hooked.png", [&](bool ok, const std::string&) { done = ok; }, PngEffort::Small,
                      {.before =
                           [&] {
                               order.push_back("before");
                               layer_->setColor({30, 30, 220});
                           },
                       .after =
                           [&] {
                               order.push_back("after");
                               layer_->setColor({250, 250, 250});
                           }});
    EXPECT_TRUE(order.empty()) << "a hook ran inside capture()";
    h_.frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"before", "after"}));
    for (int i = 0; i < 5000 && !done; ++i) {
        h_.runtime().mainQueue().runPending();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done.value_or(false));
    std::vector<std::uint32_t> hooked = pixelsOf(dir_ + "hooked.png");
    ASSERT_EQ(hooked.size(), plain.size());
    EXPECT_NE(hooked, plain);
    EXPECT_EQ(hooked.back() & 0xFFFFFF, 0x1E1EDCu) << "the before hook's colour is not in the picture";

    bool after = false;
    capture().capture("gone.png", nullptr, PngEffort::Small, {.after = [&] { after = true; }});
    capture_.reset();
    h_.frames(1);
    EXPECT_TRUE(after) << "the after hook never ran once the capture was gone";
}

// A run killed while writing a shot leaves its temporary file; the next run clears old ones
// and leaves everything else, including a fresh one another copy of the game may be writing.
TEST_F(capture_File, halfWrittenShotsOfAnEarlierRunAreCleared) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const std::pair<const char*, bool> files[] = {
        {"menu.png.3.part", false},
        {"final photo.png.12.part", false},
        {"fresh.png.4.part", true},
        {"menu.png", true},
        {"gameName0.jpg.7.part", true},
        {"notes.part", true},
        {"menu.png.x.part", true},
        {"menu.png..part", true},
        {"menu.png.0f3a9c5e7b21.part", false},  // the unguessable names made now
        {"menu.png.0f3a9c5e7b2.part", true},
        {"menu.png.0F3A9C5E7B21.part", true},
    };
    for (auto& [name, kept] : files) {
        std::ofstream(dir_ + name) << "half";
        if (std::string(name) != "fresh.png.4.part") fs::last_write_time(dir_ + name, old);
    }
    capture();
    for (auto& [name, kept] : files) EXPECT_EQ(fs::exists(dir_ + name), kept) << name;
}

// Someone who can write into the folder plants links at the names temporary files used to have
// ("<shot>.<n>.part"): the shot must not be written through them, nor a link put in its place.
TEST_F(capture_File, linksPlantedBesideTheShotAreNeverWrittenThrough) {
    const std::string victim = dir_ + "victim.txt";
    std::ofstream(victim) << "keep me";
    std::vector<std::string> planted;
    for (int n = 0; n < 16; ++n) {
        planted.push_back("shot.png." + std::to_string(n) + ".part");
        fs::create_symlink(victim, dir_ + planted.back());
    }
    planted.push_back("shot.png.part");
    fs::create_symlink(victim, dir_ + planted.back());

    for (int round = 0; round < 2; ++round) {
        std::vector<std::uint32_t> frame;
        Result r = captureNow("shot.png", &frame);
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(fs::is_symlink(r.path));
        EXPECT_EQ(pixelsOf(r.path), frame);
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(dir_ + name)) << name;
}

TEST_F(capture_File, unwritablePlacesReportFailure) {
    // An absolute path keeps its own folder; a relative one goes to the capture's folder.
    ScreenCapture elsewhere(h_.runtime(), *renderer_, dir_ + "no-such-folder/");
    struct Case {
        ScreenCapture* cap;
        std::string name;
        std::string expectedPath;
    };
    const Case cases[] = {
        {&capture(), dir_ + "missing/deeper/shot.png", dir_ + "missing/deeper/shot.png"},
        {&elsewhere, "shot.png", dir_ + "no-such-folder/shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedPath);
        std::optional<Result> got;
        c.cap->capture(c.name, [&](bool ok, const std::string& p) { got = Result{ok, p, {}}; });
        h_.frames(1);
        for (int i = 0; i < 5000 && !got; ++i) {
            h_.runtime().mainQueue().runPending();
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->ok);
        EXPECT_EQ(got->path, c.expectedPath);
    }
    EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(capture_File, completionRunsOnlyFromTheMainQueue) {
    bool called = false;
    capture().capture("queued.png", [&](bool, const std::string&) { called = true; });
    EXPECT_FALSE(called);
    // The frame loop runs the queue before it draws, so this frame only hands the pixels over.
    h_.frames(1);
    for (int i = 0; i < 5000 && h_.runtime().mainQueue().size() == 0 && !called; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(called);
    EXPECT_EQ(h_.runtime().mainQueue().size(), 1u);
    EXPECT_EQ(h_.runtime().mainQueue().runPending(), 1u);
    EXPECT_TRUE(called);
    EXPECT_TRUE(fs::exists(dir_ + "queued.png"));
}

TEST_F(capture_File, destroyedCaptureDropsItsPendingWork) {
    int calls = 0;
    // One request still waiting for its frame, one whose completion waits in the queue.
    capture().capture("early.png", [&](bool, const std::string&) { ++calls; });
    h_.frames(1);
    capture().capture("late.png", [&](bool, const std::string&) { ++calls; });
    for (int i = 0; i < 5000 && h_.runtime().mainQueue().size() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    capture_.reset();
    h_.frames(2);
    h_.runtime().mainQueue().runPending();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fs::exists(dir_ + "early.png"));  // what reached the worker was still written
    EXPECT_FALSE(fs::exists(dir_ + "late.png"));
}

TEST_F(capture_File, aSmallWindowStillGivesAFullSizePicture) {
    // A window shrunk to a quarter draws a 160 x 240 frame; the left half is green, the right red.
    renderer_ = Renderer::createOffscreen(*cache_, {160, 240});
    ASSERT_NE(renderer_, nullptr);
    h_.runtime().setDrawer(renderer_.get());
    Result r = captureNow("small.png");
    ASSERT_TRUE(r.ok);
    int w = 0, hgt = 0;
    std::vector<std::uint32_t> px = pixelsOf(r.path, &w, &hgt);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(hgt, 960);
    EXPECT_EQ(px[480 * 640 + 100], 0xff14c85au) << "left half";
    EXPECT_EQ(px[480 * 640 + 540], 0xffc82828u) << "right half";
}

// A photo shown again right after it is written is handed over as the picture the file decodes
// to (opaque, at the file's size, a small window's frame scaled up as written), and no picture
// comes with a file that was not written.
TEST_F(capture_File, aCapturedPictureIsTheFileAsItDecodes) {
    struct Case {
        Size frame;
        std::string name;
        bool written;
    };
    const Case cases[] = {
        {{640, 960}, "photo.png", true},
        {{160, 240}, "small photo.png", true},
        {{640, 960}, "missing/photo.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_ = Renderer::createOffscreen(*cache_, c.frame);
        ASSERT_NE(renderer_, nullptr);
        h_.runtime().setDrawer(renderer_.get());
        capture_.reset();
        std::optional<bool> ok;
        Ptr<Texture> picture;
        std::string path;
        capture().capturePicture(c.name, [&](bool written, const std::string& p, Ptr<Texture> pic) {
            ok = written;
            path = p;
            picture = std::move(pic);
        });
        h_.frames(1);
        for (int i = 0; i < 5000 && !ok; ++i) {
            h_.runtime().mainQueue().runPending();
            if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(ok.has_value());
        EXPECT_EQ(*ok, c.written);
        if (!c.written) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        int w = 0, hgt = 0;
        const std::vector<std::uint32_t> file = pixelsOf(path, &w, &hgt);
        ASSERT_EQ(picture->width(), w);
        ASSERT_EQ(picture->height(), hgt);
        EXPECT_TRUE(picture->opaque());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), picture->premultiplied()));
    }
}

TEST_F(capture_File, aWriteCutShortLeavesTheEarlierPictureWhole) {
    Result first = captureNow("shot.png");
    ASSERT_TRUE(first.ok);
    std::vector<std::uint32_t> before = pixelsOf(first.path);
    ASSERT_FALSE(before.empty());

    // A disk that fills up mid-write: no file may grow past a few bytes.
    layer_->setColor({30, 30, 220});
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    Result cut = captureNow("shot.png");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(pixelsOf(first.path), before);
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"shot.png"}) << "the broken part was cleared away";
}

}  // namespace
