#pragma once
// Draws the scene graph through SDL's 2D renderer: offscreen for tests and tools, or into a window.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Vertex;

namespace cove {

class Sprite;
class ProgressBar;
class ColorLayer;

/// Draws frames of the running scene. Design units (640 x 960, y up) are stretched over the whole
/// output on each axis. Only for the main thread; the texture cache must outlive it.
class Renderer : public FrameDrawer {
public:
    /// A software renderer on an offscreen surface of `pixels`; needs no display. Null (logged) on failure.
    static std::unique_ptr<Renderer> createOffscreen(TextureCache& cache, Size pixels = {640, 960});
    /// A renderer for `window`: accelerated where possible, else software; no vsync. Null (logged) on failure.
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window, TextureCache& cache);
    /// Frees the SDL renderer and everything made on it; textures it drew stay usable elsewhere.
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws `scene` (may be null: black) and then a black cover of `coverAlpha` (0..1) over it.
    void drawFrame(Scene* scene, float coverAlpha) override;
    /// Size of the output in pixels.
    Size pixels() const;
    /// Copies the last frame into `out`, top row first, one 0xAARRGGBB value a pixel; false on failure.
    bool readPixels(std::vector<std::uint32_t>& out);

private:
    struct QuadUV {
        float uLeft, uRight, vBottom, vTop;
    };
    Renderer(TextureCache& cache, SDL_Renderer* sdl, SDL_Surface* surface, SDL_Window* window);

    void beginFrame();
    void endFrame();
    void drawNode(Node* node);
    void drawSprite(Sprite* sprite);
    void drawProgressBar(ProgressBar* bar);
    void drawColorLayer(ColorLayer* layer);
    bool drawEmitter(Node* node);  // false when `node` is no emitter
    Texture* textureOf(Sprite* sprite);

    // Quads gather into a batch that is sent when the texture or blend changes; `texels` is the
    // texture's size in pixels (unused without a texture).
    void useBatch(SDL_Texture* texture, Size texels, bool additive);
    void pushQuad(const Affine& toWorld, const Rect& local, const QuadUV& uv, Color4 color);
    bool copyUpright(const Affine& toWorld, const Rect& local, const QuadUV& uv, Color4 color);
    void flush();

    TextureCache& cache_;
    std::shared_ptr<RenderDevice> device_;
    SDL_Surface* surface_ = nullptr;  // offscreen only
    SDL_Window* window_ = nullptr;    // window only
    SDL_Texture* frame_ = nullptr;    // window only: the frame is drawn here so it can be read back after presenting
    int width_ = 0, height_ = 0;
    float scaleX_ = 1, scaleY_ = 1;

    std::vector<Node*> drawList_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Texture* batchTexture_ = nullptr;
    Size batchTexels_;
    bool batchAdditive_ = false;
};

}  // namespace cove
