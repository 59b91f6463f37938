// Drawing through SDL's 2D renderer: on a GPU in a window, or SDL's own software renderer.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/texture_cache.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";
// The frame's byte order everywhere we hand pixels out: one 0xAARRGGBB value a pixel.
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;

class SdlCanvas final : public Canvas {
public:
    SdlCanvas(SDL_Renderer* sdl, SDL_Surface* surface, SDL_Window* window, ViewFit fit = ViewFit::Stretch)
        : device_(std::make_shared<RenderDevice>()), surface_(surface), window_(window), fit_(fit) {
        device_->sdl = sdl;
        // Offscreen frames are compared pixel for pixel, so they sample exactly; a window may be
        // stretched to any size and looks better smoothed.
        device_->smooth = window != nullptr;
        if (surface_) {
            width_ = surface_->w;
            height_ = surface_->h;
        } else {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(sdl, &w, &h);
            picture_ = pictureBox({static_cast<float>(w), static_cast<float>(h)}, fit_);
            width_ = picture_.width();
            height_ = picture_.height();
        }
    }
    ~SdlCanvas() override {
        SDL_Renderer* sdl = device_->sdl;
        // Textures check this handle before freeing: SDL frees them all with the renderer.
        device_.reset();
        if (frame_) SDL_DestroyTexture(frame_);
        SDL_DestroyRenderer(sdl);
        if (surface_) SDL_FreeSurface(surface_);
    }

    void begin() override;
    void beginUnshown() override;
    void quad(const CanvasQuad& q) override;
    void end() override;
    void endUnshown() override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool read(std::vector<std::uint32_t>& out) override;
    void keepNextFrame() override { keepNext_ = true; }

private:
    // Quads gather into a batch that is sent when the texture or blend changes; `texels` is the
    // texture's size in pixels (unused without a texture).
    void useBatch(SDL_Texture* texture, Size texels, bool additive);
    void pushQuad(const CanvasQuad& q);
    bool copyUpright(const CanvasQuad& q);
    void flush();
    // Starts a frame drawn to a texture that survives presenting when `keep`, else to the screen.
    void start(bool keep);

    std::shared_ptr<RenderDevice> device_;
    SDL_Surface* surface_ = nullptr;  // offscreen only
    SDL_Window* window_ = nullptr;    // window only
    ViewFit fit_ = ViewFit::Stretch;  // window only: where the picture goes in it
    PixelBox picture_;                // window only: the picture's pixels, the rest black bars
    SDL_Texture* frame_ = nullptr;    // window only: a kept frame is drawn here so it can be read back after presenting
    bool keepNext_ = false, kept_ = false;
    int width_ = 0, height_ = 0;

    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Texture* batchTexture_ = nullptr;
    Size batchTexels_;
    bool batchAdditive_ = false;
};

void SdlCanvas::begin() {
    // Most frames go straight to the screen; only one a capture waits for takes the detour
    // through a texture that survives presenting.
    start(keepNext_);
    keepNext_ = false;
}

// A frame never shown is read back, so it is kept whatever a capture asked of the next one.
void SdlCanvas::beginUnshown() { start(true); }

void SdlCanvas::start(bool keep) {
    SDL_Renderer* sdl = device_->sdl;
    if (window_) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl, &w, &h);
        const PixelBox picture = pictureBox({static_cast<float>(w), static_cast<float>(h)}, fit_);
        if (!(picture == picture_)) {
            if (frame_) SDL_DestroyTexture(frame_);
            frame_ = nullptr;
            picture_ = picture;
            width_ = picture.width();
            height_ = picture.height();
        }
        kept_ = keep;
        if (kept_ && !frame_ && SDL_RenderTargetSupported(sdl) && width_ > 0 && height_ > 0)
            frame_ = SDL_CreateTexture(sdl, kFrameFormat, SDL_TEXTUREACCESS_TARGET, width_, height_);
        SDL_SetRenderTarget(sdl, kept_ ? frame_ : nullptr);
    }
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);  // the whole target, bars included, whatever the viewport
    if (window_ && !(kept_ && frame_)) {
        // Drawn on the window itself: quads land in the picture's place.
        const SDL_Rect view{picture_.x0, picture_.y0, picture_.width(), picture_.height()};
        SDL_RenderSetViewport(sdl, &view);
    }
}

void SdlCanvas::end() {
    endUnshown();
    if (!window_) return;
    if (kept_ && frame_) {
        SDL_Renderer* sdl = device_->sdl;
        const SDL_Rect picture{picture_.x0, picture_.y0, picture_.width(), picture_.height()};
        SDL_RenderSetViewport(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(sdl, frame_, nullptr, &picture);
    }
    timedPresent([this] { SDL_RenderPresent(device_->sdl); });
}

void SdlCanvas::endUnshown() {
    flush();
    batchTexture_ = nullptr;  // may die before the next frame
    batchAdditive_ = false;
    SDL_Renderer* sdl = device_->sdl;
    if (!window_) {
        // Commands are queued; the surface only holds the frame once they have run.
        SDL_RenderFlush(sdl);
        return;
    }
    // A kept frame stays in its texture for read() (without render targets, in the back buffer).
    if (kept_ && frame_) SDL_SetRenderTarget(sdl, nullptr);
}

void SdlCanvas::quad(const CanvasQuad& q) {
    SDL_Texture* tex = nullptr;
    Size texels;
    if (q.texture) {
        tex = q.texture->on(device_);
        if (!tex) return;
        texels = {static_cast<float>(q.texture->width()), static_cast<float>(q.texture->height())};
    }
    useBatch(tex, texels, q.additive);
    pushQuad(q);
}

void SdlCanvas::useBatch(SDL_Texture* texture, Size texels, bool additive) {
    if (texture == batchTexture_ && additive == batchAdditive_) return;
    flush();
    batchTexture_ = texture;
    batchTexels_ = texels;
    batchAdditive_ = additive;
}

void SdlCanvas::pushQuad(const CanvasQuad& q) {
    if (copyUpright(q)) return;
    const Rect& local = q.local;
    const QuadUV& uv = q.uv;
    const Vec2 corners[4] = {{local.minX(), local.minY()},
                             {local.maxX(), local.minY()},
                             {local.maxX(), local.maxY()},
                             {local.minX(), local.maxY()}};
    const SDL_FPoint tex[4] = {
        {uv.uLeft, uv.vBottom}, {uv.uRight, uv.vBottom}, {uv.uRight, uv.vTop}, {uv.uLeft, uv.vTop}};
    const SDL_Color c{q.color.r, q.color.g, q.color.b, q.color.a};
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < 4; ++i) {
        Vec2 p = q.toPixels.apply(corners[i]);
        vertices_.push_back({{p.x, p.y}, c, tex[i]});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

// A quad that is neither rotated nor sheared, over whole texels, is a plain rectangle copy. That is
// just as exact, and the software renderer copies rectangles many times faster than it fills
// triangles, which is most of a frame's cost there. Anything else goes through triangles.
bool SdlCanvas::copyUpright(const CanvasQuad& q) {
    constexpr float kFlat = 1e-6f, kWhole = 1e-3f;
    const Affine& m = q.toPixels;
    const QuadUV& uv = q.uv;
    if (std::fabs(m.b) > kFlat || std::fabs(m.c) > kFlat) return false;
    Vec2 p0 = m.apply(Vec2{q.local.minX(), q.local.minY()}), p1 = m.apply(Vec2{q.local.maxX(), q.local.maxY()});
    // Edges snap to the nearest pixel boundary, so a pixel is covered when its centre is inside, as
    // with triangles. (Left to SDL, origin and size would each be cut down on their own.)
    float left = std::round(std::min(p0.x, p1.x)), right = std::round(std::max(p0.x, p1.x));
    float top = std::round(std::min(p0.y, p1.y)), bottom = std::round(std::max(p0.y, p1.y));
    SDL_FRect dst{left, top, right - left, bottom - top};
    if (dst.w <= 0 || dst.h <= 0) return true;  // covers no pixel centre

    SDL_Rect src{};
    if (batchTexture_) {
        float sx = std::min(uv.uLeft, uv.uRight) * batchTexels_.width;
        float sy = std::min(uv.vTop, uv.vBottom) * batchTexels_.height;
        float sw = std::fabs(uv.uRight - uv.uLeft) * batchTexels_.width;
        float sh = std::fabs(uv.vBottom - uv.vTop) * batchTexels_.height;
        auto whole = [](float v) { return std::fabs(v - std::round(v)) < kWhole; };
        if (!whole(sx) || !whole(sy) || !whole(sw) || !whole(sh)) return false;
        src = {static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)), static_cast<int>(std::lround(sw)),
               static_cast<int>(std::lround(sh))};
        if (src.w <= 0 || src.h <= 0) return true;
    }

    flush();  // keep the drawing order
    SDL_Renderer* sdl = device_->sdl;
    SDL_BlendMode mode = batchAdditive_ ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    const Color4& color = q.color;
    if (!batchTexture_) {
        SDL_SetRenderDrawBlendMode(sdl, mode);
        SDL_SetRenderDrawColor(sdl, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(sdl, &dst);
        return true;
    }
    // Which texture edge shows on the left (and at the top) decides the flips; output y runs down.
    int flip = SDL_FLIP_NONE;
    if ((m.a > 0) != (uv.uLeft < uv.uRight)) flip |= SDL_FLIP_HORIZONTAL;
    if ((m.d < 0) != (uv.vBottom > uv.vTop)) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureBlendMode(batchTexture_, mode);
    SDL_SetTextureColorMod(batchTexture_, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(batchTexture_, color.a);
    SDL_RenderCopyExF(sdl, batchTexture_, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return true;
}

void SdlCanvas::flush() {
    if (vertices_.empty()) return;
    SDL_Renderer* sdl = device_->sdl;
    SDL_BlendMode mode = batchAdditive_ ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    if (batchTexture_) {
        SDL_SetTextureBlendMode(batchTexture_, mode);
        // Triangles carry their colour per vertex; a tint left over from a rectangle copy must not add to it.
        SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
        SDL_SetTextureAlphaMod(batchTexture_, 255);
    } else {
        SDL_SetRenderDrawBlendMode(sdl, mode);
    }
    SDL_RenderGeometry(sdl, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
}

bool SdlCanvas::read(std::vector<std::uint32_t>& out) {
    SDL_Renderer* sdl = device_->sdl;
    out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    if (out.empty()) return false;
    if (surface_) {
        SDL_RenderFlush(sdl);
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
        const auto* src = static_cast<const std::uint8_t*>(surface_->pixels);
        std::size_t row = static_cast<std::size_t>(width_) * 4;
        if (static_cast<std::size_t>(surface_->pitch) == row) {
            std::memcpy(out.data(), src, row * static_cast<std::size_t>(height_));
        } else {
            for (int y = 0; y < height_; ++y)
                std::memcpy(&out[static_cast<std::size_t>(y) * width_], src + y * surface_->pitch, row);
        }
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        return true;
    }
    // A presented back buffer is undefined, so read the frame from where it was drawn.
    // (Without render targets, the back buffer is the best there is.)
    if (!kept_) {
        COVE_WARN(kTag, "the shown frame was not kept for reading");
        return false;
    }
    if (frame_) SDL_SetRenderTarget(sdl, frame_);
    int rc = SDL_RenderReadPixels(sdl, nullptr, kFrameFormat, out.data(), width_ * 4);
    if (frame_) SDL_SetRenderTarget(sdl, nullptr);
    if (rc != 0) {
        COVE_WARN(kTag, "reading the frame failed: %s", SDL_GetError());
        return false;
    }
    return true;
}
}  // namespace

std::unique_ptr<Canvas> makeSdlOffscreenCanvas(int w, int h) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kFrameFormat);
    if (!surface) {
        COVE_ERROR(kTag, "offscreen surface %dx%d failed: %s", w, h, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    if (!sdl) {
        COVE_ERROR(kTag, "software renderer failed: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::make_unique<SdlCanvas>(sdl, surface, nullptr);
}

std::unique_ptr<Canvas> makeSdlWindowCanvas(SDL_Window* window, bool accelerated, ViewFit fit) {
    // The main loop paces frames itself; waiting for the display here would halve the rate on a miss.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, accelerated ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        COVE_ERROR(kTag, "window renderer failed: %s", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlCanvas>(sdl, nullptr, window, fit);
}

bool isSoftwareGl(const char* glRenderer) {
    if (!glRenderer) return true;
    for (const char* word : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "lavapipe", "SwiftShader"})
        if (std::strstr(glRenderer, word)) return true;
    return false;
}

}  // namespace cove
