#include "engine/runtime/clock_hold.h"

#include <map>
#include <mutex>

namespace cove {

struct ClockHolds::Board {
    mutable std::mutex mutex;
    std::map<std::uint64_t, std::string> alive;  // by start order, so the first is the oldest
    std::uint64_t next = 0;
};

struct ClockHolds::Hold::Token {
    std::shared_ptr<Board> board;
    std::uint64_t id = 0;
    ~Token() {
        std::lock_guard lock(board->mutex);
        board->alive.erase(id);
    }
};

ClockHolds::ClockHolds() : board_(std::make_shared<Board>()) {}

ClockHolds::Hold ClockHolds::hold(std::string what) {
    auto token = std::make_shared<Hold::Token>();
    token->board = board_;
    {
        std::lock_guard lock(board_->mutex);
        token->id = board_->next++;
        board_->alive.emplace(token->id, std::move(what));
    }
    Hold h;
    h.token_ = std::move(token);
    return h;
}

bool ClockHolds::held() const {
    std::lock_guard lock(board_->mutex);
    return !board_->alive.empty();
}

std::string ClockHolds::oldest() const {
    std::lock_guard lock(board_->mutex);
    return board_->alive.empty() ? std::string() : board_->alive.begin()->second;
}

}  // namespace cove
