#pragma once
// Headless test driver: a runtime stepped at the game's fixed 1/30 s, with helpers to
// touch design points or named nodes and to press keys.

#include <string>

#include "engine/runtime/runtime.h"

namespace vctest {

/// Runs scenes headless at a fixed step and injects input the way a finger would.
class Harness {
public:
    static constexpr float kStep = 1.0f / 30;

    Harness() = default;
    cove::Runtime& runtime() { return rt_; }

    /// Runs `scene` as the first scene.
    void start(cove::Scene* scene) { rt_.runFirstScene(scene); }
    /// Advances `n` frames.
    void frames(int n);
    /// Advances whole frames until `seconds` of game time have passed (rounded up to a frame).
    void seconds(double seconds);
    /// Game time since start.
    double now() const { return rt_.time(); }

    /// One touch phase, dispatched in its own frame.
    void down(cove::Vec2 p);
    void move(cove::Vec2 p);
    void up();
    /// Down at `p`, up one frame later.
    void tap(cove::Vec2 p);
    /// Taps the centre of the first visible node with this name; fails the test when none.
    void tapNode(const std::string& nodeName);
    /// The centre of a visible node, in design units (fails the test when none).
    cove::Vec2 centerOf(const std::string& nodeName);
    /// Presses and releases a key (release in the next frame).
    void key(cove::KeyCode k);

    /// The running scene's first child (the game's layer), cast to T.
    template <class T>
    T* layer() {
        auto* s = rt_.runningScene();
        if (!s || s->children().empty()) return nullptr;
        return dynamic_cast<T*>(s->children().front().get());
    }

private:
    cove::Runtime rt_;
    cove::Vec2 finger_;
};

}  // namespace vctest
