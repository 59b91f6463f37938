#include "engine/net/downloader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/net/transfer_loop.h"
#include "engine/platform/temp_file.h"

namespace cove {
namespace netdetail {

// Shared by the downloader and the results it has posted, so a result that
// runs after the downloader is gone can tell and do nothing, and so a result
// always goes to whichever pair is installed when it runs.
struct DownloadListeners {
    std::atomic<bool> alive{true};
    std::mutex mutex;
    Downloader::SuccessCallback onSuccess;
    Downloader::ErrorCallback onError;

    void deliver(const DownloadTask& task, NetError error, int internalCode, const std::string& message) {
        if (!alive.load()) return;
        // Copied out so a callback may replace the pair, or destroy the downloader, while it runs.
        Downloader::SuccessCallback success;
        Downloader::ErrorCallback failure;
        {
            std::lock_guard lock(mutex);
            success = onSuccess;
            failure = onError;
        }
        if (error == NetError::None) {
            if (success) success(task);
        } else if (failure) {
            failure(task, static_cast<int>(error), internalCode, message);
        }
    }
};

}  // namespace netdetail

namespace {

using netdetail::DownloadListeners;
using netdetail::TransferOutcome;

bool is2xx(long status) { return status >= 200 && status < 300; }

class FileJob final : public netdetail::TransferJob {
public:
    FileJob(DownloadTask task, MainQueue& queue, std::shared_ptr<DownloadListeners> listeners)
        : task_(std::move(task)), queue_(queue), listeners_(std::move(listeners)) {}

    // Also runs for tasks dropped by a shutdown: whatever was written goes.
    ~FileJob() override { discardTemp(); }

    const std::string& url() const override { return task_.url; }

    bool acceptBody(const char* data, std::size_t size, long status) override {
        // An error page is not the file; stop reading it.
        if (!is2xx(status)) return false;
        // The file is opened at the first accepted chunk, so a transfer that is refused or fails
        // before any body creates nothing on disk.
        if (!file_ && !openTemp()) return false;
        if (std::fwrite(data, 1, size, file_) != size) {
            noteFileError("could not write " + tempPath_, errno);
            return false;
        }
        return true;
    }

    // The order matters: commit runs first because it can itself set fileMessage_, which is tested
    // below. When a disk error made acceptBody return false, the loop only knows that the receiver
    // stopped, so the file error recorded here replaces the loop's outcome.
    void finish(TransferOutcome outcome) override {
        if (fileMessage_.empty() && outcome.error == NetError::None) commit();
        discardTemp();

        NetError error = outcome.error;
        int internalCode = outcome.curlCode;
        std::string message = std::move(outcome.message);
        if (!fileMessage_.empty()) {
            error = NetError::File;
            internalCode = fileErrno_;
            message = fileMessage_;
            COVE_WARN("download", "%s", message.c_str());
        } else if (error == NetError::Status) {
            // A 404 thus reaches the error callback as errorCode 1 (Status) with internalCode 404
            // instead of libcurl's code.
            internalCode = static_cast<int>(outcome.status);
        }
        queue_.post([listeners = listeners_, task = task_, error, internalCode, message = std::move(message)] {
            listeners->deliver(task, error, internalCode, message);
        });
    }

private:
    // A fresh name per task that no one can guess, made only where nothing is: two tasks aimed at
    // the same path never share a temporary file (the last one to finish wins the rename), and a
    // link planted beside the target is never written through.
    bool openTemp() {
        const int fd = createTempBeside(task_.localPath, tempPath_);
        file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file_) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            noteFileError("could not create a temporary file beside " + task_.localPath, err);
            return false;
        }
        return true;
    }

    void noteFileError(const std::string& what, int err) {
        fileErrno_ = err;
        fileMessage_ = what + ": " + std::strerror(err);
    }

    void commit() {
        // An empty 2xx body still makes an (empty) file.
        if (!file_ && !openTemp()) return;
        // On the disk before it takes the picture's name, so a power cut never leaves half a file there.
        const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        const int flushErr = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed) {
            noteFileError("could not finish " + tempPath_, flushed ? errno : flushErr);
            return;
        }
        std::error_code ec;
        std::filesystem::rename(tempPath_, task_.localPath, ec);
        if (ec) {
            fileErrno_ = ec.value();
            fileMessage_ = "could not move the download to " + task_.localPath + ": " + ec.message();
            return;
        }
        committed_ = true;
    }

    void discardTemp() {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        if (!committed_ && !tempPath_.empty()) {
            std::error_code ec;
            std::filesystem::remove(tempPath_, ec);
        }
    }

    DownloadTask task_;
    std::string tempPath_;
    MainQueue& queue_;
    std::shared_ptr<DownloadListeners> listeners_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    int fileErrno_ = 0;
    std::string fileMessage_;
};

}  // namespace

Downloader::Config::Config() {
    maxBodyBytes = std::size_t{16} << 20;
    maxParallel = 2;
}

std::chrono::milliseconds Downloader::Config::wholeFileLimit() const {
    const std::size_t rate = slowestAverageBytesPerSecond > 0 ? slowestAverageBytesPerSecond : 1;
    const auto forTheCap =
        connectTimeout + std::chrono::milliseconds(maxBodyBytes / rate * 1000 + maxBodyBytes % rate * 1000 / rate);
    return std::max(requestTimeout, forTheCap);
}

namespace {

NetLimits fileLimits(const Downloader::Config& config) {
    // Copies only the NetLimits part, which is what the loop takes, so the slowest average rate
    // has to be folded into requestTimeout here or it would be lost.
    NetLimits limits = config;
    limits.requestTimeout = config.wholeFileLimit();
    return limits;
}

}  // namespace

Downloader::Downloader(MainQueue& queue, Config config)
    : queue_(queue),
      listeners_(std::make_shared<DownloadListeners>()),
      loop_(std::make_unique<netdetail::TransferLoop>(fileLimits(config), "download")) {}

Downloader::~Downloader() {
    // alive goes first so that results already in the queue turn into no-ops. Resetting the loop
    // then joins the worker, after which no job can post to queue_.
    listeners_->alive.store(false);
    loop_.reset();
}

DownloadTask Downloader::createDownloadFileTask(const std::string& url, const std::string& localPath,
                                                const std::string& identifier) {
    DownloadTask task{url, localPath, identifier};
    loop_->submit(std::make_unique<FileJob>(task, queue_, listeners_));
    return task;
}

bool Downloader::workerRunning() const { return loop_->running(); }

void Downloader::setCallbacks(SuccessCallback onSuccess, ErrorCallback onError) {
    std::lock_guard lock(listeners_->mutex);
    listeners_->onSuccess = std::move(onSuccess);
    listeners_->onError = std::move(onError);
}

}  // namespace cove
