// The span drawer against pixman: one quad composited both ways over the same frame, the way the
// compositor hands it to each (pixman: a nearest, non-repeating source through the transform, the
// fade or tint as a solid mask), must agree within one level per channel on every pixel of the
// frame, inside the quad, at its edges and outside it.

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/sprite_spans.h"

using namespace cove;

namespace {

constexpr int kFrameW = 96, kFrameH = 80;

// Where the picture lands: its centre, turn (degrees, y down), scale (negative flips), and the
// columns and rows it may touch.
struct Geometry {
    const char* name;
    int texW, texH;
    double cx, cy, degrees, sx, sy;
    int clipX0 = 0, clipX1 = kFrameW, rowY0 = 0, rowY1 = kFrameH;
};

// How it is blended, as the compositor composites it.
enum class Kind { Over, Add, Tinted };
struct Look {
    const char* name;
    Kind kind;
    std::uint8_t a = 255, r = 255, g = 255, b = 255;
    bool opaqueTexels = false;
};

std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }
unsigned mul8(unsigned a, unsigned b) { return (a * b + 127) / 255; }

// A picture with fully clear, half-clear and opaque texels, no two neighbours alike, premultiplied.
std::vector<std::uint32_t> picture(int w, int h, bool opaque) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned a = opaque                       ? 255
                               : (x + 2 * y) % 5 == 3       ? 0
                               : (x * 37 + y * 11) % 3 == 0 ? 255
                                                            : 40 + (x * 53 + y * 29) % 200;
            const unsigned r = (x * 71 + y * 13 + 90) % 256, g = (x * 17 + y * 89) % 256, b = (x * 5 + y * 131) % 256;
            px[static_cast<std::size_t>(y) * w + x] = argb(a, mul8(r, a), mul8(g, a), mul8(b, a));
        }
    return px;
}

std::vector<std::uint32_t> backdrop() {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kFrameW) * kFrameH);
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            px[static_cast<std::size_t>(y) * kFrameW + x] =
                argb(255, (x * 9) % 256, (y * 7 + x) % 256, 255 - (x * 3 + y * 5) % 256);
    return px;
}

// Frame pixel to texel: the inverse of "scale about the picture's centre, turn, move to (cx, cy)".
pixman_transform_t toTexels(const Geometry& g) {
    const double rad = g.degrees * 3.14159265358979323846 / 180, c = std::cos(rad), s = std::sin(rad);
    // Inverse turn, then inverse scale: row i of the 2 x 2 part, and where the centre goes.
    const double m00 = c / g.sx, m01 = s / g.sx, m10 = -s / g.sy, m11 = c / g.sy;
    pixman_transform_t t{};
    t.matrix[0][0] = pixman_double_to_fixed(m00);
    t.matrix[0][1] = pixman_double_to_fixed(m01);
    t.matrix[0][2] = pixman_double_to_fixed(g.texW / 2.0 - m00 * g.cx - m01 * g.cy);
    t.matrix[1][0] = pixman_double_to_fixed(m10);
    t.matrix[1][1] = pixman_double_to_fixed(m11);
    t.matrix[1][2] = pixman_double_to_fixed(g.texH / 2.0 - m10 * g.cx - m11 * g.cy);
    t.matrix[2][2] = pixman_fixed_1;
    return t;
}

// The pixels the quad's bounding box covers, inside the frame and the case's clip.
struct Box {
    int x0, y0, x1, y1;
};
Box boxOf(const Geometry& g) {
    const double rad = g.degrees * 3.14159265358979323846 / 180, c = std::cos(rad), s = std::sin(rad);
    double lx = 1e9, hx = -1e9, ly = 1e9, hy = -1e9;
    for (const double cu : {-0.5, 0.5})
        for (const double cv : {-0.5, 0.5}) {
            const double px = cu * g.texW * g.sx, py = cv * g.texH * g.sy;
            const double x = g.cx + c * px - s * py, y = g.cy + s * px + c * py;
            lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
        }
    return {std::max({static_cast<int>(std::floor(lx)), 0, g.clipX0}),
            std::max({static_cast<int>(std::floor(ly)), 0, g.rowY0}),
            std::min({static_cast<int>(std::ceil(hx)), kFrameW, g.clipX1}),
            std::min({static_cast<int>(std::ceil(hy)), kFrameH, g.rowY1})};
}

void withPixman(std::vector<std::uint32_t>& frame, std::vector<std::uint32_t>& texels, const Geometry& g, const Look& l,
                const Box& box) {
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameW, kFrameH, frame.data(), kFrameW * 4);
    pixman_image_t* src = pixman_image_create_bits(l.opaqueTexels ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, g.texW, g.texH,
                                                   texels.data(), g.texW * 4);
    pixman_transform_t t = toTexels(g);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    std::uint32_t fadePixel = argb(l.a, 0, 0, 0), tintPixel = argb(l.a, mul8(l.r, l.a), mul8(l.g, l.a), mul8(l.b, l.a));
    auto solid = [](std::uint32_t& pixel, bool perChannel) {
        pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &pixel, 4);
        pixman_image_set_repeat(m, PIXMAN_REPEAT_NORMAL);
        pixman_image_set_component_alpha(m, perChannel);
        return m;
    };
    pixman_image_t* fade = solid(fadePixel, false);
    pixman_image_t* tint = solid(tintPixel, true);
    const bool white = l.r == 255 && l.g == 255 && l.b == 255;
    auto composite = [&](pixman_op_t op, pixman_image_t* mask) {
        pixman_image_composite32(op, src, mask, dst, box.x0, box.y0, 0, 0, box.x0, box.y0, box.x1 - box.x0,
                                 box.y1 - box.y0);
    };
    switch (l.kind) {
        case Kind::Over: composite(PIXMAN_OP_OVER, l.a != 255 ? fade : nullptr); break;
        case Kind::Add: composite(PIXMAN_OP_ADD, !white ? tint : l.a != 255 ? fade : nullptr); break;
        case Kind::Tinted:
            composite(PIXMAN_OP_OUT_REVERSE, fade);
            composite(PIXMAN_OP_ADD, tint);
            break;
    }
    for (pixman_image_t* i : {dst, src, fade, tint}) pixman_image_unref(i);
}

// The span drawer's quad for `texels` placed by `g`, drawn over the columns of `box`.
SpanQuad quadOf(const std::vector<std::uint32_t>& texels, const Geometry& g, const Box& box) {
    SpanQuad q;
    q.texels = texels.data();
    q.texW = g.texW;
    q.texH = g.texH;
    const pixman_transform_t t = toTexels(g);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) q.m[r][c] = t.matrix[r][c];
    q.x0 = box.x0;
    q.x1 = box.x1;
    return q;
}

void withSpans(std::vector<std::uint32_t>& frame, const std::vector<std::uint32_t>& texels, const Geometry& g,
               const Look& l, const Box& box) {
    SpanQuad q = quadOf(texels, g, box);
    const std::uint32_t fade = l.a * 0x01010101u, tint = argb(l.a, mul8(l.r, l.a), mul8(l.g, l.a), mul8(l.b, l.a));
    const bool white = l.r == 255 && l.g == 255 && l.b == 255;
    switch (l.kind) {
        case Kind::Over:
            // An opaque picture unfaded is copied, as the compositor hands it over.
            q.blend = l.a != 255 ? SpanBlend::OverMasked : l.opaqueTexels ? SpanBlend::Copy : SpanBlend::Over;
            q.mask = fade;
            break;
        case Kind::Add:
            q.blend = white && l.a == 255 ? SpanBlend::Add : SpanBlend::AddMasked;
            q.mask = white ? fade : tint;
            break;
        case Kind::Tinted:
            q.blend = SpanBlend::OverMasked;
            q.mask = tint;
            break;
    }
    drawSpanQuad(q, frame.data(), kFrameW * 4, box.y0, box.y1);
}

int channelDiff(std::uint32_t p, std::uint32_t q) {
    int most = 0;
    for (int s = 0; s < 32; s += 8)
        most = std::max(most, std::abs(static_cast<int>((p >> s) & 0xff) - static_cast<int>((q >> s) & 0xff)));
    return most;
}

const Geometry kGeometries[] = {
    {"upright, texel for texel", 24, 18, 40, 30, 0, 1, 1},
    {"upright, half a pixel off", 24, 18, 40.5, 30.5, 0, 1, 1},
    {"stretched", 24, 18, 48, 40, 0, 1.37, 0.63},
    {"squeezed small", 64, 64, 48, 40, 0, 0.2, 0.31},
    {"blown up", 7, 5, 48, 40, 0, 6.3, 7.1},
    {"7 degrees", 30, 22, 48, 40, 7, 1, 1},
    {"30 degrees, scaled", 30, 22, 47.3, 39.8, 30, 1.6, 1.2},
    {"45 degrees", 30, 22, 48, 40, 45, 1, 1},
    {"90 degrees", 30, 22, 48, 40, 90, 1, 1},
    {"180 degrees", 30, 22, 48, 40, 180, 1, 1},
    {"270 degrees, on half pixels", 31, 21, 47.5, 40.5, 270, 1, 1},
    {"333 degrees, small", 30, 22, 48, 40, 333, 0.7, 0.7},
    {"mirrored", 30, 22, 48, 40, 0, -1, 1},
    {"upside down", 30, 22, 48, 40, 0, 1, -1},
    {"both flips, turned", 30, 22, 48, 40, 20, -1.3, -0.9},
    {"one texel, blown up and turned", 1, 1, 48, 40, 30, 9, 9},
    {"two by three, turned", 2, 3, 48, 40, 45, 5, 5},
    {"one texel, one pixel", 1, 1, 48.2, 40.7, 0, 1, 1},
    {"off the left and top", 30, 22, 3, 2, 30, 1.5, 1.5},
    {"off the right and bottom", 30, 22, 93, 78, 200, 1.5, 1.5},
    {"wider than the frame", 40, 10, 48, 40, 10, 4, 2},
    {"columns clipped", 30, 22, 48, 40, 30, 1.4, 1.4, 40, 55},
    {"rows cut, as a band", 30, 22, 48, 40, 60, 1.4, 1.4, 0, kFrameW, 33, 47},
};

const Look kLooks[] = {
    {"over", Kind::Over},
    {"over, faded", Kind::Over, 150},
    {"over, opaque picture", Kind::Over, 255, 255, 255, 255, true},
    {"over, opaque picture, faded", Kind::Over, 77, 255, 255, 255, true},
    {"added", Kind::Add},
    {"added, faded", Kind::Add, 200},
    {"added, tinted and faded", Kind::Add, 180, 255, 120, 30},
    {"tinted", Kind::Tinted, 255, 250, 60, 140},
    {"tinted and faded", Kind::Tinted, 99, 10, 200, 255},
};

// Eight pixels at a time where the processor can, and four.
class render_SpanDrawer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!allowWideSpans(GetParam()) && GetParam()) GTEST_SKIP() << "no AVX2 here";
    }
    void TearDown() override { allowWideSpans(true); }
};

TEST_P(render_SpanDrawer, matchesPixmanWithinOneLevelForEveryTurnScaleClipAndBlend) {
    const std::vector<std::uint32_t> before = backdrop();
    for (const Geometry& g : kGeometries)
        for (const Look& l : kLooks) {
            SCOPED_TRACE(std::string(g.name) + ", " + l.name);
            std::vector<std::uint32_t> texels = picture(g.texW, g.texH, l.opaqueTexels);
            const Box box = boxOf(g);
            ASSERT_LT(box.x0, box.x1);
            ASSERT_LT(box.y0, box.y1);
            std::vector<std::uint32_t> expected = before, got = before;
            withPixman(expected, texels, g, l, box);
            withSpans(got, texels, g, l, box);
            int worst = 0, changed = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                worst = std::max(worst, channelDiff(got[i], expected[i]));
                changed += expected[i] != before[i];
            }
            EXPECT_LE(worst, 1);
            EXPECT_GT(changed, 0);  // the picture really reached the frame
        }
}

// Mostly opaque pictures, where whole groups of texels cover the frame outright, with a clear or
// half-clear texel now and then that must still be blended: every lane of a group decides, in
// every place in a group the odd texel can fall.
TEST_P(render_SpanDrawer, opaqueStretchesWithTheOddSeeThroughTexelMatchPixman) {
    const std::vector<std::uint32_t> before = backdrop();
    const Geometry shapes[] = {{"upright", 40, 30, 48, 40, 0, 1, 1},
                               {"turned and scaled", 40, 30, 48, 40, 12, 1.3, 1.1}};
    for (const Geometry& g : shapes)
        for (const int every : {3, 5, 9, 17, 1000}) {
            SCOPED_TRACE(std::string(g.name) + ", one in " + std::to_string(every));
            std::vector<std::uint32_t> texels = picture(g.texW, g.texH, true);
            for (std::size_t i = 0; i < texels.size(); ++i)
                if (i % every == static_cast<std::size_t>(every) / 2) texels[i] = i % 2 ? 0u : argb(90, 10, 80, 30);
            const Box box = boxOf(g);
            std::vector<std::uint32_t> expected = before, got = before;
            withPixman(expected, texels, g, {"", Kind::Over}, box);
            withSpans(got, texels, g, {"", Kind::Over}, box);
            int worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, channelDiff(got[i], expected[i]));
            EXPECT_LE(worst, 1);
        }
}

// Quarter scales about half-pixel centres put pixel centres exactly on texel edges, where a sum
// rounded the other way, or an edge texel taken on the wrong side, picks the neighbouring texel.
TEST_P(render_SpanDrawer, picksPixmansTexelWherePixelCentresFallOnTexelEdges) {
    const std::vector<std::uint32_t> before = backdrop();
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    int differing = 0, tried = 0;
    for (int i = 0; i < 4000; ++i) {
        auto scale = [&] { return (next(2) ? 1 : -1) * (0.5 + next(16) / 4.0); };
        const double degrees = next(2) ? next(3600) / 10.0 : next(4) * 90.0;
        Geometry g{"", 1 + next(9), 1 + next(9), 20 + next(100) / 2.0, 20 + next(80) / 2.0, degrees, scale(), scale()};
        const Box box = boxOf(g);
        if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
        std::vector<std::uint32_t> texels = picture(g.texW, g.texH, true);
        std::vector<std::uint32_t> expected = before, got = before;
        const Look over{"", Kind::Over};
        withPixman(expected, texels, g, over, box);
        withSpans(got, texels, g, over, box);
        ++tried;
        differing += expected != got;
    }
    EXPECT_GT(tried, 3000);
    EXPECT_EQ(differing, 0);
}

// A copied backdrop clears the rest of each row it draws, as the frame's clear would have: the
// same pixels as clearing those rows and compositing over them, whatever the frame held before.
TEST_P(render_SpanDrawer, copyClearsTheRestOfItsRowsAsTheFrameClearWould) {
    const std::vector<std::uint32_t> before = backdrop();
    // Whole rows (a frame painted whole), and the columns of one place of a frame painted in places.
    struct Clear {
        const char* what;
        int left, right;  // columns cleared beyond the quad's box on each side; -1: to the frame's edge
    };
    for (const Clear c : {Clear{"whole rows", -1, -1}, Clear{"a place's columns", 3, 5}}) {
        for (const Geometry& g : kGeometries) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << g.name);
            std::vector<std::uint32_t> texels = picture(g.texW, g.texH, true);
            const Box box = boxOf(g);
            const int from = c.left < 0 ? 0 : std::max(0, box.x0 - c.left);
            const int to = c.right < 0 ? kFrameW : std::min(kFrameW, box.x1 + c.right);
            std::vector<std::uint32_t> expected = before, got = before;
            for (int y = box.y0; y < box.y1; ++y)
                std::fill(expected.begin() + static_cast<std::ptrdiff_t>(y) * kFrameW + from,
                          expected.begin() + static_cast<std::ptrdiff_t>(y) * kFrameW + to, 0xff000000u);
            withPixman(expected, texels, g, {"", Kind::Over, 255, 255, 255, 255, true}, box);
            SpanQuad q = quadOf(texels, g, box);
            q.blend = SpanBlend::Copy;
            q.clearFrom = from;
            q.clearWidth = to;
            drawSpanQuad(q, got.data(), kFrameW * 4, box.y0, box.y1);
            EXPECT_EQ(got, expected);
        }
    }
}

// Far past what pixman draws (it leaves the frame alone): 20000 texels to a pixel, where a step
// from the last pixel of a run would leave 32 bits. Each pixel still shows a texel of the picture,
// and only the quad's pixels change.
TEST_P(render_SpanDrawer, aLongStripSqueezedIntoTwoPixelsShowsItsOwnTexels) {
    const Geometry g{"", 30000, 2, 1.0, 40, 0, 1.5 / 30000, 4};
    std::vector<std::uint32_t> texels = picture(g.texW, g.texH, true);
    const Box box = boxOf(g);
    const std::vector<std::uint32_t> before = backdrop();
    std::vector<std::uint32_t> got = before;
    withSpans(got, texels, g, {"", Kind::Over, 255, 255, 255, 255, true}, box);
    int drawn = 0;
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kFrameW + x;
            if (got[i] == before[i]) continue;
            ++drawn;
            EXPECT_TRUE(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) << x << ", " << y;
            EXPECT_NE(std::find(texels.begin(), texels.end(), got[i]), texels.end());
        }
    EXPECT_EQ(drawn, 2 * 8);
}

INSTANTIATE_TEST_SUITE_P(widths, render_SpanDrawer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "eight" : "four"; });

}  // namespace
