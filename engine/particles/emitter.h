#pragma once
// Particle emitters: a node that gives birth to particles from a definition
// (loaded from a ".plist" property list) and moves them each frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace cove {

/// A colour with float channels 0..1, for blending particle colours smoothly.
struct ColorF {
    float r = 1, g = 1, b = 1, a = 1;
    /// Channel-by-channel equality.
    constexpr bool operator==(const ColorF&) const = default;
};

/// Where live particles are kept: `Free` particles stay where they were born when the emitter
/// moves (trails); `Relative` particles move with the emitter.
enum class ParticleSpace { Free, Relative };

/// Everything that shapes an emitter's particles. Defaults give a small white puff.
struct ParticleDef {
    float birthRate = 20;                    ///< particles born per second
    float life = 1, lifeVar = 0;             ///< seconds a particle lives
    float speed = 50, speedVar = 0;          ///< units per second at birth
    float angle = 90, angleVar = 0;          ///< direction of travel in degrees (0 = +x, 90 = up)
    Vec2 gravity{0, 0};                      ///< units per second squared
    Vec2 originVar{0, 0};                    ///< half-extent of the birth area around the emitter
    float startSize = 16, startSizeVar = 0;  ///< diameter in design units
    float endSize = 16, endSizeVar = 0;      ///< a negative end size means "same as start"
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;  ///< degrees
    ColorF startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
    ColorF endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
    std::string texture;  ///< image file drawn for each particle (empty: a soft dot)
    float duration = -1;  ///< seconds of emission; negative emits for ever
    int maxParticles = 100;
    bool additive = false;  ///< additive blending instead of alpha blending
    ParticleSpace space = ParticleSpace::Free;
    /// Field-by-field equality (tests and tools compare definitions).
    bool operator==(const ParticleDef&) const = default;
};

/// The most particles one emitter may keep alive; larger requests are clamped to it.
inline constexpr int kMaxParticleLimit = 5000;
/// The largest magnitude a definition's numbers may have; beyond it they are clamped.
inline constexpr float kParticleValueLimit = 1e6f;

/// One live particle, as the renderer draws it.
struct Particle {
    Vec2 pos;  ///< world space for Free emitters, the emitter's node space for Relative ones
    Vec2 velocity;
    float size = 0;  ///< diameter in design units
    float spin = 0;  ///< degrees
    ColorF color;
    float age = 0, life = 1;
    float sizeDelta = 0, spinDelta = 0;
    ColorF colorDelta;
};

/// A node that emits particles while active. It advances itself every frame while it is part of
/// the running scene.
class Emitter : public Node {
public:
    /// Loads a definition from a ".plist" file (through the asset paths). A missing or malformed
    /// file is logged once, naming the file, and gives an emitter that emits nothing.
    static Emitter* create(const std::string& plistFile);
    /// Makes an emitter from a definition.
    static Emitter* create(const ParticleDef& def);
    /// "Emitter", for diagnostics and scripts.
    const char* typeName() const override { return "Emitter"; }

    /// Starts (or resumes) emitting; live particles carry on.
    void start();
    /// Stops giving birth; live particles fade out on their own.
    void stop();
    /// Starts emitting again from the beginning of the duration (a burst fires anew); particles
    /// already alive carry on, so a trail restarted on every finger move keeps its tail.
    void restart();
    /// True while emitting or while particles are alive.
    bool isActive() const;
    /// True while new particles are being born.
    bool isEmitting() const { return emitting_; }
    /// Removes the emitter from its parent once a finite emission is over (or stop() ended an endless
    /// one) and the last particle died.
    void setAutoRemove(bool on) { autoRemove_ = on; }

    /// The definition in use.
    const ParticleDef& definition() const { return def_; }
    /// Replaces the definition (bounded like a loaded file; non-finite numbers fall back to defaults).
    /// Live particles carry on.
    void setDefinition(const ParticleDef& def);
    /// The file it was loaded from (empty when made from a definition).
    const std::string& sourceFile() const { return file_; }
    /// Live particles, oldest first.
    const std::vector<Particle>& particles() const { return particles_; }
    /// Reseeds this emitter's own random generator (each emitter starts with a different seed).
    void setSeed(std::uint32_t seed) { seed_ = seed; }
    /// The drawing side's handle on the particle picture it last drew with: it keeps that picture
    /// alive (and in use) even after the texture cache is emptied; a new picture drops it.
    Object* textureHandle() const { return texture_.get(); }
    void setTextureHandle(Object* t) { texture_ = Ptr<Object>(t); }

    /// Advances the simulation by `dt` seconds (also called each frame by the runtime).
    void advance(float dt);

    /// Starts advancing every frame.
    void onEntered() override;
    /// Stops advancing.
    void onLeft() override;

private:
    void spawn();
    float random(float spread);
    ParticleDef def_;
    std::string file_;
    std::vector<Particle> particles_;
    bool emitting_ = true;
    bool autoRemove_ = false;
    float elapsed_ = 0;
    float birthDebt_ = 0;
    std::uint32_t seed_ = 0x9e3779b9u;
    bool hasEmitted_ = false;  // some emission time has passed since the last start
    Ptr<Object> texture_;
};

/// Gives the text of a particle file found through the asset paths, or nothing when it is missing.
using ParticleFileReader = std::function<std::optional<std::string>(const std::string& name)>;

/// Installs the reader Emitter::create(file) uses and returns the previous one; an empty reader
/// reads the name as a plain file path. Install it before emitters are loaded (main thread).
ParticleFileReader setParticleFileReader(ParticleFileReader reader);

/// Reads a ".plist" particle definition from text; `name` is only used in messages (clamped values
/// log a warning). On failure returns false, leaves `out` at its defaults and fills `error` with one line.
bool parseParticleList(const std::string& text, const std::string& name, ParticleDef& out, std::string& error);

}  // namespace cove
