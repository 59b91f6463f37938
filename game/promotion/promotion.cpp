#include "game/promotion/promotion.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "engine/core/log.h"
#include "engine/platform/address.h"
#include "engine/render/texture_cache.h"
#include "game/app/build_settings.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "Promotion";
constexpr const char* kRequestTag = "Get Response";
constexpr std::chrono::milliseconds kConnectTimeout{4000};
constexpr const char* kExitSheetFile = "exitImageSheet.png";

// Feed text is what the answer holds up to its first zero byte.
std::string feedText(const cove::HttpResponse& response) { return std::string(response.body.c_str()); }

// The one key each batch stores a picture's path under.
std::string bannerPathKey(std::size_t n) { return "ImagePath" + std::string("gameName") + std::to_string(n) + ".png"; }
std::string moreAppPathKey(const std::string& fileName) { return "ImagePath" + fileName; }

// A picture address from a feed goes to the downloader only when it passes the address check.
bool fetchable(const std::string& address) {
    if (cove::isFetchableAddress(address)) return true;
    COVE_WARN(kTag,
              "a feed names the picture address '%.80s', which is no http or https address with a host; "
              "not fetched",
              address.c_str());
    return false;
}
}  // namespace

bool isShowablePicture(const std::string& path, int minWidth, int minHeight) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    // A download is outside input: its header must pass the same size bound as every picture
    // before anything decodes it (a refusal is logged there), and it is decoded as every picture is.
    const cove::PictureFileCheck file = cove::TextureCache::checkFile(path);
    if (!file.withinBound) return false;
    if (!file.size) {
        COVE_WARN(kTag, "%s is not a picture; keeping the layout's own", path.c_str());
        return false;
    }
    const int width = static_cast<int>(file.size->width), height = static_cast<int>(file.size->height);
    if (width < minWidth || height < minHeight) {
        COVE_WARN(kTag, "%s is %d x %d, smaller than the %d x %d it must fill; not shown", path.c_str(), width, height,
                  minWidth, minHeight);
        return false;
    }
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
    if (promotionFeeds().banner.empty()) return;  // no feed in this build or run: nothing to ask
    if (settings().getBool("downloadBigBanner", false)) return;
    sendFeedRequest(promotionFeeds().banner, &Promotion::onHttpRequestCompletedBigBanner, true);
}

void Promotion::callforMoreApps() {
    COVE_LOG(kTag, "11.2");
    if (promotionFeeds().moreApps.empty()) return;
    if (settings().getBool("downloadmoreapps", false)) return;
    sendFeedRequest(promotionFeeds().moreApps, &Promotion::onHttpRequestCompletedMoreApps, false);
}

void Promotion::callForExitApps() {
    if (promotionFeeds().exit.empty()) return;
    COVE_LOG(kTag, "11.3");
    exitBusy_ = true;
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
    if (bannerPortraitUrls.empty() || bannerLandscapeUrls.empty() || bannerLinks.empty() ||
        !fetchable(bannerPortraitUrls[0]) || !fetchable(bannerLandscapeUrls[0])) {
        COVE_LOG(kTag, "p 3");
        return;
    }
    settings().setString("BiggBannerlinkget" + std::to_string(0), bannerLinks[0]);
    settings().setBool("downloadBigBanner", false);
    batch.reset();
    downloadImageFromUrlForNewClient({bannerPortraitUrls[0], bannerLandscapeUrls[0]},
                                     {"gameName0.jpg", "gameName1.jpg"}, "portrait1");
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
    // Only the entries the game fetches pictures for are stored: a feed cannot grow the store
    // without bound. A short feed keeps what it has (a name without a link stores no link), and a
    // picture is fetched only when the feed lists it and its address passes the check.
    std::vector<std::string> addresses, names;
    for (std::size_t n = 0; n < std::min(kMoreAppEntries, moreAppNames.size()); ++n) {
        settings().setString("moregameName" + std::to_string(n), moreAppNames[n]);
        if (n < moreAppLinks.size()) settings().setString("moregamelinkget" + std::to_string(n), moreAppLinks[n]);
    }
    for (std::size_t n = 0; n < std::min(kMoreAppEntries, moreAppImageUrls.size()); ++n) {
        if (!fetchable(moreAppImageUrls[n])) continue;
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
        exitDone(false);
        return;
    }
    std::vector<std::string> sheets = getData(text, "img");
    if (sheets.empty() || !fetchable(sheets[0])) {
        // Nothing to pair the apps with: the text is kept, the sheet of an earlier answer is not
        // replaced.
        settings().setString("rulesExitMetaResponce", text);
        COVE_LOG(kTag, "p 21");
        exitDone(false);
        return;
    }
    const std::string path = runtime().services().writableDir + kExitSheetFile;
    std::weak_ptr<bool> alive = alive_;
    exitDownloader->setCallbacks(
        [this, alive, path, text](const cove::DownloadTask&) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 22");
            // The apps and their sheet land together: a dialog reading the store between the feed
            // and its sheet keeps the earlier pair.
            {
                cove::SettingsStore::Batch batch(settings());
                settings().setString("rulesExitMetaResponce", text);
                settings().setString("exitImagePath", path);
            }
            settings().setBool("downloadExitImageComplete", true);
            exitImageReady = true;
            exitDone(true);
        },
        [this, alive](const cove::DownloadTask&, int, int, const std::string& message) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 23 %s", message.c_str());
            exitDone(false);
        });
    exitDownloader->createDownloadFileTask(sheets[0], path);
}

namespace {
// A text cut at every `separator`: the first and the last piece before a separator, how many
// there were, and the rest after the last separator. Walks the text once, from the front.
struct Cut {
    std::string_view first;
    std::string_view last;
    std::size_t pieces = 0;
    std::string_view rest;
};
Cut cutAt(std::string_view text, std::string_view separator, std::size_t& examined) {
    Cut cut;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) break;
        examined += at + separator.size() - from;
        const std::string_view piece = text.substr(from, at - from);
        if (cut.pieces++ == 0) cut.first = piece;
        cut.last = piece;
        from = at + separator.size();
    }
    examined += text.size() - from;
    cut.rest = text.substr(from);
    return cut;
}
}  // namespace

ExitFeed readExitFeed(std::string_view feed, std::size_t* examined) {
    std::size_t work = 0;
    ExitFeed out;
    // The comma pieces fill the table, the rest of the text after the last one with them; once the
    // table is full the rest is never looked at.
    std::size_t from = 0;
    for (std::string& field : out.fields) {
        const std::size_t at = feed.find(',', from);
        const std::size_t end = at == std::string_view::npos ? feed.size() : at;
        work += end - from + 1;
        field = feed.substr(from, end - from);
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    out.appIds[0] = cutAt(out.fields[0], "<ids>", work).rest;
    out.appIds[1] = out.fields[1];
    out.appIds[2] = out.fields[2];
    const Cut ids = cutAt(out.fields[3], "</ids>", work);
    out.appIds[3] = ids.first;
    out.fields[3] = std::string(cutAt(ids.rest, "<img>", work).rest);
    const Cut image = cutAt(out.fields[3], "</img>", work);
    if (image.pieces > 0) out.imageUrl = image.last;
    for (const std::string& field : out.fields) work += field.size();
    if (examined) *examined += work;
    return out;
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
                           Batch batch) {
    if (!downloader) return;
    const std::string dir = runtime().services().writableDir;
    const std::size_t count = std::min(addresses.size(), fileNames.size());
    std::vector<std::string> paths;
    {
        // Every path is stored, and committed, before the first task may fetch a byte.
        cove::SettingsStore::Batch commit(settings());
        for (std::size_t n = 0; n < count; ++n) {
            paths.push_back(dir + fileNames[n]);
            settings().setString(batch == Batch::Banner ? bannerPathKey(n) : moreAppPathKey(fileNames[n]),
                                 paths.back());
        }
    }
    for (std::size_t n = 0; n < count; ++n) {
        auto known = std::find_if(batchOfPath_.begin(), batchOfPath_.end(),
                                  [&](const auto& entry) { return entry.first == paths[n]; });
        if (known == batchOfPath_.end())
            batchOfPath_.emplace_back(paths[n], batch);
        else
            known->second = batch;
        if (batch == Batch::Banner) bannerPending_.push_back(paths[n]);
        downloader->createDownloadFileTask(addresses[n], paths[n]);
    }
    installCallbacks();
}

void Promotion::installCallbacks() {
    // The downloader keeps one pair of callbacks for all its tasks, and each batch start installs
    // it again; the pair tells the batches apart by the task's own local path, so a later batch
    // never takes over an earlier one's pictures.
    std::weak_ptr<bool> alive = alive_;
    downloader->setCallbacks(
        [this, alive](const cove::DownloadTask& task) {
            if (alive.expired()) return;
            COVE_LOG(kTag, "p 10");
            ++finishedTaskCount;
            auto entry = std::find_if(batchOfPath_.begin(), batchOfPath_.end(),
                                      [&](const auto& e) { return e.first == task.localPath; });
            if (entry != batchOfPath_.end())
                settings().setBool(entry->second == Batch::Banner ? "downloadBigBanner" : "downloadmoreapps", true);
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
    startBatch(addresses, fileNames, Batch::Banner);
}

void Promotion::downloadImageMoreAppFromUrl(const std::vector<std::string>& addresses,
                                            const std::vector<std::string>& fileNames, const std::string& label) {
    COVE_LOG(kTag, "p 8 %s", label.c_str());
    startBatch(addresses, fileNames, Batch::MoreApps);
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

void Promotion::whenExitImageReady(std::function<void()> done) {
    if (exitBusy_) exitWaiters_.push_back(std::move(done));
}

void Promotion::whenBannerDownloadsFinish(std::function<void()> done) {
    if (!bannerBusy()) {
        done();
        return;
    }
    bannerWaiters_.push_back(std::move(done));
}

void Promotion::exitDone(bool stored) {
    exitBusy_ = false;
    std::vector<std::function<void()>> waiting;
    waiting.swap(exitWaiters_);
    if (stored)
        for (auto& done : waiting) done();
}

void Promotion::bannerStepDone() {
    if (bannerBusy()) return;
    std::vector<std::function<void()>> waiting;
    waiting.swap(bannerWaiters_);
    for (auto& done : waiting) done();
}

}  // namespace velvet
