#include "engine/capture/screen_capture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"

namespace cove {
namespace {
constexpr const char* kTag = "capture";

// Encodes `s` as PNG into `out` through a growing in-memory stream.
bool encodePng(SDL_Surface* s, std::vector<std::uint8_t>& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return false;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* ctx) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<std::uint8_t>*>(ctx->hidden.unknown.data1)->size());
    };
    rw->seek = [](SDL_RWops* ctx, Sint64, int whence) -> Sint64 {
        // The PNG writer only ever asks where it is.
        auto* buf = static_cast<std::vector<std::uint8_t>*>(ctx->hidden.unknown.data1);
        return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(buf->size()) : -1;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t n) -> size_t {
        auto* buf = static_cast<std::vector<std::uint8_t>*>(ctx->hidden.unknown.data1);
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        buf->insert(buf->end(), bytes, bytes + size * n);
        return n;
    };
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    return IMG_SavePNG_RW(s, rw, 1) == 0 && !out.empty();
}

// Writes `bytes` to a new file at `path` and flushes it to the disk; false (with the reason)
// on any short or failed call.
bool writeDurably(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing more could be written";
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

struct Job {
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first; empty when reading failed
    int width = 0, height = 0;
    std::string path;
    ScreenCapture::Done done;
};
}  // namespace

// Shared with the after-draw hooks and the completions posted to the main queue, which may
// outlive the capture object; they hold it weakly and do nothing once it is gone.
struct ScreenCapture::Core : std::enable_shared_from_this<ScreenCapture::Core> {
    Runtime& runtime;
    Renderer& renderer;
    std::string dir;
    Observer observer;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    unsigned long serial = 0;  // worker only: keeps temp names apart

    Core(Runtime& rt, Renderer& r, std::string d) : runtime(rt), renderer(r), dir(std::move(d)) {}
    void work();
    bool write(const Job& job);
};

namespace {

// True for the temporary names write() uses: "<shot>.png.<serial>.part".
bool isShotPart(const std::string& name) {
    constexpr std::string_view kPart = ".part", kPng = ".png";
    if (name.size() <= kPart.size() || name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0) return false;
    const std::string_view base(name.data(), name.size() - kPart.size());
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == base.size() ||
        base.find_first_not_of("0123456789", dot + 1) != std::string_view::npos)
        return false;
    return dot >= kPng.size() && base.substr(dot - kPng.size(), kPng.size()) == kPng;
}

// Half-written shots left by a run that was killed mid-write. Only old ones go: a fresh one may
// belong to another copy of the game writing into the same folder.
void removeStaleParts(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileEc;
        if (!isShotPart(name) || !it->is_regular_file(fileEc)) continue;
        const auto written = it->last_write_time(fileEc);
        if (fileEc || written > cutoff) continue;
        if (fs::remove(it->path(), fileEc)) COVE_LOG(kTag, "removed %s, left half-written by an earlier run", name.c_str());
    }
}

}  // namespace

ScreenCapture::ScreenCapture(Runtime& runtime, Renderer& renderer, std::string writableDir)
    : core_(std::make_shared<Core>(runtime, renderer, std::move(writableDir))) {
    if (!core_->dir.empty()) removeStaleParts(core_->dir);
    // The PNG writer sets itself up on first use; do that here rather than racing on the worker.
    IMG_Init(IMG_INIT_PNG);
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

void ScreenCapture::capture(const std::string& fileName, Done done) {
    std::weak_ptr<Core> weak = core_;
    core_->runtime.requestDraw([weak, path = fullPathFor(fileName), done = std::move(done)]() mutable {
        auto core = weak.lock();
        if (!core) return;
        Job job;
        job.path = std::move(path);
        job.done = std::move(done);
        if (core->renderer.readPixels(job.pixels)) {
            Size px = core->renderer.pixels();
            job.width = static_cast<int>(px.width);
            job.height = static_cast<int>(px.height);
        } else {
            job.pixels.clear();
        }
        {
            std::lock_guard lock(core->mutex);
            core->jobs.push_back(std::move(job));
        }
        core->wake.notify_one();
    });
}

void ScreenCapture::Core::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping, and nothing left to write
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        bool ok = write(job);
        // The capture object may be on its way out; a completion that finds it gone is dropped.
        runtime.mainQueue().post([weak = weak_from_this(), ok, path = std::move(job.path), done = std::move(job.done)] {
            auto core = weak.lock();
            if (!core) return;
            if (core->observer) core->observer(path, ok);
            if (done) done(ok, path);
        });
    }
}

bool ScreenCapture::Core::write(const Job& job) {
    if (job.pixels.empty()) {
        COVE_WARN(kTag, "'%s' not written: the frame could not be read", job.path.c_str());
        return false;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(job.pixels.data()), job.width,
                                                        job.height, 32, job.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        COVE_WARN(kTag, "'%s' not written: %s", job.path.c_str(), SDL_GetError());
        return false;
    }
    // A small window draws a small frame; the photo is still the whole design at full size.
    int w = std::max(job.width, static_cast<int>(kDesignSize.width));
    int h = std::max(job.height, static_cast<int>(kDesignSize.height));
    if (w != job.width || h != job.height) {
        SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!big || SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE) != 0 || SDL_BlitScaled(s, nullptr, big, nullptr) != 0) {
            COVE_WARN(kTag, "'%s' not written: scaling to %dx%d failed: %s", job.path.c_str(), w, h, SDL_GetError());
            if (big) SDL_FreeSurface(big);
            SDL_FreeSurface(s);
            return false;
        }
        SDL_FreeSurface(s);
        s = big;
    }
    // Written beside the target and renamed over it, so a reader never sees half a file and a
    // failed write leaves the previous capture in place.
    std::string temp = job.path + "." + std::to_string(++serial) + ".part";
    std::vector<std::uint8_t> png;
    bool encoded = encodePng(s, png);
    SDL_FreeSurface(s);
    if (!encoded) {
        COVE_WARN(kTag, "'%s' not written: %s", job.path.c_str(), SDL_GetError());
        return false;
    }
    // The PNG writer does not see a write that stops short (a full disk), so the bytes go
    // out here, every call checked, and reach the disk before the name moves to them.
    std::string why;
    if (!writeDurably(temp, png, why)) {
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
