#include "engine/script/script_player.h"

#include <thread>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/store/settings_store.h"

namespace cove {

// One frame of a command: at most one input event, posted just before the frame runs.
struct ScriptPlayer::Tick {
    std::optional<InputEvent> input;
};

// Outlives the player on purpose: a capture may complete after the player (or its line) is gone.
struct ScriptPlayer::ShotState {
    bool arrived = false;
    bool ok = false;
    std::string path;
};

namespace {

InputEvent touchEvent(TouchPhase phase, Vec2 at) {
    InputEvent e;
    e.kind = InputEvent::Kind::Touch;
    e.phase = phase;
    e.location = at;
    return e;
}

InputEvent keyEvent(KeyCode key, bool pressed) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.pressed = pressed;
    return e;
}

std::string secondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

}  // namespace

ScriptPlayer::ScriptPlayer(Runtime& runtime, Script script, float step)
    : runtime_(runtime), script_(std::move(script)), step_(step > 0 ? step : kStep) {}

ScriptPlayer::~ScriptPlayer() = default;

std::string ScriptPlayer::layerClass(const Scene* scene) {
    if (!scene || scene->children().empty()) return "";
    return scene->children().front()->typeName();
}

namespace {
// The value under `key` as the settings command prints it; "" when the key is not stored.
std::string storedText(const SettingsStore& store, const std::string& key) {
    for (const SettingsStore::Entry& e : store.entries())
        if (e.key == key) return e.value;
    return {};
}
}  // namespace

int ScriptPlayer::framesFor(double seconds) const {
    // The slack keeps "wait 1" at exactly 30 frames despite 1/30 not being exact in binary.
    double frames = std::ceil(seconds / step_ - 1e-6);
    if (!(frames > 0)) return 0;
    constexpr double kMost = std::numeric_limits<int>::max();  // "wait 1e12" must not overflow
    return static_cast<int>(frames < kMost ? frames : kMost);
}

bool ScriptPlayer::fail(const std::string& why) {
    error_ = script_.source() + ":" + std::to_string(line_) + ": " + why;
    active_ = nullptr;
    ticks_.clear();
    stroke_ = {};
    shot_.reset();
    return false;
}

InputEvent ScriptPlayer::nextStrokeEvent() {
    Stroke& s = stroke_;
    int i = s.next++;
    if (s.op == ScriptCommand::Op::Rub)
        return touchEvent(TouchPhase::Moved, s.from + Vec2(i % 2 == 0 ? -2.0f : 2.0f, 0));
    // A drag: down at the start, `count` even moves ending on the target, up there.
    if (i == 0) return touchEvent(TouchPhase::Began, s.from);
    if (i > s.count) return touchEvent(TouchPhase::Ended, s.to);
    if (i == s.count) return touchEvent(TouchPhase::Moved, s.to);
    // Multiplying before dividing keeps whole-unit steps exact (200 * 3 / 10 is 60, not 60.000004).
    float n = static_cast<float>(s.count), k = static_cast<float>(i);
    const Vec2 a = s.from, b = s.to;
    return touchEvent(TouchPhase::Moved, Vec2(a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n));
}

bool ScriptPlayer::resolve(const ScriptPoint& p, Vec2& out) {
    if (p.node.empty()) {
        out = p.at;
        return true;
    }
    Node* n = runtime_.findVisibleNode(p.node);
    if (!n) return fail("no visible node named " + p.node);
    out = Runtime::worldCenter(n);
    return true;
}

bool ScriptPlayer::begin(const ScriptCommand& cmd) {
    using Op = ScriptCommand::Op;
    line_ = cmd.line;
    ticks_.clear();
    stroke_ = {};
    idleFrames_ = 0;
    frameBound_ = 0;
    commandFrames_ = 0;
    shot_.reset();
    shotDrawnAt_ = {};

    auto touch = [this](TouchPhase phase, Vec2 at) {
        ticks_.push_back({touchEvent(phase, at)});
        finger_ = at;
    };
    // One finger only: a second down, or lifting a finger that is not there, is a script mistake.
    auto needUp = [this] { return !fingerDown_ || fail("the finger is already down (up first)"); };
    auto needDown = [this](const char* what) {
        return fingerDown_ || fail(std::string(what) + " needs the finger down (down first)");
    };

    Vec2 a, b;
    switch (cmd.op) {
        case Op::Wait: idleFrames_ = framesFor(cmd.seconds); break;
        case Op::Tap:
            if (!needUp() || !resolve(cmd.from, a)) return false;
            touch(TouchPhase::Began, a);
            touch(TouchPhase::Ended, a);
            break;
        case Op::Down:
            if (!needUp() || !resolve(cmd.from, a)) return false;
            touch(TouchPhase::Began, a);
            fingerDown_ = true;
            break;
        case Op::Move:
            if (!needDown("move") || !resolve(cmd.from, a)) return false;
            touch(TouchPhase::Moved, a);
            break;
        case Op::Up:
            if (!needDown("up")) return false;
            touch(TouchPhase::Ended, finger_);
            fingerDown_ = false;
            break;
        case Op::Drag:
            if (!needUp() || !resolve(cmd.from, a) || !resolve(cmd.to, b)) return false;
            stroke_ = {Op::Drag, a, b, cmd.count, 0, cmd.count + 2};
            finger_ = b;
            break;
        case Op::Rub:
            if (!needDown("rub") || !resolve(cmd.from, a)) return false;
            stroke_ = {Op::Rub, a, a, cmd.count, 0, cmd.count};
            finger_ = a + Vec2((cmd.count - 1) % 2 == 0 ? -2.0f : 2.0f, 0);  // where the last move leaves it
            break;
        case Op::Key:
            ticks_.push_back({keyEvent(cmd.key, true)});
            ticks_.push_back({keyEvent(cmd.key, false)});
            break;
        case Op::Shot: {
            if (!capture_) return fail("shot needs a screen capture, and this run has none");
            auto state = std::make_shared<ShotState>();
            shot_ = state;
            capture_(cmd.text, [state](bool ok, const std::string& path) {
                if (state->arrived) return;
                state->arrived = true;
                state->ok = ok;
                state->path = path;
            });
            break;
        }
        case Op::UntilScene: frameBound_ = framesFor(cmd.seconds); break;
        case Op::UntilStored:
            if (!runtime_.services().settings)
                return fail("until-stored needs a settings store, and this run has none");
            waitStarted_ = std::chrono::steady_clock::now();
            break;
    }
    active_ = &cmd;
    return true;
}

ScriptPlayer::Progress ScriptPlayer::poll() {
    using Op = ScriptCommand::Op;
    const ScriptCommand& cmd = *active_;
    switch (cmd.op) {
        case Op::Wait: return idleFrames_ > 0 ? Progress::NeedFrame : Progress::Done;
        case Op::Shot: {
            if (!shot_->arrived && commandFrames_ > 0) runtime_.mainQueue().runPending();
            if (shot_->arrived) {
                if (shot_->ok) return Progress::Done;
                fail("shot could not write " + (shot_->path.empty() ? cmd.text : shot_->path));
                return Progress::Failed;
            }
            // The shot needs one drawn frame; then the clock stands still until the file is written.
            if (commandFrames_ == 0) return Progress::NeedFrame;
            auto now = std::chrono::steady_clock::now();
            if (commandFrames_ == 1 && shotDrawnAt_ == std::chrono::steady_clock::time_point{}) shotDrawnAt_ = now;
            if (std::chrono::duration<double>(now - shotDrawnAt_).count() >= shotWait_) {
                fail("shot of " + cmd.text + " did not complete within " + secondsText(shotWait_) + " s");
                return Progress::Failed;
            }
            return Progress::Waiting;
        }
        case Op::UntilScene: {
            // Waiting out the fade-in too: input is dropped during a fade, so the next tap would be lost.
            std::string now = layerClass(runtime_.runningScene());
            if (now == cmd.text && !runtime_.inTransition()) return Progress::Done;
            if (commandFrames_ >= frameBound_) {
                fail(now == cmd.text ? cmd.text + " still fading in after " + secondsText(cmd.seconds) + " s"
                                     : "scene is still " + (now.empty() ? std::string("(none)") : now) + " after " +
                                           secondsText(cmd.seconds) + " s, not " + cmd.text);
                return Progress::Failed;
            }
            return Progress::NeedFrame;
        }
        case Op::UntilStored: {
            // Background work arrives in real time; the game's clock stands still meanwhile, so
            // nothing timed in the game runs out while the network answers.
            runtime_.mainQueue().runPending();
            if (storedText(*runtime_.services().settings, cmd.text) == cmd.value) return Progress::Done;
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStarted_).count() >= cmd.seconds) {
                fail(cmd.text + " is not " + cmd.value + " after " + secondsText(cmd.seconds) + " s");
                return Progress::Failed;
            }
            return Progress::Waiting;
        }
        default: return hasInputLeft() ? Progress::NeedFrame : Progress::Done;
    }
}

bool ScriptPlayer::clockStandsStill() {
    ClockHolds& holds = runtime_.clockHolds();
    if (!holds.held()) {
        heldSince_ = {};
        return false;
    }
    // The work comes back in real time while frames go by much faster: without this, how much
    // game time passed before it ended would depend on the machine.
    runtime_.mainQueue().runPending();
    if (!holds.held()) {
        heldSince_ = {};
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (heldSince_ == std::chrono::steady_clock::time_point{}) heldSince_ = now;
    if (std::chrono::duration<double>(now - heldSince_).count() >= shotWait_) {
        std::string what = holds.oldest();
        fail((what.empty() ? std::string("background work") : what) + " did not end within " + secondsText(shotWait_) +
             " s");
    }
    return true;
}

void ScriptPlayer::runFrame() {
    if (!ticks_.empty()) {
        if (ticks_.front().input) runtime_.postInput(*ticks_.front().input);
        ticks_.pop_front();
    } else if (stroke_.next < stroke_.total) {
        runtime_.postInput(nextStrokeEvent());
    }
    if (idleFrames_ > 0) --idleFrames_;
    runtime_.frame(step_);
    ++commandFrames_;
    ++framesRun_;
}

bool ScriptPlayer::step() {
    if (finished_ || failed()) return false;
    for (;;) {
        if (!active_) {
            if (next_ >= script_.commands().size()) {
                finished_ = true;
                line_ = 0;
                return false;
            }
            if (!begin(script_.commands()[next_++])) return false;
        }
        Progress p = poll();
        if (p == Progress::Failed) return false;
        if (p == Progress::Done) {
            active_ = nullptr;
            continue;
        }
        if (p == Progress::Waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
        // A stopped or ended loop runs no frames, so nothing would ever change.
        if (runtime_.hasEnded()) return fail("the game ended before this line was done");
        if (runtime_.isLoopStopped()) return fail("the game's frame loop is stopped");
        if (clockStandsStill()) {
            if (failed()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
        runFrame();
        p = poll();
        if (p == Progress::Failed) return false;
        if (p == Progress::Done) active_ = nullptr;
        return true;
    }
}

}  // namespace cove
