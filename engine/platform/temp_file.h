#pragma once
// Temporary files written beside their final place and renamed over it, and the leftovers of
// runs that were killed before the rename.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace cove {

/// Creates a new, empty file "<target>.<token>.part" for writing, where token is 12 random
/// lowercase hex digits. The name is made only if nothing (not even a dangling link) is there, and
/// no link is followed; the mode is 0666 less the umask, as for any file the game writes. Returns
/// the open descriptor (close-on-exec) and its path in `path`, or -1 with errno set.
int createTempBeside(const std::string& target, std::string& path);

/// True when `name` (a file name, no folder) is "<x>.<ext>.<token>.part" as createTempBeside
/// makes it for a target ending in `ext` (such as ".png"), or one of the older
/// "<x>.<ext>.<digits>.part" names.
bool isTempNameFor(std::string_view name, std::string_view ext);

/// Removes the regular files of `dir` that `ours` accepts by name and that were last written
/// more than `age` ago (a fresh one may be another copy of the game still writing it). Each
/// removal is logged under `tag`.
void removeStaleTempFiles(const std::string& dir, const std::function<bool(std::string_view)>& ours, const char* tag,
                          std::chrono::seconds age = std::chrono::minutes(1));

/// Writes all of `size` bytes to `fd`, going on after interruptions; false (errno set) otherwise.
bool writeAll(int fd, const void* data, std::size_t size);

}  // namespace cove
