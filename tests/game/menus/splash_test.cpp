/*
 * Tests the splash scene: what it resets on creation, when it hands over to the main menu, and
 * what becomes of a feed answer that comes too late. A scene observer records the simulated time
 * of each switch after the first scene, so the tests can compare times as well as counts. A test
 * must store its settings and set up its server pages before it calls start(), because creating
 * the scene already resets state and sends the feed request.
 */
#include "game/menus/splash.h"
#include "engine/net/http_client.h"
#include "game/menus/main_menu.h"
#include "game/promotion/promotion_fixture.h"

namespace {

std::string runningLayer(vctest::Harness& h) {
    auto* s = h.runtime().runningScene();
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

struct SplashScene : gametest::PromotionFixture {
    std::vector<double> switches;
    velvet::Splash* splash = nullptr;
    void start() {
        gametest::addShellLayouts(*this);
        h.runtime().setSceneObserver([this](cove::Scene*) { switches.push_back(h.now()); });
        h.start(velvet::Splash::createScene());
        switches.clear();  // the first scene itself
        splash = h.layer<velvet::Splash>();
        ASSERT_NE(splash, nullptr);
    }
};

TEST_F(SplashScene, ResetsThePromotionStateAndStopsBothEmitters) {
    // Values as an earlier run could have left them. Without them the checks below could not tell
    // a reset from a key that was never set.
    h.settings().setString("rulesExitMetaResponce", "<apps/>");
    h.settings().setString("exitImagePath", "/tmp/x.png");
    h.settings().setBool("downloadExitImageComplete", true);
    start();
    EXPECT_EQ(h.settings().getString("rulesExitMetaResponce", ""), "NULL");
    EXPECT_EQ(h.settings().getString("exitImagePath", ""), "NULL");
    EXPECT_FALSE(h.settings().getBool("downloadExitImageComplete", true));
    EXPECT_FALSE(splash->podiumParticle->isEmitting());
    EXPECT_FALSE(splash->candyParticle->isEmitting());
    EXPECT_NE(velvet::Promotion::s_instance, nullptr) << "the feed client was made and asked";
}

TEST_F(SplashScene, TheMainMenuFollowsThreeSecondsAfterCreationThenFadesIn) {
    start();
    // The two steps bracket the switch: nothing at 2.95 s, one switch by 3.05 s. The recorded time
    // may be off by one harness step.
    h.seconds(2.95);
    EXPECT_TRUE(switches.empty());
    h.seconds(0.1);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_NEAR(switches[0], 3.0, vctest::Harness::kStep + 1e-3);
    EXPECT_EQ(runningLayer(h), "MainMenu");
    h.seconds(0.5);
    EXPECT_FALSE(h.runtime().inTransition()) << "the 0.5 s fade is over";
    h.seconds(5);
    EXPECT_EQ(switches.size(), 1u);
}

TEST_F(SplashScene, LoadingTheNextSceneTwiceSwitchesOnce) {
    start();
    h.seconds(0.5);
    splash->loadNextScene();
    splash->loadNextScene();
    // The clock now stands at 1.6 s. The switch came at 1.5 s, one second after the first call,
    // and the second call added none.
    h.seconds(1.1);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_NEAR(switches[0], 1.5, vctest::Harness::kStep + 1e-3);
    h.seconds(3);
    EXPECT_EQ(switches.size(), 1u) << "the 2 s wait finds the switch under way";
}

TEST_F(SplashScene, AFeedAnswerAfterTwoSecondsIsDroppedWithTheClient) {
    const std::string feed =
        "<portrait>http://127.0.0.1:1/p.jpg</portrait><landscape>http://127.0.0.1:1/l.jpg</landscape>"
        "<link>market://details?id=com.example</link>";
    server.setPage("/banner", feed, std::chrono::milliseconds(600));
    velvet::promotionFeeds().banner = server.url("/banner");
    start();
    h.seconds(1);
    ASSERT_TRUE(server.waitForRequests("/banner", 1)) << "the request is out";
    h.seconds(1.1);  // the client is destroyed while the server holds its answer
    // 1200 ms outlasts the server's 600 ms hold, so the late answer has had time to arrive. Both
    // stored keys must still be untouched after it.
    cove::test::pumpFor(h.runtime().mainQueue(), std::chrono::milliseconds(1200));
    h.seconds(3);
    EXPECT_EQ(stored("rulesloadBiggerBannerResponce"), "<unset>");
    EXPECT_EQ(stored("BiggBannerlinkget0"), "<unset>");
    EXPECT_EQ(runningLayer(h), "MainMenu");
}

}  // namespace
