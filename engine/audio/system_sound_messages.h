#pragma once
// Keeps the system sound library's own messages off the terminal.

namespace cove {

/// Routes the messages the system sound library would print to stderr into the log as debug
/// lines. Call before the sound device is opened; calling again does nothing.
void routeSystemSoundMessages();

}  // namespace cove
