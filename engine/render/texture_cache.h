#pragma once
// Decoded images by game file name, and the SDL textures made from them on demand.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

/// One decoded image, kept once: its colours premultiplied by alpha, one 0xAARRGGBB value a pixel,
/// top row first, and its textures on the SDL renderers that drew it. Sprites hold it through their
/// texture handle, so it outlives the cache that made it.
struct PendingImage;
class Texture : public Object {
public:
    /// Takes ownership of `rgba`, a surface in SDL_PIXELFORMAT_RGBA32 with straight alpha, and frees
    /// it once its pixels are copied.
    Texture(std::string name, SDL_Surface* rgba);
    /// Takes `w` x `h` premultiplied 0xAARRGGBB pixels.
    Texture(std::string name, int w, int h, std::vector<std::uint32_t> premultiplied);
    /// A `w` x `h` image whose pixels `pending` owes: decoded by a worker once the cache queues it,
    /// else here when first needed; they are taken (waiting if need be) when first needed. A failed
    /// decode leaves it drawing nothing, logged once.
    Texture(std::string name, int w, int h, std::shared_ptr<struct PendingImage> pending);
    /// Frees the pixels, and its textures on renderers that still live.
    ~Texture() override;

    /// The game file name it was loaded from.
    const std::string& name() const { return name_; }
    /// Width in pixels.
    int width() const { return width_; }
    /// Height in pixels.
    int height() const { return height_; }
    /// A new RGBA32 surface of the pixels with straight alpha; the caller frees it. Null when empty.
    SDL_Surface* makeSurface();
    /// The texture on `device`, made on first use; null (logged once) when SDL refuses it.
    SDL_Texture* on(const std::shared_ptr<RenderDevice>& device);
    /// The premultiplied pixels, for the software compositor; null when there are none.
    const std::uint32_t* premultiplied();
    /// True when every pixel's alpha is full, so drawn unfaded it simply replaces what is under it
    /// (known once the pixels are; call after premultiplied()).
    bool opaque() const { return opaque_; }

    /// Straight RGBA32 pixels (`pitch` bytes a row) as premultiplied 0xAARRGGBB values.
    static std::vector<std::uint32_t> premultiply(const void* rgba, int w, int h, int pitch);

private:
    // Takes the pixels from a decode still under way, waiting for it.
    void settle();
    friend class TextureCache;

    struct Binding {
        std::weak_ptr<RenderDevice> device;
        SDL_Texture* texture = nullptr;
    };
    std::string name_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<Binding> bindings_;
    bool refused_ = false;
    bool opaque_ = false;
    std::shared_ptr<PendingImage> pending_;
};

struct DecodedImage;
struct PendingImage;

/// What a picture file from outside the game's assets turned out to be (TextureCache::checkFile()).
struct PictureFileCheck {
    /// The file's header passed the size bound; a refusal is logged, naming the file.
    bool withinBound = false;
    /// Its size once decoded; nothing when it was refused or did not decode.
    std::optional<Size> size;
    /// Why it did not decode, when it was within the bound.
    std::string why;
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

    /// Size of `name` in pixels; nothing when missing or unreadable. A PNG's size comes from its
    /// header alone: its entry is made but its pixels are not asked for, so a picture that is only
    /// sized (a node never shown) is never decoded.
    std::optional<Size> imageSize(const std::string& name) override;
    /// Asks for every image of `names` at once; they decode on the workers while the caller goes on.
    void prefetch(const std::vector<std::string>& names) override;
    /// Returns once every image asked for so far (by prefetch or get) is decoded (or known to fail).
    void settle() override;
    /// The image `name`, loaded on first use; null when missing or unreadable (logged once, by name).
    /// A PNG's size is read from its header and its pixels decoded on a worker thread, so many
    /// images asked for in a row decode in parallel; they are ready at settle() or first drawing.
    /// A texture drawn before its decode was asked for decodes itself then; no picture is decoded twice.
    Texture* get(const std::string& name);
    /// The built-in soft round dot used by emitters that name no texture.
    Texture* softDot();
    /// Forgets every image (and every failure). Images still in use live on with their sprites,
    /// and get() hands them back rather than decoding them twice, unless the file has been
    /// written since (a photo read back from its file is always the new one).
    void clear();
    /// Lets go of the cache's hold on the images `names` (pictures of nodes that will never be
    /// shown, or that have been shown for the last time). One nothing else holds is freed: still
    /// decoding, once its worker is done with it; one whose turn has not come is never decoded.
    /// One a sprite or emitter holds lives on with them and is freed with the last of them; as
    /// after clear(), get() hands it back meanwhile. One freed and asked for again is decoded afresh.
    void release(const std::vector<std::string>& names);
    /// Number of images loaded and kept (not counting the ones cleared but still in use).
    std::size_t size() const;
    /// Decodes of image files started so far, by every cache in the process (for tests and benchmarks).
    static std::size_t decodesStarted();

    /// Passes the picture file at `path` (a path, not a game name: a download, say) through the size
    /// bound and decodes it the way every picture of the cache is decoded, keeping nothing. For
    /// checking a file before it is shown; safe on any thread.
    static PictureFileCheck checkFile(const std::string& path);

    /// A resolver that finds names inside one folder.
    static Resolver folder(std::string dir);

private:
    // Stores a decoded image (null: failed, with `why`; not found without) under `name`, logging a failure.
    Texture* keep(const std::string& name, DecodedImage* image, const char* why);
    // The entry for `name`, made (sized, its decode not asked for) on first use; null when unusable.
    Texture* entry(const std::string& name);
    // Hands a decode to the workers, starting them on first use.
    void queue(std::shared_ptr<PendingImage> pending);
    // Moves the entry `it` to the pictures let go but maybe still in use.
    void letGo(std::unordered_map<std::string, Ptr<Texture>>::iterator it);
    // Frees `pixels` on a worker when there are workers (handing a large picture's memory back is
    // slow enough to show in a frame that lets many go), here otherwise.
    void freeBehind(std::vector<std::uint32_t> pixels);
    void work();

    Resolver resolver_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::shared_ptr<PendingImage>> jobs_;
    std::vector<std::vector<std::uint32_t>> frees_;  // pixels let go, for a worker to free
    std::size_t busy_ = 0;                           // jobs taken and not finished
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::unordered_map<std::string, Ptr<Texture>> entries_;  // null entry: known to fail
    struct Source {
        std::string path;
        std::filesystem::file_time_type written;  // when it was decoded
    };
    struct Cleared {
        Weak<Texture> texture;
        std::optional<Source> source;
    };
    std::unordered_map<std::string, Source> sources_;   // of the decoded images in `entries_`
    std::unordered_map<std::string, Cleared> cleared_;  // let go by clear(), maybe still in use
    Ptr<Texture> softDot_;
    ImageInfo* previous_ = nullptr;
};

}  // namespace cove
