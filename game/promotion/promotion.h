#pragma once
// The cross-promotion client: fetches the banner, more-apps and exit feeds,
// keeps what they say in the settings store and downloads their pictures.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/downloader.h"
#include "engine/net/http_client.h"

namespace velvet {

/// Where the three promotion feeds live. Starts from the build settings (all empty: promotion
/// off); the command line may set them for a run. Every address has passed the address check.
struct PromotionFeeds {
    std::string banner;
    std::string moreApps;
    std::string exit;
};
/// The feed addresses this process uses.
PromotionFeeds& promotionFeeds();

/// At launch: asks for every feed that has an address. With none (this build's own settings)
/// nothing is made and nothing is sent.
void startPromotionFeeds();

/// True when `path` names a file that decodes as a picture: downloaded art is shown only then.
bool isShowablePicture(const std::string& path);

/// The one promotion client of the process (`Promotion::s_instance`), made on first use by the
/// code that needs it and never destroyed while the game runs. Everything runs on the main
/// loop; the network work happens on the engine's workers.
class Promotion {
public:
    /// The client, null until a caller makes one.
    static Promotion* s_instance;
    /// Makes the downloader on the running runtime's main queue.
    Promotion();
    ~Promotion();
    Promotion(const Promotion&) = delete;
    Promotion& operator=(const Promotion&) = delete;

    /// The shared client, made when it does not exist yet.
    static Promotion* instance();
    /// Frees the shared client: for hosts that take their runtime down (tests, the end of a run).
    static void dropInstance();

    /// Asks for the banner feed unless "downloadBigBanner" says its pictures are in hand.
    void callForLinks();
    /// Asks for the more-apps feed unless "downloadmoreapps" says its pictures are in hand.
    void callforMoreApps();
    /// Asks for the exit dialog's promoted-app feed and, with it, the sheet of their icons.
    void callForExitApps();

    /// Banner feed answer: stores the text and the link and starts the banner pictures.
    void onHttpRequestCompletedBigBanner(cove::HttpClient* client, const cove::HttpResponse& response);
    /// More-apps feed answer: stores names and links and starts the eleven pictures.
    void onHttpRequestCompletedMoreApps(cove::HttpClient* client, const cove::HttpResponse& response);
    /// Exit feed answer: stores the text and starts the sheet download.
    void onHttpRequestCompletedExitMeta(cove::HttpClient* client, const cove::HttpResponse& response);

    /// Every value of the elements whose opening mark starts with "<" + `tag`, in order, up to the
    /// first element that is not closed.
    static std::vector<std::string> getData(const std::string& text, const std::string& tag);

    /// Starts the banner batch: the files land in the writable folder and their paths are stored.
    void downloadImageFromUrlForNewClient(const std::vector<std::string>& addresses,
                                          const std::vector<std::string>& fileNames, const std::string& label);
    /// Starts the more-apps batch, in the same way.
    void downloadImageMoreAppFromUrl(const std::vector<std::string>& addresses,
                                     const std::vector<std::string>& fileNames, const std::string& label);

    /// How a dialog waiting for the exit sheet is built: with the exit feed's answer.
    using ExitBuild = std::function<void(const cove::HttpResponse&)>;
    /// Runs `build` once the exit sheet of this launch is in place (on the next main-loop turn when
    /// it already is). A build that never comes is the caller's to replace.
    void whenExitImageReady(ExitBuild build);
    /// Runs `done` once the banner feed and pictures asked for in this launch have all arrived or
    /// failed; at once when nothing is under way.
    void whenBannerDownloadsFinish(std::function<void()> done);
    /// True while a banner feed request or banner picture of this launch is still under way.
    bool bannerBusy() const { return bannerRequests_ > 0 || !bannerPending_.empty(); }

    std::shared_ptr<cove::Downloader> downloader;
    int finishedTaskCount = 0;
    std::vector<std::string> bannerPortraitUrls;
    std::vector<std::string> bannerLandscapeUrls;
    std::vector<std::string> bannerLinks;
    std::vector<std::string> bannerShowAd;
    std::vector<std::string> moreAppNames;
    std::vector<std::string> moreAppImageUrls;
    std::vector<std::string> moreAppLinks;
    std::vector<std::string> moreAppShowAd;

    /// The exit sheet has its own downloader so that its outcome never touches the banner flags.
    std::shared_ptr<cove::Downloader> exitDownloader;
    /// The exit sheet of this launch is on disk and its path stored.
    bool exitImageReady = false;

private:
    using Handler = void (Promotion::*)(cove::HttpClient*, const cove::HttpResponse&);
    void sendFeedRequest(const std::string& address, Handler handler, bool banner);
    void startBatch(const std::vector<std::string>& addresses, const std::vector<std::string>& fileNames, bool banner);
    void applyErrorRule();
    void taskFinished(const cove::DownloadTask& task);
    void bannerStepDone();
    void flushExitWaiters();

    std::vector<ExitBuild> exitWaiters_;
    std::vector<std::function<void()>> bannerWaiters_;
    std::vector<std::string> bannerPending_;
    int bannerRequests_ = 0;
    cove::HttpResponse exitResponse_;
    std::shared_ptr<bool> alive_;
};

}  // namespace velvet
