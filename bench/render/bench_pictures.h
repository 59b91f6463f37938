#pragma once
// Pictures the drawing benchmarks make for themselves: a gradient backdrop and a soft-edged
// round prop, written as PNG files the texture cache then loads as it would the game's own.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace benchpics {

/// Writes a `w` x `h` PNG at `path` whose pixel (x, y) is paint(x, y, w, h), as 0xAARRGGBB.
inline void savePng(const std::string& path, int w, int h, Uint32 (*paint)(int x, int y, int w, int h)) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = paint(x, y, w, h);
    }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

/// An opaque gradient: the station's backdrop.
inline Uint32 backdrop(int x, int y, int w, int h) {
    return 0xff000000u | (Uint32(x * 255 / w) << 16) | (Uint32(y * 255 / h) << 8) | 0x60u;
}

/// A soft-edged round shape: the typical alpha-blended prop.
inline Uint32 blob(int x, int y, int w, int h) {
    float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
    float a = std::clamp(1.0f - std::hypot(dx, dy) * 2.0f, 0.0f, 1.0f);
    return (Uint32(std::lround(std::sqrt(a) * 255)) << 24) | 0x00e0a0c0u;
}

}  // namespace benchpics
