#pragma once
// The keyed animations of a layout file, run as a long-lived action on the tree's root.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/core/object.h"

namespace cove {

namespace layout_detail {
struct LayoutDoc;
}

/// Plays frames of a layout file's timeline on the node it runs on (the root of a tree built
/// from the same file). It never finishes on its own; stop it like any action.
///
/// Playing a named animation touches only the tracks keyed inside that animation's frames, so
/// two timelines of one file may run on one node at once, each animating its own parts.
/// Jumping to a frame applies every track. Nothing is applied until something is asked for.
class TimelineAction : public Action {
public:
    /// Makes a timeline over a parsed file; games get theirs from loadTimeline or parseTimeline.
    explicit TimelineAction(std::shared_ptr<const layout_detail::LayoutDoc> doc);
    /// Lets go of the file and the weak handles to the tracks' nodes.
    ~TimelineAction() override;

    /// Binds to `target`, finds each track's node once, and shows whatever was asked for so far.
    void start(Node* target) override;
    /// Advances the frame clock by `dt`; returns true only once stopped.
    bool step(float& dt) override;
    /// Infinite: the timeline lives until it is stopped.
    float duration() const override;
    /// Stops playback for good.
    void stop() override;

    /// Shows `frame` (clamped to the timeline) now, or as soon as the action starts, and holds it.
    void gotoFrameAndPause(int frame);
    /// Shows `frame` and plays on to the last frame of the timeline, then holds it or wraps to 0.
    void gotoFrameAndPlay(int frame, bool loop);
    /// Plays the named animation from its first frame: once (then holds its last frame and calls
    /// the last-frame callback) or looped. An unknown name logs a warning and changes nothing.
    void play(const std::string& animation, bool loop);
    /// Holds the current frame; resume() carries on from the same instant.
    void pause();
    /// Carries on after pause(); does nothing once a play-once has reached its end.
    void resume();

    /// True while frames advance.
    bool isPlaying() const;
    /// The frame shown last (or to be shown when the action starts).
    int currentFrame() const { return frame_; }
    /// The timeline's last frame number (frames run from 0 to this, inclusive).
    int lastFrame() const;
    /// Timeline frames per second.
    float fps() const;
    /// True when the file defines an animation of this name.
    bool hasAnimation(const std::string& name) const;
    /// The file's animation names, in file order.
    std::vector<std::string> animationNames() const;
    /// Shows the first frame of the named animation on the nodes its tracks key, now, and leaves
    /// the clock, what plays and the frame shown as they are: a pose for one drawn frame (a photo
    /// of a girl with her eyes open while her blink runs on). `before` is called with each node
    /// first, so the caller can put back what it was; the timeline itself never does. False (and
    /// nothing touched) for an unknown name or before the action has started.
    bool poseFirstFrameOf(const std::string& animation, const std::function<void(Node*)>& before);
    /// Called (from the step) each time a play-once reaches its last frame.
    void setLastFrameCallback(std::function<void()> fn) { onLastFrame_ = std::move(fn); }
    /// The file this timeline came from.
    const std::string& file() const;

private:
    void show();
    void apply();
    void resolveTargets(Node* root);

    std::shared_ptr<const layout_detail::LayoutDoc> doc_;
    std::vector<Weak<Node>> targets_;
    const std::vector<int>* only_ = nullptr;  // tracks of the playing animation; null = all
    std::function<void()> onLastFrame_;
    double elapsed_ = 0;  // seconds since the range's first frame; fractions carry over
    int rangeStart_ = 0, rangeEnd_ = 0;
    int frame_ = 0;
    bool loop_ = false;
    bool playing_ = false;
    bool reachedEnd_ = false;
    bool bound_ = false;
    bool asked_ = false;  // nothing is applied until a frame or animation is asked for
};

}  // namespace cove
