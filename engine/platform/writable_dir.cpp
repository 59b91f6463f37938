/*
 * Finds, creates and checks the per-user folder the game saves into, and joins file names onto it.
 * The search tries XDG_DATA_HOME, then HOME, then the account database, and accepts only an
 * absolute path from each. Working out the path and creating the folder are separate steps, so the
 * path can be asked for without making anything. An empty string stands for failure in the folder
 * functions.
 */
#include "engine/platform/writable_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/printable.h"

namespace cove {
namespace {

constexpr const char* kTag = "platform";

std::string withSlash(std::string dir) {
    // An empty string would become "/", the root folder, so callers rule that case out first.
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string envAbsolute(const char* var) {
    const char* v = std::getenv(var);
    // Desktop conventions say a relative value is to be ignored; it would
    // otherwise make the save folder depend on where the game was started.
    if (v == nullptr || v[0] != '/') return {};
    return v;
}

std::string homeDir() {
    std::string home = envAbsolute("HOME");
    if (!home.empty()) return home;
    // Services and some launchers start us without HOME; the account database still knows.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A result of 0 with found still null means the user has no entry. pw_dir points into buf, so
    // it must be copied into the returned string before buf is freed.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// One plain folder name: nothing that climbs out of the base folder or cuts the path short.
bool usableFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string ensureWritableDir(const std::string& dir) {
    if (dir.empty()) {
        COVE_ERROR(kTag, "no writable folder given");
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        COVE_ERROR(kTag, "cannot create writable folder %s: %s", printableExcerpt(dir, 400).c_str(),
                   ec ? ec.message().c_str() : "a file is in the way");
        return {};
    }
    // An existing folder passes the steps above even when it is read-only. Creating files in it
    // takes both write and search permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        COVE_ERROR(kTag, "folder %s exists but is not writable", printableExcerpt(dir, 400).c_str());
        return {};
    }
    return withSlash(dir);
}

std::string defaultWritableDirPath(const std::string& appName) {
    if (!usableFolderName(appName)) return {};
    std::string base = envAbsolute("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = homeDir();
        if (home.empty()) return {};
        base = withSlash(home) + ".local/share";
    }
    return withSlash(base) + appName;
}

std::string defaultWritableDir(const std::string& appName) {
    if (!usableFolderName(appName)) {
        COVE_ERROR(kTag, "'%s' cannot be used as a folder name", printableExcerpt(appName).c_str());
        return {};
    }
    std::string dir = defaultWritableDirPath(appName);
    if (dir.empty()) {
        COVE_ERROR(kTag, "neither XDG_DATA_HOME nor a home folder is known; nowhere to save");
        return {};
    }
    return ensureWritableDir(dir);
}

std::string writablePath(const std::string& dir, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    // Without this, withSlash would turn the empty folder into "/" and place the file in the root.
    if (dir.empty()) return name;
    return withSlash(dir) + name;
}

}  // namespace cove
