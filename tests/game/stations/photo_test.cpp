// Where kept photos go: the pictures folder the desktop names, read from the environment and
// the user-dirs file, which are outside input.

#include "game/stations/photo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A new empty folder of this run's own, ending with '/'.
std::string scratch(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    return std::string(mkdtemp(pattern.data())) + "/";
}

// Sets or clears an environment variable for the life of the object.
class Env {
public:
    Env(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~Env() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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
        EXPECT_EQ(velvet::keptPhotoFolder(), c.expected);
    }
    fs::remove_all(home);
}

TEST(KeptPhotos, CopiesNeverOverwriteAndFallBackToTheGameFolder) {
    std::string dir = scratch("vc-photo-keep");
    std::ofstream(dir + "photo.png") << "not really a picture";

    // The pictures folder cannot be made (a file is in its way): the copies stay in the game's folder.
    std::ofstream(dir + "blocked") << "";
    Env pictures("XDG_PICTURES_DIR", dir + "blocked");
    std::string first = velvet::keepPhotoCopy(dir + "photo.png", dir);
    std::string second = velvet::keepPhotoCopy(dir + "photo.png", dir);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "two photos in one second keep apart";
    for (const std::string& copy : {first, second}) {
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(dir).parent_path());
        EXPECT_EQ(fs::file_size(copy), fs::file_size(dir + "photo.png"));
    }
    EXPECT_TRUE(velvet::keepPhotoCopy(dir + "missing.png", dir).empty());
    fs::remove_all(dir);
}

}  // namespace
