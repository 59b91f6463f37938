/*
 * Checks how the folder for an app's files is chosen and created, and how file names are joined to
 * it. The tests that create folders do so inside a scratch folder, with the environment pointed
 * there where it matters, and look at the result on disk. Failure shows as an empty string and one
 * log line per call, which LogCapture counts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/writable_dir.h"
#include "platform_test_support.h"

namespace {

using vctest::LogCapture;
using vctest::ScopedEnv;
using vctest::ScratchDir;

TEST(platformWritableDir, FollowsXdgDataHomeThenHomeAndEndsWithSlash) {
    struct Case {
        const char* what;
        std::optional<std::string> xdg;
        bool inScratch;        // xdg is a folder inside the scratch dir rather than a literal value
        std::string expected;  // relative to the scratch dir
    };
    const Case cases[] = {
        {"xdg set", "xdg", true, "xdg/VelvetCove/"},
        {"xdg with trailing slash", "xdg/", true, "xdg/VelvetCove/"},
        {"xdg nested and missing", "deep/er/xdg", true, "deep/er/xdg/VelvetCove/"},
        {"xdg unset", std::nullopt, false, "home/.local/share/VelvetCove/"},
        {"xdg empty", "", false, "home/.local/share/VelvetCove/"},
        {"xdg relative is ignored", "relative/dir", false, "home/.local/share/VelvetCove/"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a directory made by an earlier one cannot satisfy the
        // is_directory check.
        ScratchDir tmp;
        // The xdg value is dereferenced only when inScratch is set, so the row with nullopt passes
        // through untouched and stands for a variable that is not set.
        const auto xdg = c.inScratch ? std::optional<std::string>(tmp.at(*c.xdg)) : c.xdg;
        // HOME is replaced even where XDG_DATA_HOME should win, so a wrong fallback lands in the
        // scratch folder and fails the comparison.
        ScopedEnv home("HOME", tmp.at("home"));
        ScopedEnv data("XDG_DATA_HOME", xdg);

        const std::string dir = cove::defaultWritableDir("VelvetCove");
        EXPECT_EQ(dir, tmp.at(c.expected)) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << c.what;
        EXPECT_EQ(cove::defaultWritableDir("VelvetCove"), dir) << c.what << ": second call, folder already there";
    }
}

TEST(platformWritableDir, RefusesAppNamesThatAreNotOneFolder) {
    ScratchDir tmp;
    // With the scratch folder itself as the data folder, "../escape" would land right beside it,
    // which is where the last check looks.
    ScopedEnv data("XDG_DATA_HOME", tmp.at());
    LogCapture log;
    for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_EQ(cove::defaultWritableDir(bad), "") << bad;
    }
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(tmp.at("../escape")));
}

TEST(platformWritableDir, OverrideFolderIsCreatedOrReportedUnusable) {
    ScratchDir tmp;
    EXPECT_EQ(cove::ensureWritableDir(tmp.at("saves/slot1")), tmp.at("saves/slot1/"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.at("saves/slot1")));
    EXPECT_EQ(cove::ensureWritableDir(tmp.at("saves/slot1/")), tmp.at("saves/slot1/"));

    tmp.write("blocker", "a file where a folder should go");
    LogCapture log;
    EXPECT_EQ(cove::ensureWritableDir(tmp.at("blocker")), "");
    // Here the parent is the plain file, so the folder below it cannot be created either.
    EXPECT_EQ(cove::ensureWritableDir(tmp.at("blocker/below")), "");
    EXPECT_EQ(cove::ensureWritableDir(""), "");
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(platformWritableDir, RelativeNamesGoInsideAbsoluteOnesStay) {
    struct Case {
        std::string dir, name, expected;
    };
    // A missing slash is added and an existing one is not doubled; an absolute name drops the
    // folder altogether.
    const Case cases[] = {
        {"/data/vc/", "save.db", "/data/vc/save.db"},
        {"/data/vc", "save.db", "/data/vc/save.db"},
        {"/data/vc/", "promo/banner.png", "/data/vc/promo/banner.png"},
        {"/data/vc/", "/tmp/elsewhere.db", "/tmp/elsewhere.db"},
    };
    for (const auto& c : cases) EXPECT_EQ(cove::writablePath(c.dir, c.name), c.expected) << c.dir << " + " << c.name;
}

}  // namespace
