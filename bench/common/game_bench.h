#pragma once
// What the game's station benchmarks share: every operator new of the process counted (include
// this header in exactly one file of a benchmark program), a sound engine whose device does
// nothing, and a scratch folder for a settings store.

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "engine/audio/audio_engine.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};

void* counted(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* countedAligned(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t align = static_cast<std::size_t>(a);
    std::size_t size = (n + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, size ? size : align)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace benchgame {

/// Allocations made so far by the whole process.
inline std::uint64_t allocations() { return g_allocations.load(); }

// The game-facing audio calls run in full; only the device underneath does nothing.
class QuietAudio final : public cove::AudioEngine {
public:
    QuietAudio() : cove::AudioEngine({}) {}

protected:
    void onPlayMusic(const std::string&, bool, float) override {}
    void onStopMusic() override {}
    void onMusicVolume(float) override {}
    void onPlayEffect(const cove::AudioEvent&, const std::string&) override {}
    void onStopEffect(unsigned) override {}
    void onPauseEffect(unsigned) override {}
    void onResumeEffect(unsigned) override {}
    void onStopAllEffects() override {}
    void onPauseAllEffects() override {}
    void onResumeAllEffects() override {}
};

/// A new empty folder under the temporary folder (the temporary folder itself when none can be made).
inline std::string scratchDir(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
}

}  // namespace benchgame
