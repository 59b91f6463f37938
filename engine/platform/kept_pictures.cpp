#include "engine/platform/kept_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/printable.h"
#include "engine/platform/temp_file.h"

namespace cove {

namespace {
namespace fs = std::filesystem;
constexpr const char* kTag = "photo";

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Larger than any user-dirs.dirs a desktop writes (a few hundred bytes) by far.
constexpr std::size_t kUserDirsCap = 64 * 1024;

// The whole of a user-dirs.dirs file, or nothing when it is not a plain file of a sane size: a
// FIFO there must not hold up the first photo, nor a link to a device fill memory.
std::optional<std::string> readUserDirs(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        COVE_WARN(kTag, "'%s' is not a plain file; not read", printableExcerpt(file, 400).c_str());
    } else {
        std::string got(kUserDirsCap + 1, '\0');
        std::size_t have = 0;
        for (ssize_t n; have < got.size(); have += static_cast<std::size_t>(n)) {
            n = ::read(fd, got.data() + have, got.size() - have);
            if (n < 0 && errno == EINTR)
                n = 0;
            else if (n <= 0)
                break;
        }
        if (have > kUserDirsCap)
            COVE_WARN(kTag, "'%s' is larger than %zu bytes; not read", printableExcerpt(file, 400).c_str(),
                      kUserDirsCap);
        else
            text = got.substr(0, have);
    }
    ::close(fd);
    return text;
}

// A pictures folder as the desktop names it: absolute, or "$HOME/..." inside the home folder once
// "." and ".." are worked out. Anything else (relative, or climbing out of home) is refused.
std::string usablePicturesDir(std::string v, const std::string& home) {
    if (v == "$HOME" || v.rfind("$HOME/", 0) == 0) {
        if (home.empty() || home.front() != '/') return {};
        const fs::path homePath = fs::path(home).lexically_normal();
        const fs::path full = (homePath / ("." + v.substr(5))).lexically_normal();
        const auto h = std::mismatch(homePath.begin(), homePath.end(), full.begin(), full.end()).first;
        // A trailing separator of home normalises to an empty last element.
        const bool inside = h == homePath.end() || (std::next(h) == homePath.end() && h->empty());
        if (inside) return full.string();
        COVE_WARN(kTag, "the pictures folder '%s' leaves the home folder; not used", printableExcerpt(v, 400).c_str());
        return {};
    }
    return !v.empty() && v.front() == '/' ? v : std::string();
}

// The pictures entry of a user-dirs.dirs file: `XDG_PICTURES_DIR="$HOME/Pictures"`.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
    std::optional<std::string> text = readUserDirs(file);
    if (!text) return {};
    std::istringstream in(*text);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return usablePicturesDir(v, home);
    }
    return {};
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string keptPicturesFolder(const std::string& app) {
    std::string home = envOr("HOME", "");
    // A relative value means nothing without knowing where the game was started: it is passed
    // over like a relative entry of the file.
    std::string pictures = envOr("XDG_PICTURES_DIR", "");
    if (!pictures.empty() && pictures.front() != '/') pictures.clear();
    if (pictures.empty()) {
        std::string config = envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
        if (!config.empty()) pictures = picturesFromUserDirs(withSlash(config) + "user-dirs.dirs", home);
    }
    if (pictures.empty()) return {};
    return withSlash(pictures) + app + "/";
}

namespace {

// The temporary file of a copy whose name starts with `prefix`: "<copy>.png.<token>.part", or "<copy>.png.part"
// as earlier builds named it.
bool isKeptCopyTemp(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kOldEnd = ".png.part";
    if (name.substr(0, prefix.size()) != prefix) return false;
    const bool old = name.size() > kOldEnd.size() && name.substr(name.size() - kOldEnd.size()) == kOldEnd;
    return old || isTempNameFor(name, ".png");
}

enum class Kept { Yes, NotThere, No };

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Copies the photo open as `in` into `folder` under a date-and-time name no file there has yet:
// written into a new temporary file, put on the disk, then renamed. NotThere when not even
// the temporary file can be made in the folder; the copy's path in `target`, or the reason in `why`.
Kept copyInto(int in, const std::string& folder, const std::string& prefix, std::string& target, std::string& why) {
    // Copies cut short by a kill before their rename.
    removeStaleTempFiles(
        folder, [&prefix](std::string_view name) { return isKeptCopyTemp(name, prefix); }, kTag);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    const std::string base = folder + prefix + stamp;
    std::error_code ec;
    target = base + ".png";
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = base + " (" + std::to_string(n) + ").png";

    std::string temp;
    const int out = createTempBeside(target, temp);
    if (out < 0) {
        why = failure("cannot make a file there");
        return Kept::NotThere;
    }
    bool ok = ::lseek(in, 0, SEEK_SET) == 0;
    char buf[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, buf, static_cast<std::size_t>(n));
    }
    // On the disk before it takes a photo's name, so a power cut never leaves a broken copy.
    if (ok) ok = ::fsync(out) == 0;
    if (!ok) why = failure("copy failed");
    if (::close(out) != 0 && ok) {
        ok = false;
        why = failure("copy failed");
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        why = failure("rename failed");
    }
    if (!ok) ::unlink(temp.c_str());
    return ok ? Kept::Yes : Kept::No;
}

}  // namespace

std::string keepPictureCopy(const std::string& path, const std::string& app, const std::string& fallbackDir) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        COVE_WARN(kTag, "photo '%s' not kept: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    std::string target, why;
    Kept kept = Kept::NotThere;
    std::string folder = keptPicturesFolder(app);
    const std::string prefix = app + " ";
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            why = ec.message();
        else
            kept = copyInto(in, folder, prefix, target, why);
        // A folder that is there but cannot be written is as good as one that cannot be made.
        if (kept == Kept::NotThere)
            COVE_WARN(kTag, "cannot write into '%s' (%s); keeping the photo in the game's folder", folder.c_str(),
                      why.c_str());
    }
    if (kept == Kept::NotThere) kept = copyInto(in, withSlash(fallbackDir), prefix, target, why);
    ::close(in);
    if (kept != Kept::Yes) {
        COVE_WARN(kTag, "photo '%s' not kept as '%s': %s", path.c_str(), target.c_str(), why.c_str());
        return {};
    }
    return target;
}

}  // namespace cove
