#pragma once
// What the renderer draws on: a frame of pixels that takes textured or solid quads in order. One
// canvas draws through SDL's renderer (a GPU where there is one), the other composites in software.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/view_fit.h"

struct SDL_Window;
struct SDL_Surface;

namespace cove {

class Texture;

/// The part of a texture a quad shows, as fractions of the texture: u across, v down from its top.
struct QuadUV {
    float uLeft, uRight, vBottom, vTop;
};

/// One quad: the rectangle `local` carried onto the output by `toPixels` (output pixels, y down).
/// Without a texture it is filled with `color`; with one, `color` tints it (and its alpha fades it).
struct CanvasQuad {
    Affine toPixels;
    Rect local;
    QuadUV uv{0, 1, 1, 0};
    Color4 color{255, 255, 255, 255};
    Texture* texture = nullptr;
    bool additive = false;
};

/// What a canvas that keeps its frame has done so far: frames (or parts of them) painted and shown.
struct PaintCounts {
    std::uint64_t framesPainted = 0;  ///< frames of which anything was painted
    std::uint64_t framesShown = 0;    ///< frames of which anything was put on screen
    std::uint64_t pixelsPainted = 0;  ///< composed pixels painted, over all frames
    std::uint64_t pixelsShown = 0;    ///< window pixels written, over all frames
};

/// A drawing target. Only for the main thread.
class Canvas {
public:
    virtual ~Canvas() = default;
    /// Starts a frame: follows a change in the output's size, then clears it to opaque black.
    virtual void begin() = 0;
    /// Draws `q` over what is there.
    virtual void quad(const CanvasQuad& q) = 0;
    /// Ends the frame; a window shows it.
    virtual void end() = 0;
    /// Starts a frame drawn only to be read back, as begin() does, leaving a keepNextFrame() asked
    /// for the next shown frame in place. By default the same as begin().
    virtual void beginUnshown() { begin(); }
    /// Ends a frame begun with beginUnshown(): nothing is shown, and read() gives it until the next
    /// frame begins. By default the same as end() (an offscreen frame shows nothing anyway).
    virtual void endUnshown() { end(); }
    /// Width of the output in pixels.
    virtual int width() const = 0;
    /// Height of the output in pixels.
    virtual int height() const = 0;
    /// Copies the last frame, top row first, one opaque 0xAARRGGBB value a pixel; false on failure
    /// (a window's shown frame may be gone unless it was kept).
    virtual bool read(std::vector<std::uint32_t>& out) = 0;
    /// Hands the last frame's rows to `take`, top first (width() values a row, 0xXXRRGGBB), straight
    /// from the frame where it is in memory, so a reader that converts them needs no copy of its
    /// own; by default through read(). False on failure.
    virtual bool readRows(const std::function<void(int y, const std::uint32_t* row)>& take) {
        std::vector<std::uint32_t> all;
        if (!read(all)) return false;
        for (int y = 0; y < height(); ++y) take(y, all.data() + static_cast<std::ptrdiff_t>(y) * width());
        return true;
    }
    /// The next frame will be read after it is shown: keep it readable. By default every frame is.
    virtual void keepNextFrame() {}
    /// Lets at most `threads` threads (the caller's included) draw a frame; by default ignored.
    virtual void limitThreads(int threads) { (void)threads; }
    /// The frame's own pixels (0xAARRGGBB, width() of them a row) while it keeps them in memory
    /// between frames; null otherwise.
    virtual const std::uint32_t* bits() const { return nullptr; }
    /// Ends a frame begun with begin() as endUnshown() does, but paints only the pixels inside
    /// `boxes`: every other pixel keeps what the last frame painted there (no boxes: nothing is
    /// painted). Only a canvas that keeps its frame in memory can; false otherwise, the frame dropped.
    virtual bool endPartial(const std::vector<PixelBox>& boxes) {
        (void)boxes;
        return false;
    }
    /// What it has painted and shown so far; all zero where it does not count (every frame is whole).
    virtual PaintCounts paintCounts() const { return {}; }
    /// Wall-clock seconds the last end() spent handing the frame to the window; 0 offscreen.
    double presentSeconds() const { return presentSeconds_; }

protected:
    /// Runs `show` (the call that puts the frame in the window) and keeps how long it took.
    template <class Show>
    void timedPresent(Show&& show);

private:
    double presentSeconds_ = 0;
};

template <class Show>
void Canvas::timedPresent(Show&& show) {
    const auto started = std::chrono::steady_clock::now();
    show();
    presentSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

/// SDL's software renderer on an offscreen surface of `w` x `h`. Null (logged) on failure.
std::unique_ptr<Canvas> makeSdlOffscreenCanvas(int w, int h);
/// SDL's renderer for `window`: accelerated if `accelerated`, else SDL's own software one; the
/// picture fills pictureBox() by `fit`, the bars black. Null (logged) on failure.
std::unique_ptr<Canvas> makeSdlWindowCanvas(SDL_Window* window, bool accelerated, ViewFit fit = ViewFit::KeepShape);
/// The software compositor on an offscreen frame of `w` x `h`. Null (logged) on failure.
std::unique_ptr<Canvas> makeSoftwareOffscreenCanvas(int w, int h);
/// The software compositor on `w` x `h` pixels (0xXXRRGGBB, `stride` bytes a row) that the caller
/// keeps and that stay as painted between frames, as an offscreen frame's do; bits() gives null.
/// Null when the pixels cannot be drawn on.
std::unique_ptr<Canvas> makeSoftwareCanvasOn(std::uint32_t* pixels, int w, int h, int stride);
/// The software compositor drawing straight into `window`'s surface. Null (logged) on failure.
std::unique_ptr<Canvas> makeSoftwareWindowCanvas(SDL_Window* window);
/// The software compositor for `window`, on a frame of its own at composeSize() of the picture's
/// place in the window (pictureBox() by `fit`), scaled once into the window's surface when shown.
/// A shown frame equal to the last one is neither painted nor shown again, and one that differs
/// only in places is painted and shown only there. Null (logged) on failure.
std::unique_ptr<Canvas> makeScaledWindowCanvas(SDL_Window* window, ViewFit fit = ViewFit::KeepShape);

/// The size frames are composed at for a picture of `picture` pixels: the picture's own size when it
/// is within a fifth over `design` on each axis, else the design's size in the picture's shape, so
/// a large window costs about what the design size does (and twice the design is an exact doubling).
Size composeSize(Size picture, Size design = {640, 960});

/// Whether `glRenderer` (an OpenGL renderer string) names a rasterizer that runs on the CPU.
bool isSoftwareGl(const char* glRenderer);

}  // namespace cove
