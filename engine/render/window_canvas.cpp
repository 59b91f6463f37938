// The software compositor in a window. Frames are composed on a frame of their own at about the
// design size, whatever the window's size, and scaled once into the window's surface, in the
// design's shape with black bars where the window has another. The composed frame stays between
// frames, so a frame that draws just what the last one drew is neither painted nor shown again,
// and one that changes in a few places (a blinking eye, a sparkle) is painted, scaled and shown
// only there: an idle screen costs next to nothing, and a big window little more than a small one.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_scale.h"
#include "engine/render/texture_cache.h"

// Last: X11's headers define macros (None, Bool, Status) that nothing above may see.
#if defined(__linux__) && __has_include(<X11/Xlib.h>) && __has_include(<X11/Xutil.h>) && \
    __has_include(<X11/extensions/XShm.h>)
#define COVE_X11_STRIPS 1
#include <dlfcn.h>
#define SDL_VIDEO_DRIVER_X11 1
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace cove {
namespace {
constexpr const char* kTag = "render";
// A picture up to this much over the design size on each axis is composed at its own size.
constexpr float kRoom = 1.2f;
// Changes over more than this share of the frame are painted as one whole frame.
constexpr double kWholeShare = 0.85;
// The changed places are gathered in bands of this many rows, each band a few boxes apart.
constexpr int kBandRows = 32;
// Boxes of one band closer than this many pixels are joined; past this many in a band, the two
// closest are.
constexpr int kJoinGap = 16;
constexpr std::size_t kBoxesPerBand = 4;
// Cutting opaque pictures out of the changed places stops before the boxes grow past this many.
constexpr std::size_t kMaxCutBoxes = 512;
// How far ahead a quad is looked for where the last frame's quads and this one's part.
constexpr std::size_t kLookAhead = 16;
// An opaque picture covering fewer pixels than this is not cut out of the changed places.
constexpr long long kCoverPixels = 64 * 64;
// Texels read in one frame to learn pictures' outlines and opaque boxes (about a millisecond).
constexpr long long kTexelsReadPerFrame = 1 << 21;

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool touches(const PixelBox& a, const PixelBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
// Whether `a` and `b` share a pixel (touching edges do not count).
bool overlaps(const PixelBox& a, const PixelBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
long long area(const PixelBox& b) { return b.empty() ? 0 : static_cast<long long>(b.width()) * b.height(); }

// The places of a frame that changed, gathered band by band of rows: each place is a box, or a
// convex outline (a turned picture, the texels of a glow that are not clear) cut into the boxes it
// crosses in each band. So a turned picture or a round one costs its own pixels, not its whole
// bounding box, and two places far apart stay apart. The boxes never overlap.
class ChangedRegion {
public:
    ChangedRegion(int w, int h)
        : w_(w), h_(h), bands_(static_cast<std::size_t>(std::max(h, 0) + kBandRows - 1) / kBandRows) {}

    void add(PixelBox b) {
        b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0), b.x1 = std::min(b.x1, w_), b.y1 = std::min(b.y1, h_);
        if (b.empty()) return;
        for (int top = b.y0 / kBandRows * kBandRows; top < b.y1; top += kBandRows)
            put(top / kBandRows, {b.x0, std::max(b.y0, top), b.x1, std::min(b.y1, top + kBandRows)});
    }
    // Every pixel whose centre lies inside the convex outline `p` (n corners, in order), with a
    // pixel to spare on each side, kept to `within`.
    void add(const Vec2* p, int n, PixelBox within) {
        within.x0 = std::max(within.x0, 0), within.y0 = std::max(within.y0, 0);
        within.x1 = std::min(within.x1, w_), within.y1 = std::min(within.y1, h_);
        if (n <= 0 || within.empty()) return;
        float lowY = p[0].y, highY = p[0].y;
        for (int i = 1; i < n; ++i) lowY = std::min(lowY, p[i].y), highY = std::max(highY, p[i].y);
        const int y0 = std::max(within.y0, static_cast<int>(std::floor(lowY)) - 1);
        const int y1 = std::min(within.y1, static_cast<int>(std::ceil(highY)) + 1);
        for (int top = y0 / kBandRows * kBandRows; top < y1; top += kBandRows) {
            const int from = std::max(y0, top), to = std::min(y1, top + kBandRows);
            // The outline's columns between the rows' lines, a row to spare above and below.
            const float above = static_cast<float>(from - 1), below = static_cast<float>(to + 1);
            float lo = 1e30f, hi = -1e30f;
            for (int i = 0; i < n; ++i) {
                const Vec2 a = p[i], b = p[(i + 1) % n];
                if (a.y >= above && a.y <= below) lo = std::min(lo, a.x), hi = std::max(hi, a.x);
                for (const float line : {above, below})
                    if ((a.y - line) * (b.y - line) < 0) {
                        const float x = a.x + (b.x - a.x) * (line - a.y) / (b.y - a.y);
                        lo = std::min(lo, x), hi = std::max(hi, x);
                    }
            }
            if (lo > hi) continue;
            const PixelBox box{std::max(within.x0, static_cast<int>(std::floor(lo)) - 1), from,
                               std::min(within.x1, static_cast<int>(std::ceil(hi)) + 1), to};
            if (!box.empty()) put(top / kBandRows, box);
        }
    }
    // The boxes, a box of one band joined with the one under it where that adds few pixels and
    // meets no other box: fewer, taller places are fewer steps to paint and to hand to the window.
    std::vector<PixelBox> boxes() const {
        std::vector<PixelBox> out;
        std::vector<long long> changed;       // of each box of `out`, the pixels of the places it joins
        std::vector<std::size_t> open, next;  // boxes of `out` that reach down to the band's top
        for (std::size_t k = 0; k < bands_.size(); ++k) {
            const int top = static_cast<int>(k) * kBandRows;
            const std::vector<PixelBox>& band = bands_[k];
            next.clear();
            for (const PixelBox& b : band) {
                std::size_t at = out.size();
                for (std::size_t i : open) {
                    if (b.y0 != top) break;
                    const PixelBox joined = unite(out[i], b);
                    if (8 * area(joined) > 9 * (changed[i] + area(b))) continue;
                    bool free = true;
                    for (std::size_t j = 0; j < out.size() && free; ++j) free = j == i || !overlaps(out[j], joined);
                    for (const PixelBox& c : band) free = free && (&c == &b || !overlaps(c, joined));
                    if (!free) continue;
                    out[i] = joined;
                    changed[i] += area(b);
                    at = i;
                    break;
                }
                if (at == out.size()) out.push_back(b), changed.push_back(area(b));
                if (b.y1 == top + kBandRows) next.push_back(at);
            }
            open.swap(next);
        }
        return out;
    }

private:
    void put(int band, PixelBox b) {
        std::vector<PixelBox>& v = bands_[static_cast<std::size_t>(band)];
        for (std::size_t i = 0; i < v.size();) {
            if (b.x0 <= v[i].x1 + kJoinGap && v[i].x0 <= b.x1 + kJoinGap) {
                b = unite(b, v[i]);
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0;
            } else {
                ++i;
            }
        }
        v.push_back(b);
        if (v.size() <= kBoxesPerBand) return;
        std::sort(v.begin(), v.end(), [](const PixelBox& x, const PixelBox& y) { return x.x0 < y.x0; });
        std::size_t closest = 0;
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            if (v[i + 1].x0 - v[i].x1 < v[closest + 1].x0 - v[closest].x1) closest = i;
        const PixelBox joined = unite(v[closest], v[closest + 1]);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(closest), v.begin() + static_cast<std::ptrdiff_t>(closest) + 2);
        put(band, joined);
    }

    int w_, h_;
    std::vector<std::vector<PixelBox>> bands_;
};

// Where some of a picture's texels are not clear, as a convex outline in texels (x right, y
// down) of at most eight corners: the box of those texels with its corners cut along the diagonals.
struct TexelOutline {
    std::array<Vec2, 8> corners{};
    int n = 0;
};
// A picture is split into up to this many tiles on each axis, each tile this many texels at least,
// and each tile that is not wholly clear has an outline of its own: a glow's clear ring and its
// corners, or the clear gaps of a girl's hair, are left out even where one outline would cover them.
constexpr int kOutlineTiles = 4;
constexpr int kOutlineTileTexels = 48;

// Keeps the part of the convex outline `in` where a x + b y <= c.
int clipOutline(const Vec2* in, int n, float a, float b, float c, Vec2* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2 p = in[i], q = in[(i + 1) % n];
        const float fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
        if (fp <= 0) out[m++] = p;
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            const float t = fp / (fp - fq);
            out[m++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
        }
    }
    return m;
}

// The outline of the texels of `texels` (`pitch` values a row) in the box [x0, x1) x [y0, y1)
// that are not clear; none (n = 0) where all are clear.
TexelOutline outlineOfTexels(const std::uint32_t* texels, int pitch, int x0, int y0, int x1, int y1) {
    TexelOutline o;
    // Texel (x, y) is the square [x, x + 1] x [y, y + 1]: the sides of the outline touch the
    // outermost squares that are not clear, along the axes and the diagonals.
    int minX = x1, maxX = x0, minY = y1, maxY = y0;
    int minSum = x1 + y1, maxSum = x0 + y0, minDiff = x1 - y0, maxDiff = x0 - y1;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(y) * pitch;
        int first = x0, last = x1 - 1;
        while (first < x1 && !row[first]) ++first;
        if (first == x1) continue;
        while (!row[last]) --last;
        minX = std::min(minX, first), maxX = std::max(maxX, last + 1);
        minY = std::min(minY, y), maxY = y + 1;
        minSum = std::min(minSum, first + y), maxSum = std::max(maxSum, last + y + 2);
        minDiff = std::min(minDiff, first - y - 1), maxDiff = std::max(maxDiff, last + 1 - y);
    }
    if (minX >= maxX) return o;
    const auto fx = [](int v) { return static_cast<float>(v); };
    std::array<Vec2, 8> a{Vec2{fx(minX), fx(minY)}, Vec2{fx(maxX), fx(minY)}, Vec2{fx(maxX), fx(maxY)},
                          Vec2{fx(minX), fx(maxY)}};
    std::array<Vec2, 8> b{};
    int n = 4;
    n = clipOutline(a.data(), n, -1, -1, -fx(minSum), b.data());
    n = clipOutline(b.data(), n, 1, 1, fx(maxSum), a.data());
    n = clipOutline(a.data(), n, -1, 1, -fx(minDiff), b.data());
    n = clipOutline(b.data(), n, 1, -1, fx(maxDiff), a.data());
    o.corners = a;
    o.n = std::min(n, 8);
    return o;
}

// The outlines of a `w` x `h` picture's tiles that are not wholly clear; none where every texel is.
std::vector<TexelOutline> outlinesOfTexels(const std::uint32_t* texels, int w, int h) {
    std::vector<TexelOutline> out;
    if (!texels || w <= 0 || h <= 0) return out;
    const int across = std::clamp(w / kOutlineTileTexels, 1, kOutlineTiles);
    const int down = std::clamp(h / kOutlineTileTexels, 1, kOutlineTiles);
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx) {
            TexelOutline o =
                outlineOfTexels(texels, w, w * tx / across, h * ty / down, w * (tx + 1) / across, h * (ty + 1) / down);
            if (o.n) out.push_back(o);
        }
    return out;
}

// A few large boxes of a picture's opaque texels, in texels, apart from each other: the largest
// boxes of whole 8 x 8 cells whose every texel is opaque, at most kOpaqueBoxes of them, none under
// kOpaqueBoxTexels. What a quad draws there hides whatever was drawn under it, as an opaque
// picture does.
constexpr int kOpaqueCell = 8;
constexpr std::size_t kOpaqueBoxes = 8;
constexpr long long kOpaqueBoxTexels = 32 * 32;

std::vector<PixelBox> opaqueBoxesOfTexels(const std::uint32_t* texels, int w, int h) {
    std::vector<PixelBox> out;
    const int cw = w / kOpaqueCell, ch = h / kOpaqueCell;
    if (!texels || cw <= 0 || ch <= 0) return out;
    std::vector<std::uint8_t> solid(static_cast<std::size_t>(cw) * ch, 1);
    for (int y = 0; y < ch * kOpaqueCell; ++y) {
        const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(y) * w;
        std::uint8_t* cells = solid.data() + static_cast<std::size_t>(y / kOpaqueCell) * cw;
        for (int cx = 0; cx < cw; ++cx) {
            if (!cells[cx]) continue;
            std::uint32_t all = 0xffffffffu;
            for (int k = 0; k < kOpaqueCell; ++k) all &= row[cx * kOpaqueCell + k];
            if ((all >> 24) != 0xffu) cells[cx] = 0;
        }
    }
    std::vector<int> heights(static_cast<std::size_t>(cw));
    std::vector<int> stack;
    while (out.size() < kOpaqueBoxes) {
        // The largest box of solid cells: for each row of cells, the largest box standing on it.
        long long best = 0;
        PixelBox found;
        std::fill(heights.begin(), heights.end(), 0);
        for (int cy = 0; cy < ch; ++cy) {
            for (int cx = 0; cx < cw; ++cx) {
                int& hgt = heights[static_cast<std::size_t>(cx)];
                hgt = solid[static_cast<std::size_t>(cy) * cw + cx] ? hgt + 1 : 0;
            }
            stack.clear();
            for (int cx = 0; cx <= cw; ++cx) {
                const int hgt = cx < cw ? heights[static_cast<std::size_t>(cx)] : 0;
                while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= hgt) {
                    const int top = heights[static_cast<std::size_t>(stack.back())];
                    stack.pop_back();
                    const int left = stack.empty() ? 0 : stack.back() + 1;
                    const long long a = static_cast<long long>(top) * (cx - left);
                    if (a > best) best = a, found = {left, cy - top + 1, cx, cy + 1};
                }
                stack.push_back(cx);
            }
        }
        if (best * kOpaqueCell * kOpaqueCell < kOpaqueBoxTexels) break;
        for (int cy = found.y0; cy < found.y1; ++cy)
            std::fill_n(solid.begin() + static_cast<std::ptrdiff_t>(cy) * cw + found.x0, found.width(), 0);
        out.push_back({found.x0 * kOpaqueCell, found.y0 * kOpaqueCell, found.x1 * kOpaqueCell, found.y1 * kOpaqueCell});
    }
    return out;
}

// One quad as it was drawn: enough to tell whether the next frame draws the same.
struct DrawnQuad {
    CanvasQuad quad;
    Weak<Texture> texture;  // a texture freed since, and maybe another at its address, is not the same
    PixelBox box;           // every pixel the quad may touch
    PixelBox cover;         // pixels it alone decides (an opaque picture copied over them), or none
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

// The pixels of a `w` x `h` frame that `q` alone decides, whatever was drawn under them: an upright,
// unfaded, untinted picture of opaque texels, copied over them. A pixel to spare on each side (its
// edges' rounding, texels at the very border); none for any other quad.
PixelBox coverOf(const CanvasQuad& q, int w, int h) {
    const Affine& m = q.toPixels;
    const Color4& c = q.color;
    const QuadUV& uv = q.uv;
    if (!q.texture || !q.texture->opaque() || q.additive || c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255 ||
        m.b != 0 || m.c != 0)
        return {};
    auto within = [](float a, float b) { return std::min(a, b) >= 0 && std::max(a, b) <= 1; };
    if (!within(uv.uLeft, uv.uRight) || !within(uv.vBottom, uv.vTop)) return {};
    const Rect box = m.apply(q.local);
    PixelBox b{static_cast<int>(std::ceil(box.minX())) + 1, static_cast<int>(std::ceil(box.minY())) + 1,
               static_cast<int>(std::floor(box.maxX())) - 1, static_cast<int>(std::floor(box.maxY())) - 1};
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0), b.x1 = std::min(b.x1, w), b.y1 = std::min(b.y1, h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return {};
    return b;
}

// Adds to `out` the parts of `b` outside `hole`: at most four boxes, apart from each other.
void cutOut(const PixelBox& b, const PixelBox& hole, std::vector<PixelBox>& out) {
    if (!overlaps(b, hole)) {
        out.push_back(b);
        return;
    }
    const int y0 = std::max(b.y0, hole.y0), y1 = std::min(b.y1, hole.y1);
    if (b.y0 < y0) out.push_back({b.x0, b.y0, b.x1, y0});
    if (y1 < b.y1) out.push_back({b.x0, y1, b.x1, b.y1});
    if (b.x0 < hole.x0) out.push_back({b.x0, y0, hole.x0, y1});
    if (hole.x1 < b.x1) out.push_back({hole.x1, y0, b.x1, y1});
}

// The smallest `n` with n * d >= v (v, d >= 0, d > 0).
int ceilDiv(long long v, long long d) { return static_cast<int>((v + d - 1) / d); }

void swapRedBlueIn(std::uint32_t* p, int pitch, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (std::uint32_t *q = p + static_cast<std::ptrdiff_t>(y) * pitch, *e = q + w; q < e; ++q)
            *q = (*q & 0xff00ff00u) | ((*q >> 16) & 0xffu) | ((*q & 0xffu) << 16);
}

#if defined(COVE_X11_STRIPS)
// Hands a scaled frame to the X server a few rows at a time, so a large window keeps no surface
// of its own size in the game's memory (1200 x 1800 is 8.2 MiB): the rows are scaled from the
// composed frame into one strip of memory shared with the server, which copies them into the
// window before the next rows go in, and the black bars are filled by the server. Xlib and its
// shared-memory extension come from the libraries SDL's video already has loaded.
class XStripSender {
public:
    // Rows the strip holds: at 1200 pixels wide, 0.6 MiB. It is four slots, each scaled into while
    // the server copies the others, so the game seldom waits on it. Twice the rows hand a whole
    // 1280 x 1920 frame over about 0.15 ms sooner and keep 0.6 MiB more.
    static constexpr int kRows = 128;
    static constexpr int kSlots = 4;

    // Whether `window` is an X11 window on this machine's server whose pixels are 32-bit red,
    // green and blue; false leaves the window to its SDL surface.
    bool open(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        void* ext = dlopen("libXext.so.6", RTLD_NOW | RTLD_NOLOAD);
        bool all = x11 && ext;
        auto find = [&](void* lib, auto& f, const char* name) {
            f = lib ? reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name)) : nullptr;
            all = all && f;
        };
        find(x11, createGC_, "XCreateGC");
        find(x11, freeGC_, "XFreeGC");
        find(x11, initImage_, "XInitImage");
        find(x11, windowAttributes_, "XGetWindowAttributes");
        find(x11, setForeground_, "XSetForeground");
        find(x11, fillRectangle_, "XFillRectangle");
        find(x11, sync_, "XSync");
        find(x11, displayString_, "XDisplayString");
        find(x11, setErrorHandler_, "XSetErrorHandler");
        find(ext, shmQuery_, "XShmQueryExtension");
        find(ext, shmAttach_, "XShmAttach");
        find(ext, shmDetach_, "XShmDetach");
        find(ext, shmPut_, "XShmPutImage");
        find(ext, shmEventBase_, "XShmGetEventBase");
        find(x11, checkIfEvent_, "XCheckIfEvent");
        // SDL keeps both loaded while its video runs, which outlives every window canvas.
        if (x11) dlclose(x11);
        if (ext) dlclose(ext);
        if (!all) return false;
        display_ = info.info.x11.display;
        window_ = info.info.x11.window;
        // Memory is shared only with a server on this machine.
        const char* name = displayString_(display_);
        if (!name || !(name[0] == ':' || std::strncmp(name, "unix:", 5) == 0) || !shmQuery_(display_)) return false;
        XWindowAttributes a{};
        if (!windowAttributes_(display_, window_, &a) || !a.visual || (a.depth != 24 && a.depth != 32)) return false;
        const unsigned long r = a.visual->red_mask, g = a.visual->green_mask, b = a.visual->blue_mask;
        if (g != 0xff00u || !((r == 0xff0000u && b == 0xffu) || (r == 0xffu && b == 0xff0000u))) return false;
        swapRedBlue_ = r == 0xffu;
        depth_ = a.depth;
        completionType_ = shmEventBase_(display_) + ShmCompletion;
        masks_[0] = r, masks_[1] = g, masks_[2] = b;
        gc_ = createGC_(display_, window_, 0, nullptr);
        return gc_ != nullptr;
    }
    ~XStripSender() {
        release();
        if (gc_) freeGC_(display_, gc_);
    }
    XStripSender() = default;
    XStripSender(const XStripSender&) = delete;
    XStripSender& operator=(const XStripSender&) = delete;

    bool swapsRedBlue() const { return swapRedBlue_; }

    // Makes the strip for a window `width` pixels wide; false if the server cannot share it.
    bool fit(int width) {
        width = stripPitch(width);
        if (width <= stripWidth_) return true;
        release();
        const std::size_t bytes = static_cast<std::size_t>(width) * kRows * 4;
        shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return false;
        void* at = shmat(shm_.shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(shm_.shmid, IPC_RMID, nullptr);
            return false;
        }
        shm_.shmaddr = static_cast<char*>(at);
        shm_.readOnly = True;
        // A server that refuses the segment says so only as an error event: caught, not fatal.
        attachFailed_ = false;
        auto previous = setErrorHandler_(&XStripSender::onError);
        const bool attached = shmAttach_(display_, &shm_);
        sync_(display_, False);
        setErrorHandler_(previous);
        // Freed once both sides let it go, also if the game ends without a word.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached || attachFailed_) {
            shmdt(shm_.shmaddr);
            shm_ = {};
            return false;
        }
        stripWidth_ = width;
        return true;
    }

    // Scales the part `r` (picture pixels) of the `pw` x `ph` picture at `corner` (window pixels)
    // from the `sw` x `sh` frame `src` and puts it into the window.
    void send(const std::uint32_t* src, int sw, int sh, int pw, int ph, int cornerX, int cornerY, PixelBox r) {
        // Widened to whole groups of four pixels (the same pixels of the same frame around the
        // changed ones), so every row of the strip starts on a 16-byte line.
        r.x0 = std::max(r.x0 & ~3, 0), r.y0 = std::max(r.y0, 0), r.x1 = std::min((r.x1 + 3) & ~3, pw);
        r.y1 = std::min(r.y1, ph);
        const int w = r.width(), pitch = stripPitch(w);
        if (r.empty() || pitch > stripWidth_) return;
        // Rows as narrow as the region, as many as a slot holds.
        const std::ptrdiff_t slotValues = static_cast<std::ptrdiff_t>(stripWidth_) * (kRows / kSlots);
        const int rows = static_cast<int>(std::min<std::ptrdiff_t>(slotValues / pitch, 1 << 20));
        for (int y0 = r.y0; y0 < r.y1; y0 += rows) {
            const int slot = next_;
            next_ = (next_ + 1) % kSlots;
            awaitSlot(slot);
            std::uint32_t* strip = reinterpret_cast<std::uint32_t*>(shm_.shmaddr) + slot * slotValues;
            const PixelBox part{r.x0, y0, r.x1, std::min(y0 + rows, r.y1)};
            scaleInStrips(src, sw, sw, sh, pw, ph, part, rows, strip, [&](int y, int n) {
                if (swapRedBlue_) swapRedBlueIn(strip, pitch, w, n);
                XImage image{};
                image.width = pitch;
                image.height = n;
                image.format = ZPixmap;
                image.data = reinterpret_cast<char*>(strip);
                image.obdata = reinterpret_cast<char*>(&shm_);
                image.byte_order = LSBFirst;
                image.bitmap_unit = 32;
                image.bitmap_bit_order = LSBFirst;
                image.bitmap_pad = 32;
                image.depth = depth_;
                image.bytes_per_line = pitch * 4;
                image.bits_per_pixel = 32;
                image.red_mask = masks_[0], image.green_mask = masks_[1], image.blue_mask = masks_[2];
                if (!initImage_(&image)) return;  // cannot happen for this format; the rows are left out
                // The server says when it has copied the rows; the slot is written again only then.
                shmPut_(display_, window_, gc_, &image, 0, 0, cornerX + r.x0, cornerY + y, static_cast<unsigned>(w),
                        static_cast<unsigned>(n), True);
                busy_[slot] = true;
            });
        }
    }
    // Fills the window's `w` x `h` pixels outside `picture` with black.
    void bars(int w, int h, const PixelBox& picture) {
        setForeground_(display_, gc_, 0);  // black in either order of the channels
        auto fill = [&](int x0, int y0, int x1, int y1) {
            if (x0 < x1 && y0 < y1)
                fillRectangle_(display_, window_, gc_, x0, y0, static_cast<unsigned>(x1 - x0),
                               static_cast<unsigned>(y1 - y0));
        };
        fill(0, 0, w, picture.y0);
        fill(0, picture.y1, w, h);
        fill(0, picture.y0, picture.x0, picture.y1);
        fill(picture.x1, picture.y0, w, picture.y1);
    }
    // Waits until the server has done all that was sent, as SDL does after showing its surface,
    // and takes in every word that a slot is free (so SDL's own event loop never sees them).
    void finish() {
        sync_(display_, False);
        XEvent e;
        while (checkIfEvent_(display_, &e, &XStripSender::isCompletion, reinterpret_cast<XPointer>(this))) {}
        for (bool& b : busy_) b = false;
    }

private:
    static Bool isCompletion(Display*, XEvent* e, XPointer self) {
        auto* me = reinterpret_cast<XStripSender*>(self);
        return e->type == me->completionType_ && reinterpret_cast<XShmCompletionEvent*>(e)->shmseg == me->shm_.shmseg;
    }
    // Waits until the server has copied what was put from `slot`: mostly it has said so already
    // while the next slots were scaled. Where it has not, one round trip makes sure; a put the
    // server refused says nothing, and is done too once that trip is back.
    void awaitSlot(int slot) {
        XEvent e;
        for (int tries = 0; busy_[slot] && tries < 2; ++tries) {
            if (tries) sync_(display_, False);
            while (checkIfEvent_(display_, &e, &XStripSender::isCompletion, reinterpret_cast<XPointer>(this))) {
                const auto offset = reinterpret_cast<XShmCompletionEvent*>(&e)->offset;
                const auto done =
                    static_cast<std::size_t>(offset) / (static_cast<std::size_t>(stripWidth_) * (kRows / kSlots) * 4);
                if (done < busy_.size()) busy_[done] = false;
            }
        }
        busy_[slot] = false;
    }
    static int onError(Display*, XErrorEvent*) {
        attachFailed_ = true;
        return 0;
    }
    void release() {
        if (!stripWidth_) return;
        finish();
        shmDetach_(display_, &shm_);
        sync_(display_, False);
        shmdt(shm_.shmaddr);
        shm_ = {};
        stripWidth_ = 0;
    }

    static inline bool attachFailed_ = false;  // set by onError() on the main thread, during fit()
    Display* display_ = nullptr;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    int depth_ = 24;
    unsigned long masks_[3] = {};
    bool swapRedBlue_ = false;
    XShmSegmentInfo shm_{};
    int stripWidth_ = 0;               // pixels a row of the strip holds; 0: none made
    std::array<bool, kSlots> busy_{};  // a slot put and not yet copied by the server
    int next_ = 0;                     // the slot written next
    int completionType_ = -1;
    GC (*createGC_)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*freeGC_)(Display*, GC) = nullptr;
    Status (*initImage_)(XImage*) = nullptr;
    Status (*windowAttributes_)(Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*setForeground_)(Display*, GC, unsigned long) = nullptr;
    int (*fillRectangle_)(Display*, Drawable, GC, int, int, unsigned, unsigned) = nullptr;
    int (*sync_)(Display*, Bool) = nullptr;
    char* (*displayString_)(Display*) = nullptr;
    XErrorHandler (*setErrorHandler_)(XErrorHandler) = nullptr;
    Bool (*shmQuery_)(Display*) = nullptr;
    Bool (*shmAttach_)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shmDetach_)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shmPut_)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
    int (*shmEventBase_)(Display*) = nullptr;
    Bool (*checkIfEvent_)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer) = nullptr;
};
#endif

class ScaledWindowCanvas final : public Canvas {
public:
    ScaledWindowCanvas(SDL_Window* window, ViewFit fit)
        : window_(window), fit_(fit), windowId_(SDL_GetWindowID(window)) {
        // Left to itself SDL may put a GL texture under the window's surface, which is what we avoid.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_AddEventWatch(&ScaledWindowCanvas::watch, this);
#if defined(COVE_X11_STRIPS)
        x11_ = std::make_unique<XStripSender>();
        if (!x11_->open(window)) x11_.reset();
#endif
    }
    ~ScaledWindowCanvas() override { SDL_DelEventWatch(&ScaledWindowCanvas::watch, this); }
    ScaledWindowCanvas(const ScaledWindowCanvas&) = delete;
    ScaledWindowCanvas& operator=(const ScaledWindowCanvas&) = delete;

    bool ok() const { return inner_ && (surface_ || strips_); }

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
        recording_.push_back({q, Weak<Texture>(q.texture), boxOf(q, width(), height()), coverOf(q, width(), height())});
    }
    void end() override;
    void endUnshown() override;
    int width() const override { return inner_ ? inner_->width() : 0; }
    int height() const override { return inner_ ? inner_->height() : 0; }
    bool read(std::vector<std::uint32_t>& out) override { return inner_ && inner_->read(out); }
    bool readRows(const std::function<void(int y, const std::uint32_t* row)>& take) override {
        return inner_ && inner_->readRows(take);
    }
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
    // Takes in the window's size for a frame handed to X in strips; false where the window's
    // surface is drawn on instead.
    bool followStrips();
    // The changed places of the frame just recorded, against the last one shown; false when so
    // much changed that the whole frame is painted.
    bool changedPlaces(std::vector<PixelBox>& boxes) const;
    // Adds to `region` every pixel `q` may have drawn: where its texels that are not clear land,
    // inside its box.
    void addPlace(ChangedRegion& region, const DrawnQuad& q) const;
    // Adds to `covers` the places (with `step`) where `q`, drawn alike in both frames, copies
    // opaque texels of a picture that has clear or faint ones too.
    void addOpaqueParts(const DrawnQuad& q, std::size_t step,
                        std::vector<std::pair<std::size_t, PixelBox>>& covers) const;
    // The window pixels (relative to the picture's corner) that show the composed pixels `b`.
    PixelBox toWindow(const PixelBox& b) const;
    // Scales the composed pixels `boxes` into the surface and shows them.
    void present(const std::vector<PixelBox>& boxes);
    // The same, handed to X in strips.
    void presentStrips(const std::vector<PixelBox>& boxes, bool all);

    SDL_Window* window_;
    ViewFit fit_;
    Uint32 windowId_;
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;
    int surfaceW_ = 0, surfaceH_ = 0;
    bool swapRedBlue_ = false;
    bool direct_ = false;  // the picture is painted in the surface itself
    bool strips_ = false;  // no surface: the scaled frame goes to X a few rows at a time
#if defined(COVE_X11_STRIPS)
    std::unique_ptr<XStripSender> x11_;
#endif
    PixelBox picture_;
    std::unique_ptr<Canvas> inner_;
    std::vector<DrawnQuad> recording_, previous_;
    // What is known of each picture's texels: the outlines of those that are not clear, found the
    // first time it changes, and its boxes of opaque ones, the first time it is drawn alike twice.
    struct KnownPicture {
        Weak<Texture> texture;
        bool outlined = false, opaqueFound = false;
        std::vector<TexelOutline> outlines;
        std::vector<PixelBox> opaque;
    };
    // The picture's entry, new if need be; null when it would have to be read and the frame's
    // share of texels to read is spent (its box stands for it then).
    KnownPicture* knownPicture(Texture* texture, bool outlines) const;
    mutable std::unordered_map<const Texture*, KnownPicture> pictures_;
    mutable long long texelsToRead_ = 0;
    bool fresh_ = true;    // the composed frame must be painted whole
    bool showAll_ = true;  // the whole surface, bars too, must be written and shown
    std::atomic<bool> exposed_{false};
    PaintCounts counts_;
};

bool ScaledWindowCanvas::followStrips() {
#if defined(COVE_X11_STRIPS)
    if (!x11_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const PixelBox picture = pictureBox({static_cast<float>(w), static_cast<float>(h)}, fit_);
    Size compose = composeSize({static_cast<float>(picture.width()), static_cast<float>(picture.height())});
    const int cw = static_cast<int>(compose.width), ch = static_cast<int>(compose.height);
    // A picture composed at its own size is painted in the surface itself, which costs no more.
    if (cw <= 0 || ch <= 0 || (cw == picture.width() && ch == picture.height())) return false;
    if (strips_ && inner_ && w == surfaceW_ && h == surfaceH_) return true;
    if (!x11_->fit(picture.width())) {
        COVE_WARN(kTag, "the X server takes no shared strips: the window keeps a surface of its size");
        x11_.reset();
        return false;
    }
    surface_ = nullptr;
    surfacePixels_ = nullptr;
    surfaceW_ = w;
    surfaceH_ = h;
    picture_ = picture;
    swapRedBlue_ = x11_->swapsRedBlue();
    if (direct_ || !inner_ || inner_->width() != cw || inner_->height() != ch) {
        inner_ = makeSoftwareOffscreenCanvas(cw, ch);
        if (inner_) inner_->limitThreads(1);
        previous_.clear();
    }
    direct_ = false;
    strips_ = inner_ != nullptr;
    fresh_ = true;
    showAll_ = true;
    return strips_;
#else
    return false;
#endif
}

void ScaledWindowCanvas::follow() {
    if (followStrips()) return;
    strips_ = false;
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
    // Where each changed place and each opaque picture drawn alike in both frames come in the walk
    // below: a place changed only by quads drawn under such a picture does not show through it.
    std::vector<std::pair<std::size_t, PixelBox>> changedAt, coversAt;
    texelsToRead_ = kTexelsReadPerFrame;
    auto paired = [&](std::size_t step, const DrawnQuad& q) {
        if (area(q.cover) >= kCoverPixels)
            coversAt.push_back({step, q.cover});
        else
            addOpaqueParts(q, step, coversAt);
    };
    ChangedRegion region(width(), height());
    auto change = [&](std::size_t step, const DrawnQuad& q) {
        addPlace(region, q);
        changedAt.push_back({step, q.box});
    };
    for (std::size_t k = 0; k < head; ++k) paired(k, now[k]);
    // The two lists walked side by side, equal quads paired in order; a quad that pairs with none
    // (added, taken away or changed) has its place painted. A pixel outside those places sees the
    // same quads in the same order, so it cannot differ. Where the lists part, the nearest quad
    // that picks them up again is looked for a few steps ahead: an emitter that gains or loses a
    // particle leaves the quads drawn after it paired (the stills over it are not painted again).
    std::size_t i = head, j = head, step = head;
    const std::size_t wasEnd = n - tail, nowEnd = m - tail;
    while (i < wasEnd && j < nowEnd) {
        if (sameQuad(was[i], now[j])) {
            paired(step++, now[j]);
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
            for (; added > 0; --added) change(step++, now[j++]);
        } else if (gone) {
            for (; gone > 0; --gone) change(step++, was[i++]);
        } else {
            change(step, was[i++]);
            change(step++, now[j++]);
        }
    }
    for (; i < wasEnd; ++i) change(step++, was[i]);
    for (; j < nowEnd; ++j) change(step++, now[j]);
    for (std::size_t k = 0; k < tail; ++k) paired(step++, now[nowEnd + k]);
    boxes = region.boxes();
    // An opaque picture drawn alike in both frames, over which nothing drawn after it changed,
    // shows the same pixels as before whatever changed under it: its place is left out.
    for (const auto& covering : coversAt) {
        // Named apart, not bound: the lambda below may not capture a structured binding everywhere.
        const auto at = covering.first;
        const PixelBox& cover = covering.second;
        bool over = true;
        for (const auto& [when, b] : changedAt)
            if (when >= at && touches(b, cover)) {
                over = false;
                break;
            }
        if (!over || std::none_of(boxes.begin(), boxes.end(), [&](const PixelBox& b) { return overlaps(b, cover); }))
            continue;
        std::vector<PixelBox> cut;
        for (const PixelBox& b : boxes) cutOut(b, cover, cut);
        if (cut.size() > kMaxCutBoxes) break;
        boxes.swap(cut);
    }
    long long changed = 0;
    for (const PixelBox& b : boxes) changed += area(b);
    return changed <= kWholeShare * static_cast<double>(width()) * height();
}

namespace {
// Where a quad's picture lies over its local rectangle, the way the compositor maps it: texel
// (x, y) shows at local point ((x - tu) / su, (y - tv) / sv). None for a picture squashed to nothing.
struct TexelPlacing {
    float su = 0, sv = 0, tu = 0, tv = 0;
    Vec2 local(Vec2 t) const { return {(t.x - tu) / su, (t.y - tv) / sv}; }
};
std::optional<TexelPlacing> texelPlacing(const QuadUV& uv, const Rect& l, float tw, float th) {
    TexelPlacing p;
    p.su = (uv.uRight - uv.uLeft) * tw / l.size.width;
    p.sv = (uv.vTop - uv.vBottom) * th / l.size.height;
    if (!(std::fabs(p.su) > 1e-6f && std::fabs(p.sv) > 1e-6f)) return std::nullopt;
    p.tu = uv.uLeft * tw - l.minX() * p.su;
    p.tv = uv.vBottom * th - l.minY() * p.sv;
    return p;
}
}  // namespace

ScaledWindowCanvas::KnownPicture* ScaledWindowCanvas::knownPicture(Texture* texture, bool outlines) const {
    auto it = pictures_.find(texture);
    if (it == pictures_.end() || it->second.texture.get() != texture) {
        if (pictures_.size() >= 512) std::erase_if(pictures_, [](const auto& e) { return !e.second.texture.get(); });
        KnownPicture fresh;
        fresh.texture = texture;
        it = pictures_.insert_or_assign(texture, std::move(fresh)).first;
    }
    KnownPicture& k = it->second;
    if (outlines ? k.outlined : k.opaqueFound) return &k;
    // A scene's first frames may meet many pictures at once: each frame reads only so many texels.
    const long long texels = static_cast<long long>(texture->width()) * texture->height();
    if (texels > texelsToRead_) return nullptr;
    texelsToRead_ -= texels;
    const std::uint32_t* bits = texture->premultiplied();
    if (outlines) {
        k.outlines = outlinesOfTexels(bits, texture->width(), texture->height());
        k.outlined = true;
    } else {
        k.opaque = opaqueBoxesOfTexels(bits, texture->width(), texture->height());
        k.opaqueFound = true;
    }
    return &k;
}

void ScaledWindowCanvas::addOpaqueParts(const DrawnQuad& d, std::size_t step,
                                        std::vector<std::pair<std::size_t, PixelBox>>& covers) const {
    const CanvasQuad& q = d.quad;
    Texture* texture = d.texture.get();
    const Affine& m = q.toPixels;
    const Color4& c = q.color;
    // Upright, unfaded and untinted, so an opaque texel lands on its pixels as it is.
    if (!texture || texture != q.texture || texture->opaque() || q.additive || c.r != 255 || c.g != 255 || c.b != 255 ||
        c.a != 255 || m.b != 0 || m.c != 0 || area(d.box) < kCoverPixels)
        return;
    const QuadUV& uv = q.uv;
    auto within = [](float a, float b) { return std::min(a, b) >= 0 && std::max(a, b) <= 1; };
    if (!within(uv.uLeft, uv.uRight) || !within(uv.vBottom, uv.vTop)) return;
    const KnownPicture* known = knownPicture(texture, false);
    if (!known || known->opaque.empty()) return;
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    const std::optional<TexelPlacing> at = texelPlacing(uv, q.local, tw, th);
    if (!at) return;
    // The texels the quad shows: its part of the picture.
    const float u0 = std::min(uv.uLeft, uv.uRight) * tw, u1 = std::max(uv.uLeft, uv.uRight) * tw;
    const float v0 = std::min(uv.vBottom, uv.vTop) * th, v1 = std::max(uv.vBottom, uv.vTop) * th;
    for (const PixelBox& t : known->opaque) {
        const float x0 = std::max(static_cast<float>(t.x0), u0), x1 = std::min(static_cast<float>(t.x1), u1);
        const float y0 = std::max(static_cast<float>(t.y0), v0), y1 = std::min(static_cast<float>(t.y1), v1);
        if (x0 >= x1 || y0 >= y1) continue;
        const Vec2 a = m.apply(at->local({x0, y0}));
        const Vec2 b = m.apply(at->local({x1, y1}));
        // A pixel to spare on each side, as for a whole opaque picture.
        PixelBox p{
            static_cast<int>(std::ceil(std::min(a.x, b.x))) + 1, static_cast<int>(std::ceil(std::min(a.y, b.y))) + 1,
            static_cast<int>(std::floor(std::max(a.x, b.x))) - 1, static_cast<int>(std::floor(std::max(a.y, b.y))) - 1};
        p.x0 = std::max(p.x0, d.box.x0), p.y0 = std::max(p.y0, d.box.y0);
        p.x1 = std::min(p.x1, d.box.x1), p.y1 = std::min(p.y1, d.box.y1);
        if (area(p) >= kCoverPixels) covers.push_back({step, p});
    }
}

void ScaledWindowCanvas::addPlace(ChangedRegion& region, const DrawnQuad& d) const {
    const CanvasQuad& q = d.quad;
    Texture* texture = d.texture.get();
    if (q.texture && texture != q.texture) return region.add(d.box);  // freed since: its box, to be sure
    const Affine& m = q.toPixels;
    const bool full = !texture || texture->opaque();             // one white texel, or every texel opaque
    if (full && m.b == 0 && m.c == 0) return region.add(d.box);  // upright and full: its box is all of it
    // Otherwise the outlines of the picture's texels that are not clear, found the first time the
    // picture changes and kept; a turned full one is all inside its four corners.
    const float tw = texture ? static_cast<float>(texture->width()) : 1.0f;
    const float th = texture ? static_cast<float>(texture->height()) : 1.0f;
    TexelOutline whole;
    whole.corners[0] = {0, 0}, whole.corners[1] = {tw, 0}, whole.corners[2] = {tw, th}, whole.corners[3] = {0, th};
    whole.n = 4;
    const TexelOutline* outlines = &whole;
    std::size_t count = 1;
    if (!full) {
        const KnownPicture* known = knownPicture(texture, true);
        if (!known) return region.add(d.box);
        outlines = known->outlines.data();
        count = known->outlines.size();  // none: every texel clear, it drew nothing
    }
    // Texels from local units as the compositor maps them, here the other way round.
    const QuadUV uv = texture ? q.uv : QuadUV{0, 1, 1, 0};
    const std::optional<TexelPlacing> at = texelPlacing(uv, q.local, tw, th);
    if (!at) return region.add(d.box);
    std::array<Vec2, 8> corners;
    for (std::size_t i = 0; i < count; ++i) {
        const TexelOutline& o = outlines[i];
        for (std::size_t k = 0; k < static_cast<std::size_t>(o.n); ++k) {
            corners[k] = m.apply(at->local(o.corners[k]));
        }
        region.add(corners.data(), o.n, d.box);
    }
}

void ScaledWindowCanvas::end() {
    if (!inner_) return;
    if (!surface_ && !strips_) {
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
    if (strips_) return presentStrips(boxes, all || exposed);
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
            swapRedBlueIn(corner + static_cast<std::ptrdiff_t>(r.y0) * pitch + r.x0, pitch, r.width(), r.height());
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

void ScaledWindowCanvas::presentStrips(const std::vector<PixelBox>& boxes, bool all) {
#if defined(COVE_X11_STRIPS)
    // Nothing is kept at the window's size: a window uncovered is sent whole from the composed frame.
    if (boxes.empty() && !all) return timedPresent([] {});
    const std::uint32_t* src = inner_->bits();
    if (!src) return;
    std::vector<PixelBox> regions;
    if (all)
        regions.push_back({0, 0, picture_.width(), picture_.height()});
    else
        for (const PixelBox& b : boxes) {
            // Widened to whole groups of 16 pixels (the same pixels of the same frame around the
            // changed ones): each row of the strip is then whole 64-byte lines written past the
            // caches, never a part of one, which costs about as much as a whole line.
            PixelBox r = toWindow(b);
            r.x0 &= ~15;
            r.x1 = std::min((r.x1 + 15) & ~15, picture_.width());
            regions.push_back(r);
        }
    // The scale into each strip is part of handing it over, so the present time counts both.
    timedPresent([&] {
        if (all) x11_->bars(surfaceW_, surfaceH_, picture_);
        for (const PixelBox& r : regions) {
            if (r.empty()) continue;
            x11_->send(src, width(), height(), picture_.width(), picture_.height(), picture_.x0, picture_.y0, r);
            counts_.pixelsShown += static_cast<std::uint64_t>(area(r));
        }
        x11_->finish();
    });
    ++counts_.framesShown;
    showAll_ = false;
#else
    (void)boxes, (void)all;
#endif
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

std::unique_ptr<Canvas> makeScaledWindowCanvas(SDL_Window* window, ViewFit fit) {
    if (!window) return nullptr;
    auto c = std::make_unique<ScaledWindowCanvas>(window, fit);
    c->begin();  // takes in the surface, so a window that cannot give one is refused now
    if (!c->ok()) return nullptr;
    return c;
}

}  // namespace cove
