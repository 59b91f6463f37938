#pragma once
// Ending the game's process, and a seam so headless runs can watch it instead.

#include <vector>

namespace cove {

/// Flushes C and C++ standard streams, then ends the process with status via std::exit.
[[noreturn]] void endProcess(int status);

/// Ends the process on the game's behalf; replaceable so tests and headless runs survive a quit.
class ProcessControl {
public:
    /// Implementations may be destroyed through this base.
    virtual ~ProcessControl() = default;
    /// Hook: end the process with status. The real one never returns; stand-ins do,
    /// so callers must stop their own work right after calling it.
    virtual void exit(int status) = 0;
};

/// The real thing: exit() calls endProcess.
class SystemProcessControl final : public ProcessControl {
public:
    /// Ends the process; never returns.
    [[noreturn]] void exit(int status) override;
};

/// Headless stand-in: records each requested status, in order, and returns.
class RecordingProcessControl final : public ProcessControl {
public:
    /// Records status.
    void exit(int status) override { statuses_.push_back(status); }
    /// Requested statuses, oldest first.
    const std::vector<int>& statuses() const { return statuses_; }
    /// True once exit has been requested at least once.
    bool exitRequested() const { return !statuses_.empty(); }

private:
    std::vector<int> statuses_;
};

}  // namespace cove
