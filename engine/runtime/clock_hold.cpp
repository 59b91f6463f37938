/*
 * Keeps a mutex-guarded table of the work the game waits on and answers whether some of it still
 * counts. hold() files an entry under a rising number and hands back a token; when the token's
 * last copy goes, its destructor takes the entry out. held() and oldest() look from the front of
 * that table, dropping timed-out entries on the way.
 */
#include "engine/runtime/clock_hold.h"

#include <map>
#include <mutex>

namespace cove {

struct ClockHolds::Board {
    struct Entry {
        std::string what;
        std::chrono::steady_clock::time_point until;  // max(): held until released
    };
    mutable std::mutex mutex;
    std::map<std::uint64_t, Entry> alive;  // by start order, so the first is the oldest
    std::uint64_t next = 0;

    // The oldest hold still counting, or null; expired ones go on the way.
    const Entry* oldestCounting() {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = alive.begin(); it != alive.end();) {
            if (it->second.until > now) return &it->second;
            it = alive.erase(it);
        }
        return nullptr;
    }
};

struct ClockHolds::Hold::Token {
    std::shared_ptr<Board> board;
    std::uint64_t id = 0;
    ~Token() {
        std::lock_guard lock(board->mutex);
        // Finds nothing if the entry has already expired and been erased; numbers only rise, so no
        // other hold is hit.
        board->alive.erase(id);
    }
};

ClockHolds::ClockHolds() : board_(std::make_shared<Board>()) {}

ClockHolds::Hold ClockHolds::hold(std::string what) {
    return hold(std::move(what), std::chrono::steady_clock::duration::max());
}

ClockHolds::Hold ClockHolds::hold(std::string what, std::chrono::steady_clock::duration limit) {
    const auto now = std::chrono::steady_clock::now();
    // Compared by subtraction because now + limit would overflow for the duration::max() that the
    // unlimited hold() passes.
    const auto until = limit >= std::chrono::steady_clock::time_point::max() - now
                           ? std::chrono::steady_clock::time_point::max()
                           : now + limit;
    auto token = std::make_shared<Hold::Token>();
    token->board = board_;
    {
        std::lock_guard lock(board_->mutex);
        token->id = board_->next++;
        board_->alive.emplace(token->id, Board::Entry{std::move(what), until});
    }
    Hold h;
    h.token_ = std::move(token);
    return h;
}

bool ClockHolds::held() const {
    std::lock_guard lock(board_->mutex);
    return board_->oldestCounting() != nullptr;
}

std::string ClockHolds::oldest() const {
    std::lock_guard lock(board_->mutex);
    const Board::Entry* e = board_->oldestCounting();
    return e ? e->what : std::string();
}

}  // namespace cove
