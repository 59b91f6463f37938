#pragma once
// The desktop's stand-in for the host activity: shows no ads, remembers what it was asked.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/app/host_bridge.h"

namespace velvet {

/// One host call as the desktop host saw it.
struct HostCall {
    /// Host method name, e.g. "loadAd".
    std::string method;
    /// The int argument in decimal, or "" for a call without one.
    std::string arg;
    /// Same method and argument.
    bool operator==(const HostCall&) const = default;
};

/// Answers the host methods the phone activity has (getUniqueID, loadAd, showAd, hideAd), each only under its
/// own signature; anything else counts as missing and is neither recorded nor observed. Safe to call from any thread.
class DesktopHost final : public HostBridge {
public:
    /// The unique id a desktop host answers with unless told otherwise.
    static constexpr const char* kDesktopUniqueId = "desktop-0000";
    /// Told of each recorded call, after it is recorded; runs on the calling thread, outside the host's lock.
    using Observer = std::function<void(const std::string& method, const std::string& arg)>;

    /// A host that answers getUniqueID with uniqueId.
    explicit DesktopHost(std::string uniqueId = kDesktopUniqueId);

    /// Records and observes "getUniqueID" and answers the unique id; nullopt for any other method.
    std::optional<std::string> callStringMethod(const char* name, const char* sig) override;
    /// Records and observes loadAd, showAd and hideAd with arg; false for any other method.
    bool callIntMethod(const char* name, const char* sig, int arg) override;

    /// Replaces the observer (an empty one stops the calls).
    void setObserver(Observer observer);
    /// Recorded calls, oldest first.
    std::vector<HostCall> calls() const;
    /// Forgets the recorded calls.
    void clear();

private:
    void record(const char* name, std::string arg);

    const std::string uniqueId_;
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
    Observer observer_;
};

/// The desktop host the game falls back to when no bridge is installed; lives for the whole process.
DesktopHost& desktopHost();

}  // namespace velvet
