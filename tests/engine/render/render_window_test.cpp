// A real window: needs a display (or SDL_VIDEODRIVER=dummy), so it is built only with
// VC_RUN_DISPLAY_TESTS.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>

#include "engine/scene/scene.h"
#include "render_fixture.h"

using namespace cove;
using vctest::argb;
using vctest::Frame;

namespace {

class render_Window : public vctest::RenderFixture {
protected:
    // Runs `test` with a renderer picked by `choice` on a fresh hidden window.
    void inWindow(BackendChoice choice, const std::function<void(Renderer&)>& test) {
        SCOPED_TRACE(::testing::Message() << "choice " << static_cast<int>(choice));
        // Paired with the SDL_QuitSubSystem at the end, so each choice starts and stops video for
        // itself.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 480,
                                              SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // `r` lives only as long as this if statement, so the renderer is destroyed before the
        // window it draws to.
        if (auto r = Renderer::createForWindow(window, *cache_, choice)) {
            // Only the Software choice fixes the backend; for the others any backend that draws is
            // accepted.
            if (choice == BackendChoice::Software) {
                EXPECT_EQ(r->backend(), DrawBackend::Software);
            }
            // A failed ASSERT inside `test` returns from the lambda only, so the window is still
            // destroyed below.
            test(*r);
        } else {
            ADD_FAILURE() << "no renderer for the window";
        }
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

TEST_F(render_Window, drawsAndReadsBackAfterPresentingWhoeverDraws) {
    for (BackendChoice choice : {BackendChoice::Gpu, BackendChoice::Software, BackendChoice::Auto}) {
        inWindow(choice, [](Renderer& r) {
            Ptr<Scene> scene(Scene::create());
            scene->addChild(ColorLayer::create({200, 30, 30, 255}));
            scene->addChild(ColorLayer::create({30, 200, 30, 255}, {320, 960}));  // the left half
            // Asked for before drawing, because a window's back buffer cannot be relied on once it
            // has been presented.
            r.keepNextFrame();
            r.drawFrame(scene.get(), 0);
            Frame f = read(r);
            ASSERT_GT(f.width, 0);
            // Positions are fractions of the frame's size, since a high-DPI window can have more
            // pixels than its 320 x 480 units. At 320 wide they are columns 80 and 240, one in
            // each half.
            EXPECT_EQ(f.at(f.width / 4, f.height / 2), argb(30, 200, 30));
            EXPECT_EQ(f.at(f.width * 3 / 4, f.height / 2), argb(200, 30, 30));
        });
    }
}

TEST_F(render_Window, aHeldPictureIsDrawnUnshownAndLeavesAKeptFrameToTheNextShownOne) {
    for (BackendChoice choice : {BackendChoice::Gpu, BackendChoice::Software}) {
        inWindow(choice, [](Renderer& r) {
            Ptr<Scene> scene(Scene::create());
            scene->addChild(ColorLayer::create({200, 30, 30, 255}));
            scene->addChild(ColorLayer::create({30, 200, 30, 255}, {320, 960}));
            r.keepNextFrame();
            r.drawFrame(scene.get(), 0.5f);
            Frame fromTree = read(r);

            // Asked for before holdPicture on purpose: if the unshown drawing used up the request,
            // the read after the shown frame would not get its capture.
            r.keepNextFrame();  // a capture waits for the next frame shown
            ASSERT_TRUE(r.holdPicture(scene.get()));
            // The layer covers everything, so drawing the tree again would be obvious: at half
            // cover, red 200 becomes about 100 where blue would leave 0, far beyond the 8 levels
            // allowed.
            scene->addChild(ColorLayer::create({0, 0, 255, 255}));  // after the picture: not in it
            // The cover is given here and not to holdPicture, so the held picture must be darkened
            // as the tree was.
            r.drawFrame(scene.get(), 0.5f);
            Frame fromPicture = read(r);
            // The loop indexes both frames together, so their sizes must match first.
            ASSERT_EQ(fromPicture.pixels.size(), fromTree.pixels.size());
            int worst = 0;
            for (std::size_t i = 0; i < fromTree.pixels.size(); ++i)
                worst = std::max(worst, vctest::channelDiff(fromTree.pixels[i], fromPicture.pixels[i]));
            EXPECT_LE(worst, 8);
        });
    }
}

}  // namespace
