#pragma once
// The worker both the HTTP client and the downloader sit on: one thread
// driving many transfers at once. Internal to the net module.

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/net_types.h"

namespace cove::netdetail {

struct CurlApi;

/// How one transfer ended, as the worker saw it.
struct TransferOutcome {
    /// Failure kind; None for a complete 2xx transfer.
    NetError error = NetError::None;
    /// Last HTTP status received, 0 when no answer came.
    long status = 0;
    /// libcurl's result code for the transfer.
    int curlCode = 0;
    /// Human-readable reason; empty on success.
    std::string message;
};

/// The schemes a transfer starting at `url` may be redirected to, as libcurl's list: a request that
/// started on https stays on https; one that started on http may go either way.
const char* redirectSchemesFor(const std::string& url);

/// One request handed to the loop; its hooks run on the worker thread.
class TransferJob {
public:
    virtual ~TransferJob() = default;
    /// Address to fetch.
    virtual const std::string& url() const = 0;
    /// Takes the next piece of the final answer's body; returning false aborts the transfer.
    virtual bool acceptBody(const char* data, std::size_t size, long status) = 0;
    /// Called once when the transfer ends; never called for jobs dropped by a shutdown.
    virtual void finish(TransferOutcome outcome) = 0;
};

/// Runs submitted jobs on its own thread, started by the first job; destroying it drops every job
/// without finishing it.
class TransferLoop {
public:
    /// A loop with these limits that has not started yet; `logTag` names the owner in log lines.
    TransferLoop(const NetLimits& limits, const char* logTag);
    /// Stops the worker promptly, even mid-transfer, and drops all jobs unfinished.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    /// Queues a job; it starts as soon as a parallel slot is free. The first job loads the transfer
    /// library and starts the worker; when that fails, this and every later job finishes at once
    /// with Transfer.
    void submit(std::unique_ptr<TransferJob> job);
    /// True once the worker thread runs, that is after a first job found the library usable.
    bool running() const { return running_.load(); }
    /// Changes the connect limit for transfers that start from now on.
    void setConnectTimeout(std::chrono::milliseconds timeout);

private:
    struct Active;

    void start();
    void run();
    bool startQueued();
    void startOne(std::unique_ptr<TransferJob> job);
    void harvest();
    void dropAll();

    NetLimits limits_;
    const char* logTag_;
    std::atomic<long long> connectTimeoutMs_;
    std::atomic<bool> stopping_{false};
    std::once_flag startOnce_;
    std::atomic<bool> running_{false};
    std::string unavailable_;  // why jobs cannot run, once a start has failed
    const CurlApi* api_ = nullptr;
    void* multi_ = nullptr;

    std::mutex mutex_;
    std::deque<std::unique_ptr<TransferJob>> queued_;
    std::vector<std::unique_ptr<Active>> active_;  // worker thread only
    std::thread worker_;
};

}  // namespace cove::netdetail
