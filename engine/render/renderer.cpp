#include "engine/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";
// The frame's byte order everywhere we hand pixels out: one 0xAARRGGBB value a pixel.
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;

std::uint8_t mul8(unsigned a, unsigned b) { return static_cast<std::uint8_t>(a * b / 255); }

Color4 nodeColor(const Node* n) {
    Color3 c = n->displayedColor();
    return {c.r, c.g, c.b, n->displayedOpacity()};
}
}  // namespace

std::unique_ptr<Renderer> Renderer::createOffscreen(TextureCache& cache, Size pixels) {
    int w = static_cast<int>(std::lround(pixels.width)), h = static_cast<int>(std::lround(pixels.height));
    if (w <= 0 || h <= 0) {
        COVE_ERROR(kTag, "offscreen size %dx%d is empty", w, h);
        return nullptr;
    }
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
    return std::unique_ptr<Renderer>(new Renderer(cache, sdl, surface, nullptr));
}

std::unique_ptr<Renderer> Renderer::createForWindow(SDL_Window* window, TextureCache& cache) {
    if (!window) return nullptr;
    // The main loop paces frames itself; waiting for the display here would halve the rate on a miss.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl) {
        COVE_LOG(kTag, "no accelerated renderer (%s); drawing in software", SDL_GetError());
        sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdl) {
        COVE_ERROR(kTag, "window renderer failed: %s", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(cache, sdl, nullptr, window));
}

Renderer::Renderer(TextureCache& cache, SDL_Renderer* sdl, SDL_Surface* surface, SDL_Window* window)
    : cache_(cache), device_(std::make_shared<RenderDevice>()), surface_(surface), window_(window) {
    device_->sdl = sdl;
    // Offscreen frames are compared pixel for pixel, so they sample exactly; a window may be
    // stretched to any size and looks better smoothed.
    device_->smooth = window != nullptr;
    if (surface_) {
        width_ = surface_->w;
        height_ = surface_->h;
    } else {
        SDL_GetRendererOutputSize(sdl, &width_, &height_);
    }
}

Renderer::~Renderer() {
    SDL_Renderer* sdl = device_->sdl;
    // Textures check this handle before freeing: SDL frees them all with the renderer.
    device_.reset();
    if (frame_) SDL_DestroyTexture(frame_);
    SDL_DestroyRenderer(sdl);
    if (surface_) SDL_FreeSurface(surface_);
}

Size Renderer::pixels() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

void Renderer::beginFrame() {
    SDL_Renderer* sdl = device_->sdl;
    if (window_) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl, &w, &h);
        if (!frame_ || w != width_ || h != height_) {
            if (frame_) SDL_DestroyTexture(frame_);
            frame_ = nullptr;
            width_ = w;
            height_ = h;
            if (SDL_RenderTargetSupported(sdl))
                frame_ = SDL_CreateTexture(sdl, kFrameFormat, SDL_TEXTUREACCESS_TARGET, w, h);
        }
        SDL_SetRenderTarget(sdl, frame_);
    }
    scaleX_ = width_ / kDesignSize.width;
    scaleY_ = height_ / kDesignSize.height;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
}

void Renderer::endFrame() {
    SDL_Renderer* sdl = device_->sdl;
    if (!window_) {
        // Commands are queued; the surface only holds the frame once they have run.
        SDL_RenderFlush(sdl);
        return;
    }
    if (frame_) {
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(sdl, frame_, nullptr, nullptr);
    }
    SDL_RenderPresent(sdl);
}

void Renderer::drawFrame(Scene* scene, float coverAlpha) {
    beginFrame();
    if (scene) {
        drawList_.clear();
        scene->visitInDrawOrder([this](Node* n) { drawList_.push_back(n); }, true);
        // Most scenes never set a global z; skip the sort then.
        float z0 = drawList_.empty() ? 0 : drawList_.front()->globalZOrder();
        bool mixed = std::any_of(drawList_.begin(), drawList_.end(), [z0](Node* n) { return n->globalZOrder() != z0; });
        if (mixed)
            std::stable_sort(drawList_.begin(), drawList_.end(),
                             [](Node* a, Node* b) { return a->globalZOrder() < b->globalZOrder(); });
        for (Node* n : drawList_) drawNode(n);
        flush();
        drawList_.clear();
        batchTexture_ = nullptr;  // may die before the next frame
        batchAdditive_ = false;
    }
    if (coverAlpha > 0) {
        SDL_Renderer* sdl = device_->sdl;
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, static_cast<Uint8>(std::lround(std::min(coverAlpha, 1.0f) * 255)));
        SDL_RenderFillRect(sdl, nullptr);
    }
    endFrame();
}

void Renderer::drawNode(Node* node) {
    if (node->displayedOpacity() == 0) return;
    if (auto* s = dynamic_cast<Sprite*>(node)) return drawSprite(s);
    if (auto* l = dynamic_cast<ColorLayer*>(node)) return drawColorLayer(l);
    if (auto* b = dynamic_cast<ProgressBar*>(node)) return drawProgressBar(b);
    drawEmitter(node);
}

Texture* Renderer::textureOf(Sprite* sprite) {
    if (sprite->image().empty()) return nullptr;
    auto* t = dynamic_cast<Texture*>(sprite->textureHandle());
    if (t && t->name() == sprite->image()) return t;
    t = cache_.get(sprite->image());
    sprite->setTextureHandle(t);
    return t;
}

namespace {
// The pixels of its image a sprite shows: its region, else the whole image.
struct Source {
    float x, y, w, h;  // pixels, from the image's top-left
};
Source sourceOf(const Sprite* s, const Texture* t) {
    if (s->region()) {
        const Rect& r = *s->region();
        return {r.origin.x, r.origin.y, r.size.width, r.size.height};
    }
    return {0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())};
}
}  // namespace

void Renderer::drawSprite(Sprite* sprite) {
    Size cs = sprite->contentSize();
    if (cs.width <= 0 || cs.height <= 0) return;
    Texture* t = textureOf(sprite);
    if (!t) return;
    SDL_Texture* tex = t->on(device_);
    if (!tex) return;
    Source src = sourceOf(sprite, t);
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    QuadUV uv{src.x / tw, (src.x + src.w) / tw, (src.y + src.h) / th, src.y / th};
    if (sprite->flippedX()) std::swap(uv.uLeft, uv.uRight);
    if (sprite->flippedY()) std::swap(uv.vBottom, uv.vTop);
    useBatch(tex, {tw, th}, false);
    pushQuad(sprite->nodeToWorld(), Rect({0, 0}, cs), uv, nodeColor(sprite));
}

void Renderer::drawProgressBar(ProgressBar* bar) {
    Sprite* sprite = bar->sprite();
    Size cs = bar->contentSize();
    Rect vis = bar->visibleRect();
    if (!sprite || cs.width <= 0 || cs.height <= 0 || vis.size.width <= 0 || vis.size.height <= 0) return;
    Texture* t = textureOf(sprite);
    if (!t) return;
    SDL_Texture* tex = t->on(device_);
    if (!tex) return;

    // The visible rectangle, as fractions of the bar, picks the same fractions of the sprite's source.
    float fx0 = vis.minX() / cs.width, fx1 = vis.maxX() / cs.width;
    float fy0 = vis.minY() / cs.height, fy1 = vis.maxY() / cs.height;
    if (sprite->flippedX()) { fx0 = 1 - fx0; fx1 = 1 - fx1; }
    if (sprite->flippedY()) { fy0 = 1 - fy0; fy1 = 1 - fy1; }
    Source src = sourceOf(sprite, t);
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    QuadUV uv{(src.x + fx0 * src.w) / tw, (src.x + fx1 * src.w) / tw, (src.y + (1 - fy0) * src.h) / th,
              (src.y + (1 - fy1) * src.h) / th};

    // The bar's sprite is not in the tree; its own tint and opacity still count.
    Color4 c = nodeColor(bar);
    Color3 sc = sprite->color();
    c = {mul8(c.r, sc.r), mul8(c.g, sc.g), mul8(c.b, sc.b), mul8(c.a, sprite->opacity())};
    useBatch(tex, {tw, th}, false);
    pushQuad(bar->nodeToWorld(), vis, uv, c);
}

void Renderer::drawColorLayer(ColorLayer* layer) {
    Size cs = layer->contentSize();
    if (cs.width <= 0 || cs.height <= 0) return;
    useBatch(nullptr, {}, false);
    pushQuad(layer->nodeToWorld(), Rect({0, 0}, cs), {0, 0, 0, 0}, nodeColor(layer));
}

void Renderer::useBatch(SDL_Texture* texture, Size texels, bool additive) {
    if (texture == batchTexture_ && additive == batchAdditive_) return;
    flush();
    batchTexture_ = texture;
    batchTexels_ = texels;
    batchAdditive_ = additive;
}

void Renderer::pushQuad(const Affine& toWorld, const Rect& local, const QuadUV& uv, Color4 color) {
    if (copyUpright(toWorld, local, uv, color)) return;
    const Vec2 corners[4] = {{local.minX(), local.minY()},
                             {local.maxX(), local.minY()},
                             {local.maxX(), local.maxY()},
                             {local.minX(), local.maxY()}};
    const SDL_FPoint tex[4] = {{uv.uLeft, uv.vBottom}, {uv.uRight, uv.vBottom}, {uv.uRight, uv.vTop}, {uv.uLeft, uv.vTop}};
    const SDL_Color c{color.r, color.g, color.b, color.a};
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < 4; ++i) {
        Vec2 w = toWorld.apply(corners[i]);
        vertices_.push_back({{w.x * scaleX_, (kDesignSize.height - w.y) * scaleY_}, c, tex[i]});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

// A quad that is neither rotated nor sheared, over whole texels, is a plain rectangle copy. That is
// just as exact, and the software renderer copies rectangles many times faster than it fills
// triangles, which is most of a frame's cost there. Anything else goes through triangles.
bool Renderer::copyUpright(const Affine& m, const Rect& local, const QuadUV& uv, Color4 color) {
    constexpr float kFlat = 1e-6f, kWhole = 1e-3f;
    if (std::fabs(m.b) > kFlat || std::fabs(m.c) > kFlat) return false;
    Vec2 p0 = m.apply(Vec2{local.minX(), local.minY()}), p1 = m.apply(Vec2{local.maxX(), local.maxY()});
    // Edges snap to the nearest pixel boundary, so a pixel is covered when its centre is inside, as
    // with triangles. (Left to SDL, origin and size would each be cut down on their own.)
    float left = std::round(std::min(p0.x, p1.x) * scaleX_), right = std::round(std::max(p0.x, p1.x) * scaleX_);
    float top = std::round((kDesignSize.height - std::max(p0.y, p1.y)) * scaleY_);
    float bottom = std::round((kDesignSize.height - std::min(p0.y, p1.y)) * scaleY_);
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
    if (!batchTexture_) {
        SDL_SetRenderDrawBlendMode(sdl, mode);
        SDL_SetRenderDrawColor(sdl, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(sdl, &dst);
        return true;
    }
    // Which texture edge shows on the left (and at the top) decides the flips.
    int flip = SDL_FLIP_NONE;
    if ((m.a > 0) != (uv.uLeft < uv.uRight)) flip |= SDL_FLIP_HORIZONTAL;
    if ((m.d > 0) != (uv.vBottom > uv.vTop)) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureBlendMode(batchTexture_, mode);
    SDL_SetTextureColorMod(batchTexture_, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(batchTexture_, color.a);
    SDL_RenderCopyExF(sdl, batchTexture_, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return true;
}

void Renderer::flush() {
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

bool Renderer::readPixels(std::vector<std::uint32_t>& out) {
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
            for (int y = 0; y < height_; ++y) std::memcpy(&out[static_cast<std::size_t>(y) * width_], src + y * surface_->pitch, row);
        }
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        return true;
    }
    // A presented back buffer is undefined, so read the frame from where it was drawn.
    if (frame_) SDL_SetRenderTarget(sdl, frame_);
    int rc = SDL_RenderReadPixels(sdl, nullptr, kFrameFormat, out.data(), width_ * 4);
    if (frame_) SDL_SetRenderTarget(sdl, nullptr);
    if (rc != 0) {
        COVE_WARN(kTag, "reading the frame failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace cove
