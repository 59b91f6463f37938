#pragma once
// Actions: timed changes run on a node by the runtime, composable into
// sequences, groups, repeats and eases. Every step hands back the time it did not use.

#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node.h"

namespace cove {

/// Base of every action. Contract for subclasses:
/// - `start(target)` binds the action to its node and reads start values; it may be called
///   again to restart the action from the beginning (repeats do this).
/// - `step(dt)` advances by `dt` seconds; when the action finishes it returns true and leaves
///   in `dt` the time it did not use, otherwise it consumes all of `dt`.
/// - `update(t)` sets the state for progress `t` (0 at start, 1 at the end); eases drive actions
///   through it. Timed actions derive from TimedAction, which maps step onto update.
/// - `duration()` is the total length; instant actions have 0, endless ones infinity.
class Action : public Object {
public:
    virtual void start(Node* target) {
        target_ = target;
        stopped_ = false;
    }
    virtual bool step(float& dt) = 0;
    virtual void update(float) {}
    virtual float duration() const { return 0; }
    /// Called when the action is stopped before it finished, or removed with its node;
    /// a stopped action does nothing more, even in the middle of its own step.
    virtual void stop() { stopped_ = true; }
    /// True once stopped.
    bool isStopped() const { return stopped_; }
    Node* target() const { return target_; }
    int tag() const { return tag_; }
    /// Tags let a node stop a group of its actions at once.
    Action* setTag(int t) {
        tag_ = t;
        return this;
    }

protected:
    Node* target_ = nullptr;
    int tag_ = -1;
    bool stopped_ = false;
};

/// An action with a fixed length; subclasses implement `update(t)`.
class TimedAction : public Action {
public:
    explicit TimedAction(float duration) : duration_(duration > 0 ? duration : 0) {}
    void start(Node* target) override {
        Action::start(target);
        elapsed_ = 0;
    }
    bool step(float& dt) override;
    float duration() const override { return duration_; }

protected:
    float duration_;
    float elapsed_ = 0;
};

/// Easing curves applied to a whole action.
enum class Ease { ExponentialInOut, BounceInOut, CubicInOut, BackInOut, Linear };

/// The eased progress for `t` in 0..1; exactly 0 at 0 and exactly 1 at 1.
float easeValue(Ease kind, float t);

namespace act {
/// Waits `seconds`.
Action* wait(float seconds);
/// Runs `fn` once, in the frame its turn comes.
Action* call(std::function<void()> fn);
/// Runs its actions one after the other.
Action* sequence(std::initializer_list<Action*> actions);
Action* sequence(const std::vector<Action*>& actions);
/// Runs its actions together; it ends when the longest ends.
Action* together(std::initializer_list<Action*> actions);
/// Runs `action` `times` times.
Action* repeat(Action* action, unsigned times);
/// Runs `action` for ever.
Action* forever(Action* action);
/// Moves to `p` over `seconds`.
Action* moveTo(float seconds, Vec2 p);
/// Moves by `delta` over `seconds`.
Action* moveBy(float seconds, Vec2 delta);
/// Scales to `s` over `seconds`.
Action* scaleTo(float seconds, float s);
Action* scaleTo(float seconds, float sx, float sy);
/// Rotates to `degrees` over `seconds`.
Action* rotateTo(float seconds, float degrees);
/// Rotates by `degrees` over `seconds`.
Action* rotateBy(float seconds, float degrees);
/// Tints to `c` over `seconds`.
Action* tintTo(float seconds, Color3 c);
/// Fades to full opacity over `seconds`.
Action* fadeIn(float seconds);
/// Fades to zero opacity over `seconds`.
Action* fadeOut(float seconds);
/// Fades to `opacity` over `seconds`.
Action* fadeTo(float seconds, std::uint8_t opacity);
/// Moves a progress bar's percentage to `percent` over `seconds`.
Action* progressTo(float seconds, float percent);
/// Shows each image in turn on a sprite for `frameDelay` seconds; `restore` puts the first image back at the end.
Action* frames(std::vector<std::string> images, float frameDelay, bool restore = false);
/// Shows or hides the node.
Action* show();
Action* hide();
/// Removes the node from its parent (with cleanup).
Action* removeSelf();
/// Eases `action` (a timed action or a composition of them) as a whole.
Action* ease(Action* action, Ease kind);
}  // namespace act

}  // namespace cove
