#pragma once
// Where the game may write saves, settings and downloads.

#include <string>

namespace cove {

/// The per-user data folder for appName ($XDG_DATA_HOME/<app>/, else $HOME/.local/share/<app>/), created if missing;
/// always ends with '/'; "" (logged) when no such folder can be made.
std::string defaultWritableDir(const std::string& appName);

/// The folder defaultWritableDir uses for appName, without creating it; "" when none is known.
std::string defaultWritableDirPath(const std::string& appName);

/// Creates dir and any missing parents; returns it ending with '/', or "" (logged) when it cannot be made or written.
std::string ensureWritableDir(const std::string& dir);

/// Where a file named name lives: a relative name inside dir, an absolute path unchanged.
std::string writablePath(const std::string& dir, const std::string& name);

}  // namespace cove
