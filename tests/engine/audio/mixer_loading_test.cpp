// When the mixer library is mapped. This executable does not link the mixer, so the library is in
// the process only if the engine loaded it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/mixer_audio.h"
#include "engine/core/log.h"

namespace {

bool mixerMapped() {
    void* lib = dlopen("libSDL2_mixer-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (lib) dlclose(lib);
    return lib != nullptr;
}

int linesMentioning(const std::vector<std::string>& log, const std::string& word) {
    int n = 0;
    for (const auto& line : log) n += line.find(word) != std::string::npos;
    return n;
}

// One test, as the order matters: once loaded, the library stays for the process.
TEST(MixerLoading, OnlyOnceADeviceOpens) {
    std::vector<std::string> log;
    auto previous =
        cove::setLogSink([&](cove::LogLevel, const std::string&, const std::string& msg) { log.push_back(msg); });
    ASSERT_FALSE(mixerMapped());

    struct NoDevice {
        const char* driver;
        const char* device;  // AUDIODEV, or null for the driver's default
    };
    // A driver SDL does not have, and a sound card that is not there (or no sound library at all).
    for (const NoDevice& c : {NoDevice{"no-such-driver", nullptr}, NoDevice{"alsa", "hw:97,0"}}) {
        SCOPED_TRACE(c.driver);
        log.clear();
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.device)
            setenv("AUDIODEV", c.device, 1);
        else
            unsetenv("AUDIODEV");
        EXPECT_EQ(cove::MixerAudio::open({}), nullptr);
        EXPECT_FALSE(mixerMapped());
        EXPECT_EQ(linesMentioning(log, "no audio device"), 1);
    }

    unsetenv("AUDIODEV");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = cove::MixerAudio::open({});
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixerMapped());
    mixer.reset();
    cove::setLogSink(std::move(previous));
}

}  // namespace
