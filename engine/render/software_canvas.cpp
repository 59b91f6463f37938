// Drawing in software with pixman: each quad is one composite of its texture through the affine
// transform from output pixels back to texels, so rotated, scaled and skewed sprites cost about
// what upright ones do, and upright copies take pixman's SIMD paths.
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/texture_cache.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";

pixman_fixed_t fixed(double v) { return pixman_double_to_fixed(v); }

// A 1 x 1 repeating image is a solid colour to pixman; its one pixel is rewritten before each use.
struct SolidMask {
    std::uint32_t pixel = 0;
    pixman_image_t* image = nullptr;
    explicit SolidMask(bool perChannel) {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &pixel, 4);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NORMAL);
        pixman_image_set_component_alpha(image, perChannel);
    }
    ~SolidMask() { pixman_image_unref(image); }
    SolidMask(const SolidMask&) = delete;
    SolidMask& operator=(const SolidMask&) = delete;
    pixman_image_t* with(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        pixel = (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
        return image;
    }
};

std::uint8_t mul8(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

class SoftwareCanvas final : public Canvas {
public:
    // Offscreen: a frame of its own. Window: the window's surface, fetched at each frame.
    SoftwareCanvas(int w, int h, SDL_Window* window) : window_(window), width_(w), height_(h) {
        if (!window) {
            own_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff000000u);
            target_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, own_.data(), w * 4);
        }
        white_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &whiteTexel_, 4);
    }
    ~SoftwareCanvas() override {
        if (target_) pixman_image_unref(target_);
        pixman_image_unref(white_);
    }
    bool ok() const { return window_ || target_; }

    void begin() override;
    void quad(const CanvasQuad& q) override;
    void end() override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool read(std::vector<std::uint32_t>& out) override;

private:
    bool attachWindowSurface();
    void fill(const CanvasQuad& q, int x0, int y0, int x1, int y1);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // window only: where the frame is drawn; SDL owns it
    std::vector<std::uint32_t> own_;  // offscreen only
    pixman_image_t* target_ = nullptr;
    int width_ = 0, height_ = 0;
    std::uint32_t whiteTexel_ = 0xffffffffu;
    pixman_image_t* white_ = nullptr;  // the texture of a solid quad that is turned or skewed
    SolidMask fade_{false}, tint_{true};
};

// The window's surface is drawn on directly and shown with one update: no copy of the frame.
bool SoftwareCanvas::attachWindowSurface() {
    // Left to itself SDL may put its own GL texture under the surface, which is what we avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) {
        COVE_ERROR(kTag, "no window surface: %s", SDL_GetError());
        return false;
    }
    if (s == surface_ && s->w == width_ && s->h == height_ && target_) return true;
    if (target_) pixman_image_unref(target_);
    target_ = nullptr;
    surface_ = s;
    width_ = s->w;
    height_ = s->h;
    pixman_format_code_t format;
    switch (s->format->format) {
        case SDL_PIXELFORMAT_ARGB8888: format = PIXMAN_a8r8g8b8; break;
        case SDL_PIXELFORMAT_RGB888: format = PIXMAN_x8r8g8b8; break;
        case SDL_PIXELFORMAT_ABGR8888: format = PIXMAN_a8b8g8r8; break;
        case SDL_PIXELFORMAT_BGR888: format = PIXMAN_x8b8g8r8; break;
        case SDL_PIXELFORMAT_RGB565: format = PIXMAN_r5g6b5; break;
        default:
            COVE_ERROR(kTag, "window surface format %s is not drawable", SDL_GetPixelFormatName(s->format->format));
            return false;
    }
    target_ = pixman_image_create_bits(format, s->w, s->h, static_cast<std::uint32_t*>(s->pixels), s->pitch);
    return target_ != nullptr;
}

void SoftwareCanvas::begin() {
    if (window_ && !attachWindowSurface()) return;
    if (!target_) return;
    pixman_color_t black{0, 0, 0, 0xffff};
    pixman_box32_t all{0, 0, width_, height_};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, target_, &black, 1, &all);
}

void SoftwareCanvas::end() {
    if (window_ && target_) SDL_UpdateWindowSurface(window_);
}

void SoftwareCanvas::fill(const CanvasQuad& q, int x0, int y0, int x1, int y1) {
    const Color4& c = q.color;
    auto wide = [](unsigned v) { return static_cast<std::uint16_t>(v * 257); };
    pixman_color_t colour{wide(mul8(c.r, c.a)), wide(mul8(c.g, c.a)), wide(mul8(c.b, c.a)), wide(c.a)};
    pixman_box32_t box{x0, y0, x1, y1};
    pixman_image_fill_boxes(q.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, target_, &colour, 1, &box);
}

void SoftwareCanvas::quad(const CanvasQuad& q) {
    if (!target_ || q.color.a == 0) return;
    const Rect& local = q.local;
    if (local.size.width <= 0 || local.size.height <= 0) return;
    const Affine& m = q.toPixels;
    Rect box = m.apply(local);
    constexpr float kFlat = 1e-6f;
    const bool upright = std::fabs(m.b) <= kFlat && std::fabs(m.c) <= kFlat;

    // A pixel is drawn when its centre is inside the quad; an upright quad's edges snap to the
    // nearest pixel boundary, which is the same rule.
    int x0, y0, x1, y1;
    if (upright) {
        x0 = static_cast<int>(std::lround(box.minX()));
        x1 = static_cast<int>(std::lround(box.maxX()));
        y0 = static_cast<int>(std::lround(box.minY()));
        y1 = static_cast<int>(std::lround(box.maxY()));
    } else {
        x0 = static_cast<int>(std::floor(box.minX()));
        x1 = static_cast<int>(std::ceil(box.maxX()));
        y0 = static_cast<int>(std::floor(box.minY()));
        y1 = static_cast<int>(std::ceil(box.maxY()));
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1) return;

    if (!q.texture && upright) return fill(q, x0, y0, x1, y1);

    pixman_image_t* src = white_;
    double tw = 1, th = 1;
    QuadUV uv = q.uv;
    if (q.texture) {
        src = q.texture->premultiplied();
        if (!src) return;
        tw = q.texture->width();
        th = q.texture->height();
    } else {
        uv = {0, 1, 1, 0};
    }

    // Texels from local units: the local rectangle's corners land on the corners of the UV box.
    const double lw = local.size.width, lh = local.size.height;
    const double su = (uv.uRight - uv.uLeft) * tw / lw, sv = (uv.vTop - uv.vBottom) * th / lh;
    const double tu = uv.uLeft * tw - local.minX() * su, tv = uv.vBottom * th - local.minY() * sv;
    // Local units from output pixels: the inverse of `m`, in double so large frames keep their precision.
    const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    if (std::fabs(det) < 1e-12) return;
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double itx = (static_cast<double>(m.c) * m.ty - static_cast<double>(m.d) * m.tx) / det;
    const double ity = (static_cast<double>(m.b) * m.tx - static_cast<double>(m.a) * m.ty) / det;
    // texel = S * (inverse * pixel): rows of the 3 x 3 matrix pixman wants, column vectors.
    pixman_transform_t t{};
    t.matrix[0][0] = fixed(su * ia);
    t.matrix[0][1] = fixed(su * ic);
    t.matrix[0][2] = fixed(su * itx + tu);
    t.matrix[1][0] = fixed(sv * ib);
    t.matrix[1][1] = fixed(sv * id);
    t.matrix[1][2] = fixed(sv * ity + tv);
    t.matrix[2][2] = pixman_fixed_1;
    pixman_image_set_transform(src, &t);
    // Nearest texels, in windows too: smoothing costs twice the drawing time on the main menu, and
    // a window near the design size shows little of it.
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);

    const Color4& c = q.color;
    const bool white = c.r == 255 && c.g == 255 && c.b == 255;
    const int w = x1 - x0, h = y1 - y0;
    auto composite = [&](pixman_op_t op, pixman_image_t* mask) {
        pixman_image_composite32(op, src, mask, target_, x0, y0, 0, 0, x0, y0, w, h);
    };
    if (q.additive) {
        // Added light: the tint and fade scale the premultiplied texel, each channel on its own.
        if (white) composite(PIXMAN_OP_ADD, c.a == 255 ? nullptr : fade_.with(c.a, 0, 0, 0));
        else composite(PIXMAN_OP_ADD, tint_.with(c.a, mul8(c.r, c.a), mul8(c.g, c.a), mul8(c.b, c.a)));
    } else if (white) {
        composite(PIXMAN_OP_OVER, c.a == 255 ? nullptr : fade_.with(c.a, 0, 0, 0));
    } else {
        // A tinted texel darkens by its own alpha but adds its colour tinted: OVER in two steps.
        composite(PIXMAN_OP_OUT_REVERSE, fade_.with(c.a, 0, 0, 0));
        composite(PIXMAN_OP_ADD, tint_.with(c.a, mul8(c.r, c.a), mul8(c.g, c.a), mul8(c.b, c.a)));
    }
    pixman_image_set_transform(src, nullptr);
}

bool SoftwareCanvas::read(std::vector<std::uint32_t>& out) {
    if (!target_ || width_ <= 0 || height_ <= 0) return false;
    out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    if (!window_) {
        std::memcpy(out.data(), own_.data(), out.size() * 4);
        return true;
    }
    // Whatever the window's own format, hand the frame out as opaque 0xAARRGGBB.
    pixman_image_t* copy = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_, out.data(), width_ * 4);
    if (!copy) return false;
    pixman_image_composite32(PIXMAN_OP_SRC, target_, nullptr, copy, 0, 0, 0, 0, 0, 0, width_, height_);
    pixman_image_unref(copy);
    for (std::uint32_t& p : out) p |= 0xff000000u;
    return true;
}
}  // namespace

std::unique_ptr<Canvas> makeSoftwareOffscreenCanvas(int w, int h) {
    auto c = std::make_unique<SoftwareCanvas>(w, h, nullptr);
    if (!c->ok()) {
        COVE_ERROR(kTag, "offscreen frame %dx%d failed", w, h);
        return nullptr;
    }
    return c;
}

std::unique_ptr<Canvas> makeSoftwareWindowCanvas(SDL_Window* window) {
    auto c = std::make_unique<SoftwareCanvas>(0, 0, window);
    c->begin();  // attaches the surface, so a window that cannot give one is refused now
    int w = c->width();
    if (w <= 0) return nullptr;
    return c;
}

}  // namespace cove
