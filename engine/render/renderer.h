#pragma once
// Draws the scene graph: offscreen for headless runs, tests and tools, or into a window. Frames
// are drawn by the software compositor, or by SDL's renderer where a GPU is there to run it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/canvas.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/frame_drawer.h"

struct SDL_Window;

namespace cove {

class Sprite;
class ProgressBar;
class ColorLayer;

/// Who draws the frames.
enum class DrawBackend {
    Software,  ///< the software compositor: headless runs and windows without a GPU
    Sdl,       ///< SDL's renderer: the GPU in a window; SDL's own software renderer offscreen
};

/// How a window picks its backend.
enum class BackendChoice {
    Auto,      ///< SDL's renderer on a real GPU; the software compositor otherwise (software GL included)
    Gpu,       ///< SDL's accelerated renderer whatever it runs on, the compositor when there is none
    Software,  ///< the software compositor
};

/// The choice named `text` ("auto", "gpu" or "software"); nothing for any other text.
std::optional<BackendChoice> parseBackendChoice(std::string_view text);

/// Draws frames of the running scene. Design units (640 x 960, y up) are stretched over the whole
/// frame its canvas composes, on each axis (a window's canvas composes the picture's part of it). Only for the main
/// thread; the texture cache must outlive it.
class Renderer : public FrameDrawer {
public:
    /// A renderer on an offscreen frame of `pixels`; needs no display. Null (logged) on failure.
    static std::unique_ptr<Renderer> createOffscreen(TextureCache& cache, Size pixels = {640, 960},
                                                     DrawBackend backend = DrawBackend::Software);
    /// A renderer for `window`, its backend picked by `choice`; no vsync. The design area fills the
    /// window by `fit` (a desktop window keeps its shape, with bars). Null (logged) on failure.
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window, TextureCache& cache,
                                                     BackendChoice choice = BackendChoice::Auto,
                                                     ViewFit fit = ViewFit::KeepShape);
    /// Frees what it drew with; textures it drew stay usable elsewhere.
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws `scene` (may be null: black) and then a black cover of `coverAlpha` (0..1) over it.
    void drawFrame(Scene* scene, float coverAlpha) override;
    /// Keeps `scene` as one picture of the output's size (see FrameDrawer); false when the frame
    /// cannot be read back.
    bool holdPicture(Scene* scene) override;
    void dropPicture(Scene* scene) override;
    double lastPresentSeconds() const override { return canvas_->presentSeconds(); }
    /// Size of the output in pixels.
    Size pixels() const;
    /// Copies the last frame into `out`, top row first, one 0xAARRGGBB value a pixel; false on failure.
    /// A window's frame can be read only when keepNextFrame() was asked for before it was drawn.
    bool readPixels(std::vector<std::uint32_t>& out);
    /// The same frame as red, green and blue bytes, three a pixel: a quarter smaller, where all that
    /// is wanted is a file of it.
    bool readRgb(std::vector<std::uint8_t>& out);
    /// Keeps the next frame readable after it is shown; a window otherwise shows it straight.
    void keepNextFrame() { canvas_->keepNextFrame(); }
    /// Who draws this renderer's frames.
    DrawBackend backend() const { return backend_; }
    /// Whether it draws into a window (a player's), not offscreen (a test, a tool, a headless run).
    bool inWindow() const { return window_; }
    /// Lets at most `threads` threads (1: the caller's alone) composite a frame in software.
    void limitThreads(int threads) { canvas_->limitThreads(threads); }
    /// What the canvas has painted and shown so far (see Canvas::paintCounts()).
    PaintCounts paintCounts() const { return canvas_->paintCounts(); }

private:
    Renderer(TextureCache& cache, std::unique_ptr<Canvas> canvas, DrawBackend backend);

    // Sets the design-to-pixels transform for the output's current size.
    void fitOutput();
    void drawTree(Scene* scene);
    // The picture held for `scene`, or null; forgets pictures of scenes that are gone.
    Texture* heldPicture(const Scene* scene);
    void drawNode(Node* node);
    void drawSprite(Sprite* sprite);
    void drawProgressBar(ProgressBar* bar);
    void drawColorLayer(ColorLayer* layer);
    bool drawEmitter(Node* node);  // false when `node` is no emitter
    Texture* textureOf(Sprite* sprite);
    // Sends a quad given in world units.
    void quad(Texture* texture, const Affine& toWorld, const Rect& local, const QuadUV& uv, Color4 color,
              bool additive = false);

    TextureCache& cache_;
    std::unique_ptr<Canvas> canvas_;
    DrawBackend backend_;
    bool window_ = false;
    Affine worldToPixels_;
    std::vector<Node*> drawList_;
    struct HeldPicture {
        Weak<Scene> scene;
        Ptr<Texture> picture;
    };
    std::vector<HeldPicture> held_;
};

}  // namespace cove
