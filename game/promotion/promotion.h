#pragma once
// The cross-promotion client: fetches the banner, more-apps and exit feeds,
// keeps what they say in the settings store and downloads their pictures.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

/// True when `path` names a file that decodes as a picture at least `minWidth` x `minHeight`
/// pixels: downloaded art is shown only then. A picture that is too small is logged.
bool isShowablePicture(const std::string& path, int minWidth = 0, int minHeight = 0);

/// Longest feed text the game reads: what the HTTP client accepts as a feed's answer.
inline constexpr std::size_t kMaxFeedBytes = std::size_t{1} << 20;

/// How many more-apps entries the game uses: it fetches a picture for each, and stores the name
/// and link of these only.
inline constexpr std::size_t kMoreAppEntries = 11;

/// The exit dialog's promoted apps as the exit feed ("<ids>A,B,C,D</ids><img>U</img>") gives them.
struct ExitFeed {
    /// The feed cut at each ",": the pieces in order, the rest of the text after the last one;
    /// pieces past the ninth are dropped.
    std::array<std::string, 9> fields;
    /// The package ids of the sheet's four cells: top-left, top-right, bottom-left, bottom-right.
    std::array<std::string, 4> appIds;
    /// The sheet's address (empty when the feed names none).
    std::string imageUrl;
};

/// Reads the exit feed. The work is linear in the feed's length: each character is looked at a
/// bounded number of times. When `examined` is given, the characters looked at are added to it.
ExitFeed readExitFeed(std::string_view feed, std::size_t* examined = nullptr);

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

    /// Runs `done` once the exit feed and sheet asked for in this launch are stored, so that a
    /// dialog made before can offer them. Dropped without a call when nothing is under way or the
    /// sheet does not arrive.
    void whenExitImageReady(std::function<void()> done);
    /// True while an exit feed request or its sheet of this launch is still under way.
    bool exitBusy() const { return exitBusy_; }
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
    /// Which batch a picture belongs to, told from its task's local path.
    enum class Batch { Banner, MoreApps };
    void sendFeedRequest(const std::string& address, Handler handler, bool banner);
    void startBatch(const std::vector<std::string>& addresses, const std::vector<std::string>& fileNames, Batch batch);
    void installCallbacks();
    void applyErrorRule();
    void taskFinished(const cove::DownloadTask& task);
    void bannerStepDone();
    void exitDone(bool stored);

    std::vector<std::function<void()>> exitWaiters_;
    std::vector<std::function<void()>> bannerWaiters_;
    std::vector<std::string> bannerPending_;
    /// The batch of every local path a task was started for in this launch.
    std::vector<std::pair<std::string, Batch>> batchOfPath_;
    int bannerRequests_ = 0;
    bool exitBusy_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace velvet
