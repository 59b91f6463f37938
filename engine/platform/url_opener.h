#pragma once
// Sending the player to a web page or a store entry outside the game.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cove {

/// Opens addresses outside the game. Every implementation gets the same gate: open() refuses (and logs)
/// anything isOpenableAddress rejects before the implementation sees it.
class UrlOpener {
public:
    /// Implementations may be destroyed through this base.
    virtual ~UrlOpener() = default;
    /// Checks address and hands it on; false when it was refused or the hand-over failed.
    bool open(const std::string& address);

protected:
    /// Hook: hand over an address that already passed isOpenableAddress (market addresses arrive unconverted).
    /// Must return promptly without waiting for whatever shows the page; returns whether the hand-over started.
    virtual bool launch(const std::string& address) = 0;
};

/// Opens addresses with the desktop's opener program, started directly (no shell) with the address as its one argument.
/// Store addresses go to the store's web page instead.
class DesktopUrlOpener final : public UrlOpener {
public:
    /// Uses program (looked up in PATH unless it contains '/') as the opener.
    explicit DesktopUrlOpener(std::string program = "xdg-open");
    /// Leaves running openers alone; they are still reaped when they finish.
    ~DesktopUrlOpener() override;
    /// Blocks until every opener started so far has finished and been reaped.
    void waitForChildren();

protected:
    bool launch(const std::string& address) override;

private:
    struct Children;
    std::string program_;
    std::shared_ptr<Children> children_;
};

/// Headless stand-in: opens nothing, keeps every accepted address in order and tells an observer.
class RecordingUrlOpener final : public UrlOpener {
public:
    /// Called with each accepted address, after it is recorded.
    using Observer = std::function<void(const std::string& address)>;
    /// Replaces the observer (an empty one stops the calls).
    void setObserver(Observer observer);
    /// Accepted addresses, oldest first.
    const std::vector<std::string>& opened() const { return opened_; }
    /// Forgets the recorded addresses.
    void clear() { opened_.clear(); }

protected:
    bool launch(const std::string& address) override;

private:
    std::vector<std::string> opened_;
    Observer observer_;
};

}  // namespace cove
