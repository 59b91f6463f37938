#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/core/log.h"

namespace cove {

// Pixels of a decoded image, premultiplied.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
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

// The one place image files become pixels; false when the file cannot be decoded (`why` says
// why). Safe on any thread.
bool decodeImage(const std::string& path, DecodedImage& out, std::string& why) {
    SDL_Surface* s = toRgba(IMG_Load(path.c_str()));
    if (!s) {
        why = SDL_GetError();
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.pixels = Texture::premultiply(s->pixels, s->w, s->h, s->pitch);
    SDL_FreeSurface(s);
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
    }
    SDL_FreeSurface(rgba);
}

Texture::Texture(std::string name, int w, int h, std::vector<std::uint32_t> premultiplied)
    : name_(std::move(name)), width_(w), height_(h), pixels_(std::move(premultiplied)) {
    if (pixels_.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        width_ = height_ = 0;
        pixels_.clear();
    }
}

Texture::~Texture() {
    if (image_) pixman_image_unref(image_);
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

SDL_Surface* Texture::makeSurface() const {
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

pixman_image* Texture::premultiplied() {
    if (!image_ && !pixels_.empty())
        image_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, width_, height_, pixels_.data(), width_ * 4);
    return image_;
}

TextureCache::TextureCache(Resolver resolver) : resolver_(std::move(resolver)) {
    IMG_Init(IMG_INIT_PNG);
    previous_ = ImageInfo::setCurrent(this);
}

TextureCache::~TextureCache() {
    if (ImageInfo::current() == this) ImageInfo::setCurrent(previous_);
}

std::optional<Size> TextureCache::imageSize(const std::string& name) {
    Texture* t = get(name);
    if (!t) return std::nullopt;
    return Size(static_cast<float>(t->width()), static_cast<float>(t->height()));
}

Texture* TextureCache::get(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = entries_.find(name);
    if (it != entries_.end()) return it->second.get();

    std::string path = resolver_ ? resolver_(name) : std::string();
    if (path.empty()) return keep(name, nullptr, nullptr);
    DecodedImage d;
    std::string why;
    return keep(name, decodeImage(path, d, why) ? &d : nullptr, why.c_str());
}

Texture* TextureCache::keep(const std::string& name, DecodedImage* image, const char* why) {
    // A failure is remembered as an empty entry, so it is reported once and not retried each frame.
    Ptr<Texture>& slot = entries_[name];
    if (!image) {
        if (why) COVE_WARN(kTag, "image '%s' could not be decoded: %s", name.c_str(), why);
        else COVE_WARN(kTag, "image '%s' not found", name.c_str());
        return nullptr;
    }
    slot = make<Texture>(name, image->width, image->height, std::move(image->pixels));
    return slot.get();
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
    struct Work {
        std::string name, path;
        DecodedImage decoded;
        bool ok = false;
        std::string why;
    };
    std::vector<Work> work;
    for (const std::string& name : names) {
        if (name.empty() || entries_.count(name) ||
            std::any_of(work.begin(), work.end(), [&](const Work& w) { return w.name == name; }))
            continue;
        work.push_back({name, resolver_ ? resolver_(name) : std::string(), {}, false, {}});
    }
    if (work.empty()) return;

    // Each worker takes the next image until none is left; the main thread waits for all of them,
    // so callers see the same finished cache as with one get() after another.
    std::atomic<std::size_t> next{0};
    auto decodeSome = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
            Work& w = work[i];
            if (w.path.empty()) continue;
            w.ok = decodeImage(w.path, w.decoded, w.why);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>({kDecodeThreads, cores, work.size()}) - 1;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i)
        threads.emplace_back([&decodeSome] {
            decodeSome();
            // SDL keeps per-thread state (its error text) that only its own threads free on exit.
            SDL_TLSCleanup();
        });
    decodeSome();
    for (std::thread& t : threads) t.join();
    for (Work& w : work) keep(w.name, w.ok ? &w.decoded : nullptr, w.path.empty() ? nullptr : w.why.c_str());
}

Texture* TextureCache::softDot() {
    if (!softDot_) softDot_ = make<Texture>("<soft dot>", makeSoftDot());
    return softDot_.get();
}

void TextureCache::clear() {
    std::erase_if(entries_, [](const auto& e) { return !e.second || e.second->refCount() <= 1; });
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
