// Particle drawing: each live particle is a textured, tinted quad.
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/particles/emitter.h"

namespace cove {

namespace {
constexpr float kPi = 3.14159265358979f;

std::uint8_t channel(float particle, unsigned node) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(particle, 0.0f, 1.0f) * static_cast<float>(node)));
}
}  // namespace

bool Renderer::drawEmitter(Node* node) {
    auto* emitter = dynamic_cast<Emitter*>(node);
    if (!emitter) return false;
    const auto& particles = emitter->particles();
    if (particles.empty()) return true;

    const ParticleDef& def = emitter->definition();
    // Held like a sprite's picture, so emptying the cache does not load it again next frame.
    auto* t = dynamic_cast<Texture*>(emitter->textureHandle());
    if (def.texture.empty())
        t = cache_.softDot();
    else if (!t || t->name() != def.texture)
        t = cache_.get(def.texture);
    emitter->setTextureHandle(t);
    if (!t || t->width() <= 0 || t->height() <= 0) return true;

    // Free particles already sit in world space; relative ones follow the emitter's whole transform.
    const bool relative = def.space == ParticleSpace::Relative;
    const Affine toWorld = relative ? emitter->nodeToWorld() : Affine::identity();
    const Color3 tint = emitter->displayedColor();
    const unsigned opacity = emitter->displayedOpacity();
    const QuadUV whole{0, 1, 1, 0};

    for (const Particle& p : particles) {
        if (p.size <= 0 || p.color.a <= 0) continue;
        float half = p.size * 0.5f;
        // Spin is clockwise on screen, like node rotation.
        float rad = p.spin * kPi / 180.0f;
        float c = std::cos(rad), s = std::sin(rad);
        Affine local{c, -s, s, c, p.pos.x, p.pos.y};
        Color4 col{channel(p.color.r, tint.r), channel(p.color.g, tint.g), channel(p.color.b, tint.b),
                   channel(p.color.a, opacity)};
        quad(t, toWorld * local, Rect(-half, -half, p.size, p.size), whole, col, def.additive);
    }
    return true;
}

}  // namespace cove
