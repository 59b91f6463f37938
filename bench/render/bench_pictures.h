#pragma once
// Pictures the drawing benchmarks make for themselves: a gradient backdrop and a soft-edged
// round prop, written as PNG files the texture cache then loads as it would the game's own.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#if defined(VC_BENCH_PARTICLES)
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#endif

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

#if defined(VC_BENCH_PARTICLES)
/// The station's two sparkle emitters (one plain, one additive), run for half a second so they
/// are full; returned in the order they were added.
inline std::vector<cove::Emitter*> addStationEmitters(cove::Scene* scene) {
    std::vector<cove::Emitter*> emitters;
    for (int k = 0; k < 2; ++k) {
        cove::ParticleDef def;
        def.birthRate = 500;
        def.life = 1000;
        def.maxParticles = 50;
        def.speed = 60;
        def.angleVar = 180;
        def.originVar = {30, 30};
        def.startSize = def.endSize = 28;
        def.endSpin = 90;
        def.startColor = def.endColor = {1, 0.8f, 0.9f, 0.9f};
        def.additive = k == 1;
        auto* e = cove::Emitter::create(def);
        e->setPosition(200.0f + 240 * k, 500);
        scene->addChild(e);
        for (int i = 0; i < 10; ++i) e->advance(0.05f);
        emitters.push_back(e);
    }
    return emitters;
}
#endif

}  // namespace benchpics
