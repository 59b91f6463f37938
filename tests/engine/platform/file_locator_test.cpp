#include <gtest/gtest.h>

#include "engine/platform/file_locator.h"
#include "platform_test_support.h"

namespace {

using namespace std::string_literals;
using vctest::LogCapture;
using vctest::ScratchDir;

// Two roots laid out like the shipped assets, plus a file just outside them
// that a climbing name would reach if it were joined naively.
class platformFileLocator : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"one/sounds/bg.mp3", "one/misc/bg.mp3", "one/bg.mp3", "one/misc/menu.png", "one/menu.png",
                              "one/Armatures/black.csb", "one/sounds/dressUp/speaking/3.mp3", "one/top.png",
                              "two/sounds/top.png", "two/sounds/late.mp3", "outside/secret.txt"}) {
            tmp.write(f, f);
        }
        locator.addRoot(tmp.at("one"));
        locator.addRoot(tmp.at("two") + "/");  // a trailing slash must not matter
        locator.addSearchPath("sounds");
        locator.addSearchPath("misc");
    }

    ScratchDir tmp;
    cove::FileLocator locator;
};

TEST_F(platformFileLocator, ResolvesNamesInRootThenSearchPathOrder) {
    struct Case {
        std::string name;
        std::string expected;  // relative to the scratch dir; "" for not found
        std::size_t logLines;
    };
    const Case cases[] = {
        {"bg.mp3", "one/sounds/bg.mp3", 0},    // first search path beats the later one and the root
        {"menu.png", "one/misc/menu.png", 0},  // a later search path still beats the root itself
        {"Armatures/black.csb", "one/Armatures/black.csb", 0},
        {"dressUp/speaking/3.mp3", "one/sounds/dressUp/speaking/3.mp3", 0},
        {"sounds/dressUp/speaking/3.mp3", "one/sounds/dressUp/speaking/3.mp3", 0},
        {"top.png", "one/top.png", 0},  // the whole first root is searched before the second
        {"late.mp3", "two/sounds/late.mp3", 0},
        {"./Armatures//black.csb", "one/Armatures/black.csb", 0},
        {"Armatures/../top.png", "one/top.png", 0},  // ".." that stays inside is fine
        {"missing.png", "", 0},
        {"sounds", "", 0},  // folders are not files
        {"", "", 0},
        {"../outside/secret.txt", "", 1},
        {"sounds/../../outside/secret.txt", "", 1},
        {"Armatures/../../outside/secret.txt", "", 1},
        {"..", "", 1},
        {"bg.mp3\0/../../outside/secret.txt"s, "", 1},
    };
    for (const auto& c : cases) {
        const std::string expected = c.expected.empty() ? "" : tmp.at(c.expected);
        {
            LogCapture log;
            EXPECT_EQ(locator.fullPath(c.name), expected) << "name: " << c.name;
            EXPECT_EQ(log.lines().size(), c.logLines) << "name: " << c.name;
        }
        LogCapture quiet;
        EXPECT_EQ(locator.exists(c.name), !expected.empty()) << "name: " << c.name;
    }
}

TEST_F(platformFileLocator, AbsolutePathsAreTakenAsGiven) {
    const std::string outside = tmp.at("outside/secret.txt");
    EXPECT_EQ(locator.fullPath(outside), outside);
    EXPECT_EQ(locator.fullPath(tmp.at("outside/none.txt")), "");
    EXPECT_EQ(locator.fullPath(tmp.at("one")), "");
}

TEST_F(platformFileLocator, SearchPathThatLeavesTheRootIsRefused) {
    LogCapture log;
    locator.addSearchPath("..");
    locator.addSearchPath("misc/../..");
    locator.addSearchPath("/etc");
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(locator.fullPath("outside/secret.txt"), "");
}

TEST_F(platformFileLocator, CacheKeepsHitsUntilClearedButNeverHidesNewFiles) {
    EXPECT_EQ(locator.fullPath("fresh.png"), "");
    tmp.write("one/fresh.png", "x");
    EXPECT_EQ(locator.fullPath("fresh.png"), tmp.at("one/fresh.png"));  // a miss is not remembered

    tmp.write("one/sounds/fresh.png", "x");
    EXPECT_EQ(locator.fullPath("fresh.png"), tmp.at("one/fresh.png"));  // the hit is remembered
    locator.clearCache();
    EXPECT_EQ(locator.fullPath("fresh.png"), tmp.at("one/sounds/fresh.png"));
}

TEST(platformFileLocatorCache, NewSearchPathIsNotShadowedByAnEarlierHit) {
    ScratchDir tmp;
    tmp.write("root/bg.mp3", "root");
    tmp.write("root/sounds/bg.mp3", "sounds");
    cove::FileLocator locator;
    locator.addRoot(tmp.at("root"));
    EXPECT_EQ(locator.fullPath("bg.mp3"), tmp.at("root/bg.mp3"));
    locator.addSearchPath("sounds");
    EXPECT_EQ(locator.fullPath("bg.mp3"), tmp.at("root/sounds/bg.mp3"));
}

TEST_F(platformFileLocator, ReadsWholeFilesAndLogsOnceWhenMissing) {
    const std::string binary("PK\0\x01\xff\n\r\nend", 11);
    tmp.write("one/misc/data.bin", binary);
    const auto bytes = locator.readBytes("data.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
    EXPECT_EQ(locator.readText("misc/data.bin"), binary);

    LogCapture log;
    EXPECT_TRUE(locator.readBytes("nope.bin").empty());
    EXPECT_EQ(locator.readText("nope.txt"), "");
    EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
