#include "engine/capture/screen_capture.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/temp_file.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"

namespace cove {
namespace {
constexpr const char* kTag = "capture";
// Bands of a frame compressed at once in a window: a quick screenshot's on the worker alone, a
// photo's (which the station waits on to show its sliding copy) on two threads.
constexpr int kWindowBandsAtOnceFast = 1;
constexpr int kWindowBandsAtOnceSmall = 2;

// A frame to write. Read as red, green and blue bytes, a quarter smaller than the frame, unless it
// is scaled first or kept as a picture: then as 0xAARRGGBB values. Top row first; both empty
// when reading failed.
struct Job {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    std::string path;
    ScreenCapture::Done done;
    ScreenCapture::PictureDone pictureDone;  // set instead of `done` by capturePicture()
    PngEffort effort = PngEffort::Small;
    ClockHolds::Hold hold;  // from the frame read until the completion has run
};
}  // namespace

// Shared with the after-draw hooks and the completions posted to the main queue, which may
// outlive the capture object; they hold it weakly and do nothing once it is gone.
struct ScreenCapture::Core : std::enable_shared_from_this<ScreenCapture::Core> {
    Runtime& runtime;
    Renderer& renderer;
    std::string dir;
    const bool window;  // see write()
    Observer observer;
    std::function<void(const std::string&)> beforeWrite;  // guarded by mutex

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;

    Core(Runtime& rt, Renderer& r, std::string d) : runtime(rt), renderer(r), dir(std::move(d)), window(r.inWindow()) {}
    void work();
    // Writes the job's file; a frame scaled on the way leaves its scaled pixels in the job.
    bool write(Job& job);
};

ScreenCapture::ScreenCapture(Runtime& runtime, Renderer& renderer, std::string writableDir)
    : core_(std::make_shared<Core>(runtime, renderer, std::move(writableDir))) {
    // Half-written shots left by a run that was killed mid-write.
    if (!core_->dir.empty())
        removeStaleTempFiles(
            core_->dir, [](std::string_view name) { return isTempNameFor(name, ".png"); }, kTag);
    worker_ = std::thread([core = core_.get()] {
        core->work();
        // SDL keeps per-thread state (its error text) that only its own threads free on exit.
        SDL_TLSCleanup();
    });
}

ScreenCapture::~ScreenCapture() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->wake.notify_all();
    worker_.join();
}

std::string ScreenCapture::fullPathFor(const std::string& fileName) const {
    if (!fileName.empty() && fileName.front() == '/') return fileName;
    return core_->dir + fileName;
}

void ScreenCapture::setObserver(Observer fn) { core_->observer = std::move(fn); }

void ScreenCapture::setBeforeWrite(std::function<void(const std::string& path)> fn) {
    std::lock_guard lock(core_->mutex);
    core_->beforeWrite = std::move(fn);
}

void ScreenCapture::capture(const std::string& fileName, Done done, PngEffort effort, CaptureFrameHooks hooks) {
    start(fileName, std::move(done), nullptr, effort, std::move(hooks));
}

void ScreenCapture::capturePicture(const std::string& fileName, PictureDone done, PngEffort effort,
                                   CaptureFrameHooks hooks) {
    start(fileName, nullptr, std::move(done), effort, std::move(hooks));
}

void ScreenCapture::start(const std::string& fileName, Done done, PictureDone pictureDone, PngEffort effort,
                          CaptureFrameHooks hooks) {
    std::weak_ptr<Core> weak = core_;
    core_->renderer.keepNextFrame();
    auto read = [weak, path = fullPathFor(fileName), done = std::move(done), pictureDone = std::move(pictureDone),
                 effort, after = std::move(hooks.after)]() mutable {
        auto core = weak.lock();
        if (!core) {
            if (after) after();
            return;
        }
        Job job;
        job.path = std::move(path);
        job.done = std::move(done);
        job.pictureDone = std::move(pictureDone);
        job.effort = effort;
        job.hold = core->runtime.clockHolds().hold("a screen capture being written");
        const Size px = core->renderer.pixels();
        // A small window's frame is scaled up to the design size before it is written.
        const bool scaled = px.width < kDesignSize.width || px.height < kDesignSize.height;
        const bool ok =
            scaled || job.pictureDone ? core->renderer.readPixels(job.pixels) : core->renderer.readRgb(job.rgb);
        if (ok) {
            job.width = static_cast<int>(px.width);
            job.height = static_cast<int>(px.height);
        } else {
            job.pixels.clear();
            job.rgb.clear();
        }
        if (after) after();
        {
            std::lock_guard lock(core->mutex);
            core->jobs.push_back(std::move(job));
        }
        core->wake.notify_one();
    };
    core_->runtime.requestDraw(std::move(read), std::move(hooks.before));
}

void ScreenCapture::Core::work() {
    for (;;) {
        Job job;
        std::function<void(const std::string&)> before;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping, and nothing left to write
            job = std::move(jobs.front());
            jobs.pop_front();
            before = beforeWrite;
        }
        if (before) before(job.path);
        const bool ok = write(job);
        job.rgb = {};
        // The picture kept is what the file decodes to: the frame written, opaque.
        std::vector<std::uint32_t> kept;
        if (ok && job.pictureDone) {
            kept = std::move(job.pixels);
            for (std::uint32_t& p : kept) p |= 0xff000000u;
        }
        job.pixels = {};
        // The capture object may be on its way out; a completion that finds it gone is dropped.
        runtime.mainQueue().post([weak = weak_from_this(), ok, path = std::move(job.path), done = std::move(job.done),
                                  pictureDone = std::move(job.pictureDone), kept = std::move(kept), w = job.width,
                                  h = job.height, hold = std::move(job.hold)]() mutable {
            auto core = weak.lock();
            if (core) {
                if (core->observer) core->observer(path, ok);
                if (done) done(ok, path);
                if (pictureDone) {
                    Ptr<Texture> picture;
                    if (ok) picture = make<Texture>("<picture " + path + ">", w, h, std::move(kept));
                    pictureDone(ok, path, std::move(picture));
                }
            }
            hold.release();
        });
    }
}

bool ScreenCapture::Core::write(Job& job) {
    if (job.pixels.empty() && job.rgb.empty()) {
        COVE_WARN(kTag, "'%s' not written: the frame could not be read", job.path.c_str());
        return false;
    }
    // A small window draws a small frame; the picture is still the whole design at full size.
    const std::uint32_t* pixels = job.pixels.data();
    int w = std::max(job.width, static_cast<int>(kDesignSize.width));
    int h = std::max(job.height, static_cast<int>(kDesignSize.height));
    std::vector<std::uint32_t> scaled;
    if (w != job.width || h != job.height) {
        scaled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(job.pixels.data()), job.width,
                                                               job.height, 32, job.width * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(scaled.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        bool ok = from && to && SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE) == 0 &&
                  SDL_BlitScaled(from, nullptr, to, nullptr) == 0;
        if (from) SDL_FreeSurface(from);
        if (to) SDL_FreeSurface(to);
        if (!ok) {
            COVE_WARN(kTag, "'%s' not written: scaling to %dx%d failed: %s", job.path.c_str(), w, h, SDL_GetError());
            return false;
        }
        job.pixels.swap(scaled);
        job.width = w;
        job.height = h;
        scaled = {};
        pixels = job.pixels.data();
    }
    // Written beside the target and renamed over it, so a reader never sees half a file and a
    // failed write leaves the previous capture in place. The temporary file is new, under a name
    // no one can guess, so a link planted beside the target is never written through.
    std::string temp;
    const int fd = createTempBeside(job.path, temp);
    if (fd < 0) {
        COVE_WARN(kTag, "'%s' not written: cannot open for writing", job.path.c_str());
        return false;
    }
    std::string why;
    const PngPixels from = job.rgb.empty() ? PngPixels{pixels, nullptr} : PngPixels{nullptr, job.rgb.data()};
    // A run that waits on the file (headless, a test) has it compressed on as many threads as it
    // has bands; a player's window, where nothing waits on it but the photo's sliding copy, on one
    // or two, so a screenshot costs little memory over the frame's copy.
    const int atOnce = !window ? 0 : job.effort == PngEffort::Fast ? kWindowBandsAtOnceFast : kWindowBandsAtOnceSmall;
    if (!writePngFile(fd, from, w, h, job.effort, why, atOnce)) {
        COVE_WARN(kTag, "'%s' not written: %s", job.path.c_str(), why.c_str());
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), job.path.c_str()) != 0) {
        COVE_WARN(kTag, "'%s' not written: rename failed", job.path.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace cove
