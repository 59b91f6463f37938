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

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "game/app/layout_lookup.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_setup.h"
#include "game/stations/station_tool.h"

namespace velvet {

/// What a move does to the idle trail before the carried tool follows the finger.
enum class TrailOnMove { Kept, Stopped, Restarted };

/// Where a step's nodes are: layout children by name ("a/b": child b under child a).
struct StepNodes {
    /// Touched to take the tool, or to tap the step.
    const char* button = nullptr;
    /// Follows the finger (null: the button itself). Hidden until taken when it is not the button.
    const char* inHand = nullptr;
    /// Child of the button hidden while its tool is out (null: the button itself, when the tool
    /// in hand is another node).
    const char* icon = nullptr;
    /// What a contact meets (null: the station's own target).
    const char* target = nullptr;
    /// Runs while the tool touches (null: none).
    const char* emitter = nullptr;
};

/// How a step looks on the station timeline.
struct StepLook {
    /// Looped while the step waits (null: none).
    const char* hint = nullptr;
    /// Held while the tool is carried (-1: none).
    int heldFrame = -1;
};

/// How a step counts: every tool move that meets the target is a contact.
struct StepCount {
    /// The contact that finishes the step.
    int contacts = 0;
    /// Played on every `pace`th contact (null: silent).
    const std::string* sound = nullptr;
    int pace = 20;
    /// The set-up's emitter started when the step finishes (null: none).
    const char* burst = nullptr;
};

/// Where a step's tool goes when let go of.
struct StepHome {
    cove::Vec2 rest{};
    float flight = 0.3f;
    /// Waited at home before its hint plays again (0: none).
    float wait = 0;
    /// Where a finished tool flies instead, staying shown there (else its rest place).
    std::optional<cove::Vec2> parkedAt{};
};

/// One step of a station.
template <class Station>
struct ToolStep {
    /// The step as tests and the log name it.
    const char* name;
    StepNodes nodes;
    StepLook look{};
    StepCount count{};
    StepHome home{};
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
    void (*backHome)(Station&) = nullptr;
};

/// A plain scene holding a new `L` (empty when the layer cannot be made).
template <class L>
cove::Scene* sceneHolding() {
    cove::Scene* scene = cove::Scene::create();
    if (auto* layer = cove::createNode<L>()) scene->addChild(layer);
    return scene;
}

/// A layout node by name, or by "parent/child" (see layoutChild).
cove::Node* stepNode(cove::Node* root, const char* path);
/// The same, as an emitter (see layoutEmitter).
cove::Emitter* stepEmitter(cove::Node* root, const char* path);
/// What a station's touch does before its steps see it: the idle trail ("trail") jumps to the
/// finger, and the home and next buttons leave for the scene `home` or `next` makes (see
/// leaveStation). Returns whether the touch left the station.
bool leftByButtons(cove::Node& layer, Music& station, const StationSetup& setup, cove::Vec2 p, RoadStop home,
                   RoadStop next);
/// The tail of a finished step after its flight home: a moment, the towel sound with `atHome`,
/// 0.6 s, a voice, and (when `next` is given) a second later `next`.
std::vector<cove::Action*> finishedTail(Music& station, std::function<void()> atHome, std::function<void()> next);

/// The steps of one station and what each one is doing now.
template <class Station>
class ToolSteps {
public:
    using Row = ToolStep<Station>;

    /// A row's nodes and what the step is doing. Its state (stageOn, dragging, contacts) is
    /// changed by the machine only: through open / close / finish / setStageOn and the touch
    /// handlers, and by a row's own hooks for its own step (the pimples count their contacts).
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
    /// Called once, when the station is built: the actions it starts hold its steps by address.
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
            s.emitter = r.nodes.emitter ? stepEmitter(root, r.nodes.emitter) : nullptr;
            if (s.inHand != s.button) showNode(s.inHand, false);
            stopEmitter(s.emitter);
            steps_.push_back(s);
        }
    }

    /// Step `k` (its nodes, its state). The writable one is for the station's hooks and for
    /// benchmarks that rewind a count.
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
        if (const char* hint = steps_[k].row->look.hint) setup_->layoutTimeline()->play(hint, true);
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
        const char* burst = s.row->count.burst;
        finishTool(*station_, burst ? setup_->emitter(burst) : nullptr, s.contacts, s.stageOn, s.dragging);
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
                    if (r.look.heldFrame >= 0) setup_->layoutTimeline()->gotoFrameAndPause(r.look.heldFrame);
                    if (r.taken) r.taken(*station_);
                }
            }
            if (r.alsoOnTouch) r.alsoOnTouch(*station_, p);
        }
    }

    /// The finger moved to `p`: the idle trail follows it, each carried tool follows it and
    /// counts its contact.
    void moved(cove::Vec2 p) {
        trail_->restart();
        trail_->setPosition(p);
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
            if (r.released) r.released(*station_);
            releaseTool(*station_, s.dragging);
            std::vector<cove::Action*> then;
            if (r.home.wait > 0) then.push_back(wait(r.home.wait));
            then.push_back(call([this, &s] {
                if (s.atRest) {
                    showNode(s.atRest, true);
                    showNode(s.inHand, false);
                }
                if (s.row->backHome)
                    s.row->backHome(*station_);
                else if (s.row->look.hint)
                    setup_->layoutTimeline()->play(s.row->look.hint, true);
            }));
            flyBack(s.inHand, r.home.rest, r.home.flight, then);
        }
    }

private:
    void rub(int k, cove::Vec2 p) {
        Step& s = steps_[k];
        const Row& r = *s.row;
        if (r.rub) return r.rub(*station_, p);
        if (r.trail == TrailOnMove::Stopped) stopEmitter(trail_);
        if (r.trail == TrailOnMove::Restarted) restartEmitter(trail_);
        if (r.moving) r.moving(*station_, p);
        if (!carryTool(*station_, {s.inHand, s.target, r.count.sound, r.count.pace, s.emitter}, p, s.contacts)) return;
        showNode(setup_->hintHand(), false);
        if (r.touched) r.touched(*station_);
        if (s.contacts < r.count.contacts) {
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

    // A finished tool flies home (or to where it is parked), and a second after its tail the next row opens.
    void flyHome(int k) {
        Step& s = steps_[k];
        auto atHome = [&s] {
            if (s.atRest) {
                showNode(s.inHand, false);
                showNode(s.atRest, true);
            }
        };
        std::function<void()> next;
        if (k + 1 < size()) next = [this, k] { open(k + 1); };
        flyBack(s.inHand, s.row->home.parkedAt.value_or(s.row->home.rest), kFlight,
                finishedTail(*station_, atHome, next));
    }

    static constexpr float kFlight = 0.3f;

    Station* station_ = nullptr;
    const StationSetup* setup_ = nullptr;
    /// The set-up's idle "trail", which follows the finger.
    cove::Emitter* trail_ = nullptr;
    std::vector<Step> steps_;
};

}  // namespace velvet
