#include "engine/platform/file_locator.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/log.h"
#include "engine/platform/printable.h"

namespace cove {
namespace {

constexpr const char* kTag = "files";

// Lexically tidies a relative name ("a/./b//c" -> "a/b/c", "a/../b" -> "b").
// Returns nothing when a ".." would climb above the name's own starting
// folder: layout files are data, and such a name would reach outside the
// asset tree whichever root or search folder it is tried in.
std::optional<std::string> tidyRelative(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t slash = name.find('/', pos);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(pos, slash - pos);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string join(const std::string& dir, const std::string& rest) {
    if (dir.empty()) return rest;
    return dir.back() == '/' ? dir + rest : dir + '/' + rest;
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::vector<std::uint8_t>> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

void FileLocator::addRoot(const std::string& dir) {
    if (dir.empty()) {
        COVE_WARN(kTag, "ignoring an empty asset root");
        return;
    }
    std::string root = dir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::lock_guard lock(mutex_);
    roots_.push_back(std::move(root));  // tried last, so every remembered hit stays the first match
}

void FileLocator::addSearchPath(const std::string& folder) {
    auto tidy = folder.empty() || folder.front() == '/' ? std::nullopt : tidyRelative(folder);
    if (!tidy || tidy->empty()) {
        COVE_WARN(kTag, "refusing search folder '%s': it must be a sub-folder of the roots",
                  printableExcerpt(folder).c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    searchPaths_.push_back(std::move(*tidy));
    cache_.clear();  // the new folder is tried before each root itself, so a remembered hit may no longer win
}

std::string FileLocator::lookUp(const std::string& name) const {
    if (name.front() == '/') return isFile(name) ? name : std::string();
    auto tidy = tidyRelative(name);
    if (!tidy) {
        COVE_WARN(kTag, "refusing asset name '%s': it climbs out of the asset folders", printableExcerpt(name).c_str());
        return {};
    }
    if (tidy->empty()) return {};
    for (const auto& root : roots_) {
        for (const auto& folder : searchPaths_) {
            std::string candidate = join(join(root, folder), *tidy);
            if (isFile(candidate)) return candidate;
        }
        std::string candidate = join(root, *tidy);
        if (isFile(candidate)) return candidate;
    }
    return {};
}

std::string FileLocator::fullPath(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('\0') != std::string::npos) {
        // The OS would see only the part before the NUL, which is not what was asked for.
        COVE_WARN(kTag, "refusing asset name '%s': it contains a NUL byte", printableExcerpt(name).c_str());
        return {};
    }
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    std::string found = lookUp(name);
    // Only hits are remembered: files such as downloaded promotion art can
    // appear while the game runs, and a remembered miss would hide them.
    if (!found.empty()) cache_.emplace(name, found);
    return found;
}

bool FileLocator::exists(const std::string& name) { return !fullPath(name).empty(); }

std::vector<std::uint8_t> FileLocator::readBytes(const std::string& name) {
    const std::string path = fullPath(name);
    if (path.empty()) {
        COVE_WARN(kTag, "asset '%s' not found", printableExcerpt(name).c_str());
        return {};
    }
    auto bytes = slurp(path);
    if (!bytes) {
        COVE_WARN(kTag, "asset '%s' could not be read from %s", printableExcerpt(name).c_str(),
                  printableExcerpt(path, 400).c_str());
        return {};
    }
    return std::move(*bytes);
}

std::string FileLocator::readText(const std::string& name) {
    auto bytes = readBytes(name);
    return std::string(bytes.begin(), bytes.end());
}

void FileLocator::clearCache() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

}  // namespace cove
