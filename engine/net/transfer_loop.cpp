/*
 * Runs HTTP transfers on one worker thread around a libcurl multi handle and hands each outcome to
 * the job that asked for it. submit() starts the worker on first use, puts the job in queued_
 * under mutex_ and wakes the loop. run() then repeats startQueued(), multiPerform and harvest(),
 * so a job moves from queued_ to active_ and ends in finish(). active_ has no lock: it belongs to
 * the worker until the destructor has joined it. Shutdown sets stopping_, wakes and joins the
 * worker, then destroys the remaining jobs without calling finish().
 */
#include "engine/net/transfer_loop.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/core/log.h"
#include "engine/net/curl_api.h"

namespace cove {

const char* netErrorName(NetError error) {
    switch (error) {
        case NetError::None: return "none";
        case NetError::Status: return "status";
        case NetError::BadAddress: return "bad-address";
        case NetError::Connect: return "connect";
        case NetError::Timeout: return "timeout";
        case NetError::TooLarge: return "too-large";
        case NetError::File: return "file";
        case NetError::Transfer: return "transfer";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

namespace netdetail {
namespace {

// Returning anything but the chunk size makes libcurl stop with a write error.
#ifdef CURL_WRITEFUNC_ERROR
constexpr std::size_t kAbortWrite = CURL_WRITEFUNC_ERROR;
#else
constexpr std::size_t kAbortWrite = 0;
#endif

bool is2xx(long status) { return status >= 200 && status < 300; }

// Sorts libcurl's own failures. harvest() checks the size cap and a job's refusal first, because
// both stop the transfer as a write error, which would land in the default here.
NetError classify(CURLcode rc) {
    switch (rc) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return NetError::BadAddress;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return NetError::Connect;
        case CURLE_OPERATION_TIMEDOUT: return NetError::Timeout;
        default: return NetError::Transfer;
    }
}

TransferOutcome failed(NetError error, CURLcode rc, std::string message) {
    TransferOutcome out;
    out.error = error;
    out.curlCode = rc;
    out.message = std::move(message);
    return out;
}

}  // namespace

const char* redirectSchemesFor(const std::string& url) {
    static constexpr char kHttps[] = "https:";
    bool https = url.size() >= sizeof kHttps - 1;
    // The cast matters because std::tolower is undefined for negative char values.
    for (std::size_t i = 0; https && i < sizeof kHttps - 1; ++i)
        https = std::tolower(static_cast<unsigned char>(url[i])) == kHttps[i];
    return https ? "https" : "http,https";
}

// State of one transfer. libcurl holds its raw address for the callbacks and the error buffer, so
// it lives behind a unique_ptr that may move while the object stays put, and it must outlast the
// easy handle.
struct TransferLoop::Active {
    std::unique_ptr<TransferJob> job;
    const CurlApi* api = nullptr;
    // Released by hand: each path that gives up a transfer calls easyCleanup before this object
    // goes.
    CURL* easy = nullptr;
    const std::atomic<bool>* stopping = nullptr;
    std::size_t cap = 0;
    std::size_t received = 0;
    // This flag and `refused` record why onWrite() aborted, since libcurl's result code does not
    // tell the two apart.
    bool tooLarge = false;
    bool refused = false;
    // Filled by libcurl with a detailed message; while it is empty, harvest() falls back to
    // easyStrerror.
    char errorText[CURL_ERROR_SIZE] = {};

    // The cap is enforced here rather than through libcurl's file-size limit,
    // which only looks at a declared Content-Length and lets chunked or
    // close-delimited bodies grow without bound.
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Active*>(user);
        const std::size_t n = size * count;
        if (self->stopping->load(std::memory_order_relaxed)) return kAbortWrite;
        // Subtracting avoids the overflow that received + n could have, and cannot wrap because
        // received never passes cap. With a cap of 1000 and 900 received, a chunk of 100 passes
        // and one of 101 aborts.
        if (n > self->cap - self->received) {
            self->tooLarge = true;
            return kAbortWrite;
        }
        // Asked for with each chunk so that the job can turn down the body of an error answer.
        long status = 0;
        self->api->easyGetinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
        if (!self->job->acceptBody(data, n, status)) {
            self->refused = true;
            return kAbortWrite;
        }
        self->received += n;
        return n;
    }

    // Lets a shutdown break into a transfer that is stuck connecting or waiting.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero return makes libcurl abort the transfer.
        return static_cast<Active*>(user)->stopping->load(std::memory_order_relaxed) ? 1 : 0;
    }
};

TransferLoop::TransferLoop(const NetLimits& limits, const char* logTag)
    : limits_(limits), logTag_(logTag), connectTimeoutMs_(limits.connectTimeout.count()) {}

TransferLoop::~TransferLoop() {
    // Without a transfer set no worker was ever started, so there is nothing to join.
    if (!multi_) return;
    // The order matters: the flag goes up before the wake-up, or the worker could wake, see it
    // unset and poll again. Joining comes before dropAll(), which touches active_ without a lock,
    // and the set is freed last because dropAll() still removes handles from it.
    stopping_.store(true);
    api_->multiWakeup(multi_);
    worker_.join();
    dropAll();
    api_->multiCleanup(multi_);
}

// Runs once, through submit(). A failure leaves multi_ null and the reason in unavailable_, and
// neither is written again, so later calls fail the same way without another attempt.
void TransferLoop::start() {
    const CurlApi& api = curlApi(limits_.transferLibrary);
    if (!api.available) {
        unavailable_ = "networking is unavailable: " + api.error;
        return;
    }
    api_ = &api;
    multi_ = api.multiInit();
    if (!multi_) {
        COVE_ERROR(logTag_, "could not create a transfer set; every request will fail");
        unavailable_ = "networking is unavailable";
        return;
    }
    // api_ and multi_ are set before the thread exists, because run() uses them from its first
    // pass.
    worker_ = std::thread([this] { run(); });
    running_.store(true);
}

void TransferLoop::submit(std::unique_ptr<TransferJob> job) {
    std::call_once(startOnce_, [this] { start(); });
    if (!multi_) {
        // Here finish() runs on the caller's thread, before submit() returns; otherwise the worker
        // calls it.
        job->finish(failed(NetError::Transfer, CURLE_FAILED_INIT, unavailable_));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(job));
    }
    // Sent once the job is in the queue; without it an idle worker could sleep out its poll of up
    // to a second.
    api_->multiWakeup(multi_);
}

// Read when a transfer is set up, so those already started keep their old limit.
void TransferLoop::setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeoutMs_.store(timeout.count()); }

void TransferLoop::run() {
    while (!stopping_.load()) {
        const bool moreWaiting = startQueued();
        int running = 0;
        api_->multiPerform(multi_, &running);
        harvest();
        if (stopping_.load()) break;
        // harvest() may have freed a slot while jobs wait. Polling now would delay them, so the
        // loop goes round at once: with a limit of 4 and 6 jobs, two finished transfers let the
        // last two start.
        if (moreWaiting && active_.size() < static_cast<std::size_t>(std::max(1, limits_.maxParallel))) continue;
        // Returns early on socket activity, on libcurl's own timers and on submit/shutdown wake-ups.
        api_->multiPoll(multi_, nullptr, 0, 1000, nullptr);
    }
}

bool TransferLoop::startQueued() {
    // A limit of zero or less counts as one; otherwise no job would ever start.
    const std::size_t slots = static_cast<std::size_t>(std::max(1, limits_.maxParallel));
    std::vector<std::unique_ptr<TransferJob>> starting;
    bool moreWaiting = false;
    {
        std::lock_guard lock(mutex_);
        // Jobs picked in this pass are not in active_ yet, so both lists count. With a limit of 4
        // and 3 active, one of two queued jobs is taken and the result is true.
        while (!queued_.empty() && active_.size() + starting.size() < slots) {
            starting.push_back(std::move(queued_.front()));
            queued_.pop_front();
        }
        moreWaiting = !queued_.empty();
    }
    // Started after the lock is released, because startOne() may call finish(), and a job
    // submitting another from there would lock mutex_ twice.
    for (auto& job : starting) startOne(std::move(job));
    return moreWaiting;
}

// Either the transfer joins active_ and harvest() finishes the job later, or a step fails and the
// job is finished here with the reason.
void TransferLoop::startOne(std::unique_ptr<TransferJob> job) {
    auto a = std::make_unique<Active>();
    a->job = std::move(job);
    a->api = api_;
    a->stopping = &stopping_;
    a->cap = limits_.maxBodyBytes;
    const CurlApi& api = *api_;
    CURL* e = api.easyInit();
    if (!e) {
        a->job->finish(failed(NetError::Transfer, CURLE_FAILED_INIT, "could not create a transfer"));
        return;
    }
    a->easy = e;

    // Checked apart from the other options so that a rejected address is reported as BadAddress,
    // not as a settings failure.
    if (api.easySetopt(e, CURLOPT_URL, a->job->url().c_str()) != CURLE_OK) {
        api.easyCleanup(e);
        a->job->finish(failed(NetError::BadAddress, CURLE_URL_MALFORMAT, "address rejected"));
        return;
    }

    // A transfer only runs when every safety setting took: better no request
    // than one that may follow a redirect to file:// or skip certificate checks.
    bool ok = true;
    // One failure sticks: later successes cannot set `ok` back to true.
    auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(api.easySetopt(e, CURLOPT_PRIVATE, a.get()));
    set(api.easySetopt(e, CURLOPT_WRITEFUNCTION, &Active::onWrite));
    set(api.easySetopt(e, CURLOPT_WRITEDATA, a.get()));
    set(api.easySetopt(e, CURLOPT_NOPROGRESS, 0L));
    set(api.easySetopt(e, CURLOPT_XFERINFOFUNCTION, &Active::onProgress));
    set(api.easySetopt(e, CURLOPT_XFERINFODATA, a.get()));
    set(api.easySetopt(e, CURLOPT_ERRORBUFFER, a->errorText));
    set(api.easySetopt(e, CURLOPT_NOSIGNAL, 1L));
    set(api.easySetopt(e, CURLOPT_HTTPGET, 1L));
    set(api.easySetopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(api.easySetopt(e, CURLOPT_MAXREDIRS, static_cast<long>(limits_.maxRedirects)));
    // An https address must not be sent on to plain http, where anyone on the way can read or change it.
    const char* redirectSchemes = redirectSchemesFor(a->job->url());
#if LIBCURL_VERSION_NUM >= 0x075500
    set(api.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(api.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes));
#else
    // These older options take a bit mask, so the answer of redirectSchemesFor() is translated
    // into one.
    const long redirectMask =
        std::string_view(redirectSchemes) == "https" ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS);
    set(api.easySetopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
    set(api.easySetopt(e, CURLOPT_REDIR_PROTOCOLS, redirectMask));
#endif
    set(api.easySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(api.easySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    set(api.easySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_.load())));
    set(api.easySetopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.requestTimeout.count())));
    set(api.easySetopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits_.lowSpeedBytesPerSecond)));
    set(api.easySetopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedWindow.count())));
    // Turns away bodies that announce an oversized length before any byte arrives.
    set(api.easySetopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes)));
    if (!ok) {
        api.easyCleanup(e);
        a->job->finish(failed(NetError::Transfer, CURLE_FAILED_INIT, "could not apply the transfer's safety settings"));
        return;
    }
    if (api.multiAddHandle(multi_, e) != CURLM_OK) {
        api.easyCleanup(e);
        a->job->finish(failed(NetError::Transfer, CURLE_FAILED_INIT, "could not start the transfer"));
        return;
    }
    // Moving the pointer leaves the object's address unchanged, so what libcurl was given above
    // stays valid.
    active_.push_back(std::move(a));
}

void TransferLoop::harvest() {
    const CurlApi& api = *api_;
    int left = 0;
    while (CURLMsg* msg = api.multiInfoRead(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Jobs that end while shutting down are left to dropAll, unfinished.
        if (stopping_.load()) return;
        CURL* e = msg->easy_handle;
        // Copied out now, since libcurl's message does not survive the removal of its handle
        // below.
        const CURLcode rc = msg->data.result;
        auto it = std::find_if(active_.begin(), active_.end(), [e](const auto& a) { return a->easy == e; });
        if (it == active_.end()) continue;
        Active& a = **it;

        TransferOutcome out;
        out.curlCode = rc;
        api.easyGetinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
        char* serverIp = nullptr;
        api.easyGetinfo(e, CURLINFO_PRIMARY_IP, &serverIp);
        // Reduced to a flag while the handle lives, as the string belongs to it.
        const bool connected = serverIp && serverIp[0];
        if (rc == CURLE_OK && out.status == 0) {
            // A transfer can complete without an HTTP status; treating that as success would hand
            // over a body nobody vouched for with a 2xx.
            out.error = NetError::Transfer;
            out.message = "the server's answer has no HTTP status";
        } else if (rc == CURLE_OK) {
            if (!is2xx(out.status)) {
                out.error = NetError::Status;
                out.message = "HTTP status " + std::to_string(out.status);
            }
        } else if (out.status != 0 && !is2xx(out.status) &&
                   (a.tooLarge || a.refused || rc == CURLE_FILESIZE_EXCEEDED)) {
            // An error answer is reported as one, however long the page that came with it.
            out.error = NetError::Status;
            // For example, a 404 whose page the job refused says "HTTP status 404" and not that
            // the receiver stopped it.
            out.message = "HTTP status " + std::to_string(out.status);
        } else if (a.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            // Covers both ways past the cap: bytes counted by onWrite(), and a length that libcurl
            // itself turned away.
            out.error = NetError::TooLarge;
            out.message = "body is larger than the " + std::to_string(a.cap) + "-byte limit";
        } else if (a.refused) {
            out.error = NetError::Transfer;
            out.message = "the receiver stopped the transfer";
        } else {
            // What remains are libcurl's own failures, timeouts and refused connections among
            // them.
            out.error = classify(rc);
            out.message = a.errorText[0] ? a.errorText : api.easyStrerror(rc);
            // A server that answered with something other than HTTP is not a bad address of ours;
            // only a redirect can point a connected transfer at one.
            const bool redirected = out.status >= 300 && out.status < 400;
            if (out.error == NetError::BadAddress && connected && !redirected) {
                out.error = NetError::Transfer;
                out.message = "the server's answer is not HTTP (" + out.message + ")";
            }
        }
        if (out.error != NetError::None) {
            COVE_WARN(logTag_, "GET %s failed (%s): %s", a.job->url().c_str(), netErrorName(out.error),
                      out.message.c_str());
        }

        // The handle leaves the set before it is freed, as libcurl requires.
        api.multiRemoveHandle(multi_, e);
        api.easyCleanup(e);
        // The job is taken out first because erasing the entry destroys the Active that `a` refers
        // to. finish() comes last, when the slot is free and the entry gone.
        std::unique_ptr<TransferJob> job = std::move(a.job);
        active_.erase(it);
        job->finish(std::move(out));
    }
}

// Called by the destructor after the join, so no worker competes for active_. Handles are freed
// before clear() destroys the state their callbacks point to.
void TransferLoop::dropAll() {
    for (auto& a : active_) {
        api_->multiRemoveHandle(multi_, a->easy);
        api_->easyCleanup(a->easy);
    }
    active_.clear();
    std::deque<std::unique_ptr<TransferJob>> dropped;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and destroyed after it is released, so job destructors do not
        // run while mutex_ is held.
        dropped.swap(queued_);
    }
}

}  // namespace netdetail
}  // namespace cove
