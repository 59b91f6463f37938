// The services of a run: what they put in while they live, and that all of it comes out again
// when they go, whether the run got going or one of them could not be made.
#include "game/launch/game_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/app/host_desktop.h"
#include "game/app/root.h"
#include "game/promotion/promotion.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("game_services_test_" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path / "data");
        fs::create_directories(path / "assets");
        std::ofstream(path / "assets" / "here.csb") << "{}";
    }
    ~TempDir() { fs::remove_all(path); }
};

// The layout resolver's answer for `name`, or "(none)" with no resolver (the setter hands back the
// one it replaced; putting it straight back leaves it as it was).
std::string resolved(const std::string& name) {
    cove::LayoutResolver now = cove::setLayoutResolver({});
    cove::setLayoutResolver(now);
    return now ? now(name) : "(none)";
}
bool particleReaderIn() {
    cove::ParticleFileReader now = cove::setParticleFileReader({});
    cove::setParticleFileReader(now);
    return static_cast<bool>(now);
}

// Nothing of a run is left in the process.
void expectNothingLeft() {
    EXPECT_EQ(cove::Runtime::current(), nullptr);
    EXPECT_EQ(&velvet::hostBridge(), &velvet::desktopHost());
    EXPECT_EQ(resolved("here.csb"), "(none)");
    EXPECT_FALSE(particleReaderIn());
    EXPECT_EQ(velvet::Promotion::s_instance, nullptr);
}

TEST(GameServices, AHeadlessRunIsServedWhileItLivesAndLeavesNothingBehind) {
    TempDir dir;
    velvet::CommandLine cl;
    cl.headless = true;
    cl.traceFile = (dir.path / "trace.jsonl").string();
    const velvet::RunPlaces places{(dir.path / "data").string() + "/", (dir.path / "assets").string()};
    {
        std::unique_ptr<velvet::GameServices> services = velvet::GameServices::make(cl, places, nullptr);
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(cove::Runtime::current(), &services->runtime());
        const cove::Services& slots = services->runtime().services();
        EXPECT_EQ(slots.settings, &services->settings());
        EXPECT_EQ(slots.capture, &services->capture());
        EXPECT_EQ(slots.writableDir, places.dataDir);
        EXPECT_NE(services->trace(), nullptr);
        EXPECT_NE(&velvet::hostBridge(), &velvet::desktopHost()) << "the run's own host";
        EXPECT_EQ(resolved("here.csb"), places.assets + "/here.csb");
        EXPECT_TRUE(particleReaderIn());
        // The promotion client is the process's one, and goes with the run's network.
        EXPECT_EQ(&services->promotion(), velvet::Promotion::s_instance);
        // The host's door is the process's one, made once and kept.
        velvet::Root& root = services->root();
        EXPECT_EQ(&root, velvet::Root::RootObject);
        EXPECT_EQ(&services->root(), &root);
        EXPECT_TRUE(services->finishTrace(0));
    }
    expectNothingLeft();
}

TEST(GameServices, AServiceThatCannotBeMadeTakesDownWhatWasMadeBeforeIt) {
    TempDir dir;
    const velvet::RunPlaces places{(dir.path / "data").string() + "/", (dir.path / "assets").string()};
    const std::string nowhere = (dir.path / "no-such-folder" / "file").string();
    struct Case {
        const char* what;
        std::string velvet::CommandLine::*field;
    };
    for (const Case& c :
         {Case{"trace", &velvet::CommandLine::traceFile}, Case{"frame times", &velvet::CommandLine::frameTimesFile}}) {
        velvet::CommandLine cl;
        cl.headless = true;
        cl.*c.field = nowhere;
        testing::internal::CaptureStderr();
        EXPECT_EQ(velvet::GameServices::make(cl, places, nullptr), nullptr) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.what << ": the reason is said";
        SCOPED_TRACE(c.what);
        expectNothingLeft();
    }
}

}  // namespace
