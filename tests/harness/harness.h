#pragma once
// Headless test driver: a runtime stepped at the game's fixed 1/30 s, with helpers to
// touch design points or named nodes and to press keys.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/silent_audio.h"
#include "engine/platform/file_locator.h"
#include "engine/platform/process_exit.h"
#include "engine/platform/url_opener.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"

namespace vctest {

/// Runs scenes headless at a fixed step and injects input the way a finger would.
/// It owns a fresh writable folder with its own settings store, a silent audio backend, an
/// address opener and a process control that only record, and installs them in its runtime.
class Harness {
public:
    static constexpr float kStep = 1.0f / 30;

    Harness();
    ~Harness();
    cove::Runtime& runtime() { return *rt_; }
    /// The settings store of this run (a new empty one per harness).
    cove::SettingsStore& settings() { return *settings_; }
    /// What the game played.
    cove::SilentAudio& audio() { return *audio_; }
    /// Addresses the game asked to open.
    cove::RecordingUrlOpener& urls() { return urls_; }
    /// Exits the game asked for.
    cove::RecordingProcessControl& process() { return process_; }
    /// Asset lookup (empty until a test adds roots).
    cove::FileLocator& files() { return files_; }
    /// The writable folder, ending with '/'.
    const std::string& dataDir() const { return dataDir_; }

    /// Runs `scene` as the first scene.
    void start(cove::Scene* scene) { rt_->runFirstScene(scene); }
    /// Advances `n` frames.
    void frames(int n);
    /// Advances whole frames until `seconds` of game time have passed (rounded up to a frame).
    void seconds(double seconds);
    /// Game time since start.
    double now() const { return rt_->time(); }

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
        auto* s = rt_->runningScene();
        if (!s || s->children().empty()) return nullptr;
        return dynamic_cast<T*>(s->children().front().get());
    }

private:
    std::string dataDir_;
    std::unique_ptr<cove::SettingsStore> settings_;
    std::unique_ptr<cove::SilentAudio> audio_;
    cove::RecordingUrlOpener urls_;
    cove::RecordingProcessControl process_;
    cove::FileLocator files_;
    std::unique_ptr<cove::Runtime> rt_;  // torn down first, while the services still exist
    cove::Vec2 finger_;
};

/// Whether a player sees `n` in the running scene: it hangs under that scene, it and every parent
/// are visible, the opacity it is drawn with is above 0, and its box meets the 640 x 960 screen.
/// The failure message names the first thing that hides it.
::testing::AssertionResult drawn(const cove::Runtime& rt, const cove::Node* n);

}  // namespace vctest
