#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/desktop/desktop_window.h"

using namespace cove;

namespace {

TEST(DesktopMapping, WindowPixelsMapOntoTheDesignAreaThroughThePicturesFit) {
    struct Case {
        Size window;
        ViewFit fit;
        Vec2 pixel;
        Vec2 design;
    };
    const Case cases[] = {
        {{640, 960}, ViewFit::KeepShape, {0, 0}, {0, 960}},  // top-left pixel is the design area's top-left
        {{640, 960}, ViewFit::KeepShape, {640, 960}, {640, 0}},
        {{320, 480}, ViewFit::KeepShape, {80, 120}, {160, 720}},
        // 900 x 500: a picture of 333 x 500 from x 283, bars at the sides
        {{900, 500}, ViewFit::KeepShape, {283, 0}, {0, 960}},
        {{900, 500}, ViewFit::KeepShape, {283 + 333, 250}, {640, 480}},
        {{900, 500}, ViewFit::KeepShape, {100, 250}, {(100 - 283) * 640 / 333.0f, 480}},  // in a bar: off the area
        // a 16:9 screen: 720 x 1080 from x 600
        {{1920, 1080}, ViewFit::KeepShape, {960, 540}, {320, 480}},
        {{1920, 1080}, ViewFit::KeepShape, {600 + 180, 270}, {160, 720}},
        // wider than tall the other way: bars at the top and the bottom (640 x 960 from y 320)
        {{640, 1600}, ViewFit::KeepShape, {320, 320}, {320, 960}},
        // a phone keeps the stretch, each axis on its own
        {{768, 1024}, ViewFit::Stretch, {768, 512}, {640, 480}},
        {{1080, 1920}, ViewFit::Stretch, {540, 960}, {320, 480}},
    };
    for (const auto& c : cases) {
        Vec2 d = windowToDesign(c.pixel, c.window, c.fit);
        EXPECT_NEAR(d.x, c.design.x, 0.05) << c.window.width << "x" << c.window.height << " at " << c.pixel.x;
        EXPECT_NEAR(d.y, c.design.y, 0.05) << c.window.width << "x" << c.window.height << " at " << c.pixel.x;
    }
}

TEST(DesktopMapping, WindowFitsThePortraitScreenAndHonoursTheScale) {
    Size s = fitWindow({1920, 1080}, 1);
    EXPECT_NEAR(s.width / s.height, 640.0 / 960.0, 0.01);
    EXPECT_LE(s.height, 1080);
    Size half = fitWindow({1920, 1080}, 0.5f);
    // The scale applies to the fitted height, not to the screen's; one pixel of slack covers
    // rounding.
    EXPECT_NEAR(half.height, std::floor(s.height * 0.5f), 1);
    Size narrow = fitWindow({500, 2000}, 1);  // a tall, thin screen: width is the limit
    EXPECT_LE(narrow.width, 500);
}

// SDL_Event is a union, so only the member that belongs to the type is filled in; a motion ignores
// the button.
SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    return e;
}

TEST(DesktopEvents, TheMouseIsOneFingerAndKeysMapToDeviceKeys) {
    Size win{640, 960};
    bool down = false;
    EXPECT_EQ(translateEvent(mouse(SDL_MOUSEMOTION, 10, 10), win, down).kind, DesktopEvent::Kind::None)
        << "hovering is not touching";
    auto began = translateEvent(mouse(SDL_MOUSEBUTTONDOWN, 100, 860), win, down);
    EXPECT_EQ(began.kind, DesktopEvent::Kind::Touch);
    EXPECT_EQ(began.phase, TouchPhase::Began);
    EXPECT_EQ(began.location, Vec2(100, 100));
    EXPECT_EQ(translateEvent(mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT), win, down).kind,
              DesktopEvent::Kind::None);
    EXPECT_EQ(translateEvent(mouse(SDL_MOUSEMOTION, 110, 860), win, down).phase, TouchPhase::Moved);
    auto ended = translateEvent(mouse(SDL_MOUSEBUTTONUP, 120, 860), win, down);
    EXPECT_EQ(ended.phase, TouchPhase::Ended);
    EXPECT_FALSE(down);

    struct K {
        SDL_Keycode sdl;
        KeyCode code;
    };
    for (K k : {K{SDLK_ESCAPE, KeyCode::Back}, K{SDLK_BACKSPACE, KeyCode::Backspace}}) {
        auto press = translateEvent(key(SDL_KEYDOWN, k.sdl), win, down);
        auto release = translateEvent(key(SDL_KEYUP, k.sdl), win, down);
        EXPECT_EQ(press.key, k.code);
        EXPECT_TRUE(press.pressed);
        EXPECT_FALSE(release.pressed);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(translateEvent(quit, win, down).kind, DesktopEvent::Kind::Quit);

    // F11 is the window's own: it asks for full screen once per press and never reaches the game.
    EXPECT_EQ(translateEvent(key(SDL_KEYDOWN, SDLK_F11), win, down).kind, DesktopEvent::Kind::ToggleFullScreen);
    EXPECT_EQ(translateEvent(key(SDL_KEYUP, SDLK_F11), win, down).kind, DesktopEvent::Kind::None);
}

TEST(DesktopEvents, TouchesInAWideWindowLandWhereThePictureShowsThem) {
    bool down = false;
    // 900 x 500: the picture is 333 x 500 from x 283; its centre is the design area's centre.
    auto began = translateEvent(mouse(SDL_MOUSEBUTTONDOWN, 283 + 166, 250), {900, 500}, down);
    EXPECT_NEAR(began.location.x, 320, 2);
    EXPECT_NEAR(began.location.y, 480, 1);
}

TEST(DesktopEnvironment, ADefaultHoldsOnlyWhileItLivesAndNeverReplacesTheUsersOwnValue) {
    constexpr const char* kName = "VC_TEST_ENV_DEFAULT";
    struct Case {
        const char* before;
        const char* during;
    };
    const Case cases[] = {
        {nullptr, "/dev/null"},                        // unset: the default, then unset again
        {"/home/me/.XCompose", "/home/me/.XCompose"},  // the user's own stays, and stays afterwards
        {"", ""},                                      // set to nothing still counts as set
    };
    for (const Case& c : cases) {
        if (c.before)
            setenv(kName, c.before, 1);
        else
            unsetenv(kName);
        {
            EnvDefault d(kName, "/dev/null");
            ASSERT_NE(std::getenv(kName), nullptr);
            EXPECT_STREQ(std::getenv(kName), c.during);
        }
        if (c.before) {
            ASSERT_NE(std::getenv(kName), nullptr);
            EXPECT_STREQ(std::getenv(kName), c.before);
        } else {
            EXPECT_EQ(std::getenv(kName), nullptr);
        }
    }
    unsetenv(kName);
}

}  // namespace
