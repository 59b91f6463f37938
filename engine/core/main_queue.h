#pragma once
// Work handed from background threads to the main loop.

#include <functional>
#include <mutex>
#include <vector>

namespace cove {

/// A thread-safe queue of callbacks that the main loop runs once a frame.
/// Background workers (HTTP, downloads, capture) post their completions here.
class MainQueue {
public:
    /// Queues `fn` to run on the main loop; safe from any thread.
    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(fn));
    }
    /// Runs everything queued so far, in order; work posted meanwhile waits for the next call.
    /// Returns how many callbacks ran.
    size_t runPending() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        for (auto& fn : batch) fn();
        return batch.size();
    }
    /// Number of callbacks waiting.
    size_t size() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace cove
