#pragma once
// Root: the game's door to the host activity, which owns the ads and the device id.

#include <string>

namespace velvet {

/// Ad kind: the banner.
inline constexpr int kBannerAd = 1;
/// Ad kind: the full-screen interstitial.
inline constexpr int kInterstitialAd = 2;

/// Talks to the host activity through the installed HostBridge. Callers make the shared one on first use
/// (`if (!Root::RootObject) Root::RootObject = new Root();`); it is never destroyed.
class Root {
public:
    /// The process-wide root; null until someone first needs it.
    static Root* RootObject;

    /// Asks the host for its unique id ("getUniqueID"); uniqueId keeps its start value when there is no answer.
    Root();

    /// Asks the host to load an ad of the given kind ("loadAd").
    void loadAds(int kind);
    /// Asks the host to show an ad of the given kind ("showAd").
    void showAds(int kind);
    /// Asks the host to hide an ad of the given kind ("hideAd").
    void hideAds(int kind);

    /// The host's unique id for this device; "1234567890" until the host answers.
    std::string uniqueId = "1234567890";
};

}  // namespace velvet
