#pragma once
// Background file downloads that land whole or not at all.

#include <functional>
#include <memory>
#include <string>

#include "engine/net/net_types.h"

namespace cove {

class MainQueue;
namespace netdetail {
class TransferLoop;
struct DownloadListeners;
}  // namespace netdetail

/// One file to fetch: where from, where to, and the caller's own label.
struct DownloadTask {
    /// Address to fetch (http or https).
    std::string url;
    /// Final path of the file; written only once the whole body has arrived.
    std::string localPath;
    /// Free-form label handed back in the callbacks.
    std::string identifier;
};

/// Fetches files on a worker thread and reports each one through a shared callback pair on a MainQueue.
/// The body goes to a temporary file beside the target and is renamed into place after a complete 2xx
/// transfer, so a failed download never leaves a partial file at the final path.
class Downloader {
public:
    /// Limits for file transfers: the client's defaults with a 16 MiB cap and two files at a time.
    /// A file is stopped by the low-speed limit when its link stalls, not by the clock while it
    /// moves: the whole-request limit is raised to fit a file of the full cap arriving at the
    /// slowest average rate below.
    struct Config : NetLimits {
        /// Applies the file defaults on top of the shared ones.
        Config();
        /// The slowest average rate (bytes a second) at which a file of the full cap still completes.
        std::size_t slowestAverageBytesPerSecond = 16 * 1024;
        /// The whole-request limit actually applied: requestTimeout, or more when the cap needs it.
        std::chrono::milliseconds wholeFileLimit() const;
    };
    /// Called on the main loop when a file is in place.
    using SuccessCallback = std::function<void(const DownloadTask&)>;
    /// Called on the main loop when a task failed: `errorCode` is a NetError value; `internalCode` is
    /// the HTTP status for Status, errno for File, and libcurl's result code otherwise.
    using ErrorCallback =
        std::function<void(const DownloadTask&, int errorCode, int internalCode, const std::string& message)>;

    /// A downloader with no worker yet: the first task loads the transfer library and starts it.
    /// `queue` must outlive the downloader.
    explicit Downloader(MainQueue& queue, Config config = Config());
    /// Stops at once; pending and running tasks are dropped without callbacks and leave no files.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    /// Queues a download of `url` to `localPath` and returns the task as it will be reported.
    DownloadTask createDownloadFileTask(const std::string& url, const std::string& localPath,
                                        const std::string& identifier = "");
    /// Replaces both callbacks at once; results not yet delivered go to the new pair (an empty one is skipped).
    void setCallbacks(SuccessCallback onSuccess, ErrorCallback onError);
    /// True once a task has started the worker thread; false while none was queued, and when the
    /// transfer library could not be loaded.
    bool workerRunning() const;

private:
    MainQueue& queue_;
    std::shared_ptr<netdetail::DownloadListeners> listeners_;
    std::unique_ptr<netdetail::TransferLoop> loop_;
};

}  // namespace cove
