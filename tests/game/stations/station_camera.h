#pragma once
// A screen and a camera for a station's photos: the station's frames are drawn off screen, and
// captures are written into the harness's folder. Photos without one fail, as on a machine that
// cannot draw. Pictures named relative to the asset tree are looked up in the harness's "art/"
// folder, so a test can give the pieces it looks for a colour of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/screen_capture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "game/stations/photo.h"
#include "harness/harness.h"

namespace stationtest {

/// `Images` is the station's picture-size table (an ImageSizes), installed over the cache's.
template <class Images>
struct StationCamera {
    explicit StationCamera(vctest::Harness& h)
        : harness(h),
          cache([art = h.dataDir() + "art/"](const std::string& name) {
              if (name.rfind('/', 0) == 0) return name;
              std::error_code ec;
              return std::filesystem::exists(art + name, ec) ? art + name : std::string();
          }),
          renderer(cove::Renderer::createOffscreen(cache)) {
        images.emplace();
        capture = std::make_unique<cove::ScreenCapture>(h.runtime(), *renderer, h.dataDir());
        capture->setObserver([this](const std::string&, bool) { ++ended; });
        h.runtime().setDrawer(renderer.get());
        h.runtime().services().textures = &cache;
        h.runtime().services().capture = capture.get();
    }
    ~StationCamera() {
        harness.runtime().setDrawer(nullptr);
        harness.runtime().services().capture = nullptr;
        harness.runtime().services().textures = nullptr;
    }
    StationCamera(const StationCamera&) = delete;
    StationCamera& operator=(const StationCamera&) = delete;

    /// Waits (in real time, with the game's clock standing still) for the next photo to be written
    /// and its completion to run.
    void photoWritten() {
        int before = ended;
        for (int i = 0; i < 5000 && ended == before; ++i) {
            harness.runtime().mainQueue().runPending();
            if (ended == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(ended, before) << "the photo was never written";
    }
    /// The running scene drawn again as it stands, without advancing the clock.
    std::vector<std::uint32_t> redraw() {
        renderer->drawFrame(harness.runtime().runningScene(), 0);
        std::vector<std::uint32_t> pixels;
        EXPECT_TRUE(renderer->readPixels(pixels));
        return pixels;
    }

    /// The white flash a photo leaves over the screen; null when none is there.
    cove::Node* flash() const {
        cove::Scene* scene = harness.runtime().runningScene();
        return scene ? scene->child(velvet::kPhotoFlashName) : nullptr;
    }
    /// The photo's small copy on its way to the camera button; null when none is there.
    cove::Node* thumbnail() const {
        cove::Scene* scene = harness.runtime().runningScene();
        return scene ? scene->child(velvet::kPhotoThumbnailName) : nullptr;
    }
    /// redraw() with what photos leave over the screen (their flashes, their copies on the way to
    /// the camera) left out of the picture.
    std::vector<std::uint32_t> redrawWithoutFlash() {
        std::vector<cove::Node*> flashes;
        if (cove::Scene* scene = harness.runtime().runningScene())
            for (const auto& c : scene->children())
                if ((c->name() == velvet::kPhotoFlashName || c->name() == velvet::kPhotoThumbnailName) &&
                    c->isVisible())
                    flashes.push_back(c.get());
        for (cove::Node* white : flashes) white->setVisible(false);
        std::vector<std::uint32_t> pixels = redraw();
        for (cove::Node* white : flashes) white->setVisible(true);
        return pixels;
    }

    vctest::Harness& harness;
    cove::TextureCache cache;
    std::unique_ptr<cove::Renderer> renderer;
    std::optional<Images> images;
    std::unique_ptr<cove::ScreenCapture> capture;
    int ended = 0;
};

}  // namespace stationtest
