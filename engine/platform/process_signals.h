#pragma once
// Signals the game sets aside for itself at start-up.

namespace cove {

/// Makes a file-size limit (ulimit -f) fail the write that crosses it with EFBIG, as a full disk
/// does, instead of ending the process with SIGXFSZ. Called once at start-up; child processes the
/// game starts get the default back.
void ignoreFileSizeSignal();

}  // namespace cove
