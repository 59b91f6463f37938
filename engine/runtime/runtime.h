#pragma once
// The frame loop: input, actions, background completions, scene switches,
// drawing and the end-of-frame release, in that order, on one thread.

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/runner.h"
#include "engine/core/main_queue.h"
#include "engine/input/input.h"
#include "engine/runtime/clock_hold.h"
#include "engine/scene/frame_drawer.h"
#include "engine/scene/scene.h"

namespace cove {

class AudioEngine;
class FileLocator;
class ProcessControl;
class ScreenCapture;
class SettingsStore;
class TextureCache;
class UrlOpener;

/// The platform-side services a game reaches through its runtime. The host (desktop window,
/// headless player or test harness) owns them and fills this in; any may be null in a test
/// that does not need it.
struct Services {
    SettingsStore* settings = nullptr;
    AudioEngine* audio = nullptr;
    UrlOpener* urls = nullptr;
    FileLocator* files = nullptr;
    ProcessControl* process = nullptr;
    /// The texture cache of the drawing side (null when nothing draws).
    TextureCache* textures = nullptr;
    /// Where the game may write (settings, photos, downloads); ends with '/'.
    std::string writableDir;
    /// Screenshots of the next drawn frame (null when nothing draws).
    ScreenCapture* capture = nullptr;
};

/// Something the platform reported, waiting for the next frame.
struct InputEvent {
    enum class Kind { Touch, Key, Tilt } kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    int touchId = 0;
    Vec2 location;
    KeyCode key = KeyCode::Unknown;
    bool pressed = false;
    Acceleration tilt;
};

/// Where the wall-clock time of one frame went, for finding slow frames in a real window.
struct FrameTimes {
    /// The frame's number, from 1.
    std::uint64_t frame = 0;
    /// The scene running at its end.
    Scene* scene = nullptr;
    /// Input, actions and timers, physics, the fade, background completions and the switch point.
    double updateMs = 0;
    /// Drawing (a wait for pictures still decoding included) and what follows it in the frame:
    /// the after-draw hooks (captures of the drawn frame) and the end-of-frame release.
    double drawMs = 0;
    /// Showing the drawn frame in the window; 0 when nothing was drawn or shown.
    double presentMs = 0;
};

/// One game's frame loop and the services every node reaches: the action runner and the
/// input router (installed as the current ones while the runtime lives), and the queue on
/// which background work delivers its completions.
class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    /// The runtime made last and still alive, or null.
    static Runtime* current();

    ActionRunner& actions() { return actions_; }
    /// The platform services the host installed.
    Services& services() { return services_; }
    InputRouter& input() { return input_; }
    MainQueue& mainQueue() { return mainQueue_; }
    /// Background work the game waits on; hosts that play by the game clock run no frame meanwhile.
    ClockHolds& clockHolds() { return clockHolds_; }

    // Scenes
    /// Runs the first scene at once, without a transition: it is entered and finished entering.
    void runFirstScene(Scene* scene);
    /// Replaces the running scene through a fade through black of `seconds` (applied at the
    /// frame's switch point, so it is safe from any callback). The old scene darkens, then
    /// the new one brightens; the new one is entered when the fade starts and finishes
    /// entering when it ends, when the old one leaves and is destroyed. A switch asked for
    /// during a fade ends that fade at once and starts its own. From the request on, the
    /// running scene's actions and timers, those of its whole tree, stand still; it is drawn as
    /// it stands until it is gone.
    void replaceScene(Scene* scene, float seconds);
    /// Call right before making the scene that will replace the running one. The running scene
    /// stands still from now on, as a replaceScene() request makes it, and where the drawer can
    /// keep a picture of it, it is drawn from that picture until it is gone, its sprites letting
    /// go of their textures so the next scene's creation can free them. Unless a switch to another
    /// scene is asked for by this frame's switch point, it is thawed there: its tree moves again
    /// and is drawn from its nodes, which fetch their textures anew.
    void freezeRunningScene();
    /// The scene that runs (the incoming one during a transition).
    Scene* runningScene() const { return running_.get(); }
    /// True while a fade between scenes runs (no input is dispatched meanwhile).
    bool inTransition() const { return static_cast<bool>(outgoing_) || static_cast<bool>(pending_); }
    /// Where a switch waits for the pictures the incoming scene asked for (decoding on the texture
    /// cache's workers). Off, the default for headless runs: replaceScene() waits for them at once,
    /// so the game's clock holds while they decode. On, for a window running in real time: the
    /// switch goes on at once, they decode during the outgoing half of the fade, and the incoming
    /// scene waits for what is still under way only when it is first drawn, or when its fade ends
    /// if it is not drawn before.
    void setDecodeDuringFade(bool on) { decodeDuringFade_ = on; }
    /// Called with the new scene each time one starts running (at the start of its transition).
    void setSceneObserver(std::function<void(Scene*)> fn) { sceneObserver_ = std::move(fn); }
    /// Called at the end of every frame with where its wall-clock time went; empty (the default)
    /// takes no times.
    void setFrameTimer(std::function<void(const FrameTimes&)> fn) { frameTimer_ = std::move(fn); }
    /// The class of `scene`'s first child, its layer, as traces and scripts name the scene; "" for
    /// no scene or an empty one.
    static std::string sceneName(const Scene* scene);

    // Input
    /// Queues an input event for the next frame.
    void postInput(const InputEvent& e) { inputQueue_.push_back(e); }
    void postTouch(TouchPhase phase, Vec2 location, int id = 0);
    void postKey(KeyCode key, bool pressed);

    // Time
    /// Runs one frame of `dt` seconds. Does nothing while the frame loop is stopped or ended.
    void frame(float dt);
    /// Game seconds since the runtime started (sum of frame steps).
    double time() const { return time_; }
    /// Frames run so far.
    std::uint64_t frameCount() const { return frames_; }
    /// The frame interval the app asked for (1/60 s until set).
    float frameInterval() const { return interval_; }
    void setFrameInterval(float seconds) { interval_ = seconds; }

    // Loop control
    /// Stops the frame loop (the app went to the background).
    void stopLoop() { stopped_ = true; }
    /// Starts it again (the app is back in the foreground).
    void startLoop() { stopped_ = false; }
    bool isLoopStopped() const { return stopped_; }
    /// Ends the main loop for good; the host leaves its loop.
    void endLoop() { ended_ = true; }
    bool hasEnded() const { return ended_; }

    // Drawing
    /// Installs the renderer (null: frames are not drawn).
    void setDrawer(FrameDrawer* d) { drawer_ = d; }
    /// When true every frame is drawn (a window); otherwise only on request (headless).
    void setAlwaysDraw(bool on) { alwaysDraw_ = on; }
    /// Asks for the next frame to be drawn, then `afterDraw` to run (once) right after. `beforeDraw`
    /// runs (once) right before that frame is drawn, after its actions and input: what it changes
    /// is in that frame only if `afterDraw` puts it back (a photo's pose, hidden sparkles).
    void requestDraw(std::function<void()> afterDraw = nullptr, std::function<void()> beforeDraw = nullptr);
    /// True when the last frame was drawn.
    bool drewLastFrame() const { return drewLast_; }

    // Lookup for scripts and tests
    /// The first node named `name` in the running scene, depth-first in child order, that is
    /// visible together with all its ancestors; null when none.
    Node* findVisibleNode(const std::string& name) const;
    /// The centre of `node`'s bounding box in design (world) units.
    static Vec2 worldCenter(const Node* node);

private:
    void dispatchInput();
    /// Steps the running scene's physics world, if it has one.
    void stepPhysics(float dt);
    void applyPendingScene();
    void advanceTransition(float dt);
    void finishTransition();
    // Waits for the incoming scene's pictures, if a switch left that for later.
    void settleIncoming();
    // Lets the frozen running scene move again and be drawn from its tree.
    void thaw(Scene* scene);

    ActionRunner actions_;
    InputRouter input_;
    Services services_;
    MainQueue mainQueue_;
    ClockHolds clockHolds_;
    ActionHost* prevHost_ = nullptr;
    InputRouter* prevRouter_ = nullptr;
    Runtime* prevRuntime_ = nullptr;

    Ptr<Scene> running_;
    Ptr<Scene> outgoing_;
    Ptr<Scene> pending_;
    Weak<Scene> frozen_;  // the running scene, frozen and waiting for its switch
    bool decodeDuringFade_ = false;
    bool settleDue_ = false;  // the running scene has not waited for its pictures yet
    float pendingSeconds_ = 0;
    float fadeSeconds_ = 0;
    double fadeElapsed_ = 0;
    std::function<void(Scene*)> sceneObserver_;
    std::function<void(const FrameTimes&)> frameTimer_;

    std::vector<InputEvent> inputQueue_;
    std::vector<InputEvent> dispatchingInput_;
    double time_ = 0;
    std::uint64_t frames_ = 0;
    float interval_ = 1.0f / 60;
    bool stopped_ = false;
    bool ended_ = false;

    FrameDrawer* drawer_ = nullptr;
    bool alwaysDraw_ = false;
    bool drawRequested_ = false;
    bool drewLast_ = false;
    std::vector<std::function<void()>> afterDraw_;
    std::vector<std::function<void()>> beforeDraw_;
};

/// The app's side of start-up and of going to the background. The host makes one
/// application object and calls these; a game derives from it.
class Application {
public:
    virtual ~Application() = default;
    /// Bits and samples the drawing surface should have.
    struct SurfaceAttributes {
        int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, samples = 0;
    };
    /// Asked once before the surface is made; fills in the wanted attributes.
    virtual void surfaceAttributes(SurfaceAttributes&) {}
    /// Called once when the app has started; returns false to give up.
    virtual bool launched() = 0;
    /// The app went to the background.
    virtual void enteredBackground() {}
    /// The app came back to the foreground.
    virtual void enteringForeground() {}
};

}  // namespace cove
