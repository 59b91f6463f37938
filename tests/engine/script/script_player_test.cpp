/*
 * Plays scripts against a headless-style harness and checks what reaches the game, in which frame,
 * and how a run ends. A Probe layer in the running scene writes the touches and keys it receives
 * to a log, stamped with the runtime's frame count. play() parses a text, gives it to a fresh
 * ScriptPlayer and steps that until it finishes or fails, after which tests compare the log, the
 * frames used and the error. Slow work is imitated by tasks that come back through the main queue
 * after a number of turns, to show when frames go on and when the clock must stand still.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/script/script_player.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// One input the probe layer received, with the frame it arrived in.
struct Seen {
    std::string what;  // "began", "moved", "ended", "press", "release"
    // Stays at its default for key events, just as key stays Unknown for touches.
    Vec2 at;
    std::uint64_t frame = 0;
    KeyCode key = KeyCode::Unknown;
    // The frame takes part in the comparison, so the right input in the wrong frame counts as a
    // difference.
    bool operator==(const Seen&) const = default;
};

// gtest prints a mismatch through this operator; the key is cast because a scoped enum has no
// stream output of its own.
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << s.what << " (" << s.at.x << ", " << s.at.y << ") @" << s.frame << " key " << static_cast<int>(s.key);
}

// A layer that claims every touch and hears every key, noting the frame of each.
class Probe : public Layer {
public:
    // The log is borrowed, not owned, and has to outlive any input the probe may still receive.
    Probe(std::vector<Seen>* log, const char* cls) : log_(log), cls_(cls) {}
    // until-scene compares against this name, so giving it to the constructor lets one class stand
    // in for several layers.
    const char* typeName() const override { return cls_; }
    void onEntered() override {
        Layer::onEntered();
        Runtime* rt = Runtime::current();
        auto* t = TouchHandler::create();
        // Returning true claims the touch, which is what brings its later moves and its end to
        // this handler. The log entry is written before onTouch runs, so whatever the hook logs
        // comes after "began".
        t->onBegan = [this, rt](Touch& x) {
            log_->push_back({"began", x.location, rt->frameCount()});
            if (onTouch) onTouch();
            return true;
        };
        t->onMoved = [this, rt](Touch& x) { log_->push_back({"moved", x.location, rt->frameCount()}); };
        t->onEnded = [this, rt](Touch& x) { log_->push_back({"ended", x.location, rt->frameCount()}); };
        rt->input().addForNode(t, this);
        auto* k = KeyHandler::create();
        k->onPressed = [this, rt](KeyCode c) { log_->push_back({"press", {}, rt->frameCount(), c}); };
        k->onReleased = [this, rt](KeyCode c) { log_->push_back({"release", {}, rt->frameCount(), c}); };
        rt->input().addForNode(k, this);
    }
    // Looked up at the time of the touch, so a test can set or replace it while the scene is
    // running.
    std::function<void()> onTouch;

private:
    std::vector<Seen>* log_;
    const char* cls_;
};

// The position is in the parent's space and the anchor keeps its default, so a tap on the box aims
// at pos plus half the size, plus the parents' offsets.
Node* box(Node* parent, const std::string& name, Vec2 pos, Size size) {
    Node* n = Node::create();
    n->setName(name);
    n->setPosition(pos);
    n->setContentSize(size);
    parent->addChild(n);
    return n;
}

// Runs `fn` from the main queue in the `frames`-th frame from now.
void postAfter(MainQueue& q, int frames, std::function<void()> fn) {
    // Each turn posts the next one with a count one lower: 3 posts 2, 2 posts 1, and 1 runs fn.
    // The queue is captured by reference and must outlive the pending tasks.
    q.post([&q, frames, fn = std::move(fn)] {
        if (frames <= 1) return fn();
        postAfter(q, frames - 1, fn);
    });
}

struct ScriptPlay : ::testing::Test {
    // Declared before the harness so that it is destroyed after it, since the probe in the
    // harness's scene keeps a pointer to this log.
    std::vector<Seen> seen;
    vctest::Harness h;
    Probe* probe = nullptr;
    // Kept after play() returns so that tests can read its result, and replaced by the next
    // play().
    std::optional<ScriptPlayer> player;

    void SetUp() override {
        Scene* s = Scene::create();
        probe = createNode<Probe>(&seen, "Probe");
        s->addChild(probe);
        h.start(s);
    }

    // Parses and plays `text` to its end or first failure; returns whether it finished.
    bool play(const std::string& text, ScriptPlayer::Capture capture = {}, double timeout = 0.05) {
        std::string error;
        auto script = Script::parse(text, "t.txt", error);
        EXPECT_TRUE(script) << error;
        // The EXPECT above records the failure but does not stop, so this return keeps the missing
        // script from being used.
        if (!script) return false;
        // A new player counts its frames from zero, while the runtime's own frame count carries on
        // from earlier runs in the same test.
        player.emplace(h.runtime(), std::move(*script));
        player->setShotTimeout(timeout);
        if (capture) player->setCapture(std::move(capture));
        // The guard ends the loop if a player keeps asking for more steps, so a fault shows as a
        // failed test instead of a hang.
        for (int guard = 0; guard < 100000 && player->step(); ++guard) {}
        // Exactly one of the two must hold; neither would mean the guard ran out.
        EXPECT_NE(player->finished(), player->failed());
        return player->finished();
    }
};

TEST_F(ScriptPlay, TouchCommandsGiveEachPhaseItsOwnFrameAndPlace) {
    ASSERT_TRUE(
        play("tap 100 200\n"
             "down 50 60\nmove 70 80\nup\n"
             "drag 0 0 100 50 4\n"
             "down 300 300\nrub 300 300 3\nup\n"));
    // The drag's 4 moves go in steps of (25, 12.5) and end on the target, and the finger lifts in
    // a frame of its own. rub swings 2 to either side of its point, starting on the left: three
    // moves give 298, 302, 298, and up then happens at 298, not at the point named in the script.
    const std::vector<Seen> expected = {
        {"began", {100, 200}, 1},  {"ended", {100, 200}, 2},                              // tap
        {"began", {50, 60}, 3},    {"moved", {70, 80}, 4},    {"ended", {70, 80}, 5},     // down move up
        {"began", {0, 0}, 6},      {"moved", {25, 12.5f}, 7}, {"moved", {50, 25}, 8},     // drag
        {"moved", {75, 37.5f}, 9}, {"moved", {100, 50}, 10},  {"ended", {100, 50}, 11},   //
        {"began", {300, 300}, 12}, {"moved", {298, 300}, 13}, {"moved", {302, 300}, 14},  // rub
        {"moved", {298, 300}, 15}, {"ended", {298, 300}, 16},                             // up where it was
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(player->framesRun(), 16);
    EXPECT_EQ(h.runtime().frameCount(), 16u);
    // A finished run has no line in progress, which reads as 0.
    EXPECT_EQ(player->currentLine(), 0);
}

TEST_F(ScriptPlay, DragWithoutACountMakesTenEvenMovesEndingOnTheTarget) {
    ASSERT_TRUE(play("drag 0 100 200 100"));
    // One began, ten moves and one ended; checked first because the loop below indexes into the
    // log.
    ASSERT_EQ(seen.size(), 12u);
    // 200 / 10 = 20 per move, and with began in frame 1 the i-th move falls in frame i + 1.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(seen[i], (Seen{"moved", {20.0f * i, 100}, std::uint64_t(i + 1)}));
    EXPECT_EQ(seen.back(), (Seen{"ended", {200, 100}, 12}));
}

TEST_F(ScriptPlay, KeysArePressedAndReleasedAFrameApart) {
    ASSERT_TRUE(play("key back\nkey backspace\n"));
    const std::vector<Seen> expected = {
        {"press", {}, 1, KeyCode::Back},
        {"release", {}, 2, KeyCode::Back},
        {"press", {}, 3, KeyCode::Backspace},
        {"release", {}, 4, KeyCode::Backspace},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ScriptPlay, WaitRunsWholeFramesRoundedUp) {
    // The harness runs 30 frames a second, so 0.05 s is 1.5 frames and becomes 2, and 2.5 s is
    // exactly 75.
    const std::pair<const char*, long> cases[] = {{"wait 1", 30}, {"wait 0.05", 2}, {"wait 0", 0}, {"wait 2.5", 75}};
    for (auto& [text, frames] : cases) {
        std::uint64_t before = h.runtime().frameCount();
        ASSERT_TRUE(play(text)) << text;
        EXPECT_EQ(player->framesRun(), frames) << text;
        EXPECT_EQ(h.runtime().frameCount() - before, std::uint64_t(frames)) << text;
    }
}

TEST_F(ScriptPlay, NamedPointsFindTheFirstNodeVisibleWithAllItsParentsWhenTheLineRuns) {
    Node* hidden = box(probe, "hiddenBox", {0, 0}, {100, 100});
    // Added first, so the search meets this branch before the panel. Its btn is not hidden itself,
    // so testing the node's own flag alone would pick the wrong one.
    hidden->setVisible(false);
    box(hidden, "btn", {10, 10}, {20, 20});  // skipped: its parent is hidden
    Node* panel = box(probe, "panel", {200, 300}, {200, 200});
    box(panel, "btn", {10, 10}, {40, 20});                  // world centre (230, 320)
    Node* late = box(probe, "late", {500, 800}, {20, 40});  // centre (510, 820) once shown
    late->setVisible(false);
    // Shows the box after about 15 frames, well inside the script's 30-frame wait. The name can
    // therefore be found when the third line runs, though not when the script starts.
    probe->scheduleOnce([late](float) { late->setVisible(true); }, 0.5f, "show");

    ASSERT_TRUE(play("tap @btn\nwait 1\ntap @late\n"));
    // Two taps with a began and an ended apiece, so entries 0 and 2 are where the fingers went
    // down.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].at, Vec2(230, 320));
    EXPECT_EQ(seen[2].at, Vec2(510, 820));
}

TEST_F(ScriptPlay, RuntimeFailuresStopTheRunAndNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
        int line;
        long frames;
        std::size_t touches;
    };
    // frames counts what ran before the failure: the first tap uses 2, wait 0.1 uses 3, and a
    // one-second until-scene uses all of its 30. A line refused for its finger state, a missing
    // node or a missing capture adds none.
    const Case cases[] = {
        {"tap 5 5\ntap @ghost\ntap 5 5", "t.txt:2: no visible node named ghost", 2, 2, 2},
        {"wait 0.1\nrub 5 5 3", "t.txt:2: rub needs the finger down (down first)", 2, 3, 0},
        {"move 5 5", "t.txt:1: move needs the finger down (down first)", 1, 0, 0},
        {"up", "t.txt:1: up needs the finger down (down first)", 1, 0, 0},
        {"until-scene Nowhere 1", "t.txt:1: scene is still Probe after 1 s, not Nowhere", 1, 30, 0},
        {"shot a.png", "t.txt:1: shot needs a screen capture, and this run has none", 1, 0, 0},
        {"down 1 1\ntap 2 2", "t.txt:2: the finger is already down (up first)", 2, 1, 1},
    };
    for (const Case& c : cases) {
        // The rows share one probe and one log, so touches from the row before must be cleared.
        seen.clear();
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(play(c.text));
        EXPECT_TRUE(player->failed());
        EXPECT_EQ(player->error(), c.error);
        EXPECT_EQ(player->currentLine(), c.line);
        EXPECT_EQ(player->framesRun(), c.frames);
        // Taken before the extra step, to show that stepping a failed player reports the end again
        // and leaves the runtime alone.
        std::uint64_t frames = h.runtime().frameCount();
        EXPECT_FALSE(player->step());
        EXPECT_EQ(h.runtime().frameCount(), frames) << "a failed player ran another frame";
        EXPECT_EQ(seen.size(), c.touches) << "a line after the failure ran";
    }
}

TEST_F(ScriptPlay, UntilSceneWaitsForTheSwitchAndItsFadeIn) {
    std::vector<Seen> second;
    // The script's first tap sets off the scene change, the way a button in the game would.
    probe->onTouch = [&] {
        Scene* next = Scene::create();
        next->addChild(createNode<Probe>(&second, "Second"));
        h.runtime().replaceScene(next, 0.5f);
    };
    // Already there: no frame at all.
    ASSERT_TRUE(play("until-scene Probe"));
    EXPECT_EQ(player->framesRun(), 0);

    // The tap right after until-scene must land in the new scene, not in its fade.
    ASSERT_TRUE(play("tap 10 10\nuntil-scene Second 2\ntap 20 20")) << player->error();
    EXPECT_EQ(ScriptPlayer::layerClass(h.runtime().runningScene()), "Second");
    // Just the last tap's began and ended: nothing of the first tap reaches the new scene.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].at, Vec2(20, 20));
    // Switch applied in the tap's first frame, fade of 0.5 s = 15 frames, then the new tap's 2.
    EXPECT_EQ(player->framesRun(), 2 + 14 + 2);
}

TEST_F(ScriptPlay, ShotWaitsForItsCaptureAndFailsOnAFailedOrMissingOne) {
    struct Case {
        const char* name;
        std::optional<bool> outcome;  // none: the capture never completes
        int delayFrames;
        const char* error;  // "" when the line succeeds
        long frames;
    };
    // The game's clock stands still while the picture is written: after the frame it needs, no
    // more frames run however late the answer comes.
    const Case cases[] = {
        {"written a frame later", true, 1, "", 1},
        {"written later still", true, 3, "", 1},
        {"written at once", true, 0, "", 0},
        {"write failed", false, 2, "t.txt:1: shot could not write /out/shots/a b.png", 1},
        {"never answered", std::nullopt, 0, "t.txt:1: shot of a b.png did not complete within 0.05 s", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        Runtime& rt = h.runtime();
        auto capture = [&](const std::string& file, ScriptPlayer::CaptureDone done) {
            asked.push_back(file);
            // Returning without calling done leaves the player waiting until its timeout.
            if (!c.outcome) return;
            std::string path = "/out/shots/" + file;
            if (c.delayFrames == 0) return done(*c.outcome, path);
            // Answer through the main queue, the way the capture worker does.
            postAfter(rt.mainQueue(), c.delayFrames, [done, path, ok = *c.outcome] { done(ok, path); });
        };
        bool finished = play("shot a b.png", capture);
        // The capture is asked for once, and the name arrives whole in spite of its space.
        EXPECT_EQ(asked, std::vector<std::string>{"a b.png"});
        EXPECT_EQ(finished, std::string(c.error).empty());
        EXPECT_EQ(player->error(), c.error);
        EXPECT_EQ(player->framesRun(), c.frames);
    }
}

TEST_F(ScriptPlay, UntilStoredRunsBackgroundWorkWithTheClockStandingStill) {
    struct Case {
        const char* name;
        const char* line;
        int delayTurns;  // queue turns before the value is stored; -1: never
        const char* error;
    };
    const Case cases[] = {
        {"already stored", "until-stored flag true", 0, ""},
        {"stored by background work", "until-stored flag true", 3, ""},
        {"a string value", "until-stored path NULL", 2, ""},
        {"never stored", "until-stored flag true 0.05", -1, "t.txt:1: flag is not true after 0.05 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cove::SettingsStore& store = h.settings();
        // The store is shared by the rows and an earlier one leaves its value behind, so both keys
        // go back to values that do not satisfy the script.
        store.setString("path", "somewhere");
        store.setBool("flag", false);
        auto write = [&store, &c] {
            if (std::string(c.line).find("path") != std::string::npos)
                store.setString("path", "NULL");
            else
                store.setBool("flag", true);
        };
        // 0 stores the value before the script starts, a positive count stores it from the main
        // queue while the player waits, and -1 does neither.
        if (c.delayTurns == 0)
            write();
        else if (c.delayTurns > 0)
            postAfter(h.runtime().mainQueue(), c.delayTurns, write);
        const double before = h.now();
        EXPECT_EQ(play(c.line), std::string(c.error).empty());
        EXPECT_EQ(player->error(), c.error);
        // No frame runs and the clock does not move, yet the queued write still gets through: the
        // player has to keep serving the main queue while it waits.
        EXPECT_EQ(player->framesRun(), 0);
        EXPECT_EQ(h.now(), before);
    }
}

}  // namespace

namespace {

TEST_F(ScriptPlay, WorkTheGameWaitsOnHoldsTheClockHoweverLongItTakes) {
    struct Case {
        const char* name;
        int turns;  // queue turns the work takes to come back; -1: it never does
        const char* error;
    };
    // The probe's touch starts work that holds the clock (a photo being written) and comes back
    // through the main queue: however many turns it takes, it ends between the same two frames.
    const Case cases[] = {
        {"back at the first turn", 1, ""},
        {"back after many turns", 40, ""},
        {"never back", -1, "t.txt:1: a photo being written did not end within 0.05 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        Runtime& rt = h.runtime();
        // Lives outside the callbacks because the touch takes the hold and a later queue task
        // gives it back.
        ClockHolds::Hold photo;
        probe->onTouch = [&] {
            photo = rt.clockHolds().hold("a photo being written");
            if (c.turns < 0) return;
            postAfter(rt.mainQueue(), c.turns, [&] {
                // Logged with the current frame count: sharing a frame number with "began" proves
                // that no frame ran in between.
                seen.push_back({"done", {}, rt.frameCount()});
                photo.release();
            });
        };
        // The runtime goes on counting from row to row, so the expected frames are relative to
        // this one.
        const std::uint64_t f = rt.frameCount();
        // A bound far beyond what the work takes, unless it is never to come back.
        const bool finished = play("tap 100 200\nwait 0.1\ntap 100 200\n", {}, c.turns < 0 ? 0.05 : 60);
        EXPECT_EQ(player->error(), c.error);
        if (c.turns < 0) {
            EXPECT_FALSE(finished);
            // The tap's ended belongs to the next frame, which cannot run while the hold lasts.
            EXPECT_EQ(seen, (std::vector<Seen>{{"began", {100, 200}, f + 1}}));
            EXPECT_EQ(player->framesRun(), 1) << "no frame runs while the work is under way";
            // Nothing else gives this hold back, so the test does it by hand.
            photo.release();
            continue;
        }
        // The first tap takes frames 1 and 2, wait 0.1 takes 3 to 5, and the second tap takes 6
        // and 7. The 40 turns of the slow row add nothing to these numbers.
        const std::vector<Seen> expected = {
            {"began", {100, 200}, f + 1}, {"done", {}, f + 1}, {"ended", {100, 200}, f + 2},
            {"began", {100, 200}, f + 6}, {"done", {}, f + 6}, {"ended", {100, 200}, f + 7},
        };
        EXPECT_EQ(seen, expected);
        EXPECT_FALSE(rt.clockHolds().held());
    }
}

}  // namespace
