#pragma once
// Writes small PCM WAV files so mixer tests need no checked-in assets.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace audiotest {

/// Writes `seconds` of a 16-bit mono 44.1 kHz sine at `hz` (0: silence) and returns the path.
inline std::string writeWav(const std::filesystem::path& path, double seconds, double hz = 0.0) {
    const std::uint32_t rate = 44100;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double s = hz > 0.0 ? 0.2 * std::sin(2.0 * M_PI * hz * i / rate) : 0.0;
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0)));
    }
    return path.string();
}

}  // namespace audiotest
