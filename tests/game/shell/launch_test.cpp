/*
 * Launches the game through velvet::GameApplication in the test harness and checks what the launch
 * leaves behind: running scene, settings, music, ad calls and file search order. Most tests build
 * the application, which launches as it is constructed, then read the results from the fixture's
 * harness and its log of setting writes. One test supplies its own GameStart to watch the
 * callbacks, and the last checks two helpers without launching anything.
 */
#include <filesystem>
#include <fstream>

#include "game/app/game_application.h"
#include "game/app/music.h"
#include "game/launch/start.h"
#include "game/menus/main_menu.h"
#include "game_fixture.h"

namespace {

struct ShellLaunch : gametest::GameFixture {
    void SetUp() override { gametest::addShellLayouts(*this); }
};

TEST_F(ShellLaunch, FirstLaunchOpensTheMainMenuWithSoundOnAndTheGateOpen) {
    velvet::GameApplication app(velvet::runStart(""));
    ASSERT_TRUE(app.launched());
    EXPECT_EQ(h.runtime().frameInterval(), 1.0f / 30);
    auto* menu = h.layer<velvet::MainMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->soundOn);
    EXPECT_TRUE(h.settings().getBool("touchState", false));
    EXPECT_EQ(h.settings().getInt("selecChar", 0), 0) << "never written: the stations read it with default 3";
    EXPECT_TRUE(h.audio().isMusicPlaying());
    EXPECT_EQ(h.audio().musicFile(), "bg.mp3");
    // The banner is asked for while the menu is built, before the four launch flags are cleared.
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"showAd:1"});
    std::vector<std::string> flags;
    // Calling rfind with position 0 is a prefix test. The matches stay in log order, so the
    // comparison below also fails on a repeated or reordered write.
    for (const auto& w : writes())
        if (w.rfind("downloadBigBanner", 0) == 0 || w.rfind("downloadmoreapps", 0) == 0 || w.rfind("dDone", 0) == 0 ||
            w.rfind("exitVisible", 0) == 0)
            flags.push_back(w);
    EXPECT_EQ(flags, (std::vector<std::string>{"downloadBigBanner=false", "downloadmoreapps=false", "dDone=false",
                                               "exitVisible=false"}));
}

TEST_F(ShellLaunch, SearchPathsAreAddedInOrder) {
    velvet::GameApplication app(velvet::runStart(""));
    ASSERT_TRUE(app.launched());
    // A file present in two search folders is found in the earlier one.
    std::string root = h.dataDir() + "assets/";
    std::filesystem::create_directories(root + "misc");
    std::filesystem::create_directories(root + "sounds");
    std::ofstream(root + "misc/x.png") << "m";
    // The two files share a name, and only their parent is added as a root, so the bare name must
    // resolve through the folders registered by the launch.
    std::ofstream(root + "sounds/x.png") << "s";
    h.files().addRoot(root);
    EXPECT_EQ(h.files().fullPath("x.png"), root + "misc/x.png");
}

TEST_F(ShellLaunch, BackgroundAndForegroundOnlyStopAndStartTheLoop) {
    velvet::GameApplication app(velvet::runStart(""));
    ASSERT_TRUE(app.launched());
    h.frames(3);
    size_t writesBefore = writes().size();
    app.enteredBackground();
    double t = h.now();
    h.frames(10);
    EXPECT_EQ(h.now(), t);
    app.enteringForeground();
    h.frames(1);
    EXPECT_GT(h.now(), t);
    EXPECT_EQ(writes().size(), writesBefore);
    EXPECT_NE(h.layer<velvet::MainMenu>(), nullptr);
}

// The shell opens whatever first scene it is handed, and runs the start's follow-up once that
// scene runs; handed none, the launch fails and nothing runs.
TEST_F(ShellLaunch, TheFirstSceneIsHandedIn) {
    struct Case {
        const char* what;
        bool withScene;
        bool launches;
    };
    for (const Case& c : {Case{"a plain scene", true, true}, Case{"no first scene", false, false}}) {
        // The application is declared after the harness and the captured locals, so it is
        // destroyed first, while everything its callbacks refer to still exists.
        vctest::Harness own;
        cove::Scene* made = nullptr;
        std::vector<bool> sceneRanFirst;
        velvet::GameStart start;
        if (c.withScene) start.firstScene = [&made] { return made = cove::Scene::create(); };
        // One entry per call, so the vector shows how often the follow-up ran as well as whether
        // the scene was already running by then.
        start.afterFirstScene = [&] { sceneRanFirst.push_back(own.runtime().runningScene() == made); };
        velvet::GameApplication app(std::move(start));
        EXPECT_EQ(app.launched(), c.launches) << c.what;
        EXPECT_EQ(own.runtime().runningScene(), made) << c.what;
        EXPECT_EQ(sceneRanFirst, std::vector<bool>(c.launches ? 1 : 0, true)) << c.what;
    }
}

TEST(ShellMusicHelpers, QuadrantAndFrameNames) {
    vctest::Harness h;
    velvet::Music m;
    struct Q {
        cove::Vec2 q;
        int quadrant;
    };
    // Quadrants run anticlockwise from the upper right of the centre {1, 1}: {0, 2} is left and
    // above, so 2. A point level with the centre on either axis, such as {1, 5}, gives 0.
    for (Q c : {Q{{2, 2}, 1}, Q{{0, 2}, 2}, Q{{0, 0}, 3}, Q{{2, 0}, 4}, Q{{1, 1}, 0}, Q{{1, 5}, 0}})
        EXPECT_EQ(m.getQuardent({1, 1}, c.q), c.quadrant);
    // The count is an exclusive upper bound: 5 gives frames 1 to 4 forwards, but the reversed list
    // goes from 4 down to 0.
    EXPECT_EQ(velvet::animationFrameNames(5, "eye", false),
              (std::vector<std::string>{"eye1.png", "eye2.png", "eye3.png", "eye4.png"}));
    EXPECT_EQ(velvet::animationFrameNames(5, "eye", true),
              (std::vector<std::string>{"eye4.png", "eye3.png", "eye2.png", "eye1.png", "eye0.png"}));
    EXPECT_TRUE(velvet::animationFrameNames(1, "eye", false).empty());
}

}  // namespace
