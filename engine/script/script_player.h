#pragma once
// Plays a parsed script against a runtime, one fixed-step frame at a time, so a
// headless run (or a test) can stop, check and carry on between frames.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/runtime/runtime.h"
#include "engine/script/script.h"

namespace cove {

/// Drives a runtime from a script: each injected touch or key goes through the runtime's input
/// queue and then one frame of the fixed step runs. One finger (touch id 0) is simulated.
class ScriptPlayer {
public:
    /// Told once a capture has ended: whether the file was written, and its full path.
    using CaptureDone = std::function<void(bool ok, const std::string& path)>;
    /// Captures the next drawn frame into `file` and calls `done` (now or in a later frame).
    using Capture = std::function<void(const std::string& file, CaptureDone done)>;

    /// The game's fixed frame step.
    static constexpr float kStep = 1.0f / 30;
    /// Wall-clock seconds a shot may take to be written before its line fails. The game's clock
    /// stands still meanwhile: a headless run outpaces the disk, and a photo shows one moment.
    /// Background work the game itself waits on (a photo of its own, see ClockHolds) stands the
    /// clock still the same way, and fails the line under way when it takes longer than this.
    static constexpr double kShotWait = 10;

    /// Plays `script` on `runtime` (which must outlive the player) at `step` seconds a frame.
    ScriptPlayer(Runtime& runtime, Script script, float step = kStep);
    /// A capture still under way may complete later; it then reaches nothing of the player.
    ~ScriptPlayer();
    /// Not copyable: a player drives one runtime from one place in one script.
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    /// Changes how long a shot, or work that holds the clock, may take (wall-clock seconds).
    void setShotTimeout(double seconds) { shotWait_ = seconds; }
    /// Installs what `shot` uses; without one a shot line fails.
    void setCapture(Capture capture) { capture_ = std::move(capture); }

    /// Runs commands up to and including one frame; false once the script has ended or failed
    /// (the frame of a failure still runs; the end is reported by the call after the last frame).
    bool step();
    /// True when every command has run.
    bool finished() const { return finished_; }
    /// True when a line failed; the player then does nothing more.
    bool failed() const { return !error_.empty(); }
    /// "source:line: why" after a failure, else "".
    std::string error() const { return error_; }
    /// Line of the command under way (or of the failed one); 0 before the first and after the end.
    int currentLine() const { return line_; }
    /// Frames the player has run so far.
    long framesRun() const { return framesRun_; }

    /// The layer class of `scene` as until-scene and the trace name it: its first child's type name.
    static std::string layerClass(const Scene* scene);

private:
    struct Tick;
    struct ShotState;
    // The moves of a drag or rub, made one a frame as they are played rather than queued up front.
    struct Stroke {
        ScriptCommand::Op op = ScriptCommand::Op::Wait;
        Vec2 from, to;
        int count = 0;
        int next = 0;   // index of the next event
        int total = 0;  // events in all: a drag's down and up besides its moves
    };
    enum class Progress { NeedFrame, Waiting, Done, Failed };

    bool begin(const ScriptCommand& cmd);
    Progress poll();
    void runFrame();
    bool fail(const std::string& why);
    bool resolve(const ScriptPoint& p, Vec2& out);
    int framesFor(double seconds) const;
    bool clockStandsStill();
    bool hasInputLeft() const { return !ticks_.empty() || stroke_.next < stroke_.total; }
    InputEvent nextStrokeEvent();

    Runtime& runtime_;
    Script script_;
    float step_;
    Capture capture_;

    std::size_t next_ = 0;
    const ScriptCommand* active_ = nullptr;
    std::deque<Tick> ticks_;
    Stroke stroke_;
    int idleFrames_ = 0;
    int frameBound_ = 0;
    double shotWait_ = kShotWait;
    std::chrono::steady_clock::time_point shotDrawnAt_;
    std::chrono::steady_clock::time_point waitStarted_;
    std::chrono::steady_clock::time_point heldSince_;  // when the clock was found held; {} when it is not
    int commandFrames_ = 0;
    std::shared_ptr<ShotState> shot_;

    bool fingerDown_ = false;
    Vec2 finger_;
    long framesRun_ = 0;
    int line_ = 0;
    bool finished_ = false;
    std::string error_;
};

}  // namespace cove
