#pragma once
// The desktop stand-in for the phone's screen: a portrait window whose mouse is
// the finger, whose Escape and Backspace keys are the device's keys, and a real-time
// loop that paces frames at the interval the game asked for.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/input/view_fit.h"

struct SDL_Window;
union SDL_Event;

namespace cove {

class Application;
class Runtime;

/// Maps a point in window pixels (y down) onto the design area (y up) through the same fit the
/// picture is drawn with: in its shape, centred between bars, unless `fit` stretches it.
Vec2 windowToDesign(Vec2 pixel, Size window, ViewFit fit = ViewFit::KeepShape, Size design = {640, 960});

/// The window's size for a screen of `usable` pixels: portrait in the design's proportions,
/// as tall as fits (with a margin), times `scale`.
Size fitWindow(Size usable, float scale, Size design = {640, 960});

/// How one SDL event reaches the game.
struct DesktopEvent {
    enum class Kind { None, Touch, Key, Quit, Background, Foreground, Resized, ToggleFullScreen } kind = Kind::None;
    TouchPhase phase = TouchPhase::Began;
    Vec2 location;
    KeyCode key = KeyCode::Unknown;
    bool pressed = false;
};

/// Translates one SDL event for a window of `window` pixels whose picture lies by `fit`. The mouse
/// is one finger: moves count only while the left button is held; `fingerDown` tracks that between
/// calls. F11 pressed asks for full screen (or back), and the game never sees it.
DesktopEvent translateEvent(const SDL_Event& e, Size window, bool& fingerDown, ViewFit fit = ViewFit::KeepShape);

/// Sets the environment variable `name` to `value` for as long as it lives, unless it is set
/// already; then puts back what was there (unset). Only while no other thread reads the environment.
class EnvDefault {
public:
    EnvDefault(const char* name, const char* value);
    ~EnvDefault();
    EnvDefault(const EnvDefault&) = delete;
    EnvDefault& operator=(const EnvDefault&) = delete;

private:
    const char* name_;
    bool set_ = false;  // this one set it, so it unsets it again
};

/// Settings for the desktop window.
struct WindowDef {
    std::string title = "Velvet Cove";
    float scale = 1.0f;       ///< multiplies the fitted size
    bool fullScreen = false;  ///< opens over the whole screen (the picture keeps its shape, with bars)
    /// A PNG shown as the window's icon; none when empty or when the file cannot be read.
    std::string iconFile;
};

/// An SDL window with its event pump.
class DesktopWindow {
public:
    /// Opens the window; null (with the reason in `error`) when no display can be used.
    static std::unique_ptr<DesktopWindow> open(const WindowDef& def, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    /// The window's drawable size in pixels.
    Size pixelSize() const;
    /// True while it covers the whole screen.
    bool isFullScreen() const;
    /// Covers the whole screen (at the desktop's own resolution), or goes back to a window; false
    /// when the system refuses.
    bool setFullScreen(bool on);
    /// True when the window was given the icon of its WindowDef.
    bool hasIcon() const { return hasIcon_; }

    /// Delivers pending events: touches and keys go to the runtime's input queue, closing the
    /// window ends the loop, minimising and restoring reach the application's hooks, F11 toggles
    /// full screen.
    void pumpEvents(Runtime& runtime, Application& app);

    /// Runs the real-time loop until the runtime's loop ends: events, one frame at the runtime's
    /// frame interval, then a wait for the next frame's time. `afterFrame` runs after each frame.
    /// When `frame` is given it runs instead of the plain frame (a script player steps the game).
    void run(Runtime& runtime, Application& app, const std::function<void()>& afterFrame = {},
             const std::function<void()>& frame = {});

private:
    DesktopWindow() = default;
    SDL_Window* window_ = nullptr;
    bool fingerDown_ = false;
    bool hasIcon_ = false;
};

}  // namespace cove
