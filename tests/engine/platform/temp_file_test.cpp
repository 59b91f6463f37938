// Temporary files written beside their final place, and what an interrupted run leaves of them.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/platform/temp_file.h"
#include "platform_test_support.h"

namespace {

namespace fs = std::filesystem;

// The files stay in the folder while the loop runs, so each new name is made beside all the
// earlier ones.
TEST(platformTempFile, EachFileIsNewAndItsNameCannotBeGuessed) {
    vctest::ScratchDir tmp;
    const std::string target = tmp.at("shot.png");
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        const int fd = cove::createTempBeside(target, path);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_TRUE(cove::writeAll(fd, "x", 1));
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no program the game starts inherits it";
        ::close(fd);
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(target).parent_path());
        EXPECT_TRUE(cove::isTempNameFor(name, ".png")) << name;
        EXPECT_EQ(fs::file_size(path), 1u);
        names.insert(name);
    }
    // The set drops duplicates, so 20 entries after 20 rounds means no name came up twice.
    EXPECT_EQ(names.size(), 20u);

    // Both outputs start with values the failing call must replace: path has to come back empty,
    // and errno has to be set by the call itself.
    std::string path = "left over";
    errno = 0;
    EXPECT_EQ(cove::createTempBeside(tmp.at("no-such-folder/shot.png"), path), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(path, "");
}

TEST(platformTempFile, OurNamesAreToldApartFromOthers) {
    // The part between ".png." and ".part" must be twelve lowercase hex digits or a plain number
    // such as 17. Eleven digits with letters, capitals, a trailing x or nothing at all are
    // refused, and "png.5.part" fails for lack of the dot before png.
    const std::pair<const char*, bool> cases[] = {
        {"shot.png.0f3a9c5e7b21.part", true},  // made now
        {"shot.png.17.part", true},            // made by earlier builds
        {"a b.png.000000000000.part", true},
        {"shot.png.0f3a9c5e7b2.part", false},
        {"shot.png.0F3A9C5E7B21.part", false},
        {"shot.png.0f3a9c5e7b21x.part", false},
        {"shot.jpg.0f3a9c5e7b21.part", false},
        {"shot.png..part", false},
        {"shot.png.part", false},
        {"png.5.part", false},
        {"shot.png.0f3a9c5e7b21", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(cove::isTempNameFor(name, ".png"), ours) << name;
}

// Old leftovers go; fresh ones, other names and links (never ours) stay.
TEST(platformTempFile, OnlyOldLeftoversOfOurOwnGo) {
    vctest::ScratchDir tmp;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const std::pair<const char*, bool> files[] = {
        {"a.png.0f3a9c5e7b21.part", false},
        {"fresh.png.0f3a9c5e7b21.part", true},
        {"a.png", true},
        {"a.jpg.0f3a9c5e7b21.part", true},
    };
    for (const auto& [name, kept] : files) {
        tmp.write(name, "half");
        // The time is set back after the write, because writing would make the file fresh again.
        if (std::string(name).rfind("fresh", 0) != 0) fs::last_write_time(tmp.at(name), old);
    }
    // The target is old and its name matches too, so it would be lost if the cleanup followed the
    // link or went down into subfolders.
    const std::string victim = tmp.write("elsewhere/victim.png.1.part", "keep me");
    fs::last_write_time(victim, old);
    fs::create_symlink(victim, tmp.at("link.png.1.part"));
    vctest::LogCapture log;
    cove::removeStaleTempFiles(
        tmp.at(), [](std::string_view n) { return cove::isTempNameFor(n, ".png"); }, "test");
    for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(tmp.at(name)), kept) << name;
    // is_symlink looks at the link itself, whereas exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(tmp.at("link.png.1.part")));
    EXPECT_EQ(vctest::slurp(victim), "keep me");
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
