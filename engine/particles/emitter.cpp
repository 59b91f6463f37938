#include "engine/particles/emitter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/core/log.h"

namespace cove {
namespace {

constexpr float kPi = 3.14159265358979f;
// Float frame steps may add up to a hair under a duration; don't let that cost a whole extra frame.
constexpr float kTimeSlack = 1e-4f;
// Shorter lives would never be seen, and dividing by them makes the per-second changes overflow.
constexpr float kShortestLife = 1e-4f;
const std::string kTimerKey = "cove.emitter";

std::mutex g_readerMutex;
ParticleFileReader g_reader;
std::uint32_t g_emitterCount = 0;

// Each emitter gets its own stream so two copies of an effect side by side don't move in step,
// while a run stays repeatable.
std::uint32_t nextSeed() { return 0x9e3779b9u ^ (0x85ebca6bu * ++g_emitterCount); }

std::optional<std::string> readPlainFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

std::optional<std::string> readParticleFile(const std::string& name) {
    ParticleFileReader reader;
    {
        std::lock_guard lock(g_readerMutex);
        reader = g_reader;
    }
    return reader ? reader(name) : readPlainFile(name);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Definitions built in code skip the parser's checks, and one NaN would spread to every particle.
ParticleDef sanitized(ParticleDef d) {
    using D = ParticleDef;
    static constexpr float D::*kScalars[] = {&D::birthRate,    &D::life,    &D::lifeVar,    &D::speed,
                                             &D::speedVar,     &D::angle,   &D::angleVar,   &D::startSize,
                                             &D::startSizeVar, &D::endSize, &D::endSizeVar, &D::startSpin,
                                             &D::startSpinVar, &D::endSpin, &D::endSpinVar, &D::duration};
    static constexpr Vec2 D::*kVectors[] = {&D::gravity, &D::originVar};
    static constexpr ColorF D::*kColours[] = {&D::startColor, &D::startColorVar, &D::endColor, &D::endColorVar};
    const ParticleDef fallback;
    auto fix = [](float& v, float dflt) {
        v = std::isfinite(v) ? std::clamp(v, -kParticleValueLimit, kParticleValueLimit) : dflt;
    };
    for (auto m : kScalars) fix(d.*m, fallback.*m);
    for (auto m : kVectors) {
        fix((d.*m).x, (fallback.*m).x);
        fix((d.*m).y, (fallback.*m).y);
    }
    for (auto m : kColours) {
        ColorF& c = d.*m;
        const ColorF& f = fallback.*m;
        fix(c.r, f.r), fix(c.g, f.g), fix(c.b, f.b), fix(c.a, f.a);
        c = {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
    }
    d.maxParticles = std::clamp(d.maxParticles, 0, kMaxParticleLimit);
    return d;
}

// What a failed load leaves: an emission window of zero length, so it never gives birth and,
// with auto-remove on, tidies itself away like a finished burst.
ParticleDef silentDefinition() {
    ParticleDef d;
    d.birthRate = 0;
    d.maxParticles = 0;
    d.duration = 0;
    return d;
}

void moveParticle(Particle& p, Vec2 gravity, float t) {
    // Exact for constant acceleration, so paths do not depend on the frame rate.
    p.pos += p.velocity * t + gravity * (0.5f * t * t);
    p.velocity += gravity * t;
    p.size = std::max(0.0f, p.size + p.sizeDelta * t);
    p.spin += p.spinDelta * t;
    p.color = {clamp01(p.color.r + p.colorDelta.r * t), clamp01(p.color.g + p.colorDelta.g * t),
               clamp01(p.color.b + p.colorDelta.b * t), clamp01(p.color.a + p.colorDelta.a * t)};
}

}  // namespace

ParticleFileReader setParticleFileReader(ParticleFileReader reader) {
    std::lock_guard lock(g_readerMutex);
    ParticleFileReader old = std::move(g_reader);
    g_reader = std::move(reader);
    return old;
}

Emitter* Emitter::create(const std::string& plistFile) {
    Emitter* e = createNode<Emitter>();
    e->seed_ = nextSeed();
    e->file_ = plistFile;
    std::optional<std::string> text = readParticleFile(plistFile);
    ParticleDef def;
    std::string error;
    if (!text) {
        error = plistFile + ": file not found";
    } else if (parseParticleList(*text, plistFile, def, error)) {
        e->setDefinition(def);
        return e;
    }
    COVE_ERROR("particles", "%s", error.c_str());
    e->def_ = silentDefinition();
    e->emitting_ = false;
    return e;
}

Emitter* Emitter::create(const ParticleDef& def) {
    Emitter* e = createNode<Emitter>();
    e->seed_ = nextSeed();
    e->setDefinition(def);
    return e;
}

void Emitter::setDefinition(const ParticleDef& def) {
    def_ = sanitized(def);
    auto limit = static_cast<std::size_t>(def_.maxParticles);
    if (particles_.size() > limit)
        particles_.erase(particles_.begin(), particles_.end() - static_cast<std::ptrdiff_t>(limit));
}

void Emitter::start() {
    if (emitting_) return;
    // A finished burst starts a new one; a burst stopped half way resumes where it was.
    if (def_.duration >= 0 && elapsed_ >= def_.duration - kTimeSlack) elapsed_ = 0;
    emitting_ = true;
    hasEmitted_ = false;
}

void Emitter::stop() {
    emitting_ = false;
    birthDebt_ = 0;
}

void Emitter::restart() {
    elapsed_ = 0;
    birthDebt_ = 0;
    emitting_ = true;
    hasEmitted_ = false;
}

bool Emitter::isActive() const { return emitting_ || !particles_.empty(); }

float Emitter::random(float spread) {
    // Our own small generator: the game's choices depend on the C library's sequence, so we
    // must never draw from it.
    std::uint32_t z = (seed_ += 0x6d2b79f5u);
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    z ^= z >> 14;
    float unit = static_cast<float>(z >> 8) * (1.0f / 16777216.0f);  // [0, 1)
    return spread * (unit * 2 - 1);
}

void Emitter::spawn() {
    const ParticleDef& d = def_;
    Particle p;
    p.life = d.life + random(d.lifeVar);
    if (!(p.life >= kShortestLife)) return;
    Vec2 offset{random(d.originVar.x), random(d.originVar.y)};
    float rad = (d.angle + random(d.angleVar)) * kPi / 180.0f;
    float speed = d.speed + random(d.speedVar);
    float startSize = std::max(0.0f, d.startSize + random(d.startSizeVar));
    float endSize = d.endSize < 0 ? startSize : std::max(0.0f, d.endSize + random(d.endSizeVar));
    float startSpin = d.startSpin + random(d.startSpinVar);
    float endSpin = d.endSpin + random(d.endSpinVar);
    auto channel = [&](float base, float var) { return clamp01(base + random(var)); };
    ColorF from{channel(d.startColor.r, d.startColorVar.r), channel(d.startColor.g, d.startColorVar.g),
                channel(d.startColor.b, d.startColorVar.b), channel(d.startColor.a, d.startColorVar.a)};
    ColorF to{channel(d.endColor.r, d.endColorVar.r), channel(d.endColor.g, d.endColorVar.g),
              channel(d.endColor.b, d.endColorVar.b), channel(d.endColor.a, d.endColorVar.a)};

    // Born at the anchor point, which is where `position` puts the emitter.
    Size box = contentSize();
    Vec2 local = Vec2{anchor().x * box.width, anchor().y * box.height} + offset;
    Vec2 dir{std::cos(rad), std::sin(rad)};
    if (d.space == ParticleSpace::Free) {
        // Free particles live in world space: aim them the way the emitter faces on screen.
        Affine w = nodeToWorld();
        local = w.apply(local);
        Vec2 turned{w.a * dir.x + w.c * dir.y, w.b * dir.x + w.d * dir.y};
        float len = std::hypot(turned.x, turned.y);
        if (len > 1e-6f) dir = turned * (1.0f / len);
    }
    p.pos = local;
    p.velocity = dir * speed;
    p.size = startSize;
    p.sizeDelta = (endSize - startSize) / p.life;
    p.spin = startSpin;
    p.spinDelta = (endSpin - startSpin) / p.life;
    p.color = from;
    p.colorDelta = {(to.r - from.r) / p.life, (to.g - from.g) / p.life, (to.b - from.b) / p.life,
                    (to.a - from.a) / p.life};
    particles_.push_back(p);
}

void Emitter::advance(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    const Vec2 gravity = def_.gravity;

    for (Particle& p : particles_) {
        p.age += dt;
        if (p.age < p.life) moveParticle(p, gravity, dt);
    }
    particles_.erase(
        std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return !(p.age < p.life); }),
        particles_.end());

    if (emitting_) {
        hasEmitted_ = true;
        const bool finite = def_.duration >= 0;
        const float window = finite ? std::clamp(def_.duration - elapsed_, 0.0f, dt) : dt;
        if (def_.birthRate > 0 && window > 0) {
            const double rate = def_.birthRate;
            const double before = birthDebt_;
            const double debt = before + rate * window;
            const double due = std::floor(debt + 1e-4);  // 30 a second for 1/30 s is one, not 0.99999
            const auto limit = static_cast<std::size_t>(def_.maxParticles);
            // After a long step (the game back from the background) most births would already be
            // dead: start at the first one that can still be alive, and give up on a definition whose
            // lives nearly all come out too short rather than stall the frame.
            const double longest = static_cast<double>(def_.life) + std::fabs(static_cast<double>(def_.lifeVar));
            const double first = std::max(1.0, std::floor(before + rate * (static_cast<double>(dt) - longest)) + 1);
            const std::size_t attempts = 4 * limit + 64;
            std::size_t tried = 0;
            for (double j = first; j <= due && particles_.size() < limit && tried < attempts; ++j, ++tried) {
                // Spread births over the frame as a steady stream would, and move each newcomer on by
                // the part of the frame it has already lived, so fast emitters don't come out in clumps.
                const float lived = dt - static_cast<float>(std::clamp((j - before) / rate, 0.0, double(window)));
                const std::size_t count = particles_.size();
                spawn();
                if (particles_.size() == count) continue;
                Particle& p = particles_.back();
                p.age = lived;
                if (p.age < p.life)
                    moveParticle(p, gravity, lived);
                else
                    particles_.pop_back();
            }
            // Births that found no room are dropped rather than saved up for a later flood.
            birthDebt_ = static_cast<float>(std::clamp(debt - due, -1.0, 1.0));
        }
        if (finite) {
            elapsed_ += window;
            if (elapsed_ >= def_.duration - kTimeSlack) emitting_ = false;
        }
    }

    if (autoRemove_ && hasEmitted_ && !isActive()) removeFromParent();
}

void Emitter::onEntered() {
    Node::onEntered();
    if (ActionHost::current()) schedule([this](float dt) { advance(dt); }, 0, kTimerKey);
}

void Emitter::onLeft() {
    unschedule(kTimerKey);
    Node::onLeft();
}

}  // namespace cove
