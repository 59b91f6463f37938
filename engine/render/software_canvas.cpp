// Drawing in software: each textured quad goes through the affine transform from output pixels
// back to texels, drawn by our own span drawer (sprite_spans.h), row by row over just the pixels
// inside the picture; pixman fills the solid boxes, and composites pictures for a window whose
// pixels are in an order the span drawer does not write (each quad one composite, a large turned
// one in strips of rows).
//
// Quads are recorded during the frame and composited at its end. A busy offscreen frame is split
// into horizontal bands composited side by side on a few threads; each band has pixman objects of its
// own over the shared pixels, so the threads share nothing but memory they only read (the
// textures) or write apart (their rows).
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/sprite_spans.h"
#include "engine/render/texture_cache.h"

namespace cove {
namespace {
// Rows a turned quad is drawn in at a time, once its bounding box is this big: below, the
// compositor's setup for each strip costs more than the pixels it saves.
constexpr int kStripRows = 16;
constexpr double kStripsFromPixels = 160.0 * 160.0;
constexpr const char* kTag = "render";
// Bands (and threads, the main one included) a busy frame is split over.
constexpr int kBands = 4;
// A frame is busy when its quads cover this many frames' worth of pixels: below that, waking the
// helpers costs about what they would save.
constexpr double kBusyFrames = 1.5;
// Pictures this wide or tall are left to pixman: the span drawer's fixed-point steps stay in 32 bits below.
constexpr int kSpanTexels = 32768;

pixman_fixed_t fixed(double v) { return pixman_double_to_fixed(v); }
std::uint8_t mul8(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }
std::uint32_t argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

// One recorded drawing step, in whole-frame pixel coordinates.
struct Op {
    enum class Kind {
        Fill,    // `colour` over (or added to) the box
        Over,    // the source over the box, faded by the mask's alpha when `faded`
        Add,     // the source added, scaled per channel by the mask when `perChannel`, else by its alpha
        Tinted,  // the source over the box, its colour scaled per channel by the mask
    } kind = Kind::Fill;
    bool additive = false, faded = false, perChannel = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    pixman_color_t colour{};
    std::uint32_t mask = 0;           // 0xAARRGGBB of the solid mask
    std::uint32_t* texels = nullptr;  // premultiplied source; null: one white texel
    bool opaqueTexels = false;        // every texel's alpha is full
    bool spans = false;               // drawn by our own span drawer rather than by pixman
    int texW = 1, texH = 1;
    pixman_transform_t transform{};
};

// The span drawer's form of a textured step: the same blend with its mask spelled out per channel.
SpanQuad spanQuad(const Op& op) {
    static const std::uint32_t kWhite = 0xffffffffu;
    SpanQuad q;
    q.texels = op.texels ? op.texels : &kWhite;
    q.texW = op.texW;
    q.texH = op.texH;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) q.m[r][c] = op.transform.matrix[r][c];
    q.x0 = op.x0;
    q.x1 = op.x1;
    const std::uint32_t fade = (op.mask >> 24) * 0x01010101u;  // an alpha mask scales all four channels
    switch (op.kind) {
        case Op::Kind::Over:
            q.blend = op.faded ? SpanBlend::OverMasked : op.opaqueTexels ? SpanBlend::Copy : SpanBlend::Over;
            q.mask = fade;
            break;
        case Op::Kind::Add:
            q.blend = op.perChannel || op.faded ? SpanBlend::AddMasked : SpanBlend::Add;
            q.mask = op.perChannel ? op.mask : fade;
            break;
        case Op::Kind::Tinted:
            // Darkened by the texel's alpha times the fade, then the tinted texel added: the mask's
            // alpha is the fade.
            q.blend = SpanBlend::OverMasked;
            q.mask = op.mask;
            break;
        case Op::Kind::Fill: break;
    }
    return q;
}

// The pixman objects one band draws with: its rows of the frame, its masks, its source images.
class BandPainter {
public:
    // With `clip`, only the pixels inside its boxes (whole-frame pixels) are touched.
    BandPainter(pixman_format_code_t format, std::uint32_t* frame, int stride, int width, int y0, int y1,
                const std::vector<PixelBox>* clip = nullptr)
        : y0_(y0), y1_(y1), frame_(frame), stride_(stride) {
        rows_ = pixman_image_create_bits(format, width, y1 - y0,
                                         reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(frame) +
                                                                          static_cast<std::ptrdiff_t>(y0) * stride),
                                         stride);
        if (clip && rows_) {
            // pixman keeps to the region itself; the span drawer is given its rectangles, which
            // the region makes disjoint, so no pixel is blended twice where two boxes overlap.
            std::vector<pixman_box32_t> boxes;
            for (const PixelBox& b : *clip) boxes.push_back({b.x0, b.y0 - y0, b.x1, b.y1 - y0});
            pixman_region32_t region;
            pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
            pixman_image_set_clip_region32(rows_, &region);
            int n = 0;
            const pixman_box32_t* rects = pixman_region32_rectangles(&region, &n);
            for (int i = 0; i < n; ++i)
                clipRects_.push_back({rects[i].x1, rects[i].y1 + y0, rects[i].x2, rects[i].y2 + y0});
            pixman_region32_fini(&region);
            clipped_ = true;
        }
        fade_ = solid(false);
        tint_ = solid(true);
    }
    ~BandPainter() {
        for (auto& [bits, image] : sources_) pixman_image_unref(image);
        pixman_image_unref(fade_);
        pixman_image_unref(tint_);
        if (rows_) pixman_image_unref(rows_);
    }
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    void clear(int width) { clearRows(width, y0_, y1_); }

    // Whether `op`, drawn first, may clear the band as it draws: an opaque picture copied.
    static bool clearsAsItDraws(const Op& op) { return op.spans && spanQuad(op).blend == SpanBlend::Copy; }

    // Clears the band (or its boxes) and draws `op` (clearsAsItDraws) in one pass over the rows it covers.
    void clearAndDraw(const Op& op, int width) {
        if (clipped_) {
            const SpanQuad whole = spanQuad(op);
            for (const PixelBox& b : clipRects_) {
                const int t = std::max(b.y0, y0_), u = std::min(b.y1, y1_);
                if (t >= u) continue;
                const int x0 = std::max(whole.x0, b.x0), x1 = std::min(whole.x1, b.x1);
                const int from = std::max(t, op.y0), to = std::min(u, op.y1);
                if (x0 >= x1 || from >= to) {
                    clearBox(b.x0, t, b.x1, u);
                    continue;
                }
                clearBox(b.x0, t, b.x1, from);
                clearBox(b.x0, to, b.x1, u);
                SpanQuad q = whole;
                q.x0 = x0;
                q.x1 = x1;
                q.clearFrom = b.x0;
                q.clearWidth = b.x1;
                drawSpanQuad(q, frame_, stride_, from, to);
            }
            return;
        }
        const int top = std::max(op.y0, y0_), bottom = std::min(op.y1, y1_);
        if (top >= bottom) return clear(width);
        clearRows(width, y0_, top);
        clearRows(width, bottom, y1_);
        SpanQuad q = spanQuad(op);
        q.clearWidth = width;
        drawSpanQuad(q, frame_, stride_, top, bottom);
    }

    void paint(const Op& op) {
        const int top = std::max(op.y0, y0_), bottom = std::min(op.y1, y1_);
        if (top >= bottom) return;
        if (op.kind == Op::Kind::Fill) {
            pixman_box32_t box{op.x0, top - y0_, op.x1, bottom - y0_};
            pixman_color_t colour = op.colour;
            pixman_image_fill_boxes(op.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, rows_, &colour, 1, &box);
            return;
        }
        if (op.spans) {
            if (!clipped_) {
                drawSpanQuad(spanQuad(op), frame_, stride_, top, bottom);
                return;
            }
            const SpanQuad whole = spanQuad(op);
            for (const PixelBox& b : clipRects_) {
                const int x0 = std::max(whole.x0, b.x0), x1 = std::min(whole.x1, b.x1);
                const int t = std::max(top, b.y0), u = std::min(bottom, b.y1);
                if (x0 >= x1 || t >= u) continue;
                SpanQuad q = whole;
                q.x0 = x0;
                q.x1 = x1;
                drawSpanQuad(q, frame_, stride_, t, u);
            }
            return;
        }
        pixman_image_t* src = source(op);
        pixman_transform_t t = op.transform;
        pixman_image_set_transform(src, &t);
        const int w = op.x1 - op.x0, h = bottom - top;
        // The transform takes whole-frame pixels; the band's rows start at y0_.
        auto composite = [&](pixman_op_t pop, pixman_image_t* mask) {
            pixman_image_composite32(pop, src, mask, rows_, op.x0, top, 0, 0, op.x0, top - y0_, w, h);
        };
        switch (op.kind) {
            case Op::Kind::Over: composite(PIXMAN_OP_OVER, op.faded ? with(fade_, op.mask) : nullptr); break;
            case Op::Kind::Add:
                composite(PIXMAN_OP_ADD, op.perChannel ? with(tint_, op.mask)
                                         : op.faded    ? with(fade_, op.mask)
                                                       : nullptr);
                break;
            case Op::Kind::Tinted:
                // A tinted texel darkens by its own alpha but adds its colour tinted: OVER in two steps.
                composite(PIXMAN_OP_OUT_REVERSE, with(fade_, op.mask & 0xff000000u));
                composite(PIXMAN_OP_ADD, with(tint_, op.mask));
                break;
            case Op::Kind::Fill: break;
        }
    }

private:
    // Opaque black over columns x0..x1-1 of rows y0..y1-1, as the span drawer clears.
    void clearBox(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(frame_) + y * stride_);
            std::fill(row + x0, row + x1, 0xff000000u);
        }
    }
    void clearRows(int width, int from, int to) {
        if (from >= to) return;
        pixman_color_t black{0, 0, 0, 0xffff};
        pixman_box32_t rows{0, from - y0_, width, to - y0_};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, rows_, &black, 1, &rows);
    }

    // A 1 x 1 repeating image is a solid colour to pixman; its one pixel is rewritten before each use.
    pixman_image_t* solid(bool perChannel) {
        auto& pixel = perChannel ? tintPixel_ : fadePixel_;
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &pixel, 4);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NORMAL);
        pixman_image_set_component_alpha(image, perChannel);
        return image;
    }
    pixman_image_t* with(pixman_image_t* mask, std::uint32_t colour) {
        (mask == tint_ ? tintPixel_ : fadePixel_) = colour;
        return mask;
    }
    pixman_image_t* source(const Op& op) {
        std::uint32_t* bits = op.texels ? op.texels : &white_;
        auto it = sources_.find(bits);
        if (it != sources_.end()) return it->second;
        // An opaque picture is given as one without alpha: unfaded and wholly inside it, pixman then
        // copies it instead of blending (the same pixels, as each texel's alpha is full).
        pixman_image_t* image = pixman_image_create_bits(op.opaqueTexels ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, op.texW,
                                                         op.texH, bits, op.texW * 4);
        // Nearest texels, in windows too: smoothing costs twice the drawing time on the main menu, and
        // a window near the design size shows little of it. (One white texel smoothed would also fade
        // towards its own edges across the whole quad.)
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
        sources_.emplace(bits, image);
        return image;
    }

    int y0_, y1_;
    bool clipped_ = false;
    std::vector<PixelBox> clipRects_;  // disjoint, whole-frame pixels
    std::uint32_t* frame_;
    std::ptrdiff_t stride_;
    pixman_image_t* rows_ = nullptr;
    std::uint32_t fadePixel_ = 0, tintPixel_ = 0, white_ = 0xffffffffu;
    pixman_image_t* fade_ = nullptr;
    pixman_image_t* tint_ = nullptr;
    std::unordered_map<std::uint32_t*, pixman_image_t*> sources_;
};

class SoftwareCanvas final : public Canvas {
public:
    // Offscreen: a frame of its own. Window: the window's surface, fetched at each frame.
    SoftwareCanvas(int w, int h, SDL_Window* window, std::uint32_t* pixels = nullptr, int stride = 0)
        : window_(window), width_(w), height_(h) {
        if (pixels) {
            frame_ = pixels;
            stride_ = stride;
            ok_ = true;
        } else if (!window) {
            own_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff000000u);
            frame_ = own_.data();
            stride_ = w * 4;
            ok_ = true;
        }
        // Offscreen frames are waited for (a test, a script's screenshot), so bands pay there. A
        // window draws well inside its frame time on one thread, and the helpers' waking would
        // only add to the CPU it takes.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        bands_ = window ? 1 : static_cast<int>(std::min<unsigned>(kBands, cores));
    }
    ~SoftwareCanvas() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }
    bool ok() const { return ok_; }

    void begin() override;
    void quad(const CanvasQuad& q) override;
    void end() override;
    void endUnshown() override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool read(std::vector<std::uint32_t>& out) override;
    bool readRows(const std::function<void(int y, const std::uint32_t* row)>& take) override {
        if (window_) return Canvas::readRows(take);  // the window's own format: converted whole
        if (!ok_ || width_ <= 0 || height_ <= 0) return false;
        for (int y = 0; y < height_; ++y)
            take(y, reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(frame_) +
                                                           static_cast<std::ptrdiff_t>(y) * stride_));
        return true;
    }
    void limitThreads(int threads) override { limit_ = std::max(1, threads); }
    const std::uint32_t* bits() const override { return own_.empty() ? nullptr : own_.data(); }
    bool endPartial(const std::vector<PixelBox>& boxes) override;

private:
    bool attachWindowSurface();
    void paintBand(int band, int bands);
    void helperLoop(int band);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // window only: where the frame is drawn; SDL owns it
    std::vector<std::uint32_t> own_;  // offscreen on a frame of its own only
    std::uint32_t* frame_ = nullptr;
    int stride_ = 0;
    pixman_format_code_t format_ = PIXMAN_a8r8g8b8;
    bool spansDrawable_ = true;  // the frame's pixels are 0xAARRGGBB or 0xXXRRGGBB, as the span drawer's
    bool ok_ = false;
    int width_ = 0, height_ = 0;

    std::vector<Op> ops_;
    double coverage_ = 0;  // pixels the frame's quads cover

    // Helpers paint bands 1.. of a busy frame while the main thread paints band 0.
    int bands_ = 1;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    unsigned long generation_ = 0;
    int activeBands_ = 1, pending_ = 0;
    int limit_ = kBands;
    bool stopping_ = false;
    const std::vector<PixelBox>* clip_ = nullptr;  // during endPartial()
};

// The window's surface is drawn on directly and shown with one update: no copy of the frame.
bool SoftwareCanvas::attachWindowSurface() {
    // Left to itself SDL may put its own GL texture under the surface, which is what we avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) {
        COVE_ERROR(kTag, "no window surface: %s", SDL_GetError());
        return ok_ = false;
    }
    if (s == surface_ && s->w == width_ && s->h == height_ && ok_) return true;
    surface_ = s;
    width_ = s->w;
    height_ = s->h;
    switch (s->format->format) {
        case SDL_PIXELFORMAT_ARGB8888: format_ = PIXMAN_a8r8g8b8; break;
        case SDL_PIXELFORMAT_RGB888: format_ = PIXMAN_x8r8g8b8; break;
        case SDL_PIXELFORMAT_ABGR8888: format_ = PIXMAN_a8b8g8r8; break;
        case SDL_PIXELFORMAT_BGR888: format_ = PIXMAN_x8b8g8r8; break;
        default:
            COVE_ERROR(kTag, "window surface format %s is not drawable", SDL_GetPixelFormatName(s->format->format));
            return ok_ = false;
    }
    spansDrawable_ = format_ == PIXMAN_a8r8g8b8 || format_ == PIXMAN_x8r8g8b8;
    frame_ = static_cast<std::uint32_t*>(s->pixels);
    stride_ = s->pitch;
    return ok_ = true;
}

void SoftwareCanvas::begin() {
    ops_.clear();
    coverage_ = 0;
    if (window_) attachWindowSurface();
}

void SoftwareCanvas::quad(const CanvasQuad& q) {
    if (!ok_ || q.color.a == 0) return;
    const Rect& local = q.local;
    if (local.size.width <= 0 || local.size.height <= 0) return;
    const Affine& m = q.toPixels;
    Rect box = m.apply(local);
    constexpr float kFlat = 1e-6f;
    const bool upright = std::fabs(m.b) <= kFlat && std::fabs(m.c) <= kFlat;

    // A pixel is drawn when its centre is inside the quad; an upright quad's edges snap to the
    // nearest pixel boundary, which is the same rule.
    Op op;
    if (upright) {
        op.x0 = static_cast<int>(std::lround(box.minX()));
        op.x1 = static_cast<int>(std::lround(box.maxX()));
        op.y0 = static_cast<int>(std::lround(box.minY()));
        op.y1 = static_cast<int>(std::lround(box.maxY()));
    } else {
        op.x0 = static_cast<int>(std::floor(box.minX()));
        op.x1 = static_cast<int>(std::ceil(box.maxX()));
        op.y0 = static_cast<int>(std::floor(box.minY()));
        op.y1 = static_cast<int>(std::ceil(box.maxY()));
    }
    op.x0 = std::max(op.x0, 0);
    op.y0 = std::max(op.y0, 0);
    op.x1 = std::min(op.x1, width_);
    op.y1 = std::min(op.y1, height_);
    if (op.x0 >= op.x1 || op.y0 >= op.y1) return;

    const Color4& c = q.color;
    op.additive = q.additive;
    double quadPixels = 0;  // pixels inside the quad itself
    if (!q.texture && upright) {
        auto wide = [](unsigned v) { return static_cast<std::uint16_t>(v * 257); };
        op.kind = Op::Kind::Fill;
        op.colour = {wide(mul8(c.r, c.a)), wide(mul8(c.g, c.a)), wide(mul8(c.b, c.a)), wide(c.a)};
    } else {
        double tw = 1, th = 1;
        QuadUV uv{0, 1, 1, 0};
        if (q.texture) {
            // Pixman only reads a source, though its images take writable pixels.
            op.texels = const_cast<std::uint32_t*>(q.texture->premultiplied());
            if (!op.texels) return;
            op.opaqueTexels = q.texture->opaque();
            op.texW = q.texture->width();
            op.texH = q.texture->height();
            tw = op.texW;
            th = op.texH;
            uv = q.uv;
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
        pixman_transform_t& t = op.transform;
        t.matrix[0][0] = fixed(su * ia);
        t.matrix[0][1] = fixed(su * ic);
        t.matrix[0][2] = fixed(su * itx + tu);
        t.matrix[1][0] = fixed(sv * ib);
        t.matrix[1][1] = fixed(sv * id);
        t.matrix[1][2] = fixed(sv * ity + tv);
        t.matrix[2][2] = pixman_fixed_1;

        const bool white = c.r == 255 && c.g == 255 && c.b == 255;
        op.faded = c.a != 255;
        if (q.additive) {
            // Added light: the tint and fade scale the premultiplied texel, each channel on its own.
            op.kind = Op::Kind::Add;
            op.perChannel = !white;
            op.mask = white ? argb(c.a, 0, 0, 0) : argb(c.a, mul8(c.r, c.a), mul8(c.g, c.a), mul8(c.b, c.a));
        } else if (white) {
            op.kind = Op::Kind::Over;
            op.mask = argb(c.a, 0, 0, 0);
        } else {
            op.kind = Op::Kind::Tinted;
            op.mask = argb(c.a, mul8(c.r, c.a), mul8(c.g, c.a), mul8(c.b, c.a));
        }
        // Pictures go to the span drawer: turned and scaled ones, which pixman fetches a pixel at
        // a time, and upright ones too, which it blends more slowly (0.87 -> 0.58 ms for 60
        // faded props of 100 x 100 on one thread). Pixman keeps the fills.
        op.spans = spansDrawable_ && op.texW < kSpanTexels && op.texH < kSpanTexels;
        quadPixels = std::fabs(det) * lw * lh;
    }
    const double boxPixels = static_cast<double>(op.x1 - op.x0) * (op.y1 - op.y0);
    if (op.spans) {
        coverage_ += std::min(boxPixels, quadPixels);
        ops_.push_back(op);
        return;
    }
    if (upright || boxPixels < kStripsFromPixels) {
        coverage_ += boxPixels;
        ops_.push_back(op);
        return;
    }
    // A turned quad fills only part of its bounding box; the rest would be fetched as nothing and
    // blended for nothing. It is drawn in strips of rows, each as wide as the quad is there.
    const Vec2 corners[4] = {m.apply(Vec2{local.minX(), local.minY()}), m.apply(Vec2{local.maxX(), local.minY()}),
                             m.apply(Vec2{local.maxX(), local.maxY()}), m.apply(Vec2{local.minX(), local.maxY()})};
    for (int y0 = op.y0; y0 < op.y1; y0 += kStripRows) {
        const int y1 = std::min(y0 + kStripRows, op.y1);
        double lo = 1e30, hi = -1e30;
        auto take = [&](double x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        };
        for (int i = 0; i < 4; ++i) {
            const Vec2 from = corners[i], to = corners[(i + 1) % 4];
            if (from.y >= y0 && from.y <= y1) take(from.x);
            // Where the edge crosses the strip's top and bottom lines.
            for (const double line : {static_cast<double>(y0), static_cast<double>(y1)})
                if ((from.y - line) * (to.y - line) < 0)
                    take(from.x + (to.x - from.x) * (line - from.y) / (to.y - from.y));
        }
        if (lo > hi) continue;
        Op strip = op;
        strip.y0 = y0;
        strip.y1 = y1;
        // A pixel either side to spare: whatever the strip leaves out must be outside the quad.
        strip.x0 = std::max(op.x0, static_cast<int>(std::floor(lo)) - 1);
        strip.x1 = std::min(op.x1, static_cast<int>(std::ceil(hi)) + 1);
        if (strip.x0 >= strip.x1) continue;
        coverage_ += static_cast<double>(strip.x1 - strip.x0) * (y1 - y0);
        ops_.push_back(strip);
    }
}

void SoftwareCanvas::paintBand(int band, int bands) {
    const int y0 = height_ * band / bands, y1 = height_ * (band + 1) / bands;
    if (y0 >= y1) return;
    BandPainter painter(format_, frame_, stride_, width_, y0, y1, clip_);
    // A backdrop drawn first clears the rows it covers as it copies them: one pass, not two.
    std::size_t next = 0;
    if (!ops_.empty() && BandPainter::clearsAsItDraws(ops_[0])) {
        painter.clearAndDraw(ops_[0], width_);
        next = 1;
    } else {
        painter.clear(width_);
    }
    for (; next < ops_.size(); ++next) painter.paint(ops_[next]);
}

void SoftwareCanvas::helperLoop(int band) {
    unsigned long seen = 0;
    for (;;) {
        int bands = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            bands = activeBands_;
        }
        if (band < bands) paintBand(band, bands);
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        finished_.notify_one();
    }
}

void SoftwareCanvas::end() {
    endUnshown();
    if (ok_ && window_) timedPresent([this] { SDL_UpdateWindowSurface(window_); });
}

void SoftwareCanvas::endUnshown() {
    if (!ok_) return;
    const double framePixels = static_cast<double>(width_) * height_;
    const int bands = coverage_ > kBusyFrames * framePixels ? std::min(bands_, limit_) : 1;
    if (bands > 1) {
        for (int b = static_cast<int>(helpers_.size()) + 1; b < bands; ++b)
            helpers_.emplace_back([this, b] { helperLoop(b); });
        {
            std::lock_guard lock(mutex_);
            activeBands_ = bands;
            pending_ = static_cast<int>(helpers_.size());
            ++generation_;
        }
        wake_.notify_all();
        paintBand(0, bands);
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return pending_ == 0; });
    } else {
        paintBand(0, 1);
    }
    ops_.clear();
}

bool SoftwareCanvas::endPartial(const std::vector<PixelBox>& boxes) {
    if (window_ || boxes.empty()) {
        ops_.clear();
        return !window_;
    }
    clip_ = &boxes;
    endUnshown();
    clip_ = nullptr;
    return true;
}

bool SoftwareCanvas::read(std::vector<std::uint32_t>& out) {
    if (!ok_ || width_ <= 0 || height_ <= 0) return false;
    out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    if (!window_) {
        for (int y = 0; y < height_; ++y)
            std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                        reinterpret_cast<const std::uint8_t*>(frame_) + static_cast<std::ptrdiff_t>(y) * stride_,
                        static_cast<std::size_t>(width_) * 4);
        return true;
    }
    // Whatever the window's own format, hand the frame out as opaque 0xAARRGGBB.
    pixman_image_t* from = pixman_image_create_bits(format_, width_, height_, frame_, stride_);
    pixman_image_t* copy = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_, out.data(), width_ * 4);
    if (from && copy) pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, copy, 0, 0, 0, 0, 0, 0, width_, height_);
    if (from) pixman_image_unref(from);
    if (copy) pixman_image_unref(copy);
    for (std::uint32_t& p : out) p |= 0xff000000u;
    return from && copy;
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

std::unique_ptr<Canvas> makeSoftwareCanvasOn(std::uint32_t* pixels, int w, int h, int stride) {
    if (!pixels || w <= 0 || h <= 0 || stride < w * 4) return nullptr;
    return std::make_unique<SoftwareCanvas>(w, h, nullptr, pixels, stride);
}

std::unique_ptr<Canvas> makeSoftwareWindowCanvas(SDL_Window* window) {
    auto c = std::make_unique<SoftwareCanvas>(0, 0, window);
    c->begin();  // attaches the surface, so a window that cannot give one is refused now
    if (!c->ok()) return nullptr;
    return c;
}

}  // namespace cove
