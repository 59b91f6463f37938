#include "game/promotion/promotion.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "engine/core/log.h"
#include "engine/render/image_bound.h"
#include "game/app/build_settings.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "Promotion";
constexpr const char* kRequestTag = "Get Response";
constexpr std::chrono::milliseconds kConnectTimeout{4000};
constexpr std::size_t kMoreAppPictures = 11;
constexpr const char* kExitSheetFile = "exitImageSheet.png";

// Feed text is what the answer holds up to its first zero byte.
std::string feedText(const cove::HttpResponse& response) {
    return std::string(response.body.c_str());
}

// The one key each batch stores a picture's path under.
std::string bannerPathKey(std::size_t n) { return "ImagePath" + std::string("gameName") + std::to_string(n) + ".png"; }
std::string moreAppPathKey(std::size_t n) { return "ImagePath" + std::string("moregameName") + std::to_string(n) + ".jpg"; }
}  // namespace

bool isShowablePicture(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    // A download is outside input: its header must pass the same size bound as every picture
    // before anything decodes it.
    if (!cove::pictureWithinBound(path, path)) return false;
    SDL_Surface* picture = IMG_Load(path.c_str());
    if (!picture) {
        COVE_WARN(kTag, "%s is not a picture; keeping the layout's own", path.c_str());
        return false;
    }
    SDL_FreeSurface(picture);
    return true;
}

PromotionFeeds& promotionFeeds() {
    static PromotionFeeds feeds{kBannerFeedAddress, kMoreAppsFeedAddress, ""};
    return feeds;
}

void startPromotionFeeds() {
    const PromotionFeeds& feeds = promotionFeeds();
    if (feeds.banner.empty() && feeds.moreApps.empty() && feeds.exit.empty()) return;
    Promotion* client = Promotion::instance();
    if (!feeds.banner.empty()) client->callForLinks();
    if (!feeds.moreApps.empty()) client->callforMoreApps();
    client->callForExitApps();
}

Promotion* Promotion::s_instance = nullptr;

Promotion::Promotion()
    : downloader(std::make_shared<cove::Downloader>(runtime().mainQueue())),
      exitDownloader(std::make_shared<cove::Downloader>(runtime().mainQueue())),
      alive_(std::make_shared<bool>(true)) {}

Promotion::~Promotion() {
    *alive_ = false;
    if (s_instance == this) s_instance = nullptr;
}

Promotion* Promotion::instance() {
    if (!s_instance) s_instance = new Promotion();
    return s_instance;
}

void Promotion::dropInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void Promotion::sendFeedRequest(const std::string& address, Handler handler, bool banner) {
    cove::HttpClient& client = cove::HttpClient::shared(runtime().mainQueue());
    std::weak_ptr<bool> alive = alive_;
    if (banner) ++bannerRequests_;
    client.get(address, kRequestTag, [this, alive, handler, banner, &client](const cove::HttpResponse& response) {
        if (alive.expired()) return;
        (this->*handler)(&client, response);
        if (banner) {
            --bannerRequests_;
            bannerStepDone();
        }
    });
    client.setConnectTimeout(kConnectTimeout);
}

void Promotion::callForLinks() {
    COVE_LOG(kTag, "11.1");
    if (settings().getBool("downloadBigBanner", false)) return;
    sendFeedRequest(promotionFeeds().banner, &Promotion::onHttpRequestCompletedBigBanner, true);
}

void Promotion::callforMoreApps() {
    COVE_LOG(kTag, "11.2");
    if (settings().getBool("downloadmoreapps", false)) return;
    sendFeedRequest(promotionFeeds().moreApps, &Promotion::onHttpRequestCompletedMoreApps, false);
}

void Promotion::callForExitApps() {
    if (promotionFeeds().exit.empty()) return;
    COVE_LOG(kTag, "11.3");
    sendFeedRequest(promotionFeeds().exit, &Promotion::onHttpRequestCompletedExitMeta, false);
}

void Promotion::onHttpRequestCompletedBigBanner(cove::HttpClient*, const cove::HttpResponse& response) {
    COVE_LOG(kTag, "p 1");
    const std::string text = feedText(response);
    if (!response.succeeded || text.empty()) {
        COVE_LOG(kTag, "p 2");
        return;
    }
    // One durable commit for the answer's settings keeps the main loop's share small.
    std::optional<cove::SettingsStore::Batch> batch(std::in_place, settings());
    settings().setString("rulesloadBiggerBannerResponce", text);
    const std::string feed = settings().getString("rulesloadBiggerBannerResponce", "");
    bannerPortraitUrls = getData(feed, "portrait");
    bannerLandscapeUrls = getData(feed, "landscape");
    bannerLinks = getData(feed, "link");
    bannerShowAd = getData(feed, "showAd");
    if (bannerPortraitUrls.empty() || bannerLandscapeUrls.empty() || bannerLinks.empty()) {
        COVE_LOG(kTag, "p 3");
        return;
    }
    settings().setString("BiggBannerlinkget" + std::to_string(0), bannerLinks[0]);
    settings().setBool("downloadBigBanner", false);
    batch.reset();
    downloadImageFromUrlForNewClient({bannerPortraitUrls[0], bannerLandscapeUrls[0]}, {"gameName0.jpg", "gameName1.jpg"},
                                     "portrait1");
}

void Promotion::onHttpRequestCompletedMoreApps(cove::HttpClient*, const cove::HttpResponse& response) {
    COVE_LOG(kTag, "p 4");
    const std::string text = feedText(response);
    if (!response.succeeded || text.empty()) {
        COVE_LOG(kTag, "p 5");
        return;
    }
    std::optional<cove::SettingsStore::Batch> batch(std::in_place, settings());
    settings().setString("rulesloadMoreAppResponce", text);
    const std::string feed = settings().getString("rulesloadMoreAppResponce", "");
    moreAppNames = getData(feed, "name");
    moreAppImageUrls = getData(feed, "image");
    moreAppLinks = getData(feed, "link");
    moreAppShowAd = getData(feed, "showAd");
    if (moreAppNames.empty() || moreAppImageUrls.empty() || moreAppLinks.empty()) {
        COVE_LOG(kTag, "p 6");
        return;
    }
    // A short feed keeps what it has: a name without a link stores no link, and only the pictures
    // that are listed are fetched.
    for (std::size_t n = 0; n < moreAppNames.size(); ++n) {
        settings().setString("moregameName" + std::to_string(n), moreAppNames[n]);
        if (n < moreAppLinks.size()) settings().setString("moregamelinkget" + std::to_string(n), moreAppLinks[n]);
    }
    std::vector<std::string> addresses, names;
    for (std::size_t n = 0; n < std::min(kMoreAppPictures, moreAppImageUrls.size()); ++n) {
        addresses.push_back(moreAppImageUrls[n]);
        names.push_back("moregameName" + std::to_string(n) + ".jpg");
    }
    settings().setBool("downloadmoreapps", false);
    batch.reset();
    downloadImageMoreAppFromUrl(addresses, names, "moreappsimages");
}

void Promotion::onHttpRequestCompletedExitMeta(cove::HttpClient*, const cove::HttpResponse& response) {
    const std::string text = feedText(response);
    if (!response.succeeded || text.empty()) {
        COVE_LOG(kTag, "p 20");
        return;
    }
    settings().setString("rulesExitMetaResponce", text);
    std::vector<std::string> sheets = getData(text, "img");
    if (sheets.empty()) {
        COVE_LOG(kTag, "p 21");
        return;
    }
    exitResponse_ = response;
    exitResponse_.body.clear();
    const std::string path = runtime().services().writableDir + kExitSheetFile;
    std::weak_ptr<bool> alive = alive_;
    exitDownloader->setCallbacks(
        [this, alive, path](const cove::DownloadTask&) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 22");
            settings().setString("exitImagePath", path);
            settings().setBool("downloadExitImageComplete", true);
            exitImageReady = true;
            flushExitWaiters();
        },
        [](const cove::DownloadTask&, int, int, const std::string& message) {
            COVE_LOG(kTag, "p 23 %s", message.c_str());
        });
    exitDownloader->createDownloadFileTask(sheets[0], path);
}

std::vector<std::string> Promotion::getData(const std::string& text, const std::string& tag) {
    std::vector<std::string> values;
    const std::string open = "<" + tag;
    const std::string close = "</" + tag;
    std::size_t pos = 0;
    for (;;) {
        std::size_t mark = text.find(open, pos);
        if (mark == std::string::npos) break;
        std::size_t gt = text.find('>', mark + open.size());
        if (gt == std::string::npos) break;
        std::size_t start = gt + 1;
        std::size_t end = text.find(close, start);
        if (end == std::string::npos) break;
        values.push_back(text.substr(start, end - start));
        pos = end;
    }
    return values;
}

void Promotion::startBatch(const std::vector<std::string>& addresses, const std::vector<std::string>& fileNames,
                           bool banner) {
    if (!downloader) return;
    const std::string dir = runtime().services().writableDir;
    const std::size_t count = std::min(addresses.size(), fileNames.size());
    std::vector<std::string> paths;
    {
        // Every path is stored, and committed, before the first task may fetch a byte.
        cove::SettingsStore::Batch batch(settings());
        for (std::size_t n = 0; n < count; ++n) {
            paths.push_back(dir + fileNames[n]);
            settings().setString(banner ? bannerPathKey(n) : moreAppPathKey(n), paths.back());
        }
    }
    for (std::size_t n = 0; n < count; ++n) {
        if (banner) bannerPending_.push_back(paths[n]);
        downloader->createDownloadFileTask(addresses[n], paths[n]);
    }
    std::weak_ptr<bool> alive = alive_;
    const char* flag = banner ? "downloadBigBanner" : "downloadmoreapps";
    downloader->setCallbacks(
        [this, alive, flag](const cove::DownloadTask& task) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 10");
            ++finishedTaskCount;
            settings().setBool(flag, true);
            taskFinished(task);
        },
        [this, alive](const cove::DownloadTask& task, int, int, const std::string& message) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 11 %s", message.c_str());
            ++finishedTaskCount;
            applyErrorRule();
            taskFinished(task);
        });
}

void Promotion::downloadImageFromUrlForNewClient(const std::vector<std::string>& addresses,
                                                 const std::vector<std::string>& fileNames, const std::string& label) {
    COVE_LOG(kTag, "p 7 %s", label.c_str());
    startBatch(addresses, fileNames, true);
}

void Promotion::downloadImageMoreAppFromUrl(const std::vector<std::string>& addresses,
                                            const std::vector<std::string>& fileNames, const std::string& label) {
    COVE_LOG(kTag, "p 8 %s", label.c_str());
    startBatch(addresses, fileNames, false);
}

void Promotion::applyErrorRule() {
    if (finishedTaskCount == 1) {
        settings().setString("rulesloadBiggerBannerResponce", "NULL");
        settings().setBool("downloadBigBanner", false);
    } else if (finishedTaskCount == 2) {
        settings().setString("rulesloadMoreAppResponce", "NULL");
        settings().setBool("downloadmoreapps", false);
    }
}

void Promotion::taskFinished(const cove::DownloadTask& task) {
    auto it = std::find(bannerPending_.begin(), bannerPending_.end(), task.localPath);
    if (it == bannerPending_.end()) return;
    bannerPending_.erase(it);
    bannerStepDone();
}

void Promotion::whenExitImageReady(ExitBuild build) {
    if (!exitImageReady) {
        exitWaiters_.push_back(std::move(build));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    cove::HttpResponse response = exitResponse_;
    runtime().mainQueue().post([alive, response, build = std::move(build)] {
        if (!alive.expired()) build(response);
    });
}

void Promotion::whenBannerDownloadsFinish(std::function<void()> done) {
    if (!bannerBusy()) {
        done();
        return;
    }
    bannerWaiters_.push_back(std::move(done));
}

void Promotion::flushExitWaiters() {
    std::vector<ExitBuild> waiting;
    waiting.swap(exitWaiters_);
    for (ExitBuild& build : waiting) build(exitResponse_);
}

void Promotion::bannerStepDone() {
    if (bannerBusy()) return;
    std::vector<std::function<void()>> waiting;
    waiting.swap(bannerWaiters_);
    for (auto& done : waiting) done();
}

}  // namespace velvet
