#pragma once
// Background HTTP GET requests whose answers arrive on the main loop.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/net_types.h"

namespace cove {

class MainQueue;
namespace netdetail {
class TransferLoop;
}

/// What a GET request produced, handed to its completion on the main loop.
struct HttpResponse {
    /// True only for a complete transfer answered with a 2xx status.
    bool succeeded = false;
    /// HTTP status of the last answer received; 0 when none came.
    long status = 0;
    /// Raw body bytes of the final answer (never more than the client's cap).
    std::string body;
    /// The tag given with the request.
    std::string tag;
    /// Failure kind; None when succeeded.
    NetError error = NetError::None;
    /// Human-readable reason for a failure; empty on success.
    std::string errorText;
};

/// Sends GET requests on a worker thread and runs each completion through a MainQueue.
/// Destroying the client drops every pending and in-flight request without running its completion.
class HttpClient {
public:
    /// Client-wide limits; the defaults suit small feeds (1 MiB cap).
    using Config = NetLimits;
    /// Receives the outcome of one request, on the main loop.
    using Completion = std::function<void(const HttpResponse&)>;

    /// A client with no worker yet: the first request loads the transfer library and starts it.
    /// `queue` must outlive the client.
    explicit HttpClient(MainQueue& queue, Config config = Config());
    /// Stops at once, even mid-transfer; completions not yet run become no-ops.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Fetches `url` in the background; `done` later runs from the queue's runPending, exactly once.
    void get(const std::string& url, const std::string& tag, Completion done);
    /// Changes the connect limit for every request that has not started connecting yet.
    void setConnectTimeout(std::chrono::milliseconds timeout);
    /// True once a request has started the worker thread; false while nothing was asked, and
    /// when the transfer library could not be loaded.
    bool workerRunning() const;

    /// The process-wide client, made with default limits on first use; later calls ignore `queue`.
    static HttpClient& shared(MainQueue& queue);
    /// Destroys the process-wide client (dropping its requests); the next shared() makes a new one.
    static void destroyShared();

private:
    MainQueue& queue_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<netdetail::TransferLoop> loop_;
};

}  // namespace cove
