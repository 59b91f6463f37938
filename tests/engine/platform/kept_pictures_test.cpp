// Where kept photos go: the pictures folder the desktop names, read from the environment and
// the user-dirs file, which are outside input.

#include "engine/platform/kept_pictures.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform_test_support.h"

namespace {

namespace fs = std::filesystem;

// The game this folder is kept for.
const std::string kApp = "Velvet Cove";

// A new empty folder of this run's own, ending with '/'.
std::string scratch(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    return std::string(mkdtemp(pattern.data())) + "/";
}

using Env = vctest::ScopedEnv;

TEST(KeptPhotos, FolderComesFromThePicturesSetting) {
    std::string home = scratch("vc-photo-home");
    home.pop_back();
    fs::create_directories(home + "/.config");
    struct Case {
        const char* name;
        std::optional<std::string> env;       // XDG_PICTURES_DIR
        std::optional<std::string> userDirs;  // contents of ~/.config/user-dirs.dirs
        std::string expected;
    };
    const Case cases[] = {
        {"environment first", "/srv/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/pics/Velvet Cove/"},
        {"home-relative entry", std::nullopt, "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home + "/Bilder/Velvet Cove/"},
        {"absolute entry", std::nullopt, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/data/photos/\"\n",
         "/data/photos/Velvet Cove/"},
        {"relative entry is refused", std::nullopt, "XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"home entry is tidied", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/./Pictures/../Bilder/\"\n",
         home + "/Bilder/Velvet Cove/"},
        {"home itself", std::nullopt, "XDG_PICTURES_DIR=\"$HOME\"\n", home + "/Velvet Cove/"},
        {"climbing out of home is refused", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/../../../../etc\"\n", ""},
        {"out and back in", std::nullopt,
         "XDG_PICTURES_DIR=\"$HOME/../" + fs::path(home).filename().string() + "/Pictures\"\n",
         home + "/Pictures/Velvet Cove/"},
        {"a neighbour named like home is refused", std::nullopt,
         "XDG_PICTURES_DIR=\"$HOME/../" + fs::path(home).filename().string() + "x/Pictures\"\n", ""},
        {"home's own parent is refused", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/a/../..\"\n", ""},
        {"another disk may be named as it is", std::nullopt, "XDG_PICTURES_DIR=\"/media/usb/../photos\"\n",
         "/media/usb/../photos/Velvet Cove/"},
        {"relative environment is passed over", "Pictures", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home + "/Bilder/Velvet Cove/"},
        {"relative environment without a file", "Pictures", std::nullopt, ""},
        {"no entry", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"no file", std::nullopt, std::nullopt, ""},
    };
    Env homeEnv("HOME", home);
    Env config("XDG_CONFIG_HOME", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env pictures("XDG_PICTURES_DIR", c.env);
        fs::remove(home + "/.config/user-dirs.dirs");
        if (c.userDirs) std::ofstream(home + "/.config/user-dirs.dirs") << *c.userDirs;
        EXPECT_EQ(cove::keptPicturesFolder(kApp), c.expected);
    }
    fs::remove_all(home);
}

TEST(KeptPhotos, CopiesNeverOverwriteAndFallBackToTheGameFolder) {
    std::string dir = scratch("vc-photo-keep");
    std::ofstream(dir + "photo.png") << "not really a picture";

    // The pictures folder cannot be made (a file is in its way): the copies stay in the game's folder.
    std::ofstream(dir + "blocked") << "";
    Env pictures("XDG_PICTURES_DIR", dir + "blocked");
    std::string first = cove::keepPictureCopy(dir + "photo.png", kApp, dir);
    std::string second = cove::keepPictureCopy(dir + "photo.png", kApp, dir);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "two photos in one second keep apart";
    for (const std::string& copy : {first, second}) {
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(dir).parent_path());
        EXPECT_EQ(fs::file_size(copy), fs::file_size(dir + "photo.png"));
    }
    EXPECT_TRUE(cove::keepPictureCopy(dir + "missing.png", kApp, dir).empty());
    fs::remove_all(dir);
}

// The body of a death test's child, given `seconds` to end the child itself (with _exit), so a
// read that blocks for ever fails the test instead of hanging it.
template <class Body>
void within(unsigned seconds, Body body) {
    alarm(seconds);
    body();
    _exit(3);
}

// A user-dirs file that is not a plain file of a sane size is not read: a FIFO would hold up the
// first photo for ever, and a link to a device would fill memory.
TEST(KeptPhotosDeathTest, AUserDirsFileThatIsNoPlainSmallFileIsPassedOver) {
    std::string home = scratch("vc-photo-odd");
    home.pop_back();
    const std::string config = home + "/.config/";
    fs::create_directories(config);
    const std::string file = config + "user-dirs.dirs";
    Env homeEnv("HOME", home);
    Env configEnv("XDG_CONFIG_HOME", std::nullopt);
    Env pictures("XDG_PICTURES_DIR", std::nullopt);
    const std::string entry = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }},
        {"a huge file", [&] { std::ofstream(file) << std::string(200 * 1024, '#') << '\n'
                                                  << entry; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        c.make();
        EXPECT_EXIT(within(20,
                           [] {
#if !defined(__SANITIZE_ADDRESS__)
                               const struct rlimit memory = {rlim_t{4} << 30, rlim_t{4} << 30};
                               setrlimit(RLIMIT_AS, &memory);
#endif
                               struct rusage before {
                               }, after{};
                               getrusage(RUSAGE_SELF, &before);
                               const bool none = cove::keptPicturesFolder(kApp).empty();
                               getrusage(RUSAGE_SELF, &after);
                               const long grewKiB = after.ru_maxrss - before.ru_maxrss;
                               _exit(none && grewKiB < 64 * 1024 ? 0 : 1);
                           }),
                    testing::ExitedWithCode(0), "");
    }
    // A plain file, or a link to one, is read as ever.
    fs::remove(file);
    std::ofstream(config + "dirs.real") << entry;
    fs::create_symlink(config + "dirs.real", file);
    EXPECT_EQ(cove::keptPicturesFolder(kApp), home + "/Bilder/Velvet Cove/");
    fs::remove_all(home);
}

// Copies a kill cut short before their rename are cleared from the pictures folder, as
// half-written shots are from the game's folder; a fresh one may be another copy of the game's.
TEST(KeptPhotos, CopiesLeftHalfWrittenAreCleared) {
    std::string dir = scratch("vc-photo-left");
    std::ofstream(dir + "photo.png") << "a picture";
    const std::string kept = dir + "Pictures/Velvet Cove/";
    fs::create_directories(kept);
    Env pictures("XDG_PICTURES_DIR", dir + "Pictures");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    const std::pair<const char*, bool> files[] = {
        {"Velvet Cove 2026-12-31 10.00.00.png.0f3a9c5e7b21.part", false},
        {"Velvet Cove 2026-12-31 10.00.00 (2).png.part", false},  // as earlier builds named them
        {"Velvet Cove 2026-12-31 10.00.00.png", true},
        {"Velvet Cove fresh.png.0f3a9c5e7b21.part", true},
        {"Holiday.png.part", true},
        {"Holiday.png.0f3a9c5e7b21.part", true},
    };
    for (const auto& [name, stays] : files) {
        std::ofstream(kept + name) << "half";
        if (std::string_view(name).find("fresh") == std::string_view::npos) fs::last_write_time(kept + name, old);
    }
    ASSERT_FALSE(cove::keepPictureCopy(dir + "photo.png", kApp, dir).empty());
    for (const auto& [name, stays] : files) EXPECT_EQ(fs::exists(kept + name), stays) << name;
    fs::remove_all(dir);
}

// Links planted at the names the copy's temporary file used to have ("<copy>.png.part", the
// copy named by the clock) must not get the photo written into their targets.
TEST(KeptPhotos, LinksPlantedInThePicturesFolderAreNeverWrittenThrough) {
    std::string dir = scratch("vc-photo-link");
    std::ofstream(dir + "photo.png") << "a picture";
    std::ofstream(dir + "victim.txt") << "keep me";
    const std::string kept = dir + "Pictures/Velvet Cove/";
    fs::create_directories(kept);
    Env pictures("XDG_PICTURES_DIR", dir + "Pictures");
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 5; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
        fs::create_symlink(dir + "victim.txt", kept + "Velvet Cove " + stamp + ".png.part");
    }
    const std::string copy = cove::keepPictureCopy(dir + "photo.png", kApp, dir);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::path(copy).parent_path(), fs::path(kept).parent_path());
    EXPECT_FALSE(fs::is_symlink(copy));
    std::ifstream copied(copy), victim(dir + "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "a picture");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
    fs::remove_all(dir);
}

// A "Velvet Cove" folder that is there but cannot be written is handled like a pictures folder
// it cannot be made in: the copy goes to the game's folder. Root may write anything, so the
// copy is made by a child that gives up root first.
TEST(KeptPhotosDeathTest, AFolderThatCannotBeWrittenFallsBackToTheGameFolder) {
    struct Case {
        const char* name;
        bool keptFolderThere;  // "Velvet Cove" made (and then closed) or only its parent closed
    };
    for (const Case c : {Case{"the Velvet Cove folder is read-only", true}, Case{"its parent is read-only", false}}) {
        SCOPED_TRACE(c.name);
        std::string dir = scratch("vc-photo-ro");
        fs::permissions(dir, fs::perms::all);
        const std::string game = dir + "game/";
        fs::create_directories(game);
        fs::permissions(game, fs::perms::all);
        std::ofstream(dir + "photo.png") << "a picture";
        fs::create_directories(dir + "Pictures");
        if (c.keptFolderThere) fs::create_directories(dir + "Pictures/Velvet Cove");
        const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(dir + (c.keptFolderThere ? "Pictures/Velvet Cove" : "Pictures"), readOnly);
        Env pictures("XDG_PICTURES_DIR", dir + "Pictures");
        EXPECT_EXIT(within(20,
                           [&] {
                               if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
                               const std::string copy = cove::keepPictureCopy(dir + "photo.png", kApp, game);
                               _exit(fs::path(copy).parent_path() == fs::path(game).parent_path() ? 0 : 1);
                           }),
                    testing::ExitedWithCode(0), "");
        int copies = 0;
        for (const auto& e : fs::directory_iterator(game)) copies += e.path().extension() == ".png";
        EXPECT_EQ(copies, 1);
        std::error_code ec;
        fs::permissions(dir + "Pictures", fs::perms::all, ec);
        fs::permissions(dir + "Pictures/Velvet Cove", fs::perms::all, ec);
        fs::remove_all(dir, ec);
    }
}

}  // namespace
