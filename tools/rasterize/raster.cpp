/*
 * Renders SVG text, scales and blends pictures, and writes the results as PNGs. Pixels come in as
 * SDL surfaces, are turned into premultiplied float pictures by fromSurface, go through resample
 * and blendOnto, and return to 8-bit surfaces through toSurface. Rendering an SVG, composing a
 * preview and laying out a contact sheet all share these steps. An empty picture, with width 0,
 * signals a failed load between the helpers, while the public functions report through their
 * return value.
 */
#include "tools/rasterize/raster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vcart {
namespace {

// Premultiplied float picture, the working format for scaling and blending.
struct Pic {
    int w = 0, h = 0;
    std::vector<float> px;  // r, g, b, a premultiplied, 0..1
    // Rows are stored top to bottom without gaps: in a picture 100 wide, at(3, 2) starts at float
    // (2 * 100 + 3) * 4 = 812. The cast comes first so that the product is not computed in int.
    // There is no range check, so callers must clip.
    float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// Converts to RGBA32 first, whose bytes are r, g, b, a on any byte order, so the loop needs just
// one layout. The caller keeps ownership of s. If the conversion fails, the result has width 0.
Pic fromSurface(SDL_Surface* s) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    Pic p;
    if (!rgba) return p;
    p.w = rgba->w;
    p.h = rgba->h;
    p.px.resize(static_cast<std::size_t>(p.w) * p.h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < p.h; ++y) {
        // Rows are found through pitch, because SDL may pad them beyond 4 bytes per pixel.
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < p.w; ++x) {
            float a = row[x * 4 + 3] / 255.0f;
            float* d = p.at(x, y);
            // Colour is weighted by alpha so that averaging can't pull in the hidden colour of
            // transparent pixels. Opaque red averaged with a clear pixel gives (0.5, 0, 0, 0.5),
            // which toSurface turns back into pure red at alpha 128.
            d[0] = row[x * 4 + 0] / 255.0f * a;
            d[1] = row[x * 4 + 1] / 255.0f * a;
            d[2] = row[x * 4 + 2] / 255.0f * a;
            d[3] = a;
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return p;
}

// The reverse of fromSurface: divides the alpha back out and rounds to bytes. The caller owns the
// returned surface.
SDL_Surface* toSurface(const Pic& p) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < p.h; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < p.w; ++x) {
            const float* c = p.at(x, y);
            float a = std::clamp(c[3], 0.0f, 1.0f);
            auto q = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            // A clear pixel has no colour to recover, and dividing by its alpha would be a
            // division by zero.
            if (a <= 0.0f) {
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = 0;
            } else {
                row[x * 4 + 0] = q(c[0] / a);
                row[x * 4 + 1] = q(c[1] / a);
                row[x * 4 + 2] = q(c[2] / a);
                row[x * 4 + 3] = q(a);
            }
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

// Area-average resampling: each target pixel takes the mean of the source area it covers.
Pic resample(const Pic& src, int dw, int dh) {
    Pic d;
    d.w = std::max(1, dw);
    d.h = std::max(1, dh);
    d.px.assign(static_cast<std::size_t>(d.w) * d.h * 4, 0.0f);
    // Source pixels per target pixel. Going from 3 wide to 2 gives 1.5, so target 0 takes source 0
    // with weight 1 and source 1 with weight 0.5.
    const double sx = static_cast<double>(src.w) / d.w;
    const double sy = static_cast<double>(src.h) / d.h;
    for (int y = 0; y < d.h; ++y) {
        double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < d.w; ++x) {
            double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0};
            double area = 0;
            for (int yy = static_cast<int>(y0); yy < std::min(src.h, static_cast<int>(std::ceil(y1))); ++yy) {
                // The height of the overlap between this source row and the target pixel; wx below
                // is the same for columns, and their product is the weight.
                double wy = std::min(y1, yy + 1.0) - std::max(y0, static_cast<double>(yy));
                if (wy <= 0) continue;
                for (int xx = static_cast<int>(x0); xx < std::min(src.w, static_cast<int>(std::ceil(x1))); ++xx) {
                    double wx = std::min(x1, xx + 1.0) - std::max(x0, static_cast<double>(xx));
                    if (wx <= 0) continue;
                    const float* c = src.at(xx, yy);
                    double w = wx * wy;
                    for (int k = 0; k < 4; ++k) acc[k] += c[k] * w;
                    area += w;
                }
            }
            float* o = d.at(x, y);
            // Dividing by the area actually gathered keeps brightness right at the edges and when
            // enlarging, where a target pixel covers less than one source pixel.
            for (int k = 0; k < 4; ++k) o[k] = area > 0 ? static_cast<float>(acc[k] / area) : 0.0f;
        }
    }
    return d;
}

// Source-over blend of src onto dst with src's top-left at (ox, oy).
void blendOnto(Pic& dst, const Pic& src, int ox, int oy) {
    for (int y = 0; y < src.h; ++y) {
        int ty = oy + y;
        // Parts that fall outside dst are skipped, so the offsets may be negative or reach past
        // the far edges.
        if (ty < 0 || ty >= dst.h) continue;
        for (int x = 0; x < src.w; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= dst.w) continue;
            const float* s = src.at(x, y);
            float* d = dst.at(tx, ty);
            float k = 1.0f - s[3];
            // Premultiplied values let one formula serve colour and alpha alike. Half-clear white
            // (0.5 in all four) over opaque black gives grey 0.5 with alpha 0.5 + 1 * 0.5 = 1, so
            // an opaque background stays opaque.
            for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * k;
        }
    }
}

Pic loadPic(const std::string& path, std::string& error) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        error = "cannot load " + path + ": " + IMG_GetError();
        return {};
    }
    Pic p = fromSurface(s);
    SDL_FreeSurface(s);
    return p;
}

// A checker shows transparency; a darker one (for sheets) also shows the white particle textures.
void fillChecker(Pic& p, int square, float shade) {
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            // With squares of 16, pixel (16, 0) gives 1 + 0, which is odd and so light, while (16,
            // 16) gives 2 and is dark.
            bool dark = ((x / square) + (y / square)) % 2 == 0;
            float* d = p.at(x, y);
            d[0] = (dark ? 0.93f : 0.98f) * shade;
            d[1] = (dark ? 0.90f : 0.96f) * shade;
            d[2] = (dark ? 0.95f : 0.97f) * shade;
            d[3] = 1.0f;
        }
    }
}

}  // namespace

SDL_Surface* rasterizeSvg(const std::string& svg, int width, int height, std::string& error) {
    constexpr int kOversample = 2;
    const int bw = width * kOversample, bh = height * kOversample;
    // The stream reads svg's own memory without copying it, so svg has to outlive the load.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    if (!rw) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* big = IMG_LoadSizedSVG_RW(rw, bw, bh);
    SDL_RWclose(rw);
    if (!big) {
        error = std::string("SVG not understood: ") + IMG_GetError();
        return nullptr;
    }
    // The loader keeps the drawing's aspect and rounds up; more than a pixel or two
    // of difference means the drawing's own size does not match the manifest.
    if (std::abs(big->w - bw) > kOversample || std::abs(big->h - bh) > kOversample) {
        // Both sizes are halved back to manifest units for the message. A square drawing listed as
        // 100x50 is asked for at 200x100, comes out 100x100 and is reported as 50x50.
        error = "the drawing's shape does not fit " + std::to_string(width) + "x" + std::to_string(height) +
                " (it came out " + std::to_string(big->w / kOversample) + "x" + std::to_string(big->h / kOversample) +
                "): check its width, height and viewBox";
        SDL_FreeSurface(big);
        return nullptr;
    }
    Pic p = fromSurface(big);
    SDL_FreeSurface(big);
    // Pad or crop the rounding pixel so the box is exactly bw x bh, then average down.
    Pic exact;
    exact.w = bw;
    exact.h = bh;
    exact.px.assign(static_cast<std::size_t>(bw) * bh * 4, 0.0f);
    // Over a fully clear picture this blend is a plain copy; its clipping does the cropping and
    // the untouched zeros do the padding.
    blendOnto(exact, p, 0, 0);
    SDL_Surface* out = toSurface(resample(exact, width, height));
    if (!out) error = SDL_GetError();
    return out;
}

bool savePng(SDL_Surface* surface, const std::string& path, std::string& error) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A folder that can't be created is not reported here; the write below then fails and gives
    // the error.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Write next to the target and rename, so an interrupted build never leaves half a PNG.
    std::string tmp = path + ".part";
    if (IMG_SavePNG(surface, tmp.c_str()) != 0) {
        error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    // The temporary file sits in the same folder as the target, so the rename stays on one file
    // system.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool composePreview(const std::vector<Placement>& items, int width, int height, float outScale,
                    const std::string& outPath, std::string& error) {
    Pic canvas;
    canvas.w = std::max(1, static_cast<int>(std::lround(width * outScale)));
    canvas.h = std::max(1, static_cast<int>(std::lround(height * outScale)));
    canvas.px.resize(static_cast<std::size_t>(canvas.w) * canvas.h * 4);
    fillChecker(canvas, 16, 1.0f);
    for (const auto& item : items) {
        Pic p = loadPic(item.file, error);
        if (p.w == 0) return false;
        // Both scales are combined so that each picture is resampled just once.
        float k = item.scale * outScale;
        int dw = std::max(1, static_cast<int>(std::lround(p.w * k)));
        int dh = std::max(1, static_cast<int>(std::lround(p.h * k)));
        Pic s = resample(p, dw, dh);
        int cx = static_cast<int>(std::lround(item.x * outScale));
        // Design units count upwards but rows count downwards, hence the flip. At height 720 and
        // outScale 0.5 the canvas has 360 rows, and y = 100 lands on row 360 - 50 = 310.
        int cy = canvas.h - static_cast<int>(std::lround(item.y * outScale));
        // Items are blended in list order, so later ones cover earlier ones.
        blendOnto(canvas, s, cx - dw / 2, cy - dh / 2);
    }
    SDL_Surface* out = toSurface(canvas);
    bool ok = out && savePng(out, outPath, error);
    // SDL_FreeSurface accepts null, so this also holds when toSurface failed.
    SDL_FreeSurface(out);
    return ok;
}

bool contactSheet(const std::vector<std::string>& files, int cell, int cols, const std::string& outPath,
                  std::string& error) {
    if (files.empty()) {
        error = "nothing to put on the sheet";
        return false;
    }
    const int pad = 6;
    // Rounds up so that a part-filled last row still gets its space: 10 files in 8 columns give 17
    // / 8 = 2 rows.
    int rows = (static_cast<int>(files.size()) + cols - 1) / cols;
    Pic sheet;
    sheet.w = cols * cell;
    sheet.h = rows * cell;
    sheet.px.resize(static_cast<std::size_t>(sheet.w) * sheet.h * 4);
    fillChecker(sheet, 8, 0.72f);
    for (std::size_t i = 0; i < files.size(); ++i) {
        Pic p = loadPic(files[i], error);
        if (p.w == 0) return false;
        int inner = cell - 2 * pad;
        float k = std::min(static_cast<float>(inner) / p.w, static_cast<float>(inner) / p.h);
        // Large pictures shrink to fit with their proportions kept, but small ones are never
        // enlarged. In a cell of 128 the inner box is 116, so a 232x116 picture gets k = 0.5 and
        // becomes 116x58.
        k = std::min(k, 1.0f);
        int dw = std::max(1, static_cast<int>(std::lround(p.w * k)));
        int dh = std::max(1, static_cast<int>(std::lround(p.h * k)));
        Pic s = resample(p, dw, dh);
        int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        // Centres the picture in its cell; the 116x58 one starts 6 pixels from the left and 35
        // from the top.
        blendOnto(sheet, s, col * cell + (cell - dw) / 2, row * cell + (cell - dh) / 2);
    }
    SDL_Surface* out = toSurface(sheet);
    bool ok = out && savePng(out, outPath, error);
    SDL_FreeSurface(out);
    return ok;
}

}  // namespace vcart
