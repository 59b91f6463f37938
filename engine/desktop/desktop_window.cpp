/*
 * Opens an SDL window, turns its events into game input and paces frames in real time. Each pass
 * of run() lets pumpEvents drain SDL's queue: translateEvent reduces an event to a DesktopEvent
 * without touching the game, and pumpEvents forwards the result to the runtime, the application or
 * the window itself. A frame and a wait follow. The held-button flag lives in the window and is
 * passed by reference, so a press, its moves and its release stay one touch across passes.
 */
#include "engine/desktop/desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <SDL_image.h>

#include "engine/core/log.h"
#include "engine/runtime/runtime.h"

namespace cove {

Vec2 windowToDesign(Vec2 pixel, Size window, ViewFit fit, Size design) {
    return outputToDesign(pixel, window, fit, design);
}

Size fitWindow(Size usable, float scale, Size design) {
    if (scale <= 0) scale = 1;
    // Leave room for the desktop's own bars and the window frame.
    float h = std::floor(usable.height * 0.9f);
    // With the 640x960 design, a 1920x1080 area gives 972 high and 648 wide. A 720x1280 area gives
    // 1152 by 768, wider than the 684 allowed, so the width becomes 684 and the height is
    // recomputed as 1026.
    float w = std::floor(h * design.width / design.height);
    if (w > usable.width * 0.95f) {
        w = std::floor(usable.width * 0.95f);
        h = std::floor(w * design.height / design.width);
    }
    // An area with no usable width or height falls back to the design size, still scaled.
    if (w <= 0 || h <= 0) return {design.width * scale, design.height * scale};
    return {std::max(1.0f, std::floor(w * scale)), std::max(1.0f, std::floor(h * scale))};
}

namespace {
// Unknown makes translateEvent drop the key, so a new key needs a case here to reach the game.
KeyCode keyFor(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Back;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Enter;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_MENU: return KeyCode::Menu;
        case SDLK_LEFT: return KeyCode::Left;
        case SDLK_RIGHT: return KeyCode::Right;
        case SDLK_UP: return KeyCode::Up;
        case SDLK_DOWN: return KeyCode::Down;
        default: return KeyCode::Unknown;
    }
}
}  // namespace

DesktopEvent translateEvent(const SDL_Event& e, Size window, bool& fingerDown, ViewFit fit) {
    DesktopEvent out;
    switch (e.type) {
        case SDL_QUIT: out.kind = DesktopEvent::Kind::Quit; break;
        case SDL_MOUSEBUTTONDOWN:
            // A break before `kind` is set leaves it None, which pumpEvents ignores. A second
            // press while the finger is down ends here, so a touch cannot begin twice.
            if (e.button.button != SDL_BUTTON_LEFT || fingerDown) break;
            fingerDown = true;
            out.kind = DesktopEvent::Kind::Touch;
            out.phase = TouchPhase::Began;
            out.location =
                windowToDesign({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, window, fit);
            break;
        case SDL_MOUSEMOTION:
            if (!fingerDown) break;
            out.kind = DesktopEvent::Kind::Touch;
            out.phase = TouchPhase::Moved;
            out.location =
                windowToDesign({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, window, fit);
            break;
        case SDL_MOUSEBUTTONUP:
            // A release without a press seen earlier is ignored, so each Ended follows a Began.
            if (e.button.button != SDL_BUTTON_LEFT || !fingerDown) break;
            fingerDown = false;
            out.kind = DesktopEvent::Kind::Touch;
            out.phase = TouchPhase::Ended;
            out.location =
                windowToDesign({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, window, fit);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is dropped: a key held down gives one press and, later, one release.
            if (e.key.repeat) break;
            // Both the press and the release stop here, but only the press toggles; otherwise one
            // tap would switch twice.
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.type == SDL_KEYDOWN) out.kind = DesktopEvent::Kind::ToggleFullScreen;
                break;
            }
            KeyCode k = keyFor(e.key.keysym.sym);
            if (k == KeyCode::Unknown) break;
            out.kind = DesktopEvent::Kind::Key;
            out.key = k;
            out.pressed = e.type == SDL_KEYDOWN;
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out.kind = DesktopEvent::Kind::Quit; break;
                case SDL_WINDOWEVENT_MINIMIZED: out.kind = DesktopEvent::Kind::Background; break;
                case SDL_WINDOWEVENT_RESTORED: out.kind = DesktopEvent::Kind::Foreground; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: out.kind = DesktopEvent::Kind::Resized; break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: out.kind = DesktopEvent::Kind::Background; break;
        case SDL_APP_DIDENTERFOREGROUND: out.kind = DesktopEvent::Kind::Foreground; break;
        default: break;
    }
    return out;
}

EnvDefault::EnvDefault(const char* name, const char* value) : name_(name) {
    // A variable that exists but is empty also counts as set and is left alone.
    if (std::getenv(name)) return;
    set_ = setenv(name, value, 0) == 0;
}

EnvDefault::~EnvDefault() {
    if (set_) unsetenv(name_);
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowDef& def, std::string& error) {
    {
        // On X11 SDL opens an input method, which parses the locale's whole table of compose
        // sequences (about 10 ms, most of the start-up's wait for the window). The game takes no
        // typed text, only keys, so its input method is given none; the programs it starts (a
        // browser for a link) get the environment as it was.
        EnvDefault noComposeTable("XCOMPOSEFILE", "/dev/null");
        // Once this succeeds it needs one matching SDL_QuitSubSystem: the failed-window path below
        // makes it, and otherwise the DesktopWindow destructor does.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("no display: ") + SDL_GetError();
            return nullptr;
        }
    }
    SDL_Rect usable{0, 0, 0, 0};
    // Without bounds from SDL a 720x1280 screen is assumed, which fits a 684x1026 window at scale
    // 1.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 720, 1280};
    Size size = fitWindow({static_cast<float>(usable.w), static_cast<float>(usable.h)}, def.scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (def.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(size.width), static_cast<int>(size.height), flags);
    if (!w) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. Once window_ is set, the
    // destructor takes care of both the window and the subsystems.
    std::unique_ptr<DesktopWindow> win(new DesktopWindow());
    win->window_ = w;
    if (!def.iconFile.empty()) {
        if (SDL_Surface* icon = IMG_Load(def.iconFile.c_str())) {
            SDL_SetWindowIcon(w, icon);
            // SDL keeps its own copy of the icon, so the surface can go at once.
            SDL_FreeSurface(icon);
            win->hasIcon_ = true;
        } else {
            // The icon comes with the built assets; a build without it runs all the same.
            COVE_DEBUG("desktop", "no window icon from %s (%s)", def.iconFile.c_str(), IMG_GetError());
        }
    }
    return win;
}

DesktopWindow::~DesktopWindow() {
    // The window has to go before the video subsystem it belongs to is shut down.
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Size DesktopWindow::pixelSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

bool DesktopWindow::isFullScreen() const {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool DesktopWindow::setFullScreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        COVE_WARN("desktop", "cannot %s full screen: %s", on ? "go" : "leave", SDL_GetError());
        return false;
    }
    return true;
}

void DesktopWindow::pumpEvents(Runtime& runtime, Application& app) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The size is read again for every event, so a touch after a resize in the same batch is
        // mapped with the new size.
        DesktopEvent d = translateEvent(e, pixelSize(), fingerDown_);
        switch (d.kind) {
            case DesktopEvent::Kind::Touch: runtime.postTouch(d.phase, d.location); break;
            case DesktopEvent::Kind::Key: runtime.postKey(d.key, d.pressed); break;
            case DesktopEvent::Kind::Quit: runtime.endLoop(); break;
            case DesktopEvent::Kind::Background: app.enteredBackground(); break;
            case DesktopEvent::Kind::Foreground: app.enteringForeground(); break;
            case DesktopEvent::Kind::ToggleFullScreen: setFullScreen(!isFullScreen()); break;
            default: break;
        }
    }
}

void DesktopWindow::run(Runtime& runtime, Application& app, const std::function<void()>& afterFrame,
                        const std::function<void()>& frame) {
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    while (!runtime.hasEnded()) {
        pumpEvents(runtime, app);
        // Events may just have ended the loop; without this second check one more frame would run
        // after a quit.
        if (runtime.hasEnded()) break;
        float interval = runtime.frameInterval();
        // A stopped loop skips only the frame: events are still pumped, so a return to the
        // foreground or a quit gets through, and the wait below keeps the loop from spinning.
        if (!runtime.isLoopStopped()) {
            if (frame)
                frame();
            else
                runtime.frame(interval);
            if (afterFrame) afterFrame();
        }
        // The deadline advances from the previous deadline, not from the current time, so small
        // oversleeps and the time a frame takes do not add up to drift.
        next += static_cast<Uint64>(static_cast<double>(interval) * static_cast<double>(freq));
        Uint64 now = SDL_GetPerformanceCounter();
        // Compared before subtracting because the counters are unsigned. The delay is cut to whole
        // milliseconds: with 12.7 ms left it asks for 12. A lag of up to a quarter second keeps
        // its deadline, and the following frames run without a wait until they have caught up.
        if (next > now) {
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / freq));
        } else if (now - next > freq / 4) {
            next = now;  // far behind (a stall or a stopped loop): don't race to catch up
        }
    }
}

}  // namespace cove
