#pragma once
// A station's steps as a table: one row per step, in the order the station offers them, and one
// small machine that answers touch began / moved / ended from the rows. A step waits open (its
// hint looping) until its tool is taken; a carried tool counts a contact each move its box meets
// its target (a sound every `pace` contacts), and the row's `contacts`th contact finishes it:
// every effect stopped, the completion sound, the row's burst, the tool flown home, the towel
// sound, a voice, and a second later the next row opens. A tool let go of before that flies home
// and its step stays open with its count kept. A tap row opens something of the station's own
// (a panel, the cream jar) when its button is touched.
//
// What a row cannot say as data (a contact's change to the girl, a cut that runs by itself) it
// says through its hooks, plain functions of the station. Null nodes and emitters are skipped.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "game/app/layout_lookup.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_setup.h"
#include "game/stations/station_tool.h"

namespace velvet {

/// What a move does to the idle trail before the carried tool follows the finger.
enum class TrailOnMove { Kept, Stopped, Restarted };

/// One step of a station. Node names are layout children ("a/b": child b under child a).
template <class Station>
struct ToolStep {
    /// The step as tests and the log name it.
    const char* name;
    /// Touched to take the tool, or to tap the step.
    const char* button;
    /// Follows the finger (null: the button itself; a tap row has none). Hidden until taken
    /// when it is not the button.
    const char* inHand = nullptr;
    /// Child of the button hidden while its tool is out (null: the button itself, when the tool
    /// in hand is another node).
    const char* icon = nullptr;
    /// What a contact meets (null: the station's own target).
    const char* target = nullptr;
    /// Runs while the tool touches (null: none).
    const char* emitter = nullptr;
    /// The station timeline's hint, looped while the step waits (null: none).
    const char* hint = nullptr;
    /// The station timeline's frame held while the tool is carried (-1: none).
    int heldFrame = -1;
    /// The contact that finishes the step (every tool move that meets the target is one).
    int contacts = 0;
    /// Played on every `pace`th contact (null: silent).
    const std::string* sound = nullptr;
    int pace = 20;
    /// The set-up's emitter started when the step finishes (null: none).
    const char* burst = nullptr;
    /// Where a let-go tool flies, and in how long.
    cove::Vec2 rest{};
    float releaseFlight = 0.3f;
    /// Waited at home before its hint plays again (0: none).
    float releaseWait = 0;
    /// Where a finished tool flies instead of its rest place, staying shown there.
    std::optional<cove::Vec2> parkedAt{};
    TrailOnMove trail = TrailOnMove::Stopped;
    /// Whether the emitter stops when the tool is let go of, and when the step finishes.
    bool emitterStopsOnRelease = true;
    bool emitterStopsOnFinish = true;

    /// A tap row: its button does `tapped` and nothing is carried.
    void (*tapped)(Station&) = nullptr;
    /// After every touch began, whether or not this row took it (the choices of a panel).
    void (*alsoOnTouch)(Station&, cove::Vec2) = nullptr;
    /// After the tool is taken.
    void (*taken)(Station&) = nullptr;
    /// In place of the whole move (a tool with several targets).
    void (*rub)(Station&, cove::Vec2) = nullptr;
    /// At the start of each move, before the tool follows the finger.
    void (*moving)(Station&, cove::Vec2) = nullptr;
    /// On each contact, before the count is checked.
    void (*touched)(Station&) = nullptr;
    /// On each contact that does not finish the step: what the tool changes.
    void (*contact)(Station&) = nullptr;
    /// On the finishing contact, in place of the standard finish (the machine has only closed
    /// the step): the station's own ending.
    void (*ownFinish)(Station&) = nullptr;
    /// After the standard finish, before the tool flies home: the changed layers set to their end.
    void (*settle)(Station&) = nullptr;
    /// When the tool is let go of, before it flies home.
    void (*released)(Station&) = nullptr;
    /// Once a let-go tool is home, in place of its hint.
    void (*home)(Station&) = nullptr;
};

/// The steps of one station and what each one is doing now.
template <class Station>
class ToolSteps {
public:
    using Row = ToolStep<Station>;

    /// A row's nodes and what the step is doing.
    struct Step {
        const Row* row = nullptr;
        cove::Node* button = nullptr;
        cove::Node* inHand = nullptr;
        cove::Node* atRest = nullptr;
        const cove::Node* target = nullptr;
        cove::Emitter* emitter = nullptr;
        /// Whether the step is open: its tool may be taken, its button tapped.
        bool stageOn = false;
        /// Whether its tool is on the finger.
        bool dragging = false;
        /// Contacts counted towards its finish.
        int contacts = 0;
    };

    /// Finds every row's nodes in the station's layout (hiding tools that wait elsewhere than
    /// their button) and keeps what the rows share: the station's set-up (its timeline, its idle
    /// "trail", its hint hand hidden at every contact, the bursts by key) and its own target.
    void bind(Station& station, const StationSetup& setup, const std::vector<Row>& rows, const cove::Node* target) {
        station_ = &station;
        setup_ = &setup;
        cove::Node* root = setup.layoutRoot();
        steps_.clear();
        for (const Row& r : rows) {
            Step s;
            s.row = &r;
            s.button = find(root, r.button);
            s.inHand = r.inHand ? find(root, r.inHand) : s.button;
            s.atRest = r.icon ? layoutChild(s.button, r.icon) : s.inHand != s.button ? s.button : nullptr;
            s.target = r.target ? find(root, r.target) : target;
            s.emitter = r.emitter ? findEmitter(root, r.emitter) : nullptr;
            if (s.inHand != s.button) showNode(s.inHand, false);
            stopEmitter(s.emitter);
            steps_.push_back(s);
        }
    }

    /// Step `k` (its nodes, its state).
    const Step& operator[](int k) const { return steps_[k]; }
    Step& operator[](int k) { return steps_[k]; }
    int size() const { return static_cast<int>(steps_.size()); }
    /// Whether step `k` is open.
    bool stageOn(int k) const { return steps_[k].stageOn; }
    /// Whether step `k`'s tool is on the finger.
    bool dragging(int k) const { return steps_[k].dragging; }
    /// Contacts step `k` has counted.
    int contacts(int k) const { return steps_[k].contacts; }
    /// The one step open now, by name: "none", or "several".
    std::string openStep() const {
        std::string open = "none";
        for (const Step& s : steps_)
            if (s.stageOn) open = open == "none" ? s.row->name : "several";
        return open;
    }

    /// Opens step `k`: its hint loops and its tool may be taken.
    void open(int k) {
        if (steps_[k].row->hint) setup_->layoutTimeline()->play(steps_[k].row->hint, true);
        steps_[k].stageOn = true;
    }
    /// Sets whether step `k` is open, nothing else (a step the station opens its own way, or a
    /// test that starts in the middle).
    void setStageOn(int k, bool on) { steps_[k].stageOn = on; }
    /// Ends step `k` without the standard finish: closed and put down.
    void close(int k) { steps_[k].stageOn = steps_[k].dragging = false; }
    /// The standard finish of step `k`: every effect stopped, the completion sound, its burst,
    /// its count back to 0, closed and put down.
    void finish(int k) {
        Step& s = steps_[k];
        finishTool(*station_, s.row->burst ? setup_->emitter(s.row->burst) : nullptr, s.contacts, s.stageOn,
                   s.dragging);
    }

    /// A touch began at `p`: each row in order takes its tool or answers its tap when open and hit.
    void began(cove::Vec2 p) {
        for (Step& s : steps_) {
            const Row& r = *s.row;
            if (s.stageOn && toolHit(s.button, p)) {
                if (r.tapped) {
                    r.tapped(*station_);
                } else {
                    takeTool(*station_, s.inHand, s.dragging);
                    if (s.atRest) {
                        showNode(s.atRest, false);
                        showNode(s.inHand, true);
                    }
                    if (r.heldFrame >= 0) setup_->layoutTimeline()->gotoFrameAndPause(r.heldFrame);
                    if (r.taken) r.taken(*station_);
                }
            }
            if (r.alsoOnTouch) r.alsoOnTouch(*station_, p);
        }
    }

    /// The finger moved to `p`: each carried tool follows it and counts its contact.
    void moved(cove::Vec2 p) {
        for (int k = 0; k < size(); ++k)
            if (steps_[k].dragging) rub(k, p);
    }

    /// The finger went up: each carried tool flies home, its step still open.
    void ended() {
        using namespace cove::act;
        for (Step& s : steps_) {
            if (!s.dragging) continue;
            const Row& r = *s.row;
            if (r.emitterStopsOnRelease) stopEmitter(s.emitter);
            if (r.released) r.released(*station_);
            releaseTool(*station_, s.dragging);
            std::vector<cove::Action*> then;
            if (r.releaseWait > 0) then.push_back(wait(r.releaseWait));
            then.push_back(call([this, &s] {
                if (s.atRest) {
                    showNode(s.atRest, true);
                    showNode(s.inHand, false);
                }
                if (s.row->home)
                    s.row->home(*station_);
                else if (s.row->hint)
                    setup_->layoutTimeline()->play(s.row->hint, true);
            }));
            flyBack(s.inHand, r.rest, r.releaseFlight, then);
        }
    }

private:
    // A layout child by name, or by "parent/child".
    static cove::Node* find(cove::Node* root, const char* path) {
        const char* slash = std::strchr(path, '/');
        if (!slash) return layoutChild(root, path);
        return layoutChild(layoutChild(root, std::string(path, slash).c_str()), slash + 1);
    }
    static cove::Emitter* findEmitter(cove::Node* root, const char* path) {
        const char* slash = std::strchr(path, '/');
        if (!slash) return layoutEmitter(root, path);
        return layoutEmitter(layoutChild(root, std::string(path, slash).c_str()), slash + 1);
    }

    void rub(int k, cove::Vec2 p) {
        Step& s = steps_[k];
        const Row& r = *s.row;
        if (r.rub) return r.rub(*station_, p);
        cove::Emitter* trail = setup_->emitter("trail");
        if (trail && r.trail == TrailOnMove::Stopped) trail->stop();
        if (trail && r.trail == TrailOnMove::Restarted) trail->restart();
        if (r.moving) r.moving(*station_, p);
        if (!carryTool(*station_, {s.inHand, s.target, r.sound, r.pace, s.emitter}, p, s.contacts)) return;
        showNode(setup_->hintHand(), false);
        if (r.touched) r.touched(*station_);
        if (s.contacts < r.contacts) {
            if (r.contact) r.contact(*station_);
            return;
        }
        if (r.ownFinish) {
            close(k);
            s.contacts = 0;
            return r.ownFinish(*station_);
        }
        if (r.emitterStopsOnFinish) stopEmitter(s.emitter);
        finish(k);
        if (r.settle) r.settle(*station_);
        flyHome(k);
    }

    // The tail of a finished step: home (or parked), the towel sound and the tool back at rest,
    // a voice, and a second later the next row opens.
    void flyHome(int k) {
        using namespace cove::act;
        Step& s = steps_[k];
        std::vector<cove::Action*> then{wait(0.1f), call([this, &s] {
                                            if (s.atRest) {
                                                showNode(s.inHand, false);
                                                showNode(s.atRest, true);
                                            }
                                            station_->playEffect(kTowelSound, false);
                                        }),
                                        wait(0.6f), call([this] { playSpeakingVoice(*station_); })};
        if (k + 1 < size()) {
            then.push_back(wait(1));
            then.push_back(call([this, k] { open(k + 1); }));
        }
        flyBack(s.inHand, s.row->parkedAt.value_or(s.row->rest), kFlight, then);
    }

    static constexpr float kFlight = 0.3f;
    inline static const std::string kTowelSound = "sounds/towel.mp3";

    Station* station_ = nullptr;
    const StationSetup* setup_ = nullptr;
    std::vector<Step> steps_;
};

}  // namespace velvet
