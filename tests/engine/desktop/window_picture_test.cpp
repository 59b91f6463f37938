// The picture in a desktop window of any shape: round buttons stay round, with plain bars beside
// or above the picture, and a click on a button's centre presses that button. Windows come from
// SDL's dummy video driver, which needs no display.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/desktop/desktop_window.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/widgets/menu.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// Must pass the colour test in look(): its red is 0xe0 = 224, above 200, and its green is 0x20 =
// 32, below 60.
constexpr std::uint32_t kRed = 0xffe02020u;
constexpr int kButton = 120;  // the button picture's size, a disc filling it

class NoHooks final : public Application {
public:
    bool launched() override { return true; }
};

// Where red shows in the window's surface, and whether the corners (in the bars, when there are
// bars) are black.
struct Shown {
    // The box starts inside out, so the first red pixel sets all four edges through min and max.
    // With no red x1 stays -1, which the tests check before they trust the width or height.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool barsBlack = true;
    // Both edges are inclusive, hence the + 1: red from column 10 to column 129 is 120 wide.
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// Scans the whole surface once, growing the red box and checking the bars together. Without a
// surface the result still says barsBlack, so a caller has to check x1 first.
Shown look(SDL_Window* window, PixelBox picture) {
    Shown s;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return s;
    for (int y = 0; y < surface->h; ++y) {
        // The pitch counts bytes and may include padding, so the row is found on a byte pointer
        // before it is read as 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            const std::uint32_t p = row[x] & 0xffffffu;
            // The far edges are exclusive: in a 900 x 500 window the picture covers columns 283 to
            // 615, and 616 is already bar.
            const bool inPicture = x >= picture.x0 && x < picture.x1 && y >= picture.y0 && y < picture.y1;
            if (!inPicture && p != 0) s.barsBlack = false;
            // A rim pixel blended with black counts only from about nine tenths cover (224 * 0.9 =
            // 201), so the measured disc may be slightly small; the size check allows for that.
            if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60) {
                s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x);
                s.y0 = std::min(s.y0, y), s.y1 = std::max(s.y1, y);
            }
        }
    }
    return s;
}

class WindowPicture : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when the video subsystem starts, so this has to come before a
        // test opens a window.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string templ = (std::filesystem::temp_directory_path() / "vc-window-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // buffer.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ + "/";
        SDL_Surface* disc = SDL_CreateRGBSurfaceWithFormat(0, kButton, kButton, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(disc, nullptr);
        for (int y = 0; y < kButton; ++y)
            for (int x = 0; x < kButton; ++x) {
                // Measured from pixel centres, so the disc reaches all four sides: at x 0, y 60
                // the sum is 59.5² + 0.5² = 3540.5, within 60² = 3600. The corner pixel gives
                // 7080.5 and stays clear.
                const float dx = x + 0.5f - kButton / 2.0f, dy = y + 0.5f - kButton / 2.0f;
                static_cast<std::uint32_t*>(disc->pixels)[y * disc->pitch / 4 + x] =
                    dx * dx + dy * dy <= kButton * kButton / 4.0f ? kRed : 0;
            }
        ASSERT_EQ(IMG_SavePNG(disc, (dir_ + "button.png").c_str()), 0);
        SDL_FreeSurface(disc);
        cache_ = std::make_unique<TextureCache>(TextureCache::folder(dir_));
    }
    void TearDown() override {
        // The order matters: objects waiting in the pool die while the cache still exists, and the
        // folder goes last.
        FramePool::current().drain();
        cache_.reset();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_;
    std::unique_ptr<TextureCache> cache_;
};

// Measures the disc as drawn, then clicks the middle of what was measured, so drawing and touch
// mapping are checked against each other and not against a shared formula.
TEST_F(WindowPicture, AButtonStaysRoundInAWindowOfAnyShapeAndAClickOnItsCentrePressesIt) {
    struct Case {
        const char* what;
        Size window;      // for a window
        bool fullScreen;  // else full screen on the test's screen
    };
    const Case cases[] = {
        {"a 900 x 500 window", {900, 500}, false},
        {"full screen on a 16:9 screen (a window of its size)", {1920, 1080}, false},
        {"full screen on the test's 4:3 screen", {}, true},
        {"a window in the design's shape", {640, 960}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowDef def;
        def.fullScreen = c.fullScreen;
        std::string why;
        auto window = DesktopWindow::open(def, why);
        ASSERT_NE(window, nullptr) << why;
        if (!c.fullScreen)
            SDL_SetWindowSize(window->sdlWindow(), static_cast<int>(c.window.width), static_cast<int>(c.window.height));
        EXPECT_EQ(window->isFullScreen(), c.fullScreen);
        // Read after the resize; in full screen the case has no size of its own and the screen
        // decides it.
        const Size size = window->pixelSize();
        auto renderer = Renderer::createForWindow(window->sdlWindow(), *cache_, BackendChoice::Software);
        ASSERT_NE(renderer, nullptr);

        vctest::Harness h;
        // The runtime gets a bare pointer. The harness is declared after the renderer, so it is
        // destroyed first, and the drawer is also detached at the end of the pass.
        h.runtime().setDrawer(renderer.get());
        h.runtime().setAlwaysDraw(true);
        int presses = 0;
        Scene* scene = Scene::create();
        MenuImageItem* item = MenuImageItem::create("button.png", "", [&presses](Node*) { ++presses; });
        item->setPosition(200, 640);
        scene->addChild(Menu::create({item}));
        h.start(scene);
        h.frames(1);

        const PixelBox picture = pictureBox(size, ViewFit::KeepShape);
        const Shown s = look(window->sdlWindow(), picture);
        ASSERT_GT(s.x1, 0) << "the button is not shown";
        // The design area is 960 high, so a 500 pixel picture gives 0.52 and a button about 62
        // pixels wide; at 1080 it is 1.125 and 135 pixels.
        const float scale = static_cast<float>(picture.height()) / 960;
        EXPECT_NEAR(s.width(), kButton * scale, 2.5);
        EXPECT_NEAR(s.height(), s.width(), 1) << "round, not oval";
        EXPECT_TRUE(s.barsBlack);

        NoHooks app;
        const int cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        // Press and release are pumped separately with a frame after each, and the pair must count
        // as one press.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(window->sdlWindow());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = cx;
            e.button.y = cy;
            SDL_PushEvent(&e);
            window->pumpEvents(h.runtime(), app);
            h.frames(1);
        }
        EXPECT_EQ(presses, 1);
        h.runtime().setDrawer(nullptr);
    }
}

TEST_F(WindowPicture, SdlsRendererInAWindowKeepsTheShapeToo) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL counts these starts, so this one is matched by SDL_QuitSubSystem at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (Size size : {Size{900, 500}, Size{1920, 1080}, Size{640, 1600}}) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        SDL_Window* w = SDL_CreateWindow("picture test", 0, 0, static_cast<int>(size.width),
                                         static_cast<int>(size.height), SDL_WINDOW_HIDDEN);
        ASSERT_NE(w, nullptr);
        {
            // SDL's own software renderer stands in for a GPU: the same canvas and viewport.
            auto canvas = makeSdlWindowCanvas(w, false);
            ASSERT_NE(canvas, nullptr);
            for (bool kept : {false, true}) {
                if (kept) canvas->keepNextFrame();
                canvas->begin();
                // The canvas must report the picture's size, not the window's: for 900 x 500, 900
                // / 640 would draw the square about 169 pixels wide and only 62 high.
                const float sx = canvas->width() / 640.0f, sy = canvas->height() / 960.0f;
                CanvasQuad q;
                // Design y points up and pixel y down, so y is negated and moved by the full
                // height: design 400 lands at 560 * sy and 520 at 440 * sy.
                q.toPixels = {sx, 0, 0, -sy, 0, 960 * sy};  // design units onto the picture
                q.local = Rect(300, 400, 120, 120);
                q.color = {0xe0, 0x20, 0x20, 255};
                canvas->quad(q);
                canvas->end();
                const Shown s = look(w, pictureBox(size, ViewFit::KeepShape));
                ASSERT_GT(s.x1, 0) << "nothing shown";
                EXPECT_NEAR(s.height(), s.width(), 1) << (kept ? "kept frame" : "straight to the window");
                EXPECT_TRUE(s.barsBlack);
                if (kept) {
                    // A capture reads the picture alone, without the bars.
                    const PixelBox picture = pictureBox(size, ViewFit::KeepShape);
                    std::vector<std::uint32_t> frame;
                    ASSERT_TRUE(canvas->read(frame));
                    ASSERT_EQ(frame.size(), static_cast<std::size_t>(picture.width()) * picture.height());
                    // look() measures in window pixels while the frame read back starts at the
                    // picture's corner, so the origin is subtracted: in 900 x 500 the centre
                    // column, about 470, becomes 187. Rows are picture.width() apart, and the mask
                    // leaves alpha out of the comparison.
                    const int cx = (s.x0 + s.x1) / 2 - picture.x0, cy = (s.y0 + s.y1) / 2 - picture.y0;
                    EXPECT_EQ(frame[static_cast<std::size_t>(cy) * picture.width() + cx] & 0xffffffu, kRed & 0xffffffu);
                }
            }
        }
        // The canvas's block has closed by now, so it is gone before the window it draws to.
        SDL_DestroyWindow(w);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A missing icon file must not keep the window from opening; it only leaves hasIcon() false.
TEST_F(WindowPicture, TheWindowShowsTheGamesNameAndItsIconWhenTheIconFileIsThere) {
    for (bool withIcon : {true, false}) {
        WindowDef def;
        def.iconFile = withIcon ? dir_ + "button.png" : dir_ + "no-such-icon.png";
        std::string why;
        auto window = DesktopWindow::open(def, why);
        ASSERT_NE(window, nullptr) << why;
        EXPECT_STREQ(SDL_GetWindowTitle(window->sdlWindow()), "Velvet Cove");
        EXPECT_EQ(window->hasIcon(), withIcon);
    }
}

TEST_F(WindowPicture, F11GoesFullScreenAndBack) {
    WindowDef def;
    std::string why;
    auto window = DesktopWindow::open(def, why);
    ASSERT_NE(window, nullptr) << why;
    vctest::Harness h;
    NoHooks app;
    // Sends a key press with no release, so one call must switch the mode exactly once.
    auto pressF11 = [&] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window->sdlWindow());
        e.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&e);
        window->pumpEvents(h.runtime(), app);
    };
    EXPECT_FALSE(window->isFullScreen());
    pressF11();
    EXPECT_TRUE(window->isFullScreen());
    SDL_Rect screen{};
    SDL_GetDisplayBounds(0, &screen);
    // Full screen takes the size of the display, so the window must report display 0's bounds.
    EXPECT_EQ(window->pixelSize(), Size(static_cast<float>(screen.w), static_cast<float>(screen.h)));
    pressF11();
    EXPECT_FALSE(window->isFullScreen());
}

}  // namespace
