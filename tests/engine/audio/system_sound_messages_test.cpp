// The system sound library's own complaints end up as our debug lines, not on stderr.
#include "engine/audio/system_sound_messages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {

TEST(SystemSoundMessages, AFailedOpenIsLoggedAsDebugLines) {
    // Loaded at run time instead of linked, so the test still starts, and skips itself, on a
    // machine without the library.
    void* lib = dlopen("libasound.so.2", RTLD_NOW);
    if (!lib) GTEST_SKIP() << "no system sound library here";
    using OpenPcm = int (*)(void**, const char*, int, int);
    auto openPcm = reinterpret_cast<OpenPcm>(dlsym(lib, "snd_pcm_open"));
    ASSERT_NE(openPcm, nullptr);

    std::vector<std::pair<cove::LogLevel, std::string>> lines;
    cove::LogSink previous = cove::setLogSink(
        [&](cove::LogLevel level, const std::string&, const std::string& m) { lines.emplace_back(level, m); });
    cove::routeSystemSoundMessages();
    void* pcm = nullptr;
    EXPECT_NE(openPcm(&pcm, "no_such_device_here", 0, 0), 0);
    // Restored before the assertions: a failing ASSERT returns at once, and the sink would be left
    // holding a reference to the dead lines.
    cove::setLogSink(std::move(previous));

    ASSERT_FALSE(lines.empty());
    for (const auto& [level, message] : lines) {
        EXPECT_EQ(level, cove::LogLevel::Debug) << message;
        // A search from position 0 backwards matches only at the start, so each message must begin
        // with this prefix.
        EXPECT_EQ(message.rfind("sound system: ", 0), 0u) << message;
    }
}

}  // namespace
