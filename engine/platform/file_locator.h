#pragma once
// Finds asset files from the bare or partial names that code and layout files use.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cove {

/// Resolves asset names against ordered roots and, inside each root, ordered search folders.
/// Safe to share between the main thread and loader threads.
class FileLocator {
public:
    /// Appends an asset root directory; roots are tried in the order they were added.
    void addRoot(const std::string& dir);
    /// Appends a sub-folder (e.g. "sounds") tried in every root, before the root itself; refused if it leaves the root.
    void addSearchPath(const std::string& folder);

    /// Path of the first existing file for name (absolute names as given), or "" when there is none or the name is
    /// refused.
    std::string fullPath(const std::string& name);
    /// True when fullPath(name) finds a file.
    bool exists(const std::string& name);
    /// Whole file as text; "" plus one log line when it is missing or unreadable.
    std::string readText(const std::string& name);
    /// Whole file as bytes; empty plus one log line when it is missing or unreadable.
    std::vector<std::uint8_t> readBytes(const std::string& name);

    /// Forgets every remembered lookup, so files added, moved or removed since are seen.
    void clearCache();

private:
    std::string lookUp(const std::string& name) const;

    std::mutex mutex_;
    std::vector<std::string> roots_;
    std::vector<std::string> searchPaths_;
    std::unordered_map<std::string, std::string> cache_;
};

}  // namespace cove
