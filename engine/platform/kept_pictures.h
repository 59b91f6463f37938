#pragma once
// Pictures the player keeps: copies of a game's photos in the user's own pictures folder, where
// the desktop's picture viewers find them (a phone host keeps them in its gallery instead).

#include <string>

namespace cove {

/// Where `app`'s kept pictures go: "<pictures>/<app>/", from the XDG pictures folder
/// (XDG_PICTURES_DIR, or the user-dirs.dirs file of XDG_CONFIG_HOME or ~/.config); empty when
/// none is set. Both are outside input: a relative folder, one climbing out of home, or a
/// user-dirs file that is no small plain file is passed over.
std::string keptPicturesFolder(const std::string& app);

/// Copies the PNG at `path` into keptPicturesFolder(app) (or `fallbackDir` when that cannot be
/// written) as "<app> <date> <time>.png", a name no earlier copy has; the copy is on the disk
/// before it takes its name. Returns the copy's path, empty (logged) on failure.
std::string keepPictureCopy(const std::string& path, const std::string& app, const std::string& fallbackDir);

}  // namespace cove
