#pragma once
// The grown-up check that stands before every address the game opens: a store page from the
// main menu's rate button or the exit dialog's promoted apps, the big banner's link, a link in
// the privacy notice. A small child must not leave the game by chance, so the address waits
// while a popup over the running scene asks a grown-up to press and hold a button for three
// seconds of game time; only then is it handed to the platform's opener.

#include <functional>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/url_opener.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/widgets/document_view.h"
#include "game/app/build_settings.h"

namespace velvet {

/// How a check ended.
enum class GrownUpOutcome { Passed, Cancelled };
/// "passed" or "cancelled", as the trace writes it.
const char* grownUpOutcomeName(GrownUpOutcome outcome);

/// How long the button must be held, in game seconds.
inline constexpr double kGrownUpHoldSeconds = 3.0;
/// Pieces of the ring around the button; one more lights up each 3 s / 12 of holding.
inline constexpr int kGrownUpRingPieces = 12;
/// The name of the button, for scripts (`down @grownup`) and tests.
inline constexpr const char* kGrownUpButtonName = "grownup";

/// The popup: a dimmed screen, a card with a short line for grown-ups and a button in a ring of
/// twelve pieces that light up one by one while the button is held. While it is in the running
/// scene it takes every touch (nothing reaches the scene below, whatever its touch gate says, and
/// the gate itself is left as it was). It ends once, and then leaves its scene:
/// - passed: the button held for kGrownUpHoldSeconds;
/// - cancelled: the holding finger lifted (or slid off the button) before that, a touch that
///   begins anywhere but the button, the back key, or the scene going away under it.
/// A second finger while one holds the button is swallowed and changes nothing.
class GrownUpCheck final : public cove::Node {
public:
    using Done = std::function<void(GrownUpOutcome)>;
    /// Makes a check that calls `done` once when it ends (released at frame end unless added).
    static GrownUpCheck* create(Done done);
    const char* typeName() const override { return "GrownUpCheck"; }

    /// The button, named kGrownUpButtonName.
    cove::Sprite* button() const { return button_; }
    /// The lines of text shown for grown-ups (a heading and one line).
    const std::vector<cove::DocumentView*>& lines() const { return lines_; }
    /// The ring's lit pieces, in order from the top clockwise; a piece is shown while lit.
    const std::vector<cove::Sprite*>& litPieces() const { return lit_; }
    /// How many pieces are lit now.
    int litCount() const;
    /// Whether a finger holds the button now.
    bool holding() const { return holdingId_ >= 0; }
    /// Ends the check as cancelled and takes it off its scene (nothing when it has ended).
    void cancel() { finish(GrownUpOutcome::Cancelled); }
    /// Forgets whom to tell: ending later tells no one.
    void forget() { done_ = nullptr; }
    /// Whether it has ended.
    bool ended() const { return ended_; }

    void onEntered() override;
    void onLeft() override;

private:
    explicit GrownUpCheck(Done done) : done_(std::move(done)) {}
    bool build();
    bool onButton(cove::Vec2 world) const;
    bool touchBegan(cove::Touch& t);
    void touchMoved(cove::Touch& t);
    void touchEnded(cove::Touch& t);
    void tick(float dt);
    void showLit(int count);
    void stopInput();
    void finish(GrownUpOutcome outcome);

    Done done_;
    cove::Sprite* button_ = nullptr;
    std::vector<cove::DocumentView*> lines_;
    std::vector<cove::Sprite*> lit_;
    cove::Ptr<cove::TouchHandler> touches_;
    cove::Ptr<cove::KeyHandler> keys_;
    int holdingId_ = -1;
    double held_ = 0;
    bool ended_ = false;
};

/// An address opener in front of the platform's: open() applies the address check as every
/// opener does, then, instead of opening, shows a GrownUpCheck over the running scene and hands
/// the address to `next` only when the check is passed (a cancelled check opens nothing).
///
/// One check at a time: an address asked for while a check shows is refused (open() gives false,
/// nothing is shown or told), so what the grown-up agrees to is always what the popup was opened
/// for. With no running scene to ask in, an address is refused too. Turned off (for a run, or by
/// the build setting kGrownUpCheck) every address goes straight to `next`.
///
/// `next` must outlive the gate; the gate forgets a check still showing when it goes.
class GrownUpGate final : public cove::UrlOpener {
public:
    /// Told how each check ended, with the address it was shown for (before a passed address is
    /// handed on).
    using Observer = std::function<void(GrownUpOutcome outcome, const std::string& address)>;

    explicit GrownUpGate(cove::UrlOpener& next, bool on = kGrownUpCheck);
    ~GrownUpGate() override;
    GrownUpGate(const GrownUpGate&) = delete;
    GrownUpGate& operator=(const GrownUpGate&) = delete;

    /// Turns the check on or off; a check already showing stays until it ends.
    void setOn(bool on) { on_ = on; }
    bool isOn() const { return on_; }
    /// Replaces the observer (an empty one stops the calls).
    void setObserver(Observer observer) { observer_ = std::move(observer); }
    /// The opener addresses are handed to.
    cove::UrlOpener& next() const { return next_; }
    /// The check showing now, or null.
    GrownUpCheck* showing() const;
    /// The address the check showing now was opened for ("" when none shows).
    const std::string& waiting() const { return address_; }

protected:
    /// Shows the check for `address` (true), or hands it on at once when the check is off.
    bool launch(const std::string& address) override;

private:
    void ended(GrownUpOutcome outcome);

    cove::UrlOpener& next_;
    bool on_;
    Observer observer_;
    cove::Weak<GrownUpCheck> check_;
    std::string address_;
};

}  // namespace velvet
