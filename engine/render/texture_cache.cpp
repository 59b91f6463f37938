#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "engine/core/log.h"
#include "engine/render/image_bound.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";
constexpr int kSoftDotPixels = 32;

// Everything downstream (soft-dot maths, tests reading pixels back) assumes one byte order.
SDL_Surface* toRgba(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return converted;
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

Texture::Texture(std::string name, SDL_Surface* rgba) : name_(std::move(name)), surface_(rgba) {}

Texture::~Texture() {
    for (Binding& b : bindings_)
        if (!b.device.expired() && b.texture) SDL_DestroyTexture(b.texture);
    SDL_FreeSurface(surface_);
}

int Texture::width() const { return surface_ ? surface_->w : 0; }
int Texture::height() const { return surface_ ? surface_->h : 0; }

SDL_Texture* Texture::on(const std::shared_ptr<RenderDevice>& device) {
    if (!device || !surface_) return nullptr;
    // Renderers that have gone took their textures with them; forget those bindings.
    std::erase_if(bindings_, [](const Binding& b) { return b.device.expired(); });
    for (Binding& b : bindings_)
        if (b.device.lock() == device) return b.texture;
    SDL_Texture* t = SDL_CreateTextureFromSurface(device->sdl, surface_);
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

    // A failure is remembered as an empty entry, so it is reported once and not retried each frame.
    Ptr<Texture>& slot = entries_[name];
    // An image still shown since the cache was emptied is taken back rather than decoded a second
    // time, unless its file has been written since (a photo read back from its file).
    if (auto kept = inUse_.find(name); kept != inUse_.end()) {
        std::error_code ec;
        if (std::filesystem::last_write_time(kept->second.source.path, ec) == kept->second.source.written && !ec) {
            slot = Ptr<Texture>(kept->second.texture.get());
            if (slot) sources_[name] = std::move(kept->second.source);
        }
        inUse_.erase(kept);
        if (slot) return slot.get();
    }
    std::string path = resolver_ ? resolver_(name) : std::string();
    if (path.empty()) {
        COVE_WARN(kTag, "image '%s' not found", name.c_str());
        return nullptr;
    }
    if (!pictureWithinBound(path, name)) return nullptr;
    SDL_Surface* s = toRgba(IMG_Load(path.c_str()));
    if (!s) {
        COVE_WARN(kTag, "image '%s' could not be decoded: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    slot = make<Texture>(name, s);
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path, ec);
    if (!ec) sources_[name] = {std::move(path), written};
    return slot.get();
}

Texture* TextureCache::softDot() {
    if (!softDot_) softDot_ = make<Texture>("<soft dot>", makeSoftDot());
    return softDot_.get();
}

void TextureCache::clear() {
    for (auto it = inUse_.begin(); it != inUse_.end();)
        it = it->second.texture.expired() ? inUse_.erase(it) : std::next(it);
    // No disk access here: a station empties the cache in the frame a photo is asked for.
    for (auto& [name, texture] : entries_) {
        if (!texture || texture->refCount() <= 1) continue;
        auto source = sources_.find(name);
        if (source != sources_.end()) inUse_[name] = {Weak<Texture>(texture.get()), std::move(source->second)};
    }
    entries_.clear();
    sources_.clear();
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
