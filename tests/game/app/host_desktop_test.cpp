#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/app/host_desktop.h"
#include "game/app/root.h"
#include "game/app/shell_hooks.h"

namespace {

using velvet::DesktopHost;
using velvet::HostCall;

// Each test installs its own host through the shell's hooks, which leave the default in place afterwards.
class HostDesktop : public ::testing::Test {};

TEST_F(HostDesktop, RootCallsAreRecordedInOrderAndObserved) {
    DesktopHost host;
    struct Seen {
        HostCall call;
        std::size_t recordedSoFar;
    };
    std::vector<Seen> seen;
    host.setObserver([&](const std::string& method, const std::string& arg) {
        // The observer may look back at the host: the call is already recorded and no lock is held.
        seen.push_back({{method, arg}, host.calls().size()});
    });
    velvet::ShellHooks hooks({.host = &host});

    velvet::Root root;
    root.loadAds(velvet::kInterstitialAd);
    root.showAds(velvet::kInterstitialAd);

    const std::vector<HostCall> expected = {{"getUniqueID", ""}, {"loadAd", "2"}, {"showAd", "2"}};
    EXPECT_EQ(host.calls(), expected);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].call, expected[i]) << i;
        EXPECT_EQ(seen[i].recordedSoFar, i + 1) << i;
    }
    EXPECT_EQ(root.uniqueId, DesktopHost::kDesktopUniqueId);
}

TEST_F(HostDesktop, MethodsTheActivityLacksAreNeitherRecordedNorObserved) {
    DesktopHost host("desk-7");
    int observed = 0;
    host.setObserver([&](const std::string&, const std::string&) { ++observed; });

    // Name and signature must both match: an unknown name, a known name with another signature,
    // and a string method called as an int one are refused alike.
    EXPECT_FALSE(host.callIntMethod("vibrate", "(I)V", 1));
    EXPECT_FALSE(host.callIntMethod("loadAd", "(J)V", 1));
    EXPECT_FALSE(host.callIntMethod("getUniqueID", "(I)V", 1));
    EXPECT_EQ(host.callStringMethod("getUniqueID", "()I"), std::nullopt);
    EXPECT_EQ(host.callStringMethod("loadAd", "()Ljava/lang/String;"), std::nullopt);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(observed, 0);

    // The real ones still answer afterwards, with the id the host was given.
    EXPECT_TRUE(host.callIntMethod("hideAd", "(I)V", velvet::kBannerAd));
    EXPECT_EQ(host.callStringMethod("getUniqueID", "()Ljava/lang/String;"), "desk-7");
    EXPECT_EQ(host.calls(), (std::vector<HostCall>{{"hideAd", "1"}, {"getUniqueID", ""}}));
    EXPECT_EQ(observed, 2);
}

TEST_F(HostDesktop, RootFallsBackToTheSharedDesktopHost) {
    DesktopHost other;
    {
        velvet::ShellHooks outer({.host = &other});
        EXPECT_EQ(&velvet::hostBridge(), &other);
        {
            // Hooks that install no host leave the one there; hooks that do put it back when they go.
            DesktopHost inner;
            velvet::ShellHooks none({});
            EXPECT_EQ(&velvet::hostBridge(), &other);
            velvet::ShellHooks over({.host = &inner});
            EXPECT_EQ(&velvet::hostBridge(), &inner);
        }
        EXPECT_EQ(&velvet::hostBridge(), &other);
    }
    ASSERT_EQ(&velvet::hostBridge(), &velvet::desktopHost());

    velvet::desktopHost().clear();
    velvet::Root root;
    root.hideAds(velvet::kBannerAd);
    EXPECT_EQ(root.uniqueId, DesktopHost::kDesktopUniqueId);
    EXPECT_EQ(velvet::desktopHost().calls(), (std::vector<HostCall>{{"getUniqueID", ""}, {"hideAd", "1"}}));
    EXPECT_TRUE(other.calls().empty());
}

}  // namespace
