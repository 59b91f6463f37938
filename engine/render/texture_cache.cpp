#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/image_bound.h"

namespace cove {

// Pixels of a decoded image, premultiplied.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool opaque = false;  // every pixel's alpha is full
};

// A decode a texture is owed: by a worker once it is queued, else by the texture itself when
// first drawn. Whoever claims it decodes it; everyone else waits for `finished`.
struct PendingImage {
    explicit PendingImage(std::string file) : path(std::move(file)) {}
    const std::string path;
    bool queued = false;  // handed to the workers (main thread only)
    std::mutex mutex;
    std::condition_variable done;
    bool claimed = false, finished = false, ok = false;
    DecodedImage image;
    std::string why;
};

namespace {
constexpr const char* kTag = "render";
constexpr int kSoftDotPixels = 32;
// Decoding is mostly inflating; past a few threads the disk and memory bus are the limit.
constexpr std::size_t kDecodeThreads = 4;

// Everything downstream (soft-dot maths, tests reading pixels back) assumes one byte order.
SDL_Surface* toRgba(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return converted;
}

std::atomic<std::size_t> g_decodesStarted{0};

bool allOpaque(const std::vector<std::uint32_t>& pixels) {
    return !pixels.empty() &&
           std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
}

// The one place image files become pixels; false when the file cannot be decoded (`why` says
// why). Safe on any thread.
bool decodeImage(const std::string& path, DecodedImage& out, std::string& why) {
    g_decodesStarted.fetch_add(1, std::memory_order_relaxed);
    // PNG straight into the buffer the texture keeps, premultiplied in place: one copy of the pixels.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str())) {
        png.format = PNG_FORMAT_BGRA;  // one 0xAARRGGBB value a pixel in memory
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(png.width) * png.height);
        if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
            why = png.message;
            png_image_free(&png);
            return false;
        }
        bool opaque = true;
        for (std::uint32_t& p : pixels) {
            const std::uint32_t a = p >> 24;
            if (a == 255) continue;
            opaque = false;
            auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            p = (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
        }
        out.width = static_cast<int>(png.width);
        out.height = static_cast<int>(png.height);
        out.pixels = std::move(pixels);
        out.opaque = opaque;
        return true;
    }
    png_image_free(&png);
    SDL_Surface* s = toRgba(IMG_Load(path.c_str()));
    if (!s) {
        why = SDL_GetError();
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.pixels = Texture::premultiply(s->pixels, s->w, s->h, s->pitch);
    out.opaque = allOpaque(out.pixels);
    SDL_FreeSurface(s);
    return true;
}

// Decodes `p` here unless someone already claimed it; true when this call did. Safe on any thread.
bool decodeIfUnclaimed(PendingImage& p) {
    {
        std::lock_guard lock(p.mutex);
        if (p.claimed) return false;
        p.claimed = true;
    }
    DecodedImage d;
    std::string why;
    bool ok = decodeImage(p.path, d, why);
    {
        std::lock_guard lock(p.mutex);
        p.ok = ok;
        p.image = std::move(d);
        p.why = std::move(why);
        p.finished = true;
    }
    p.done.notify_all();
    return true;
}

// White, with alpha falling smoothly from the centre to nothing at the rim.
SDL_Surface* makeSoftDot() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSoftDotPixels, kSoftDotPixels, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    const float r = kSoftDotPixels * 0.5f;
    for (int y = 0; y < kSoftDotPixels; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < kSoftDotPixels; ++x) {
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            std::uint8_t* p = row + x * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(a * a * 255.0f));
        }
    }
    return s;
}
}  // namespace

Texture::Texture(std::string name, SDL_Surface* rgba) : name_(std::move(name)) {
    if (rgba && rgba->w > 0 && rgba->h > 0) {
        width_ = rgba->w;
        height_ = rgba->h;
        pixels_ = premultiply(rgba->pixels, rgba->w, rgba->h, rgba->pitch);
        opaque_ = allOpaque(pixels_);
    }
    SDL_FreeSurface(rgba);
}

Texture::Texture(std::string name, int w, int h, std::vector<std::uint32_t> premultiplied)
    : name_(std::move(name)), width_(w), height_(h), pixels_(std::move(premultiplied)) {
    if (pixels_.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        width_ = height_ = 0;
        pixels_.clear();
    }
    opaque_ = allOpaque(pixels_);
}

Texture::Texture(std::string name, int w, int h, std::shared_ptr<PendingImage> pending)
    : name_(std::move(name)), width_(w), height_(h), pending_(std::move(pending)) {}

void Texture::settle() {
    if (!pending_) return;
    // Nobody queued it (its size was all that was asked for until now): it is decoded here.
    decodeIfUnclaimed(*pending_);
    std::unique_lock lock(pending_->mutex);
    pending_->done.wait(lock, [this] { return pending_->finished; });
    DecodedImage& d = pending_->image;
    if (pending_->ok && d.width == width_ && d.height == height_) {
        pixels_ = std::move(d.pixels);
        opaque_ = d.opaque;
    } else {
        COVE_WARN(kTag, "image '%s' could not be decoded: %s", name_.c_str(),
                  pending_->ok ? "its size differs from its header" : pending_->why.c_str());
    }
    lock.unlock();
    pending_.reset();
}

Texture::~Texture() {
    for (Binding& b : bindings_)
        if (!b.device.expired() && b.texture) SDL_DestroyTexture(b.texture);
}

std::vector<std::uint32_t> Texture::premultiply(const void* rgba, int w, int h, int pitch) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::uint32_t* o = out.data();
    for (int y = 0; y < h; ++y) {
        const auto* p = static_cast<const std::uint8_t*>(rgba) + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[3];
            auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
            *o++ = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    return out;
}

SDL_Surface* Texture::makeSurface() {
    settle();
    if (pixels_.empty()) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    const std::uint32_t* in = pixels_.data();
    for (int y = 0; y < height_; ++y) {
        auto* p = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < width_; ++x, p += 4) {
            const std::uint32_t v = *in++;
            const unsigned a = v >> 24;
            auto straight = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
            p[0] = static_cast<std::uint8_t>(straight((v >> 16) & 0xff));
            p[1] = static_cast<std::uint8_t>(straight((v >> 8) & 0xff));
            p[2] = static_cast<std::uint8_t>(straight(v & 0xff));
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    return s;
}

SDL_Texture* Texture::on(const std::shared_ptr<RenderDevice>& device) {
    settle();
    if (!device || pixels_.empty()) return nullptr;
    // Renderers that have gone took their textures with them; forget those bindings.
    std::erase_if(bindings_, [](const Binding& b) { return b.device.expired(); });
    for (Binding& b : bindings_)
        if (b.device.lock() == device) return b.texture;
    // SDL's renderers blend straight alpha; the surface only lives for the upload.
    SDL_Surface* s = makeSurface();
    SDL_Texture* t = s ? SDL_CreateTextureFromSurface(device->sdl, s) : nullptr;
    SDL_FreeSurface(s);
    if (!t) {
        if (!refused_) COVE_WARN(kTag, "image '%s' could not be made a texture: %s", name_.c_str(), SDL_GetError());
        refused_ = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, device->smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    bindings_.push_back({device, t});
    return t;
}

const std::uint32_t* Texture::premultiplied() {
    settle();
    return pixels_.empty() ? nullptr : pixels_.data();
}

TextureCache::TextureCache(Resolver resolver) : resolver_(std::move(resolver)) {
    IMG_Init(IMG_INIT_PNG);
    previous_ = ImageInfo::setCurrent(this);
}

TextureCache::~TextureCache() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    if (ImageInfo::current() == this) ImageInfo::setCurrent(previous_);
}

std::size_t TextureCache::decodesStarted() { return g_decodesStarted.load(std::memory_order_relaxed); }

PictureFileCheck TextureCache::checkFile(const std::string& path) {
    PictureFileCheck check;
    check.withinBound = pictureWithinBound(path, path);
    if (!check.withinBound) return check;
    DecodedImage d;
    if (decodeImage(path, d, check.why)) check.size = Size{static_cast<float>(d.width), static_cast<float>(d.height)};
    return check;
}

std::optional<Size> TextureCache::imageSize(const std::string& name) {
    Texture* t = entry(name);
    if (!t) return std::nullopt;
    return Size(static_cast<float>(t->width()), static_cast<float>(t->height()));
}

Texture* TextureCache::get(const std::string& name) {
    Texture* t = entry(name);
    if (t && t->pending_ && !t->pending_->queued) {
        t->pending_->queued = true;
        queue(t->pending_);
    }
    return t;
}

Texture* TextureCache::entry(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = entries_.find(name);
    if (it != entries_.end()) return it->second.get();
    if (auto c = cleared_.find(name); c != cleared_.end()) {
        Ptr<Texture> alive = c->second.texture.lock();
        std::optional<Source> source = std::move(c->second.source);
        cleared_.erase(c);
        std::error_code ec;
        // A file written since (a photo read back) is decoded again; one that is gone cannot be.
        if (alive && source) {
            auto written = std::filesystem::last_write_time(source->path, ec);
            if (!ec && written != source->written) alive.reset();
        }
        if (alive) {
            if (source) sources_[name] = std::move(*source);
            return (entries_[name] = alive).get();
        }
    }

    std::string path = resolver_ ? resolver_(name) : std::string();
    if (path.empty()) return keep(name, nullptr, nullptr);
    {
        std::error_code ec;
        auto written = std::filesystem::last_write_time(path, ec);
        if (!ec) sources_[name] = {path, written};
    }
    // Whatever decodes it, a picture passes the size bound first (which logs a refusal itself).
    PictureHeader header;
    if (!pictureWithinBound(path, name, &header)) {
        entries_[name] = nullptr;
        return nullptr;
    }
    // Within the bound, a PNG's declared size fits an int.
    if (header.png && header.width > 0 && header.height > 0) {
        Ptr<Texture>& slot = entries_[name];
        slot = make<Texture>(name, static_cast<int>(header.width), static_cast<int>(header.height),
                             std::make_shared<PendingImage>(std::move(path)));
        return slot.get();
    }
    // Not a PNG we can size up front: decoded here and now, which also reports why it fails.
    DecodedImage d;
    std::string why;
    return keep(name, decodeImage(path, d, why) ? &d : nullptr, why.c_str());
}

Texture* TextureCache::keep(const std::string& name, DecodedImage* image, const char* why) {
    // A failure is remembered as an empty entry, so it is reported once and not retried each frame.
    Ptr<Texture>& slot = entries_[name];
    if (!image) {
        if (why)
            COVE_WARN(kTag, "image '%s' could not be decoded: %s", name.c_str(), why);
        else
            COVE_WARN(kTag, "image '%s' not found", name.c_str());
        return nullptr;
    }
    slot = make<Texture>(name, image->width, image->height, std::move(image->pixels));
    return slot.get();
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
    for (const std::string& name : names) get(name);
}

void TextureCache::settle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void TextureCache::queue(std::shared_ptr<PendingImage> pending) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(pending));
        if (workers_.empty()) {
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            const std::size_t n = std::min<std::size_t>(kDecodeThreads, cores);
            for (std::size_t i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
}

void TextureCache::work() {
    for (;;) {
        std::shared_ptr<PendingImage> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty() || !frees_.empty(); });
            if (!frees_.empty()) {
                std::vector<std::vector<std::uint32_t>> frees;
                frees.swap(frees_);
                lock.unlock();
                frees.clear();
                continue;
            }
            if (jobs_.empty()) break;  // stopping, and nothing left to decode
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        // Only the texture and this job hold a decode; with the texture gone (released before
        // its turn came) nobody will ever read the pixels, so they are not made. One its texture
        // took up itself (drawn before its turn came) is done already.
        if (job.use_count() > 1) decodeIfUnclaimed(*job);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        idle_.notify_all();
    }
    // SDL keeps per-thread state (its error text) that only its own threads free on exit.
    SDL_TLSCleanup();
}

Texture* TextureCache::softDot() {
    if (!softDot_) softDot_ = make<Texture>("<soft dot>", makeSoftDot());
    return softDot_.get();
}

void TextureCache::freeBehind(std::vector<std::uint32_t> pixels) {
    {
        std::lock_guard lock(mutex_);
        if (workers_.empty() || stopping_) return;  // freed here, as `pixels` goes
        frees_.push_back(std::move(pixels));
    }
    wake_.notify_one();
}

void TextureCache::letGo(std::unordered_map<std::string, Ptr<Texture>>::iterator it) {
    const std::string& name = it->first;
    // The cache's hold is the last: the picture goes now, and its pixels with it, behind. A decode
    // finished but never drawn holds them in the texture's pending image.
    if (Texture* t = it->second.get(); t && t->refCount() == 1) {
        std::vector<std::uint32_t> pixels = std::move(t->pixels_);
        if (t->pending_) {
            std::lock_guard lock(t->pending_->mutex);
            if (t->pending_->finished) pixels = std::move(t->pending_->image.pixels);
        }
        if (!pixels.empty()) freeBehind(std::move(pixels));
    }
    auto source = sources_.find(name);
    // Only one in use is remembered, so that get() hands it back rather than decoding it twice.
    if (it->second && it->second->refCount() > 1)
        cleared_[name] = {Weak<Texture>(it->second.get()),
                          source != sources_.end() ? std::optional<Source>(std::move(source->second)) : std::nullopt};
    if (source != sources_.end()) sources_.erase(source);
    entries_.erase(it);
}

void TextureCache::clear() {
    std::erase_if(cleared_, [](const auto& e) { return e.second.texture.expired(); });
    // No disk access here: a station empties the cache in the frame a photo is asked for.
    while (!entries_.empty()) letGo(entries_.begin());
    sources_.clear();
}

void TextureCache::release(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto it = entries_.find(name);
        // A failure stays remembered, so it is still reported once.
        if (it != entries_.end() && it->second) letGo(it);
    }
}

std::size_t TextureCache::size() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return static_cast<bool>(e.second); }));
}

TextureCache::Resolver TextureCache::folder(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return [dir](const std::string& name) -> std::string {
        std::error_code ec;
        std::string path = dir + name;
        return std::filesystem::is_regular_file(path, ec) ? path : std::string();
    };
}

}  // namespace cove
