#pragma once
// A station's steps as a table: one row per step, in the order the station offers them, and one
// small machine that answers touch began / moved / ended from the rows. An open step's tool is
// taken by a touch on its button; each move that meets its target is a contact, and the row's
// `contacts`th finishes it (every effect stopped, the completion sound, its burst, the tool flown
// home, the towel sound, a voice, and a second later the next row opens). A tool let go of before
// that flies home, its step still open, its count kept. What a row cannot say as data it says
// through its hooks, plain functions of the station. Null nodes and emitters are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "game/app/layout_lookup.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_setup.h"
#include "game/stations/station_sounds.h"

namespace velvet {

/// What a move does to the idle trail before the carried tool follows the finger.
enum class TrailOnMove { Kept, Stopped, Restarted };

/// Where a step's nodes are: layout children by name ("a/b": child b under child a).
struct StepNodes {
    const char* button = nullptr;   // touched to take the tool, or to tap the step
    const char* inHand = nullptr;   // follows the finger (null: the button), hidden until taken
    const char* icon = nullptr;     // child of the button hidden while the tool is out
    const char* target = nullptr;   // what a contact meets (null: the station's own target)
    const char* emitter = nullptr;  // runs while the tool touches (null: none)
};

/// How a step looks on the station timeline.
struct StepLook {
    const char* hint = nullptr;  // looped while the step waits
    int heldFrame = -1;          // held while the tool is carried (-1: none)
};

/// How a step counts.
struct StepCount {
    int contacts = 0;                    // the contact that finishes the step
    const std::string* sound = nullptr;  // played on every `pace`th contact (null: silent)
    int pace = 20;
    const char* burst = nullptr;  // the set-up's emitter started at the finish
};

/// Where a step's tool goes when let go of.
struct StepHome {
    cove::Vec2 rest{};
    float flight = 0.3f;
    float wait = 0;                        // at home before its hint plays again
    std::optional<cove::Vec2> parkedAt{};  // where a finished tool stays shown instead
};

/// A layer of the station a step's contacts fade: by `delta` at each contact, set to `end` at the finish.
template <class Station>
struct StepFade {
    cove::Node* Station::*layer = nullptr;
    int delta = 0;
    std::uint8_t end = 0;
};

/// One step of a station.
template <class Station>
struct ToolStep {
    const char* name;  // as tests and the log name it
    StepNodes nodes;
    StepLook look{};
    StepCount count{};
    StepHome home{};
    StepFade<Station> fades[3] = {};  // up to three
    TrailOnMove trail = TrailOnMove::Stopped;
    bool emitterStopsOnRelease = true;
    bool emitterStopsOnFinish = true;
    /// Taken without the selection sound, let go of without stopping the effects (the tray tools).
    bool quiet = false;

    void (*tapped)(Station&) = nullptr;                   // a tap row: nothing is carried
    void (*alsoOnTouch)(Station&, cove::Vec2) = nullptr;  // after every touch began
    void (*taken)(Station&) = nullptr;                    // after the tool is taken
    void (*rub)(Station&, cove::Vec2) = nullptr;          // in place of the whole move
    void (*moving)(Station&, cove::Vec2) = nullptr;       // before the tool follows the finger
    void (*touched)(Station&) = nullptr;                  // on each contact
    void (*contact)(Station&) = nullptr;                  // on each contact that does not finish
    void (*ownFinish)(Station&) = nullptr;                // in place of the finish, once the step is closed
    void (*released)(Station&) = nullptr;                 // once a let-go tool is on its way
    void (*backHome)(Station&) = nullptr;                 // home again, in place of its hint
};

/// The steps of one station and what each one is doing now.
template <class Station>
class ToolSteps {
public:
    using Row = ToolStep<Station>;

    /// A row's nodes and its state, changed by the machine and by the row's own hooks only.
    struct Step {
        const Row* row = nullptr;
        cove::Node* button = nullptr;
        cove::Node* inHand = nullptr;
        cove::Node* atRest = nullptr;
        const cove::Node* target = nullptr;
        cove::Emitter* emitter = nullptr;
        bool stageOn = false;   // its tool may be taken, its button tapped
        bool dragging = false;  // its tool is on the finger
        int contacts = 0;       // counted towards its finish
    };

    /// Finds every row's nodes; called once, when the station is built (actions hold steps by address).
    void bind(Station& station, const StationSetup& setup, const std::vector<Row>& rows, const cove::Node* target) {
        station_ = &station;
        setup_ = &setup;
        trail_ = setup.emitter("trail");
        cove::Node* root = setup.layoutRoot();
        steps_.clear();
        for (const Row& r : rows) {
            Step s{.row = &r, .button = stepNode(root, r.nodes.button)};
            s.inHand = r.nodes.inHand ? stepNode(root, r.nodes.inHand) : s.button;
            s.atRest = r.nodes.icon ? layoutChild(s.button, r.nodes.icon) : s.inHand != s.button ? s.button : nullptr;
            s.target = r.nodes.target ? stepNode(root, r.nodes.target) : target;
            s.emitter = r.nodes.emitter ? dynamic_cast<cove::Emitter*>(stepNode(root, r.nodes.emitter)) : nullptr;
            if (s.inHand != s.button) showNode(s.inHand, false);
            stopEmitter(s.emitter);
            steps_.push_back(s);
        }
    }

    const Step& operator[](int k) const { return steps_[k]; }
    Step& operator[](int k) { return steps_[k]; }
    int size() const { return static_cast<int>(steps_.size()); }
    bool stageOn(int k) const { return steps_[k].stageOn; }
    bool dragging(int k) const { return steps_[k].dragging; }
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
        if (const char* hint = steps_[k].row->look.hint) setup_->layoutTimeline()->play(hint, true);
        steps_[k].stageOn = true;
    }
    /// Only sets whether step `k` is open (a step opened its own way, a test starting midway).
    void setStageOn(int k, bool on) { steps_[k].stageOn = on; }
    /// Closes step `k` and puts its tool down, without the finish.
    void close(int k) { steps_[k].stageOn = steps_[k].dragging = false; }
    /// The standard finish: every effect stopped, the completion sound, the burst, the count back to 0, closed.
    void finish(int k) {
        Step& s = steps_[k];
        station_->stopAllEffect();
        station_->playEffect(sounds::kCompletion, false);
        if (const char* burst = s.row->count.burst) startEmitter(setup_->emitter(burst));
        s.contacts = 0;
        close(k);
    }

    /// A touch began at `p`: each open row under it takes its tool or answers its tap.
    void began(cove::Vec2 p) {
        for (Step& s : steps_) {
            const Row& r = *s.row;
            if (s.stageOn && toolHit(s.button, p)) {
                if (r.tapped) {
                    r.tapped(*station_);
                } else {
                    if (!r.quiet) station_->playEffect(sounds::kSelection, false);
                    // A tool taken again during its return would be pulled back home and hidden there.
                    if (s.inHand) s.inHand->stopAllActions();
                    s.dragging = true;
                    showInHand(s, true);
                    if (r.look.heldFrame >= 0) setup_->layoutTimeline()->gotoFrameAndPause(r.look.heldFrame);
                    if (r.taken) r.taken(*station_);
                }
            }
            if (r.alsoOnTouch) r.alsoOnTouch(*station_, p);
        }
    }

    /// The finger moved to `p`: the idle trail follows it, each carried tool follows and counts.
    void moved(cove::Vec2 p) {
        restartEmitter(trail_);
        if (trail_) trail_->setPosition(p);
        for (int k = 0; k < size(); ++k)
            if (steps_[k].dragging) rub(k, p);
    }

    /// The finger went up: the idle trail stops, each carried tool flies home, its step still open.
    void ended() {
        using namespace cove::act;
        stopEmitter(trail_);
        for (Step& s : steps_) {
            if (!s.dragging) continue;
            const Row& r = *s.row;
            if (r.emitterStopsOnRelease) stopEmitter(s.emitter);
            if (!r.quiet) station_->stopAllEffect();
            s.dragging = false;
            std::vector<cove::Action*> then;
            if (r.home.wait > 0) then.push_back(wait(r.home.wait));
            if (s.atRest || r.backHome || r.look.hint)
                then.push_back(call([this, &s] {
                    showInHand(s, false);
                    if (s.row->backHome)
                        s.row->backHome(*station_);
                    else if (s.row->look.hint)
                        setup_->layoutTimeline()->play(s.row->look.hint, true);
                }));
            flyBack(s.inHand, r.home.rest, r.home.flight, then);
            if (r.released) r.released(*station_);
        }
    }

private:
    // A tool that waits as another node shows in the hand or at rest, never both.
    static void showInHand(Step& s, bool inHand) {
        if (!s.atRest) return;
        showNode(s.atRest, !inHand);
        showNode(s.inHand, inHand);
    }

    void rub(int k, cove::Vec2 p) {
        Step& s = steps_[k];
        const Row& r = *s.row;
        if (r.rub) return r.rub(*station_, p);
        if (r.trail == TrailOnMove::Stopped) stopEmitter(trail_);
        if (r.trail == TrailOnMove::Restarted) restartEmitter(trail_);
        if (r.moving) r.moving(*station_, p);
        if (s.inHand) s.inHand->setPosition(p);
        if (!toolsMeet(s.inHand, s.target)) return;
        countContact(*station_, r.count.sound, r.count.pace, s.contacts);
        if (s.emitter && !s.emitter->isEmitting()) s.emitter->start();
        showNode(setup_->hintHand(), false);
        if (r.touched) r.touched(*station_);
        if (s.contacts < r.count.contacts) {
            for (const auto& f : r.fades)
                if (f.layer) stepOpacity(station_->*f.layer, f.delta);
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
        for (const auto& f : r.fades)
            if (f.layer) setNodeOpacity(station_->*f.layer, f.end);
        // Home (or where it is parked): a moment, the towel sound, 0.6 s, a voice, and a second later the next row.
        using namespace cove::act;
        std::vector<cove::Action*> tail{wait(0.1f), call([this, &s] {
                                            showInHand(s, false);
                                            station_->playEffect(sounds::kTowel, false);
                                        }),
                                        wait(0.6f), call([this] { playSpeakingVoice(*station_); })};
        if (k + 1 < size()) tail.insert(tail.end(), {wait(1), call([this, k] { open(k + 1); })});
        flyBack(s.inHand, r.home.parkedAt.value_or(r.home.rest), 0.3f, tail);
    }

    Station* station_ = nullptr;
    const StationSetup* setup_ = nullptr;
    cove::Emitter* trail_ = nullptr;  // the set-up's idle "trail", which follows the finger
    std::vector<Step> steps_;
};

}  // namespace velvet
