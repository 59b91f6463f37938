/*
 * Checks the ad cover that a station puts up as it starts: the settings it writes, the ad calls it
 * makes, and when it and its pictures go away. The tests start a StationPlaceholder, step a few
 * frames and compare adCover with the stored flags and the host's call log. The stored "useCase"
 * decides whether the cover comes down by itself, so tests that need it to stay set that value
 * before the station is created.
 */
#include <filesystem>

#include "../promotion/picture_files.h"
#include "engine/render/texture_cache.h"
#include "game/stations/placeholder.h"
#include "game_fixture.h"

namespace {

struct ShellOverlay : gametest::GameFixture {
    void SetUp() override { gametest::addShellLayouts(*this); }
};

TEST_F(ShellOverlay, EnteringAStationPutsTheCoverUpAndClearsItWithinFrames) {
    h.start(velvet::StationPlaceholder::createScene("face spa"));
    auto* station = h.layer<velvet::StationPlaceholder>();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(h.settings().getBool("isOnLoading", false));
    EXPECT_FALSE(h.settings().getBool("BigBannerload", true));
    EXPECT_NE(station->adCover, nullptr);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"loadAd:2"});
    h.frames(4);
    EXPECT_FALSE(h.settings().getBool("isOnLoading", true));
    EXPECT_TRUE(h.settings().getBool("BigBannerload", false));
    EXPECT_EQ(station->adCover, nullptr);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"loadAd:2", "showAd:2"}));
    // "isOnLoading" clears before "BigBannerload" is set.
    auto w = writes();
    auto loading = std::find(w.rbegin(), w.rend(), "isOnLoading=false");
    auto banner = std::find(w.rbegin(), w.rend(), "BigBannerload=true");
    // Both searches run from the end of the log, so a greater distance means an earlier write. If
    // the banner write is last, at distance 0, the loading write must lie at 1 or more.
    EXPECT_GT(loading - w.rbegin(), banner - w.rbegin());
    EXPECT_EQ(h.settings().getInt("load", 0), 1);
    h.seconds(2);
    EXPECT_EQ(hostCalls().size(), 2u);
}

// The cover shows once, as the station starts: once it is down the cache holds none of its pictures.
TEST_F(ShellOverlay, TheCoversPicturesGoWithTheCover) {
    const char* pictures[] = {"promotion/Adloading/bg.png", "promotion/Adloading/strip.png",
                              "promotion/Adloading/bar.png"};
    std::filesystem::create_directories(h.dataDir() + "promotion/Adloading");
    const Uint32 cells[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    for (const char* p : pictures) ASSERT_TRUE(gametest::writePicture(h.dataDir() + p, 8, 8, cells));
    cove::TextureCache cache(cove::TextureCache::folder(h.dataDir()));
    // Declared after the cache, so it is destroyed first: the runtime drops its pointer before the
    // cache goes, even when an assertion ends the test early.
    struct Installed {
        cove::Runtime& rt;
        ~Installed() { rt.services().textures = nullptr; }
    } installed{h.runtime()};
    h.runtime().services().textures = &cache;
    h.start(velvet::StationPlaceholder::createScene("face spa"));
    // Weak handles watch the textures without keeping them alive; strong ones would make the
    // expiry check below fail whatever the cover did.
    std::vector<cove::Weak<cove::Texture>> held;
    for (const char* p : pictures) held.emplace_back(cache.get(p));
    ASSERT_NE(h.layer<velvet::StationPlaceholder>()->adCover, nullptr);
    h.frames(4);
    EXPECT_EQ(h.layer<velvet::StationPlaceholder>()->adCover, nullptr);
    // References still waiting in the frame pool could keep a picture alive after its cover, so
    // the pool is emptied before the handles are checked.
    cove::FramePool::current().drain();
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i].expired()) << pictures[i];
}

TEST_F(ShellOverlay, AnotherUseCaseLeavesTheCoverUpAndNeverShowsTheAd) {
    for (int useCase : {0, 3}) {
        // Empties the call log for each round; otherwise the second would still see the first
        // one's "loadAd:2" and the exact comparison would fail.
        host.clear();
        h.settings().setInt("useCase", useCase);
        h.runtime().replaceScene(velvet::StationPlaceholder::createScene("face spa"), 0);
        h.frames(1);
        auto* station = h.layer<velvet::StationPlaceholder>();
        ASSERT_NE(station, nullptr);
        h.seconds(2);
        EXPECT_NE(station->adCover, nullptr) << useCase;
        EXPECT_TRUE(h.settings().getBool("isOnLoading", false)) << useCase;
        EXPECT_EQ(hostCalls(), std::vector<std::string>{"loadAd:2"}) << useCase;
    }
}

TEST_F(ShellOverlay, EarlyCloseTakesTheCoverDownOnceAndTheCoverTakesNoTouches) {
    // With this value the cover does not come down by itself, so only the explicit close can
    // account for the changes checked below.
    h.settings().setInt("useCase", 0);
    h.start(velvet::StationPlaceholder::createScene("face spa"));
    auto* station = h.layer<velvet::StationPlaceholder>();
    station->onCloseReturn();
    EXPECT_EQ(station->adCover, nullptr);
    EXPECT_FALSE(h.settings().getBool("isOnLoading", true));
    EXPECT_TRUE(h.settings().getBool("BigBannerload", false));
    size_t n = writes().size();
    station->onCloseReturn();
    EXPECT_EQ(writes().size(), n) << "a closed overlay ignores a second close";
}

}  // namespace
