#pragma once
// Decoded images by game file name, and the SDL textures made from them on demand.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/sprite.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace cove {

/// A renderer as textures see it. The renderer owns the only strong handle, so textures can
/// tell when it is gone (SDL frees a renderer's textures with it).
struct RenderDevice {
    /// The SDL renderer textures are made on.
    SDL_Renderer* sdl = nullptr;
    /// Smooth (linear) sampling when stretched; nearest otherwise.
    bool smooth = false;
};

/// One decoded image (RGBA pixels, top row first) and its textures on the renderers that drew it.
/// Sprites hold it through their texture handle, so it outlives the cache that made it.
class Texture : public Object {
public:
    /// Takes ownership of `rgba`, a surface in SDL_PIXELFORMAT_RGBA32.
    Texture(std::string name, SDL_Surface* rgba);
    /// Frees the pixels, and its textures on renderers that still live.
    ~Texture() override;

    /// The game file name it was loaded from.
    const std::string& name() const { return name_; }
    /// Width in pixels.
    int width() const;
    /// Height in pixels.
    int height() const;
    /// The decoded pixels; valid as long as the texture.
    SDL_Surface* surface() const { return surface_; }
    /// The texture on `device`, made on first use; null (logged once) when SDL refuses it.
    SDL_Texture* on(const std::shared_ptr<RenderDevice>& device);

private:
    struct Binding {
        std::weak_ptr<RenderDevice> device;
        SDL_Texture* texture = nullptr;
    };
    std::string name_;
    SDL_Surface* surface_ = nullptr;
    std::vector<Binding> bindings_;
    bool refused_ = false;
};

/// Loads PNG images by game file name and keeps them decoded, so image sizes are known without a
/// renderer. While it lives it is the sprites' ImageInfo. Only for the main thread.
class TextureCache : public ImageInfo {
public:
    /// Turns a game file name into a full path; empty when there is no such file.
    using Resolver = std::function<std::string(const std::string& name)>;

    /// Makes an empty cache that finds files through `resolver` and installs it as ImageInfo.
    explicit TextureCache(Resolver resolver);
    /// Puts back the ImageInfo that was current before (when this one still is).
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// Size of `name` in pixels, loading it if needed; nothing when missing or undecodable.
    std::optional<Size> imageSize(const std::string& name) override;
    /// The image `name`, loaded on first use; null when missing or undecodable (logged once, by name).
    Texture* get(const std::string& name);
    /// The built-in soft round dot used by emitters that name no texture.
    Texture* softDot();
    /// Forgets every image (and every failure); textures still held elsewhere stay alive, and
    /// asking for one of those again returns it rather than decoding its file a second time
    /// (unless the file has been written since).
    void clear();
    /// Number of images loaded and kept.
    std::size_t size() const;

    /// A resolver that finds names inside one folder.
    static Resolver folder(std::string dir);

private:
    Resolver resolver_;
    std::unordered_map<std::string, Ptr<Texture>> entries_;  // null entry: known to fail
    struct Source {
        std::string path;
        std::filesystem::file_time_type written;  // when it was decoded
    };
    struct Kept {
        Weak<Texture> texture;
        Source source;
    };
    std::unordered_map<std::string, Source> sources_;  // of the images in `entries_`
    std::unordered_map<std::string, Kept> inUse_;      // forgotten by clear() but still shown
    Ptr<Texture> softDot_;
    ImageInfo* previous_ = nullptr;
};

}  // namespace cove
