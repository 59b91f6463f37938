// Fuzzes the particle file reader, then runs what it accepted for a few frames.
// Designers and downloaded content packs both feed it files, so a broken one may be refused
// but must never crash, leak non-finite numbers into the simulation, or grow without bound.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/particles/emitter.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "particle reader invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

bool finite(cove::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const cove::ColorF& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
bool unit(const cove::ColorF& c) {
    auto in = [](float v) { return v >= 0 && v <= 1; };
    return in(c.r) && in(c.g) && in(c.b) && in(c.a);
}

bool allFinite(const cove::ParticleDef& d) {
    const float scalars[] = {d.birthRate,    d.life,      d.lifeVar,      d.speed,   d.speedVar,   d.angle,
                             d.angleVar,     d.startSize, d.startSizeVar, d.endSize, d.endSizeVar, d.startSpin,
                             d.startSpinVar, d.endSpin,   d.endSpinVar,   d.duration};
    for (float v : scalars)
        if (!std::isfinite(v) || std::fabs(v) > cove::kParticleValueLimit) return false;
    return finite(d.gravity) && finite(d.originVar) && finite(d.startColor) && finite(d.startColorVar) &&
           finite(d.endColor) && finite(d.endColorVar);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Clamp warnings would drown the fuzzer's own output.
    cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cove::ParticleDef def;
    std::string error;
    const bool ok = cove::parseParticleList(text, "fuzz.plist", def, error);

    if (!ok) {
        if (error.rfind("fuzz.plist: ", 0) != 0) broken("error does not start with the file name", size);
        if (error.find('\n') != std::string::npos) broken("error is more than one line", size);
        if (error.size() > 400) broken("error line is unreasonably long", size);
        if (!(def == cove::ParticleDef{})) broken("refused file left a changed definition", size);
        return 0;
    }
    if (!error.empty()) broken("accepted file left an error", size);
    if (def.maxParticles < 1 || def.maxParticles > cove::kMaxParticleLimit) broken("particle count not clamped", size);
    if (!allFinite(def)) broken("non-finite or unbounded number accepted", size);
    if (!unit(def.startColor) || !unit(def.endColor)) broken("colour channel outside 0..1", size);

    // Whatever was accepted has to simulate sanely: bounded, finite, within its colours.
    {
        cove::Ptr<cove::Emitter> e(cove::Emitter::create(def));
        for (int i = 0; i < 8; ++i) {
            e->advance(1.0f / 30);
            if (e->particles().size() > static_cast<std::size_t>(def.maxParticles)) broken("cap passed", size);
        }
        for (const cove::Particle& p : e->particles()) {
            if (!(p.age < p.life)) broken("dead particle kept", size);
            if (!std::isfinite(p.size) || p.size < 0) broken("bad particle size", size);
            if (!unit(p.color)) broken("particle colour outside 0..1", size);
        }
    }
    cove::FramePool::current().drain();
    return 0;
}
