#pragma once
// Shared by the particle tests: log capture, in-memory particle files, and a readable
// print-out of definitions so a failed comparison says which field differs.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/particles/emitter.h"

namespace cove {

inline std::ostream& operator<<(std::ostream& os, const ColorF& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// gtest finds this through the argument's namespace.
inline void PrintTo(const ParticleDef& d, std::ostream* os) {
    *os << "{birthRate " << d.birthRate << ", life " << d.life << "±" << d.lifeVar << ", speed " << d.speed << "±"
        << d.speedVar << ", angle " << d.angle << "±" << d.angleVar << ", gravity (" << d.gravity.x << ", "
        << d.gravity.y << "), area (" << d.originVar.x << ", " << d.originVar.y << "), size " << d.startSize << "±"
        << d.startSizeVar << " -> " << d.endSize << "±" << d.endSizeVar << ", spin " << d.startSpin << "±"
        << d.startSpinVar << " -> " << d.endSpin << "±" << d.endSpinVar << ", colour " << d.startColor << "±"
        << d.startColorVar << " -> " << d.endColor << "±" << d.endColorVar << ", texture \"" << d.texture
        << "\", duration " << d.duration << ", max " << d.maxParticles << ", additive " << d.additive << ", space "
        << (d.space == ParticleSpace::Free ? "free" : "relative") << "}";
}

}  // namespace cove

namespace vctest {

/// Collects every log line ("tag: message") while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = cove::setLogSink([this](cove::LogLevel, const std::string& tag, const std::string& message) {
            lines.push_back(tag + ": " + message);
        });
    }
    ~LogCapture() { cove::setLogSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    cove::LogSink previous_;
};

/// Serves particle files from memory for as long as it lives.
class MemoryParticleFiles {
public:
    MemoryParticleFiles() {
        previous_ = cove::setParticleFileReader([this](const std::string& name) -> std::optional<std::string> {
            auto it = files.find(name);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
    }
    ~MemoryParticleFiles() { cove::setParticleFileReader(std::move(previous_)); }
    std::map<std::string, std::string> files;

private:
    cove::ParticleFileReader previous_;
};

/// Wraps dict entries in a complete property list document.
inline std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
           "\n</dict>\n</plist>\n";
}

}  // namespace vctest
