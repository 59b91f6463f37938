#pragma once
// Background work the game waits on, for hosts that play by the game clock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace cove {

/// The background work under way that the game waits on (a photo being written, ...). A host
/// that plays by the game clock rather than the wall clock (a headless run, a script) runs no
/// frame while any of it is under way, only the main queue's completions, so the work always
/// ends at the same game moment however fast the machine and its disk are. A windowed run in
/// real time ignores it: there the work simply takes the time it takes.
class ClockHolds {
public:
    /// One piece of awaited work. Copies share it; it is over when the last copy goes or is
    /// released, on any thread. An empty hold (default-made) holds nothing.
    class Hold {
    public:
        Hold() = default;
        /// Ends this copy's share of the hold.
        void release() { token_.reset(); }
        /// True while this copy still holds.
        bool holds() const { return static_cast<bool>(token_); }

    private:
        friend class ClockHolds;
        struct Token;
        std::shared_ptr<Token> token_;
    };

    ClockHolds();
    /// Starts a hold for `what` ("a photo being written"): the words a host uses when it waits too long.
    Hold hold(std::string what);
    /// The same for work the game itself gives up on after `limit` of real time (a download it
    /// has its own timer for): once that much time has passed the hold no longer counts, as if
    /// released.
    Hold hold(std::string what, std::chrono::steady_clock::duration limit);
    /// True while any hold is alive.
    bool held() const;
    /// What the oldest hold still alive is for; "" when none is.
    std::string oldest() const;

private:
    struct Board;
    std::shared_ptr<Board> board_;  // shared with the holds, which may outlive the runtime
};

}  // namespace cove
