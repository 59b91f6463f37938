/*
 * Draws scenes into a canvas, either a window or an offscreen picture, through SDL or the software
 * compositor. drawFrame() sets the world-to-pixel transform, then drawTree() flattens the scene
 * into a list and passes each node to the method for its kind; sprites, bars and colour layers
 * each become one quad. A scene can also be held as a picture, its nodes giving up their textures
 * until it is drawn live again. fitOutput() must run before nodes are drawn, as quad() builds on
 * its transform.
 */
#include "engine/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/particles/emitter.h"
#include "engine/render/gpu_probe.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";

// Multiplies two 0..255 channels as fractions of 255, rounding down: 255 leaves the other value as
// it is, and 128 with 128 gives 16384 / 255 = 64.
std::uint8_t mul8(unsigned a, unsigned b) { return static_cast<std::uint8_t>(a * b / 255); }

Color4 nodeColor(const Node* n) {
    Color3 c = n->displayedColor();
    return {c.r, c.g, c.b, n->displayedOpacity()};
}

}  // namespace

std::optional<BackendChoice> parseBackendChoice(std::string_view text) {
    if (text == "auto") return BackendChoice::Auto;
    if (text == "gpu") return BackendChoice::Gpu;
    if (text == "software") return BackendChoice::Software;
    return std::nullopt;
}

std::unique_ptr<Renderer> Renderer::createOffscreen(TextureCache& cache, Size pixels, DrawBackend backend) {
    int w = static_cast<int>(std::lround(pixels.width)), h = static_cast<int>(std::lround(pixels.height));
    // Tested after rounding: a side of 0.4 becomes 0 and is refused, while 0.5 becomes 1.
    if (w <= 0 || h <= 0) {
        COVE_ERROR(kTag, "offscreen size %dx%d is empty", w, h);
        return nullptr;
    }
    auto canvas = backend == DrawBackend::Sdl ? makeSdlOffscreenCanvas(w, h) : makeSoftwareOffscreenCanvas(w, h);
    if (!canvas) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(cache, std::move(canvas), backend));
}

std::unique_ptr<Renderer> Renderer::createForWindow(SDL_Window* window, TextureCache& cache, BackendChoice choice,
                                                    ViewFit fit) {
    if (!window) return nullptr;
    // Asked of the device nodes and a child process: no GL context is made here to find out.
    SystemGpuProbe probe;
    bool gpu = chooseGpu(choice, probe);
    std::unique_ptr<Canvas> canvas;
    DrawBackend backend = DrawBackend::Sdl;
    if (gpu) {
        // A good probe is no promise: creation can still fail in this process, and the null canvas
        // then leads on to the software path below.
        canvas = makeSdlWindowCanvas(window, true, fit);
        if (!canvas) COVE_LOG(kTag, "no accelerated renderer; drawing in software");
    }
    if (!canvas) {
        backend = DrawBackend::Software;
        canvas = makeScaledWindowCanvas(window, fit);
    }
    if (!canvas) {
        // Last resort: SDL's own software renderer may still manage where the surface would not.
        backend = DrawBackend::Sdl;
        canvas = makeSdlWindowCanvas(window, false, fit);
    }
    if (!canvas) {
        COVE_ERROR(kTag, "no way to draw into the window");
        return nullptr;
    }
    COVE_LOG(kTag, "drawing %s",
             backend == DrawBackend::Software ? "with the software compositor" : "through SDL's renderer");
    auto renderer = std::unique_ptr<Renderer>(new Renderer(cache, std::move(canvas), backend));
    renderer->window_ = true;
    return renderer;
}

Renderer::Renderer(TextureCache& cache, std::unique_ptr<Canvas> canvas, DrawBackend backend)
    : cache_(cache), canvas_(std::move(canvas)), backend_(backend) {}

Renderer::~Renderer() = default;

Size Renderer::pixels() const { return {static_cast<float>(canvas_->width()), static_cast<float>(canvas_->height())}; }

void Renderer::fitOutput() {
    const float sx = static_cast<float>(canvas_->width()) / kDesignSize.width;
    const float sy = static_cast<float>(canvas_->height()) / kDesignSize.height;
    // Design units (y up) onto output pixels (y down).
    worldToPixels_ = {sx, 0, 0, -sy, 0, kDesignSize.height * sy};
}

// Draws the held picture or the live tree first and the black cover last, so the cover darkens
// whichever was drawn.
void Renderer::drawFrame(Scene* scene, float coverAlpha) {
    canvas_->begin();
    fitOutput();
    const float w = static_cast<float>(canvas_->width()), h = static_cast<float>(canvas_->height());
    if (Texture* picture = heldPicture(scene)) {
        // Stretched over the output; at the size it was drawn, a plain copy of that frame.
        CanvasQuad q;
        q.local = Rect(0, 0, w, h);
        // This rect is in output pixels, whose y runs down, so v is 0 at y 0; a sprite's y runs
        // up, and drawSprite() puts the larger v there.
        q.uv = {0, 1, 0, 1};
        q.texture = picture;
        canvas_->quad(q);
    } else if (scene) {
        drawTree(scene);
    }
    if (coverAlpha > 0) {
        CanvasQuad cover;
        cover.local = Rect(0, 0, w, h);
        // The cap at 1 keeps the result inside a byte; 0.5 gives 127.5, rounded to 128.
        cover.color = {0, 0, 0, static_cast<std::uint8_t>(std::lround(std::min(coverAlpha, 1.0f) * 255))};
        canvas_->quad(cover);
    }
    canvas_->end();
}

void Renderer::drawTree(Scene* scene) {
    drawList_.clear();
    scene->visitInDrawOrder([this](Node* n) { drawList_.push_back(n); }, true);
    // Most scenes never set a global z; skip the sort then.
    float z0 = drawList_.empty() ? 0 : drawList_.front()->globalZOrder();
    bool mixed = std::any_of(drawList_.begin(), drawList_.end(), [z0](Node* n) { return n->globalZOrder() != z0; });
    // The sort is stable so that nodes of equal global z keep the scene's own order: z values 0,
    // 1, 0 come out as first, third, second.
    if (mixed)
        std::stable_sort(drawList_.begin(), drawList_.end(),
                         [](Node* a, Node* b) { return a->globalZOrder() < b->globalZOrder(); });
    for (Node* n : drawList_) drawNode(n);
    // The list holds bare pointers, so none are kept past the drawing; the vector's storage serves
    // the next one.
    drawList_.clear();
}

namespace {
// Lets every sprite, bar and emitter under `n` drop the texture it was drawn with. A picture made
// in code has no file to come back from, so it stays.
void dropTextures(Node* n) {
    if (auto* s = dynamic_cast<Sprite*>(n); s && !s->showsMadeImage()) s->setTextureHandle(nullptr);
    // A bar's sprite is not in the tree, so the walk over the children would miss it.
    if (auto* b = dynamic_cast<ProgressBar*>(n); b && b->sprite() && !b->sprite()->showsMadeImage())
        b->sprite()->setTextureHandle(nullptr);
    if (auto* e = dynamic_cast<Emitter*>(n)) e->setTextureHandle(nullptr);
    for (const auto& c : n->children()) dropTextures(c.get());
}
}  // namespace

// Draws the scene without showing it, copies the pixels out, and only then lets the textures go:
// if the copy fails, the scene can still be drawn live. A scene already held is not drawn again,
// as that would fetch back the textures it gave up.
bool Renderer::holdPicture(Scene* scene) {
    if (!scene) return false;
    if (heldPicture(scene)) return true;
    canvas_->beginUnshown();
    fitOutput();
    drawTree(scene);
    canvas_->endUnshown();
    std::vector<std::uint32_t> pixels;
    if (const std::uint32_t* bits = canvas_->bits()) {
        // The frame is in memory: one copy of it, without clearing the copy first.
        pixels.assign(bits,
                      bits + static_cast<std::size_t>(canvas_->width()) * static_cast<std::size_t>(canvas_->height()));
    } else if (!canvas_->read(pixels)) {
        return false;
    }
    // The weak reference does not keep the scene alive; once the scene is gone, the next lookup in
    // heldPicture() throws its picture away.
    held_.push_back(
        {Weak<Scene>(scene), make<Texture>("<held scene>", canvas_->width(), canvas_->height(), std::move(pixels))});
    dropTextures(scene);
    return true;
}

// Also sweeps out the pictures of scenes that no longer exist. Textures are not restored here:
// textureOf() fetches a sprite's again when it is next drawn.
void Renderer::dropPicture(Scene* scene) {
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [scene](const HeldPicture& h) { return !h.scene.get() || h.scene.get() == scene; }),
                held_.end());
}

Texture* Renderer::heldPicture(const Scene* scene) {
    if (held_.empty()) return nullptr;
    dropPicture(nullptr);  // only the gone ones
    for (const HeldPicture& h : held_)
        if (scene && h.scene.get() == scene) return h.picture.get();
    return nullptr;
}

void Renderer::quad(Texture* texture, const Affine& toWorld, const Rect& local, const QuadUV& uv, Color4 color,
                    bool additive) {
    CanvasQuad q;
    q.toPixels = worldToPixels_ * toWorld;
    q.local = local;
    q.uv = uv;
    q.color = color;
    q.texture = texture;
    q.additive = additive;
    canvas_->quad(q);
}

void Renderer::drawNode(Node* node) {
    // Returns before any texture is looked up, so an invisible sprite asks the cache for nothing.
    if (node->displayedOpacity() == 0) return;
    if (auto* s = dynamic_cast<Sprite*>(node)) return drawSprite(s);
    if (auto* l = dynamic_cast<ColorLayer*>(node)) return drawColorLayer(l);
    if (auto* b = dynamic_cast<ProgressBar*>(node)) return drawProgressBar(b);
    drawEmitter(node);
}

Texture* Renderer::textureOf(Sprite* sprite) {
    if (sprite->image().empty()) return nullptr;
    auto* t = dynamic_cast<Texture*>(sprite->textureHandle());
    // The handle kept on the sprite spares a cache lookup per draw, but counts only while its name
    // matches the image. A null from the cache is stored too, so the next draw asks again.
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
    if (!t || t->width() <= 0 || t->height() <= 0) return;
    Source src = sourceOf(sprite, t);
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    // v runs down from the image's top while the sprite's y runs up, so the bottom edge takes the
    // larger v. A 100 x 50 region at (0, 0) of a 200 x 100 image gives u 0 to 0.5, and v 0.5 at
    // the bottom, 0 at the top.
    QuadUV uv{src.x / tw, (src.x + src.w) / tw, (src.y + src.h) / th, src.y / th};
    if (sprite->flippedX()) std::swap(uv.uLeft, uv.uRight);
    if (sprite->flippedY()) std::swap(uv.vBottom, uv.vTop);
    quad(t, sprite->nodeToWorld(), Rect({0, 0}, cs), uv, nodeColor(sprite));
}

void Renderer::drawProgressBar(ProgressBar* bar) {
    Sprite* sprite = bar->sprite();
    Size cs = bar->contentSize();
    Rect vis = bar->visibleRect();
    if (!sprite || cs.width <= 0 || cs.height <= 0 || vis.size.width <= 0 || vis.size.height <= 0) return;
    Texture* t = textureOf(sprite);
    if (!t || t->width() <= 0 || t->height() <= 0) return;

    // The visible rectangle, as fractions of the bar, picks the same fractions of the sprite's source.
    float fx0 = vis.minX() / cs.width, fx1 = vis.maxX() / cs.width;
    float fy0 = vis.minY() / cs.height, fy1 = vis.maxY() / cs.height;
    // Mirrors the fractions instead of swapping them: a bar showing its left quarter has 0 and
    // 0.25, and flipped it must take the picture's other end, 1 to 0.75. A swap would mirror the
    // wrong quarter.
    if (sprite->flippedX()) {
        fx0 = 1 - fx0;
        fx1 = 1 - fx1;
    }
    if (sprite->flippedY()) {
        fy0 = 1 - fy0;
        fy1 = 1 - fy1;
    }
    Source src = sourceOf(sprite, t);
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    // Fractions count up from the bar's bottom and v down from the image's top, hence 1 - fy. With
    // fy0 = 0 and fy1 = 0.5 the bar shows the lower half of its source.
    QuadUV uv{(src.x + fx0 * src.w) / tw, (src.x + fx1 * src.w) / tw, (src.y + (1 - fy0) * src.h) / th,
              (src.y + (1 - fy1) * src.h) / th};

    // The bar's sprite is not in the tree; its own tint and opacity still count.
    Color4 c = nodeColor(bar);
    Color3 sc = sprite->color();
    c = {mul8(c.r, sc.r), mul8(c.g, sc.g), mul8(c.b, sc.b), mul8(c.a, sprite->opacity())};
    // The rect is the visible part in the bar's own units, so the picture is cut off as the bar
    // empties, not squeezed.
    quad(t, bar->nodeToWorld(), vis, uv, c);
}

void Renderer::drawColorLayer(ColorLayer* layer) {
    Size cs = layer->contentSize();
    if (cs.width <= 0 || cs.height <= 0) return;
    // With no texture there is nothing for the uv to pick, so it is left at zero.
    quad(nullptr, layer->nodeToWorld(), Rect({0, 0}, cs), {0, 0, 0, 0}, nodeColor(layer));
}

bool Renderer::readPixels(std::vector<std::uint32_t>& out) { return canvas_->read(out); }

bool Renderer::readRgb(std::vector<std::uint8_t>& out) {
    const int w = canvas_->width(), h = canvas_->height();
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    return canvas_->readRows([&](int y, const std::uint32_t* in) {
        std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
        for (int x = 0; x < w; ++x, o += 3) {
            // A pixel 0xFF112233 becomes the bytes 11, 22, 33 in hex; the top byte is dropped.
            o[0] = static_cast<std::uint8_t>(in[x] >> 16);
            o[1] = static_cast<std::uint8_t>(in[x] >> 8);
            o[2] = static_cast<std::uint8_t>(in[x]);
        }
    });
}

}  // namespace cove
