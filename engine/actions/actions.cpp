/*
 * Turns frame time into changes on a node and combines such changes into larger ones. Time enters
 * through step(dt), which maps it to a progress for update(t); a finished action leaves its unused
 * seconds in dt, so a sequence or repeat can spend them on what follows. An ease bypasses the
 * inner step and calls the inner update with bent progress, so sequences, groups and repeats
 * implement both paths. start must come first: it binds the target and clears the stopped flag.
 * Callbacks may stop the action that is running them, so the loops look at stopped_ between calls.
 */
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/actions/action.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace {
// In seconds, added to the elapsed time before it is compared with the duration.
constexpr float kSlack = 1e-4f;
}

// A stopped or zero-length action returns true with dt untouched, so all of the time passes to
// whatever comes next.
bool TimedAction::step(float& dt) {
    if (stopped_) return true;
    if (duration_ <= 0) {
        update(1);
        return true;
    }
    elapsed_ += dt;
    // Frame steps summed in float fall a hair short of round durations; a tenth of a
    // millisecond of slack keeps a 6 s wait from slipping by a whole frame.
    if (elapsed_ + kSlack >= duration_) {
        // With a duration of 1 s and 1.05 s elapsed, 0.05 s is handed back. An end reached through
        // the slack lies just below the duration and hands back 0, not a negative time.
        dt = elapsed_ > duration_ ? elapsed_ - duration_ : 0;
        elapsed_ = duration_;
        // The last update gets exactly 1 instead of a quotient, so the end value doesn't depend on
        // how the frames fell.
        update(1);
        return true;
    }
    dt = 0;
    update(elapsed_ / duration_);
    return false;
}

// The two guards make the ends exact, which the exponential formula alone would not: just above 0
// it gives about 0.0005. Between the ends the result may leave 0..1 under BackInOut, so an update
// has to cope with progress outside that range.
float easeValue(Ease kind, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (kind) {
        case Ease::Linear: return t;
        case Ease::ExponentialInOut: {
            float u = t * 2;
            return u < 1 ? 0.5f * std::pow(2.0f, 10 * (u - 1)) : 0.5f * (-std::pow(2.0f, -10 * (u - 1)) + 2);
        }
        // Two cubic halves that meet at 0.5: t = 0.25 gives 0.5 * 0.5^3 = 0.0625, and t = 0.75
        // gives 0.5 * ((-0.5)^3 + 2) = 0.9375.
        case Ease::CubicInOut: {
            float u = t * 2;
            if (u < 1) return 0.5f * u * u * u;
            u -= 2;
            return 0.5f * (u * u * u + 2);
        }
        // Swings past both ends: t = 0.25 gives about -0.1, and by symmetry t = 0.75 gives about
        // 1.1.
        case Ease::BackInOut: {
            const float s = 1.70158f * 1.525f;
            float u = t * 2;
            if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
            u -= 2;
            return 0.5f * (u * u * ((s + 1) * u + s) + 2);
        }
        case Ease::BounceInOut: {
            // Four parabolas that meet at height 1; the later three dip to 0.75, 0.9375 and
            // 0.984375 at their middles, which makes the bounces shrink.
            auto bounceOut = [](float x) {
                if (x < 1 / 2.75f) return 7.5625f * x * x;
                if (x < 2 / 2.75f) {
                    x -= 1.5f / 2.75f;
                    return 7.5625f * x * x + 0.75f;
                }
                if (x < 2.5f / 2.75f) {
                    x -= 2.25f / 2.75f;
                    return 7.5625f * x * x + 0.9375f;
                }
                x -= 2.625f / 2.75f;
                return 7.5625f * x * x + 0.984375f;
            };
            // The first half is the bounce mirrored in time and height, the second half the bounce
            // itself, each squeezed to half size. Both give 0.5 at t = 0.5.
            return t < 0.5f ? (1 - bounceOut(1 - t * 2)) * 0.5f : bounceOut(t * 2 - 1) * 0.5f + 0.5f;
        }
    }
    return t;
}

namespace {

// Lets the factories return a plain pointer that the caller need not release. Whoever wants the
// action for longer takes a Ptr to it, as the wrappers here and ActionRunner::run do.
template <class T>
T* loose(T* a) {
    a->releaseAtFrameEnd();
    return a;
}

/// Zero-length actions: they act once per start, in the step or update that reaches them.
class InstantAction : public Action {
public:
    // Clearing done_ here lets a repeat fire the action again in each round.
    void start(Node* target) override {
        Action::start(target);
        done_ = false;
    }
    // Leaves dt alone, so the next action in a sequence still gets the whole step.
    bool step(float&) override {
        fireOnce();
        return true;
    }
    // Under an ease this may be called in many frames and with any progress; done_ keeps it to one
    // firing per start.
    void update(float) override { fireOnce(); }

protected:
    virtual void fire() = 0;

private:
    void fireOnce() {
        if (done_ || stopped_) return;
        // Set before fire(), so a callback that leads back into this action can't fire it a second
        // time.
        done_ = true;
        fire();
    }
    bool done_ = false;
};

class CallAction final : public InstantAction {
public:
    explicit CallAction(std::function<void()> fn) : fn_(std::move(fn)) {}
    void fire() override {
        // Keep the callback alive even if it stops this very action.
        auto fn = fn_;
        // An empty function is allowed and does nothing.
        if (fn) fn();
    }

private:
    std::function<void()> fn_;
};

class VisibilityAction final : public InstantAction {
public:
    explicit VisibilityAction(bool v) : visible_(v) {}
    void fire() override {
        if (target_) target_->setVisible(visible_);
    }

private:
    bool visible_;
};

class RemoveSelfAction final : public InstantAction {
public:
    void fire() override {
        if (target_) target_->removeFromParent(true);
    }
};

class WaitAction final : public TimedAction {
public:
    using TimedAction::TimedAction;
};

/// Shared parts of the actions that own other actions.
class Composite : public TimedAction {
public:
    // Null children are dropped, so callers may leave optional parts out as null. The length is 0
    // at first; the derived constructors set duration_ once children_ is filled.
    explicit Composite(std::vector<Action*> children) : TimedAction(0) {
        for (Action* a : children)
            if (a) children_.emplace_back(a);
    }
    // Passed to all children, as one of them may be in the middle of its own step and looks at its
    // own flag.
    void stop() override {
        Action::stop();
        for (auto& c : children_) c->stop();
    }

protected:
    std::vector<Ptr<Action>> children_;
};

class SequenceAction final : public Composite {
public:
    // An endless child makes the sum infinite, which the assert in EaseAction relies on to refuse
    // such a sequence.
    explicit SequenceAction(std::vector<Action*> children) : Composite(std::move(children)) {
        float total = 0;
        for (auto& c : children_) total += c->duration();
        duration_ = total;
        started_.assign(children_.size(), false);
        finished_.assign(children_.size(), false);
    }
    // Children are not started here but when their turn comes, so that each reads its start values
    // after the ones before it have done their work.
    void start(Node* target) override {
        TimedAction::start(target);
        index_ = 0;
        std::fill(started_.begin(), started_.end(), false);
        std::fill(finished_.begin(), finished_.end(), false);
    }
    // One step may run through several children: with waits of 0.5 s and 0.5 s and a dt of 0.7,
    // the first hands back 0.2 and the second spends it. index_ belongs to this path; update()
    // finds its child from the progress instead.
    bool step(float& dt) override {
        while (index_ < children_.size()) {
            if (stopped_) return true;
            Action* c = children_[index_].get();
            if (!started_[index_]) {
                c->start(target_);
                started_[index_] = true;
            }
            if (!c->step(dt)) return false;
            finished_[index_] = true;
            ++index_;
        }
        return true;
    }
    // Finds the child whose span holds the eased time, brings the ones before it to their end,
    // then sets that child's own progress. Frames may skip over whole children, so nothing earlier
    // can be assumed to have run.
    void update(float t) override {
        // Eased as a whole: map the eased time onto the children.
        if (children_.empty()) return;
        float at = t * duration_;
        size_t n = children_.size();
        size_t k = 0;
        float begin = 0;
        for (; k < n; ++k) {
            float end = begin + children_[k]->duration();
            // The strict comparison passes over zero-length children at this very time, so the
            // loop below fires them. With move 1 s, call, move 1 s and t = 0.5, at is 1: k becomes
            // 2, the first move is set to its end, the call fires and the second move gets
            // progress 0.
            if (end > at) break;
            begin = end;
        }
        // Reached when the time is at or past the total. The last child is kept as the current
        // one, so an ease that overshoots carries it beyond progress 1.
        if (k == n) {
            k = n - 1;
            begin = duration_ - children_[k]->duration();
        }
        for (size_t j = 0; j < k; ++j) {
            if (stopped_) return;
            if (!finished_[j]) {
                if (!started_[j]) {
                    children_[j]->start(target_);
                    started_[j] = true;
                }
                children_[j]->update(1);
                finished_[j] = true;
            }
        }
        // A child the time has gone back to must be brought to its end again when the time passes
        // it once more. started_ stays set, so its start values are not read anew.
        for (size_t j = k; j < n; ++j) finished_[j] = false;  // time may run backwards under some eases
        if (stopped_) return;
        Action* c = children_[k].get();
        if (!started_[k]) {
            c->start(target_);
            started_[k] = true;
        }
        float d = c->duration();
        // A zero-length child has no span to divide by and gets its end state at once.
        c->update(d > 0 ? (at - begin) / d : 1);
        if (t >= 1) finished_[k] = true;
    }

private:
    size_t index_ = 0;
    std::vector<bool> started_, finished_;
};

class TogetherAction final : public Composite {
public:
    // The group is as long as its longest child, and endless if one child is.
    explicit TogetherAction(std::vector<Action*> children) : Composite(std::move(children)) {
        float longest = 0;
        for (auto& c : children_) longest = std::max(longest, c->duration());
        duration_ = longest;
        done_.assign(children_.size(), false);
        rest_.assign(children_.size(), 0);
    }
    // Unlike in a sequence, all children start now and so read their start values from the same
    // moment.
    void start(Node* target) override {
        TimedAction::start(target);
        for (auto& c : children_) c->start(target);
        std::fill(done_.begin(), done_.end(), false);
    }
    bool step(float& dt) override {
        bool all = true;
        for (size_t i = 0; i < children_.size(); ++i) {
            if (stopped_) return true;
            if (done_[i]) continue;
            // Each child gets its own copy of the step, since they run side by side and each
            // changes the value it is given.
            float d = dt;
            if (children_[i]->step(d)) {
                done_[i] = true;
                rest_[i] = d;
            } else {
                all = false;
            }
        }
        if (!all) {
            dt = 0;
            return false;
        }
        // The group ends with its longest member: hand on the smallest rest.
        float rest = dt;
        for (float r : rest_) rest = std::min(rest, r);
        dt = rest;
        return true;
    }
    void update(float t) override {
        float at = t * duration_;
        for (auto& c : children_) {
            if (stopped_) return;
            float d = c->duration();
            // A child shorter than the group stays at its end: for 0.5 s within 2 s, t = 0.5 gives
            // 1 / 0.5 = 2, cut to 1.
            c->update(d > 0 ? std::min(1.0f, at / d) : 1);
        }
    }

private:
    std::vector<bool> done_;
    std::vector<float> rest_;
};

class RepeatAction final : public TimedAction {
public:
    // inner must not be null, as its length is read here. count_ tracks finished rounds for
    // step(), current_ the round reached by update().
    RepeatAction(Action* inner, unsigned times)
        : TimedAction(inner->duration() * times), inner_(inner), times_(times) {}
    void start(Node* target) override {
        TimedAction::start(target);
        count_ = 0;
        current_ = 0;
        if (times_ > 0) inner_->start(target);
    }
    // Time left from one round goes into the next, so a long frame can finish several. A
    // zero-length inner action runs all its rounds in one step.
    bool step(float& dt) override {
        if (times_ == 0) return true;
        while (true) {
            if (stopped_) return true;
            if (!inner_->step(dt)) return false;
            // The check for a stop has to come before the restart, because start() clears the
            // inner action's stopped flag and would bring it back to life.
            if (++count_ >= times_ || stopped_) return true;
            inner_->start(target_);
        }
    }
    // Splits the progress into a round and a part of it: with 3 rounds, t = 0.5 gives at = 1.5, so
    // round 1 at 0.5. At t = 1, at is 3 and k is held at 2, which gives the last round progress 1
    // instead of opening a fourth.
    void update(float t) override {
        if (times_ == 0) return;
        float at = t * static_cast<float>(times_);
        unsigned k = static_cast<unsigned>(std::max(0.0f, std::floor(at)));
        if (k >= times_) k = times_ - 1;
        if (k < current_) {
            inner_->start(target_);
            current_ = k;
        }
        // Rounds a long frame jumped over are still ended and restarted one by one, so relative
        // moves add up and calls fire once for each round.
        while (current_ < k) {
            inner_->update(1);
            if (stopped_) return;
            inner_->start(target_);
            ++current_;
        }
        inner_->update(at - static_cast<float>(k));
    }
    void stop() override {
        Action::stop();
        inner_->stop();
    }

private:
    Ptr<Action> inner_;
    unsigned times_;
    unsigned count_ = 0;
    unsigned current_ = 0;
};

class ForeverAction final : public Action {
public:
    explicit ForeverAction(Action* inner) : inner_(inner) {}
    void start(Node* target) override {
        Action::start(target);
        inner_->start(target);
    }
    // Spends the whole step on as many cycles as fit: an inner action of 0.4 s with a dt of 1 runs
    // two full cycles and gets 0.2 s into the third.
    bool step(float& dt) override {
        while (true) {
            if (stopped_) return true;
            float before = dt;
            if (!inner_->step(dt)) return false;
            if (stopped_) return true;
            inner_->start(target_);
            // A cycle that takes no time runs once a frame, not endlessly.
            if (dt >= before || inner_->duration() <= 0) {
                dt = 0;
                return false;
            }
        }
    }
    float duration() const override { return std::numeric_limits<float>::infinity(); }
    void stop() override {
        Action::stop();
        inner_->stop();
    }

private:
    Ptr<Action> inner_;
};

class EaseAction final : public TimedAction {
public:
    // The length is that of the inner action; the ease bends progress, not time. inner must not be
    // null.
    EaseAction(Action* inner, Ease kind) : TimedAction(inner->duration()), inner_(inner), kind_(kind) {
        assert(std::isfinite(inner->duration()) && "an endless action cannot be eased");
    }
    void start(Node* target) override {
        TimedAction::start(target);
        inner_->start(target);
    }
    // Driven by TimedAction::step, so the inner action's own step is not used and its effect has
    // to come through update().
    void update(float t) override { inner_->update(easeValue(kind_, t)); }
    void stop() override {
        Action::stop();
        inner_->stop();
    }

private:
    Ptr<Action> inner_;
    Ease kind_;
};

class MoveAction final : public TimedAction {
public:
    MoveAction(float d, Vec2 v, bool relative) : TimedAction(d), value_(v), relative_(relative) {}
    void start(Node* target) override {
        TimedAction::start(target);
        from_ = target->position();
        to_ = relative_ ? from_ + value_ : value_;
        // Makes the first update see a shift of zero.
        last_ = from_;
    }
    void update(float t) override {
        // A relative move adds to wherever the node is put meanwhile, so a bobbing node that is
        // placed somewhere else bobs on at its new place.
        if (relative_) {
            // The shift is whatever moved the node since the last update. On a way from 0 to 100,
            // a node left at 50 and then placed at 80 gives a shift of 30, and the way becomes 30
            // to 130.
            Vec2 shift = target_->position() - last_;
            from_ = from_ + shift;
            to_ = to_ + shift;
        }
        last_ = from_ + (to_ - from_) * t;
        target_->setPosition(last_);
    }

private:
    Vec2 value_, from_, to_, last_;
    bool relative_;
};

class ScaleAction final : public TimedAction {
public:
    ScaleAction(float d, float sx, float sy) : TimedAction(d), toX_(sx), toY_(sy) {}
    void start(Node* target) override {
        TimedAction::start(target);
        fromX_ = target->scaleX();
        fromY_ = target->scaleY();
    }
    void update(float t) override { target_->setScale(fromX_ + (toX_ - fromX_) * t, fromY_ + (toY_ - fromY_) * t); }

private:
    float toX_, toY_, fromX_ = 1, fromY_ = 1;
};

class RotateAction final : public TimedAction {
public:
    RotateAction(float d, float deg, bool relative) : TimedAction(d), value_(deg), relative_(relative) {}
    void start(Node* target) override {
        TimedAction::start(target);
        from_ = target->rotation();
        to_ = relative_ ? from_ + value_ : value_;
    }
    // Plain interpolation with no search for the shorter way round: from 350 to 10 degrees turns
    // back through 340. The ends are fixed at start, so a rotation set by others meanwhile is
    // overwritten.
    void update(float t) override { target_->setRotation(from_ + (to_ - from_) * t); }

private:
    float value_, from_ = 0, to_ = 0;
    bool relative_;
};

std::uint8_t lerp8(std::uint8_t a, std::uint8_t b, float t) {
    float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
    // Eases may overshoot, and 200 to 255 at t = 1.1 comes to about 260; without the clamp the
    // cast would wrap that to a small number.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

class TintAction final : public TimedAction {
public:
    TintAction(float d, Color3 c) : TimedAction(d), to_(c) {}
    void start(Node* target) override {
        TimedAction::start(target);
        from_ = target->color();
    }
    void update(float t) override {
        target_->setColor({lerp8(from_.r, to_.r, t), lerp8(from_.g, to_.g, t), lerp8(from_.b, to_.b, t)});
    }

private:
    Color3 to_, from_;
};

class FadeAction final : public TimedAction {
public:
    FadeAction(float d, std::uint8_t o) : TimedAction(d), to_(o) {}
    void start(Node* target) override {
        TimedAction::start(target);
        // Fades begin at the current opacity, so fadeIn on a node that is already opaque changes
        // nothing.
        from_ = target->opacity();
    }
    void update(float t) override { target_->setOpacity(lerp8(from_, to_, t)); }

private:
    std::uint8_t to_, from_ = 255;
};

class ProgressAction final : public TimedAction {
public:
    ProgressAction(float d, float p) : TimedAction(d), to_(p) {}
    void start(Node* target) override {
        TimedAction::start(target);
        // On a node of another type the cast gives null; the action then takes its full time
        // without any effect.
        bar_ = dynamic_cast<ProgressBar*>(target);
        from_ = bar_ ? bar_->percentage() : 0;
    }
    void update(float t) override {
        if (bar_) bar_->setPercentage(from_ + (to_ - from_) * t);
    }

private:
    float to_, from_ = 0;
    ProgressBar* bar_ = nullptr;
};

class FramesAction final : public TimedAction {
public:
    // The base is initialised before the members, so images.size() is read before the vector is
    // moved from.
    FramesAction(std::vector<std::string> images, float delay, bool restore)
        : TimedAction(delay * static_cast<float>(images.size())), images_(std::move(images)), restore_(restore) {}
    void start(Node* target) override {
        TimedAction::start(target);
        sprite_ = dynamic_cast<Sprite*>(target);
        // What restore puts back is the image the sprite had at start, not the first of images_.
        original_ = sprite_ ? sprite_->image() : std::string();
        shown_ = -1;
    }
    void update(float t) override {
        if (!sprite_ || images_.empty()) return;
        if (t >= 1 && restore_) {
            sprite_->setImage(original_);
            return;
        }
        int n = static_cast<int>(images_.size());
        // With 4 images, t = 0.5 picks index 2. The clamp covers t = 1, which would give 4, and
        // eased progress outside 0..1.
        int i = std::clamp(static_cast<int>(t * static_cast<float>(n)), 0, n - 1);
        // Sets an image only when the index changes, not in each frame; -1 from start() makes the
        // first one count as a change.
        if (i != shown_) {
            shown_ = i;
            sprite_->setImage(images_[static_cast<size_t>(i)]);
        }
    }

private:
    std::vector<std::string> images_;
    bool restore_;
    Sprite* sprite_ = nullptr;
    std::string original_;
    int shown_ = -1;
};

}  // namespace

namespace act {
// All factories hand out their action through loose(). An action keeps its own progress and
// target, so one object must not be used in two places at once; build a new one for each.
Action* wait(float seconds) { return loose(new WaitAction(seconds)); }
Action* call(std::function<void()> fn) { return loose(new CallAction(std::move(fn))); }
Action* sequence(std::initializer_list<Action*> actions) { return loose(new SequenceAction(actions)); }
Action* sequence(const std::vector<Action*>& actions) { return loose(new SequenceAction(actions)); }
Action* together(std::initializer_list<Action*> actions) { return loose(new TogetherAction(actions)); }
Action* repeat(Action* action, unsigned times) { return loose(new RepeatAction(action, times)); }
Action* forever(Action* action) { return loose(new ForeverAction(action)); }
Action* moveTo(float seconds, Vec2 p) { return loose(new MoveAction(seconds, p, false)); }
Action* moveBy(float seconds, Vec2 delta) { return loose(new MoveAction(seconds, delta, true)); }
Action* scaleTo(float seconds, float s) { return loose(new ScaleAction(seconds, s, s)); }
Action* scaleTo(float seconds, float sx, float sy) { return loose(new ScaleAction(seconds, sx, sy)); }
Action* rotateTo(float seconds, float degrees) { return loose(new RotateAction(seconds, degrees, false)); }
Action* rotateBy(float seconds, float degrees) { return loose(new RotateAction(seconds, degrees, true)); }
Action* tintTo(float seconds, Color3 c) { return loose(new TintAction(seconds, c)); }
Action* fadeIn(float seconds) { return loose(new FadeAction(seconds, 255)); }
Action* fadeOut(float seconds) { return loose(new FadeAction(seconds, 0)); }
Action* fadeTo(float seconds, std::uint8_t opacity) { return loose(new FadeAction(seconds, opacity)); }
Action* progressTo(float seconds, float percent) { return loose(new ProgressAction(seconds, percent)); }
Action* frames(std::vector<std::string> images, float frameDelay, bool restore) {
    return loose(new FramesAction(std::move(images), frameDelay, restore));
}
Action* show() { return loose(new VisibilityAction(true)); }
Action* hide() { return loose(new VisibilityAction(false)); }
Action* removeSelf() { return loose(new RemoveSelfAction()); }
Action* ease(Action* action, Ease kind) { return loose(new EaseAction(action, kind)); }
}  // namespace act

}  // namespace cove
