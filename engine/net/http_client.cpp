/*
 * Wraps each GET in a GetJob that collects the body in memory and, when the loop finishes it,
 * posts a lambda carrying the response to the MainQueue. The client and its jobs share one alive
 * flag, which the lambda reads just before calling the completion, so destroying the client
 * silences answers still in the queue. One process-wide client is kept behind g_sharedMutex.
 */
#include "engine/net/http_client.h"

#include <mutex>

#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/net/transfer_loop.h"

namespace cove {
namespace {

class GetJob final : public netdetail::TransferJob {
public:
    GetJob(std::string url, std::string tag, HttpClient::Completion done, MainQueue& queue,
           std::shared_ptr<std::atomic<bool>> alive)
        : url_(std::move(url)), done_(std::move(done)), queue_(queue), alive_(std::move(alive)) {
        response_.tag = std::move(tag);
    }

    const std::string& url() const override { return url_; }

    bool acceptBody(const char* data, std::size_t size, long) override {
        // The status is ignored, so the page sent with a 404 ends up in the body too, and a
        // transfer that fails midway leaves the bytes received so far. The loop checks the size
        // cap before it calls this.
        response_.body.append(data, size);
        return true;
    }

    void finish(netdetail::TransferOutcome outcome) override {
        response_.succeeded = outcome.error == NetError::None;
        response_.status = outcome.status;
        response_.error = outcome.error;
        response_.errorText = std::move(outcome.message);
        // The token is checked when the completion runs, not here: the client
        // may be destroyed between this post and the next runPending.
        queue_.post([alive = alive_, done = std::move(done_), response = std::move(response_)] {
            if (alive->load() && done) done(response);
        });
    }

private:
    std::string url_;
    HttpClient::Completion done_;
    MainQueue& queue_;
    std::shared_ptr<std::atomic<bool>> alive_;
    HttpResponse response_;
};

std::mutex g_sharedMutex;
std::unique_ptr<HttpClient> g_shared;

}  // namespace

HttpClient::HttpClient(MainQueue& queue, Config config)
    : queue_(queue),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      loop_(std::make_unique<netdetail::TransferLoop>(config, "http")) {}

HttpClient::~HttpClient() {
    // Cleared before the loop is torn down, so answers already posted stay silent; the reset then
    // joins the worker and destroys the remaining jobs without calling finish.
    alive_->store(false);
    loop_.reset();
}

void HttpClient::get(const std::string& url, const std::string& tag, Completion done) {
    loop_->submit(std::make_unique<GetJob>(url, tag, std::move(done), queue_, alive_));
}

void HttpClient::setConnectTimeout(std::chrono::milliseconds timeout) { loop_->setConnectTimeout(timeout); }

bool HttpClient::workerRunning() const { return loop_->running(); }

HttpClient& HttpClient::shared(MainQueue& queue) {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        g_shared = std::make_unique<HttpClient>(queue);
    } else if (&g_shared->queue_ != &queue) {
        COVE_WARN("http", "shared client already delivers to another queue; keeping that one");
    }
    // The reference stays valid only until destroyShared runs, so it must not be used after that.
    return *g_shared;
}

void HttpClient::destroyShared() {
    std::unique_ptr<HttpClient> doomed;
    {
        std::lock_guard lock(g_sharedMutex);
        doomed = std::move(g_shared);
    }
    // Torn down outside the lock so a slow shutdown never blocks shared() callers.
}

}  // namespace cove
