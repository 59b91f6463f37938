/*
 * Turns elapsed seconds into a frame number and writes that frame's keyed values onto nodes. A
 * request such as play() or gotoFrameAndPause() sets the range, clock and frame, then show()
 * applies them at once if start() has bound the targets, or leaves them for start() to apply. From
 * then on step() moves the clock and calls apply() when the whole frame changes, and apply()
 * samples the tracks in force through applyTrack(). Slot i of targets_ belongs to track i of the
 * document, and only_ holds indices into that same order.
 */
#include "engine/layout/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/layout/layout_doc.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace {

using namespace layout_detail;

// Frame steps summed in float land a hair short of whole frames; a thousandth of a frame
// of slack keeps frame 30 from showing up one game frame late.
constexpr double kFrameSlack = 1e-3;

// Step stays at 0, so the earlier key's value holds until the next key's own frame. InOut joins
// two parabolas at the middle: 0.25 gives 0.125 and 0.75 gives 0.875.
float eased(KeyEase e, float t) {
    switch (e) {
        case KeyEase::Linear: return t;
        case KeyEase::Step: return 0;
        case KeyEase::In: return t * t;
        case KeyEase::Out: return t * (2 - t);
        case KeyEase::InOut: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

// The key in force at a frame and, between keys, the next one and the eased way towards it.
struct Sample {
    // Both pointers borrow from the track's key list, so a Sample must not outlive it.
    const TrackKey* from;
    // Null when one key holds alone, before the first key or from the last one on.
    const TrackKey* to;
    float t;
    float value(int i) const { return to ? from->v[i] + (to->v[i] - from->v[i]) * t : from->v[i]; }
};

Sample sample(const TrackDef& track, int frame) {
    const auto& keys = track.keys;
    // Needs keys sorted by frame. The search finds the first key strictly after `frame`, so a key
    // lying exactly on it becomes `from` and shows its own value.
    auto next = std::upper_bound(keys.begin(), keys.end(), frame, [](int f, const TrackKey& k) { return f < k.frame; });
    // Before the first key the first value holds, after the last the last one does.
    if (next == keys.begin()) return {&keys.front(), nullptr, 0};
    const TrackKey& from = *(next - 1);
    if (next == keys.end()) return {&from, nullptr, 0};
    // The divisor cannot be zero, since next->frame > frame >= from.frame. With keys at 10 and 20,
    // frame 15 gives 0.5, which In then eases to 0.25.
    float t = static_cast<float>(frame - from.frame) / static_cast<float>(next->frame - from.frame);
    return {&from, &*next, eased(from.ease, t)};
}

// Clamped before the cast because eased or keyed values outside a byte would not survive it;
// halves round up, so 127.5 becomes 128.
std::uint8_t channel(float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 255.0f))); }

void applyTrack(const TrackDef& track, int frame, Node* n) {
    // sample() reads the first key unconditionally, so an empty track has to stop here.
    if (track.keys.empty()) return;
    Sample s = sample(track, frame);
    switch (track.property) {
        case TrackProperty::Position: n->setPosition(s.value(0), s.value(1)); break;
        case TrackProperty::Scale: n->setScale(s.value(0), s.value(1)); break;
        case TrackProperty::Rotation: n->setRotation(s.value(0)); break;
        case TrackProperty::Opacity: n->setOpacity(channel(s.value(0))); break;
        case TrackProperty::Color: n->setColor({channel(s.value(0)), channel(s.value(1)), channel(s.value(2))}); break;
        // Visibility and images cannot be blended: they take the value of the key in force and
        // switch on the next key's frame.
        case TrackProperty::Visible: n->setVisible(s.from->v[0] != 0); break;
        case TrackProperty::Image: {
            auto* sprite = dynamic_cast<Sprite*>(n);
            if (!sprite || s.from->image < 0) break;
            const ImageValue& img = track.images[static_cast<std::size_t>(s.from->image)];
            // Setting an image drops the sprite's texture, so a key that changes nothing is skipped.
            if (sprite->image() == img.file && sprite->region() == img.region) break;
            sprite->setImage(img.file);
            if (img.region) sprite->setRegion(*img.region);
            break;
        }
    }
}

}  // namespace

// A null document is swapped for an empty one, so the other methods read doc_ without checking it.
TimelineAction::TimelineAction(std::shared_ptr<const LayoutDoc> doc) : doc_(doc ? std::move(doc) : emptyDoc("")) {}

TimelineAction::~TimelineAction() = default;

void TimelineAction::start(Node* target) {
    Action::start(target);
    resolveTargets(target);
    bound_ = true;
    // A request made before the start was only recorded by show(); it can be applied now that the
    // targets are resolved.
    if (asked_) apply();
}

void TimelineAction::resolveTargets(Node* root) {
    const auto& tracks = doc_->timeline.tracks;
    // Resets each slot, so a second start keeps no node from the earlier tree. A track whose node
    // is not found keeps an empty handle, which apply() passes over.
    targets_.assign(tracks.size(), Weak<Node>());
    int missing = 0;
    const std::string* first = nullptr;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // A track with an empty path ends on the root itself.
        Node* n = root;
        for (const std::string& part : tracks[i].path) {
            if (!n) break;
            n = n->child(part);
        }
        if (n) {
            targets_[i] = n;
        } else {
            ++missing;
            if (!first) first = &tracks[i].pathText;
        }
    }
    if (missing > 0) {
        COVE_WARN("layout", "%s: %d timeline track(s) name no node under \"%s\" (first: \"%s\")", doc_->file.c_str(),
                  missing, root ? root->name().c_str() : "", first->c_str());
    }
}

bool TimelineAction::step(float& dt) {
    float given = dt;
    dt = 0;  // a timeline never hands time back: it does not end on its own
    if (stopped_) return true;
    if (!playing_) return false;
    // A zero, negative, infinite or NaN step leaves the clock where it was.
    if (std::isfinite(given) && given > 0) elapsed_ += given;

    const double fps = doc_->timeline.fps;
    // Both ends count: frames 10 to 19 make a span of 10.
    const double span = static_cast<double>(rangeEnd_ - rangeStart_) + 1;
    double offset = std::max(0.0, std::floor(elapsed_ * fps + kFrameSlack));
    bool ended = false;
    if (loop_) {
        if (offset >= span) {
            // Whole laps come off the clock (fmod is exact), the part of a frame already run
            // stays on it. The slack can count a lap a hair early; then it comes off too.
            const double lap = span / fps;
            // At 10 fps with a span of 10 a lap is 1 s, so a clock at 2.35 s comes back to 0.35 s
            // and offset 3.
            elapsed_ = std::fmod(elapsed_, lap);
            offset = std::floor(elapsed_ * fps + kFrameSlack);
            if (offset >= span) {
                elapsed_ -= lap;
                offset -= span;
            }
            offset = std::clamp(offset, 0.0, span - 1);
        }
    } else if (offset >= span - 1) {
        // A play-once ends on reaching its last frame, not after that frame's time has run: a span
        // of 10 ends at offset 9. The clock is pinned there too.
        offset = span - 1;
        elapsed_ = offset / fps;
        playing_ = false;
        reachedEnd_ = true;
        ended = true;
    }
    int frame = rangeStart_ + static_cast<int>(offset);
    // Steps within one frame write nothing to the nodes.
    if (frame != frame_) {
        frame_ = frame;
        apply();
    }
    if (ended && onLastFrame_) {
        auto fn = onLastFrame_;  // the callback may replace itself or play something else
        fn();
    }
    // Read after the callback, which may have called stop().
    return stopped_;
}

float TimelineAction::duration() const { return std::numeric_limits<float>::infinity(); }

void TimelineAction::stop() {
    Action::stop();
    playing_ = false;
}

void TimelineAction::show() {
    asked_ = true;
    reachedEnd_ = false;
    if (bound_) apply();
}

void TimelineAction::apply() {
    const auto& tracks = doc_->timeline.tracks;
    auto one = [&](std::size_t i) {
        // Before start() there are no slots at all, so this check also covers an early call.
        if (i >= targets_.size()) return;
        if (Node* n = targets_[i].get()) applyTrack(tracks[i], frame_, n);
    };
    if (only_) {
        for (int i : *only_) one(static_cast<std::size_t>(i));
    } else {
        for (std::size_t i = 0; i < tracks.size(); ++i) one(i);
    }
}

void TimelineAction::gotoFrameAndPause(int frame) {
    only_ = nullptr;
    rangeStart_ = 0;
    rangeEnd_ = lastFrame();
    frame_ = std::clamp(frame, 0, rangeEnd_);
    // The range starts at 0 here, so the clock is the frame's own time: frame 45 at 30 fps is 1.5
    // s. gotoFrameAndPlay() runs on from it.
    elapsed_ = frame_ / doc_->timeline.fps;
    loop_ = false;
    playing_ = false;
    show();
}

void TimelineAction::gotoFrameAndPlay(int frame, bool loop) {
    gotoFrameAndPause(frame);
    // Must follow gotoFrameAndPause(), which clears both flags.
    loop_ = loop;
    playing_ = !stopped_;
}

void TimelineAction::play(const std::string& animation, bool loop) {
    // Sent before the lookup, so unknown names are reported as well.
    notifyPlay(doc_->file, animation, loop);
    const auto& anims = doc_->timeline.animations;
    auto it = std::find_if(anims.begin(), anims.end(), [&](const AnimationDef& a) { return a.name == animation; });
    if (it == anims.end()) {
        COVE_WARN("layout", "%s: no animation \"%s\"", doc_->file.c_str(), animation.c_str());
        return;
    }
    // Points into the document, which doc_ keeps alive as long as this action.
    only_ = &it->tracks;
    rangeStart_ = it->start;
    rangeEnd_ = it->end;
    frame_ = it->start;
    elapsed_ = 0;
    loop_ = loop;
    playing_ = !stopped_;
    show();
}

bool TimelineAction::poseFirstFrameOf(const std::string& animation, const std::function<void(Node*)>& before) {
    const auto& anims = doc_->timeline.animations;
    auto it = std::find_if(anims.begin(), anims.end(), [&](const AnimationDef& a) { return a.name == animation; });
    if (it == anims.end() || !bound_) return false;
    const auto& tracks = doc_->timeline.tracks;
    for (int i : it->tracks) {
        const auto k = static_cast<std::size_t>(i);
        Node* n = k < targets_.size() ? targets_[k].get() : nullptr;
        if (!n) continue;
        if (before) before(n);
        // frame_ and elapsed_ stay untouched, so the next apply() that covers this track writes
        // over the pose.
        applyTrack(tracks[k], it->start, n);
    }
    return true;
}

void TimelineAction::pause() { playing_ = false; }

void TimelineAction::resume() {
    // Needs an earlier request, as the range is empty of meaning before one. After
    // gotoFrameAndPause() this plays on from the held frame to the timeline's end.
    if (asked_ && !reachedEnd_ && !stopped_) playing_ = true;
}

bool TimelineAction::isPlaying() const { return playing_ && !stopped_; }

int TimelineAction::lastFrame() const { return doc_->timeline.lastFrame; }

float TimelineAction::fps() const { return doc_->timeline.fps; }

bool TimelineAction::hasAnimation(const std::string& name) const {
    for (const auto& a : doc_->timeline.animations)
        if (a.name == name) return true;
    return false;
}

std::vector<std::string> TimelineAction::animationNames() const {
    std::vector<std::string> names;
    for (const auto& a : doc_->timeline.animations) names.push_back(a.name);
    return names;
}

const std::string& TimelineAction::file() const { return doc_->file; }

}  // namespace cove
