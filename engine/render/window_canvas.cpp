// The software compositor in a window. Frames are composed on a frame of their own at about the
// design size, whatever the window's size, and scaled once into the window's surface, in the
// design's shape with black bars where the window has another. The composed frame stays between
// frames, so a frame that draws just what the last one drew is neither painted nor shown again,
// and one that changes in a few places (a blinking eye, a sparkle) is painted, scaled and shown
// only there: an idle screen costs next to nothing, and a big window little more than a small one.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/texture_cache.h"

namespace cove {
namespace {
constexpr const char* kTag = "render";
// A picture up to this much over the design size on each axis is composed at its own size.
constexpr float kRoom = 1.2f;
// Changes over more than this share of the frame are painted as one whole frame.
constexpr double kWholeShare = 0.85;
// At most this many separate places are painted; more are merged into their neighbours.
constexpr std::size_t kMaxBoxes = 16;
// How far ahead a quad is looked for where the last frame's quads and this one's part.
constexpr std::size_t kLookAhead = 16;

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool touches(const PixelBox& a, const PixelBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
long long area(const PixelBox& b) { return b.empty() ? 0 : static_cast<long long>(b.width()) * b.height(); }

// Adds `b` to `boxes`, merging it with the boxes it touches, and the closest pair while there are too many.
void addBox(std::vector<PixelBox>& boxes, PixelBox b) {
    if (b.empty()) return;
    for (std::size_t i = 0; i < boxes.size();) {
        if (touches(boxes[i], b)) {
            b = unite(b, boxes[i]);
            boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    boxes.push_back(b);
    while (boxes.size() > kMaxBoxes) {
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                long long grow = area(unite(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
                if (best < 0 || grow < best) best = grow, bi = i, bj = j;
            }
        boxes[bi] = unite(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

// One quad as it was drawn: enough to tell whether the next frame draws the same.
struct DrawnQuad {
    CanvasQuad quad;
    Weak<Texture> texture;  // a texture freed since, and maybe another at its address, is not the same
    PixelBox box;           // every pixel the quad may touch
};

bool sameQuad(const DrawnQuad& x, const DrawnQuad& y) {
    const CanvasQuad &p = x.quad, &q = y.quad;
    const Affine &m = p.toPixels, &n = q.toPixels;
    if (p.texture != q.texture || (p.texture && (!x.texture.get() || !y.texture.get()))) return false;
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.tx == n.tx && m.ty == n.ty && p.local == q.local &&
           p.uv.uLeft == q.uv.uLeft && p.uv.uRight == q.uv.uRight && p.uv.vBottom == q.uv.vBottom &&
           p.uv.vTop == q.uv.vTop && p.color == q.color && p.additive == q.additive;
}

// The pixels of a `w` x `h` frame that `q` may touch: its bounds, a pixel to spare on each side.
PixelBox boxOf(const CanvasQuad& q, int w, int h) {
    const Rect& l = q.local;
    const Vec2 corners[4] = {q.toPixels.apply(Vec2{l.minX(), l.minY()}), q.toPixels.apply(Vec2{l.maxX(), l.minY()}),
                             q.toPixels.apply(Vec2{l.maxX(), l.maxY()}), q.toPixels.apply(Vec2{l.minX(), l.maxY()})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    auto clampTo = [](float v, int hi) { return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(hi) + 1)); };
    PixelBox b{clampTo(std::floor(x0) - 1, w), clampTo(std::floor(y0) - 1, h), clampTo(std::ceil(x1) + 1, w),
               clampTo(std::ceil(y1) + 1, h)};
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0), b.x1 = std::min(b.x1, w), b.y1 = std::min(b.y1, h);
    return b;
}

// The smallest `n` with n * d >= v (v, d >= 0, d > 0).
int ceilDiv(long long v, long long d) { return static_cast<int>((v + d - 1) / d); }

class ScaledWindowCanvas final : public Canvas {
public:
    ScaledWindowCanvas(SDL_Window* window, ViewFit fit)
        : window_(window), fit_(fit), windowId_(SDL_GetWindowID(window)) {
        // Left to itself SDL may put a GL texture under the window's surface, which is what we avoid.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_AddEventWatch(&ScaledWindowCanvas::watch, this);
    }
    ~ScaledWindowCanvas() override { SDL_DelEventWatch(&ScaledWindowCanvas::watch, this); }
    ScaledWindowCanvas(const ScaledWindowCanvas&) = delete;
    ScaledWindowCanvas& operator=(const ScaledWindowCanvas&) = delete;

    bool ok() const { return inner_ && surface_; }

    void begin() override {
        follow();
        recording_.clear();
        if (inner_) inner_->begin();
    }
    void beginUnshown() override {
        follow();
        recording_.clear();
        if (inner_) inner_->begin();
    }
    void quad(const CanvasQuad& q) override {
        if (!inner_) return;
        inner_->quad(q);
        recording_.push_back({q, Weak<Texture>(q.texture), boxOf(q, width(), height())});
    }
    void end() override;
    void endUnshown() override;
    int width() const override { return inner_ ? inner_->width() : 0; }
    int height() const override { return inner_ ? inner_->height() : 0; }
    bool read(std::vector<std::uint32_t>& out) override { return inner_ && inner_->read(out); }
    const std::uint32_t* bits() const override { return inner_ ? inner_->bits() : nullptr; }
    PaintCounts paintCounts() const override { return counts_; }

private:
    static int SDLCALL watch(void* self, SDL_Event* e) {
        auto* c = static_cast<ScaledWindowCanvas*>(self);
        if (e->type == SDL_WINDOWEVENT && e->window.windowID == c->windowId_ &&
            e->window.event == SDL_WINDOWEVENT_EXPOSED)
            c->exposed_ = true;
        return 0;
    }
    // Takes in the window's surface and its size: a new one is drawn and shown whole.
    void follow();
    // The changed places of the frame just recorded, against the last one shown; false when so
    // much changed that the whole frame is painted.
    bool changedPlaces(std::vector<PixelBox>& boxes) const;
    // The window pixels (relative to the picture's corner) that show the composed pixels `b`.
    PixelBox toWindow(const PixelBox& b) const;
    // Scales the composed pixels `boxes` into the surface and shows them.
    void present(const std::vector<PixelBox>& boxes);

    SDL_Window* window_;
    ViewFit fit_;
    Uint32 windowId_;
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;
    int surfaceW_ = 0, surfaceH_ = 0;
    bool swapRedBlue_ = false;
    bool direct_ = false;  // the picture is painted in the surface itself
    PixelBox picture_;
    std::unique_ptr<Canvas> inner_;
    std::vector<DrawnQuad> recording_, previous_;
    bool fresh_ = true;    // the composed frame must be painted whole
    bool showAll_ = true;  // the whole surface, bars too, must be written and shown
    std::atomic<bool> exposed_{false};
    PaintCounts counts_;
};

void ScaledWindowCanvas::follow() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) {
        if (surface_ || !inner_) COVE_ERROR(kTag, "no window surface: %s", SDL_GetError());
        surface_ = nullptr;
        return;
    }
    if (s == surface_ && s->pixels == surfacePixels_ && s->w == surfaceW_ && s->h == surfaceH_ && inner_) return;
    switch (s->format->format) {
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_RGB888: swapRedBlue_ = false; break;
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_BGR888: swapRedBlue_ = true; break;
        default:
            COVE_ERROR(kTag, "window surface format %s is not drawable", SDL_GetPixelFormatName(s->format->format));
            surface_ = nullptr;
            return;
    }
    surface_ = s;
    surfacePixels_ = s->pixels;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    picture_ = pictureBox({static_cast<float>(s->w), static_cast<float>(s->h)}, fit_);
    Size compose = composeSize({static_cast<float>(picture_.width()), static_cast<float>(picture_.height())});
    const int cw = static_cast<int>(compose.width), ch = static_cast<int>(compose.height);
    // A picture composed at its own size in the surface's own order is painted in the surface
    // itself, where it stays between frames as well as on a frame of its own: nothing to copy.
    const bool direct = cw == picture_.width() && ch == picture_.height() && !swapRedBlue_ && !SDL_MUSTLOCK(s);
    if (direct) {
        auto* corner = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                        static_cast<std::ptrdiff_t>(picture_.y0) * s->pitch) +
                       picture_.x0;
        inner_ = makeSoftwareCanvasOn(corner, cw, ch, s->pitch);
        if (inner_) inner_->limitThreads(1);
        previous_.clear();
    } else if (cw > 0 && ch > 0 && (direct_ || !inner_ || inner_->width() != cw || inner_->height() != ch)) {
        inner_ = makeSoftwareOffscreenCanvas(cw, ch);
        // A window draws well inside its frame time on one thread; waking helpers only adds CPU.
        if (inner_) inner_->limitThreads(1);
        previous_.clear();
    }
    direct_ = direct && inner_;
    fresh_ = true;
    showAll_ = true;
}

bool ScaledWindowCanvas::changedPlaces(std::vector<PixelBox>& boxes) const {
    const std::vector<DrawnQuad>& was = previous_;
    const std::vector<DrawnQuad>& now = recording_;
    const std::size_t n = was.size(), m = now.size(), shorter = std::min(n, m);
    std::size_t head = 0, tail = 0;
    while (head < shorter && sameQuad(was[head], now[head])) ++head;
    while (tail < shorter - head && sameQuad(was[n - 1 - tail], now[m - 1 - tail])) ++tail;
    // The two lists walked side by side, equal quads paired in order; a quad that pairs with none
    // (added, taken away or changed) has its place painted. A pixel outside those places sees the
    // same quads in the same order, so it cannot differ. Where the lists part, the nearest quad
    // that picks them up again is looked for a few steps ahead: an emitter that gains or loses a
    // particle leaves the quads drawn after it paired (the stills over it are not painted again).
    std::size_t i = head, j = head;
    const std::size_t wasEnd = n - tail, nowEnd = m - tail;
    while (i < wasEnd && j < nowEnd) {
        if (sameQuad(was[i], now[j])) {
            ++i, ++j;
            continue;
        }
        std::size_t added = 0, gone = 0;
        for (std::size_t k = 1; k <= kLookAhead && !added && !gone; ++k) {
            if (j + k < nowEnd && sameQuad(was[i], now[j + k]))
                added = k;
            else if (i + k < wasEnd && sameQuad(was[i + k], now[j]))
                gone = k;
        }
        if (added) {
            for (; added > 0; --added) addBox(boxes, now[j++].box);
        } else if (gone) {
            for (; gone > 0; --gone) addBox(boxes, was[i++].box);
        } else {
            addBox(boxes, was[i++].box);
            addBox(boxes, now[j++].box);
        }
    }
    for (; i < wasEnd; ++i) addBox(boxes, was[i].box);
    for (; j < nowEnd; ++j) addBox(boxes, now[j].box);
    long long changed = 0;
    for (const PixelBox& b : boxes) changed += area(b);
    return changed <= kWholeShare * static_cast<double>(width()) * height();
}

void ScaledWindowCanvas::end() {
    if (!inner_) return;
    if (!surface_) {
        inner_->endUnshown();
        fresh_ = true;
        previous_.clear();
        return;
    }
    std::vector<PixelBox> boxes;
    if (fresh_ || !changedPlaces(boxes)) {
        inner_->endUnshown();
        boxes.assign(1, PixelBox{0, 0, width(), height()});
    } else {
        inner_->endPartial(boxes);
    }
    fresh_ = false;
    previous_.swap(recording_);
    recording_.clear();
    if (!boxes.empty()) {
        ++counts_.framesPainted;
        for (const PixelBox& b : boxes) counts_.pixelsPainted += static_cast<std::uint64_t>(area(b));
    }
    present(boxes);
}

void ScaledWindowCanvas::endUnshown() {
    if (!inner_) return;
    // A frame read back right after a shown one (a scene held as one picture as it stands) mostly
    // draws what that one drew: only the places that differ are painted over the kept frame.
    std::vector<PixelBox> boxes;
    if (!fresh_ && changedPlaces(boxes)) {
        inner_->endPartial(boxes);
        for (const PixelBox& b : boxes) counts_.pixelsPainted += static_cast<std::uint64_t>(area(b));
    } else {
        inner_->endUnshown();
        counts_.pixelsPainted += static_cast<std::uint64_t>(width()) * static_cast<std::uint64_t>(height());
    }
    recording_.clear();
    // The kept frame no longer is what the window shows: the next shown one is painted whole.
    fresh_ = true;
    previous_.clear();
}

PixelBox ScaledWindowCanvas::toWindow(const PixelBox& b) const {
    const long long sw = width(), sh = height(), dw = picture_.width(), dh = picture_.height();
    PixelBox r{ceilDiv(b.x0 * dw, sw), ceilDiv(b.y0 * dh, sh), ceilDiv(b.x1 * dw, sw), ceilDiv(b.y1 * dh, sh)};
    r.x1 = std::min<int>(r.x1, static_cast<int>(dw));
    r.y1 = std::min<int>(r.y1, static_cast<int>(dh));
    return r;
}

void ScaledWindowCanvas::present(const std::vector<PixelBox>& boxes) {
    const bool all = showAll_, exposed = exposed_.exchange(false);
    if (boxes.empty() && !all) {
        // Nothing changed; a window uncovered meanwhile still has its picture in the surface.
        timedPresent([&] {
            if (exposed) SDL_UpdateWindowSurface(window_);
        });
        return;
    }
    const std::uint32_t* src = inner_->bits();
    if (!src && !direct_) return;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    auto* pixels = static_cast<std::uint32_t*>(surface_->pixels);
    const int pitch = surface_->pitch / 4;
    std::uint32_t* corner = pixels + static_cast<std::ptrdiff_t>(picture_.y0) * pitch + picture_.x0;
    std::vector<PixelBox> regions;
    if (all) {
        // Plain black bars around the picture.
        for (int y = 0; y < surfaceH_; ++y) {
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
            if (y < picture_.y0 || y >= picture_.y1) {
                std::fill(row, row + surfaceW_, 0xff000000u);
            } else {
                std::fill(row, row + picture_.x0, 0xff000000u);
                std::fill(row + picture_.x1, row + surfaceW_, 0xff000000u);
            }
        }
        regions.push_back({0, 0, picture_.width(), picture_.height()});
    } else {
        for (const PixelBox& b : boxes) regions.push_back(toWindow(b));
    }
    std::vector<SDL_Rect> rects;
    for (const PixelBox& r : regions) {
        if (r.empty()) continue;
        if (!direct_)
            scaleNearest(src, width(), width(), height(), corner, pitch, picture_.width(), picture_.height(), r);
        if (swapRedBlue_)
            for (int y = r.y0; y < r.y1; ++y)
                for (std::uint32_t *p = corner + static_cast<std::ptrdiff_t>(y) * pitch + r.x0, *e = p + r.width();
                     p < e; ++p)
                    *p = (*p & 0xff00ff00u) | ((*p >> 16) & 0xffu) | ((*p & 0xffu) << 16);
        rects.push_back({picture_.x0 + r.x0, picture_.y0 + r.y0, r.width(), r.height()});
        counts_.pixelsShown += static_cast<std::uint64_t>(area(r));
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    ++counts_.framesShown;
    timedPresent([&] {
        if (all || exposed) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        }
    });
    showAll_ = false;
}
}  // namespace

Size composeSize(Size picture, Size design) {
    const float w = std::round(picture.width), h = std::round(picture.height);
    if (w <= 0 || h <= 0 || design.width <= 0 || design.height <= 0) return {std::max(w, 0.0f), std::max(h, 0.0f)};
    if (w <= design.width * kRoom && h <= design.height * kRoom) return {w, h};
    const double s = std::min(design.width / w, design.height / h);
    return {std::max(1.0f, static_cast<float>(std::round(w * s))),
            std::max(1.0f, static_cast<float>(std::round(h * s)))};
}

namespace {
// Writes pixels x0..x1-1 of two destination rows (`o0` and `o1` at pixel x0; they may be the same)
// that show the source row `in` at twice its width. A frame doubled into a large window is mostly
// this, and it is bound by memory: whole vectors, written past the caches where they line up.
// Returns whether it streamed past the caches (a fence is then due before the pixels are shown).
bool doubleRows(const std::uint32_t* in, std::uint32_t* o0, std::uint32_t* o1, int x0, int x1) {
    int x = x0;
    bool streamed = false;
#if defined(__SSE2__)
    if (x < x1 && (x & 1)) {
        o0[0] = o1[0] = in[x >> 1];
        ++x;
    }
    auto lined = [](const std::uint32_t* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; };
    const bool line0 = lined(o0 + (x - x0)), line1 = lined(o1 + (x - x0));
    auto put = [](std::uint32_t* at, __m128i v, bool line) {
        if (line)
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    };
    for (; x + 8 <= x1; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x >> 1)));
        const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
        std::uint32_t *a = o0 + (x - x0), *b = o1 + (x - x0);
        put(a, lo, line0);
        put(a + 4, hi, line0);
        put(b, lo, line1);
        put(b + 4, hi, line1);
    }
    streamed = line0 || line1;
#endif
    for (; x < x1; ++x) o0[x - x0] = o1[x - x0] = in[x >> 1];
    return streamed;
}
}  // namespace

void scaleNearest(const std::uint32_t* src, int srcPitch, int sw, int sh, std::uint32_t* dst, int dstPitch, int dw,
                  int dh, PixelBox r) {
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0), r.x1 = std::min(r.x1, dw), r.y1 = std::min(r.y1, dh);
    if (r.empty() || sw <= 0 || sh <= 0) return;
    const int w = r.width();
    const bool same = dw == sw, twice = dw == 2 * sw;
    std::vector<int> cols;
    if (!same && !twice) {
        cols.resize(static_cast<std::size_t>(w));
        for (int i = 0; i < w; ++i)
            cols[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long long>(r.x0 + i) * sw / dw);
    }
    long long lastRow = -1;
    const std::uint32_t* lastOut = nullptr;
    bool streamed = false;
    for (int y = r.y0; y < r.y1; ++y) {
        const long long sy = static_cast<long long>(y) * sh / dh;
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch + r.x0;
        if (sy == lastRow) {
            // The same source row as the row above: a plain copy of it.
            std::memcpy(out, lastOut, static_cast<std::size_t>(w) * 4);
            continue;
        }
        const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(sy) * srcPitch;
        if (same) {
            std::memcpy(out, in + r.x0, static_cast<std::size_t>(w) * 4);
        } else if (twice) {
            // The row below mostly shows the same source row: both are written in one pass.
            const bool pair = y + 1 < r.y1 && static_cast<long long>(y + 1) * sh / dh == sy;
            std::uint32_t* below = pair ? out + dstPitch : out;
            streamed = doubleRows(in, out, below, r.x0, r.x1) || streamed;
            if (pair) {
                ++y;
                out = below;
            }
        } else {
            for (int i = 0; i < w; ++i) out[i] = in[cols[static_cast<std::size_t>(i)]];
        }
        lastRow = sy;
        lastOut = out;
    }
#if defined(__SSE2__)
    if (streamed) _mm_sfence();  // the pixels are all in memory before anyone is told to show them
#endif
}

std::unique_ptr<Canvas> makeScaledWindowCanvas(SDL_Window* window, ViewFit fit) {
    if (!window) return nullptr;
    auto c = std::make_unique<ScaledWindowCanvas>(window, fit);
    c->begin();  // takes in the surface, so a window that cannot give one is refused now
    if (!c->ok()) return nullptr;
    return c;
}

}  // namespace cove
