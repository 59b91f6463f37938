#pragma once
// The game's one way out to the host activity: static methods on the host class,
// found by name and JNI signature. The desktop build answers them itself; the
// phone build hands them to the Java activity.

#include <optional>
#include <string>

namespace velvet {

/// Calls static methods on the host activity class. A method that can't be found is not called and leaves no trace.
class HostBridge {
public:
    /// Implementations may be destroyed through this base.
    virtual ~HostBridge() = default;
    /// Calls the no-argument static method name (signature sig) that returns a String; nullopt when it is missing,
    /// fails or answers null.
    virtual std::optional<std::string> callStringMethod(const char* name, const char* sig) = 0;
    /// Calls the static method name (signature sig) taking one int and returning nothing; false when it is missing or
    /// fails.
    virtual bool callIntMethod(const char* name, const char* sig, int arg) = 0;
};

/// Installs bridge for the whole process (null goes back to the default) and returns the one installed before (null:
/// the default). The bridge must outlive its use; installing is safe from any thread. A run installs its host
/// through ShellHooks (game/app/shell_hooks.h), which puts the earlier one back.
HostBridge* setHostBridge(HostBridge* bridge);

/// The installed bridge, or the default one (the desktop host) when none is installed.
HostBridge& hostBridge();

}  // namespace velvet
