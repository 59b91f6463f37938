/*
 * Runs HttpClient end to end against loopback servers and checks what it delivers for good
 * answers, failures, expired limits, shutdown and a missing transfer library. A request goes in
 * through get, the client posts its completion to a MainQueue, and the test thread runs that
 * queue, which fills an Inbox with the responses. Nothing arrives unless the test pumps the queue,
 * so a test can look at the state between posting and delivery. Two parameterized suites walk
 * tables of outcomes and time limits, while the other tests cover the lifetime of the client and
 * its worker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_queue.h"
#include "engine/net/http_client.h"
#include "engine/net/transfer_loop.h"
#include "local_http_server.h"
#include "net_test_support.h"
#include "tests/engine/platform/platform_test_support.h"

namespace {

using namespace std::chrono_literals;
using cove::HttpClient;
using cove::HttpResponse;
using cove::MainQueue;
using cove::NetError;
using cove::test::FullBacklogListener;
using cove::test::LocalHttpServer;
using cove::test::pumpFor;
using cove::test::pumpUntil;
using cove::test::quickConfig;
using cove::test::RefusingPort;
using cove::test::waitForPosted;

// Completions land here; the thread is noted to prove they ran on the main loop.
struct Inbox {
    // Both vectors grow together in the sink, so the thread at index i belongs to the response at
    // index i. They have no lock, because completions are expected on the test thread alone.
    std::vector<HttpResponse> responses;
    std::vector<std::thread::id> threads;
    // The returned callback captures this, so the Inbox must stay at the same address and outlive
    // any queue run that could still call it. It may be handed to several requests, whose
    // responses are then kept in delivery order.
    HttpClient::Completion sink() {
        return [this](const HttpResponse& r) {
            responses.push_back(r);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

TEST(net_HttpClientDelivery, CompletionRunsOnlyFromRunPendingOnTheMainThread) {
    LocalHttpServer server;
    MainQueue queue;
    HttpClient client(queue, quickConfig<HttpClient::Config>());
    Inbox inbox;

    client.get(server.url("/hello"), "Get Response", inbox.sink());
    ASSERT_TRUE(waitForPosted(queue, 1));
    // The completion has been posted but the queue has not been run, so a response already in the
    // inbox could only have come from another thread.
    EXPECT_TRUE(inbox.responses.empty()) << "completion ran on the worker";

    // The count shows that one request produces one queued task, not a separate task per stage of
    // the transfer.
    EXPECT_EQ(queue.runPending(), 1u);
    ASSERT_EQ(inbox.responses.size(), 1u);
    const HttpResponse& r = inbox.responses[0];
    EXPECT_EQ(inbox.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, LocalHttpServer::kHelloBody);
    EXPECT_EQ(r.tag, "Get Response");
    EXPECT_EQ(r.error, NetError::None);
    EXPECT_TRUE(r.errorText.empty());
}

// One row of the outcome table: an address to fetch and the response it must produce.
struct OutcomeCase {
    const char* name;
    // "{server}" and "{refused}" are replaced by the matching base address.
    std::string target;
    // Also decides the error text, which must be empty on success and filled in on failure.
    bool succeeded;
    // Zero means that no valid HTTP status line arrived. A redirect that is not followed keeps its
    // own 302.
    long status;
    NetError error;
    const char* body;  // exact body expected, or nullptr to skip
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class net_HttpClientOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(net_HttpClientOutcome, ReportsStatusBodyAndFailureKind) {
    const OutcomeCase& c = GetParam();
    LocalHttpServer server;
    RefusingPort refused;
    std::string url = c.target;
    auto replace = [&url](const std::string& key, const std::string& value) {
        if (auto at = url.find(key); at != std::string::npos) url.replace(at, key.size(), value);
    };
    replace("{server}", server.url(""));
    replace("{refused}", "http://127.0.0.1:" + std::to_string(refused.port()));

    MainQueue queue;
    const auto config = quickConfig<HttpClient::Config>();
    HttpClient client(queue, config);
    Inbox inbox;
    client.get(url, c.name, inbox.sink());
    ASSERT_TRUE(pumpUntil(queue, [&] { return !inbox.responses.empty(); }));

    // The pump stops as soon as the inbox is not empty, so a second completion delivered in that
    // same queue run would be caught here.
    ASSERT_EQ(inbox.responses.size(), 1u);
    const HttpResponse& r = inbox.responses[0];
    EXPECT_EQ(r.succeeded, c.succeeded);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error) << cove::netErrorName(r.error) << ": " << r.errorText;
    EXPECT_EQ(r.tag, c.name);
    EXPECT_EQ(r.errorText.empty(), c.succeeded);
    // Holds for failed requests too: an answer cut off for being too large must not hand over more
    // than the cap.
    EXPECT_LE(r.body.size(), config.maxBodyBytes);
    if (c.body) {
        EXPECT_EQ(r.body, c.body);
    }
}

// The name of each row becomes part of the gtest test name, so it must be unique and use only
// letters, digits and underscores. The status column tells how far a request got: redirect_to_ftp
// reaches the server and keeps 302, while file_address is turned down before any exchange and
// reports 0. The not_found row also shows that the body of an error answer is still delivered.
INSTANTIATE_TEST_SUITE_P(
    Cases, net_HttpClientOutcome,
    testing::Values(
        OutcomeCase{"ok", "{server}/hello", true, 200, NetError::None, LocalHttpServer::kHelloBody},
        OutcomeCase{"not_found", "{server}/missing", false, 404, NetError::Status, "no such page"},
        OutcomeCase{"redirect_followed", "{server}/to-hello", true, 200, NetError::None, LocalHttpServer::kHelloBody},
        OutcomeCase{"redirect_to_ftp", "{server}/to-ftp", false, 302, NetError::BadAddress, ""},
        // An empty body also proves nothing of /etc/passwd was read.
        OutcomeCase{"redirect_to_file", "{server}/to-file", false, 302, NetError::BadAddress, ""},
        OutcomeCase{"redirect_loop", "{server}/loop", false, 302, NetError::Transfer, nullptr},
        OutcomeCase{"file_address", "file:///etc/passwd", false, 0, NetError::BadAddress, ""},
        OutcomeCase{"empty_address", "", false, 0, NetError::BadAddress, ""},
        OutcomeCase{"refused", "{refused}/hello", false, 0, NetError::Connect, ""},
        // Past the cap with and without a declared length.
        OutcomeCase{"over_cap_streamed", "{server}/huge", false, 200, NetError::TooLarge, nullptr},
        OutcomeCase{"over_cap_declared", "{server}/bytes/200000", false, 200, NetError::TooLarge, nullptr},
        // An error answer is a status failure whatever its body's size; an answer that is not
        // HTTP at all is a transfer failure, not a mistake in the address.
        OutcomeCase{"error_over_cap_declared", "{server}/big-error", false, 500, NetError::Status, nullptr},
        OutcomeCase{"error_over_cap_streamed", "{server}/big-error-streamed", false, 500, NetError::Status, nullptr},
        OutcomeCase{"garbage_status_line", "{server}/garbage-status", false, 0, NetError::Transfer, nullptr}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A request that began on https is never sent on over plain http by a redirect.
TEST(net_Redirects, AnHttpsRequestMayOnlyBeRedirectedToHttps) {
    // The scheme is matched without regard to case. The bare word "https" is not an https address,
    // so it gets the wider list, as the empty string does.
    const std::pair<const char*, const char*> cases[] = {
        {"https://promo.example/feed.json", "https"},
        {"HTTPS://promo.example/feed.json", "https"},
        {"Https://promo.example/", "https"},
        {"http://promo.example/feed.json", "http,https"},
        {"", "http,https"},
        {"https", "http,https"},
    };
    // Compares characters, not pointers, so the function is free to return any string with the
    // right text.
    for (auto& [url, schemes] : cases) EXPECT_STREQ(cove::netdetail::redirectSchemesFor(url), schemes) << url;
}

// One row per time limit: where to send the request so that it hangs at a certain stage, and how
// to shorten the limit that should end it.
struct LimitCase {
    const char* name;
    const char* path;                      // nullptr aims at a listener whose connects never complete
    void (*shorten)(HttpClient::Config&);  // nullptr: shortened through setConnectTimeout instead
    // Shows the stage reached: 200 when the headers came before the stall, 0 when no answer began.
    long status;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class net_HttpClientTimeLimit : public testing::TestWithParam<LimitCase> {};

// Every limit but the one under test is far longer than the pump bound, so
// the request can only end in time if that one limit is applied.
TEST_P(net_HttpClientTimeLimit, EndsTheRequestAsTimeout) {
    const LimitCase& c = GetParam();
    LocalHttpServer server;
    FullBacklogListener blackhole;
    // The connect case depends on this. If connects completed here, the request would get past the
    // stage whose limit is being tested, so the test stops early with a clear message.
    ASSERT_TRUE(blackhole.connectsHang()) << "connects to a full accept queue complete on this machine";

    HttpClient::Config config;
    config.connectTimeout = 60s;
    config.requestTimeout = 60s;
    config.lowSpeedWindow = 60s;
    if (c.shorten) c.shorten(config);
    MainQueue queue;
    HttpClient client(queue, config);
    // After construction, as the promotion feed does it.
    if (!c.shorten) client.setConnectTimeout(1s);

    Inbox inbox;
    const std::string url =
        c.path ? server.url(c.path) : "http://127.0.0.1:" + std::to_string(blackhole.port()) + "/hello";
    client.get(url, c.name, inbox.sink());
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return !inbox.responses.empty(); }, 20s))
        << "limit not applied";
    EXPECT_FALSE(inbox.responses[0].succeeded);
    EXPECT_EQ(inbox.responses[0].error, NetError::Timeout) << inbox.responses[0].errorText;
    EXPECT_EQ(inbox.responses[0].status, c.status);
}

// The /silent page reads the request and never answers, so only the limit on the whole request can
// end it, with status 0. The /stall page sends its headers and then goes quiet, so the 200 is
// already known when the low speed limit strikes.
INSTANTIATE_TEST_SUITE_P(Cases, net_HttpClientTimeLimit,
                         testing::Values(LimitCase{"connect", nullptr, nullptr, 0},
                                         LimitCase{"whole_request", "/silent",
                                                   [](HttpClient::Config& cf) { cf.requestTimeout = 1s; }, 0},
                                         LimitCase{"low_speed", "/stall",
                                                   [](HttpClient::Config& cf) {
                                                       // The server sends 10 body bytes and then nothing,
                                                       // so the rate drops to zero, below 100 bytes per
                                                       // second, and stays there for the whole one-second
                                                       // window.
                                                       cf.lowSpeedBytesPerSecond = 100;
                                                       cf.lowSpeedWindow = 1s;
                                                   },
                                                   200}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Destroys the client while requests sit at four different stages: awaiting an answer, in the
// middle of a body, connecting, and queued. None of them may report anything, not even a failure.
TEST(net_HttpClientShutdown, DestroyingDropsQueuedAndInFlightRequestsSilently) {
    LocalHttpServer server;
    FullBacklogListener blackhole;
    MainQueue queue;
    auto config = quickConfig<HttpClient::Config>();
    // Three requests that never finish take up all three slots, which keeps the fourth one waiting
    // in the queue.
    config.maxParallel = 3;
    auto client = std::make_unique<HttpClient>(queue, config);
    Inbox inbox;

    client->get(server.url("/silent"), "waiting for an answer", inbox.sink());
    client->get(server.url("/stall"), "mid-body", inbox.sink());
    client->get("http://127.0.0.1:" + std::to_string(blackhole.port()) + "/", "mid-connect", inbox.sink());
    client->get(server.url("/hello"), "queued behind the others", inbox.sink());
    // Waiting for the server to see both requests makes sure they are really under way before the
    // client goes. The connecting one cannot be awaited this way, because its listener never
    // accepts.
    ASSERT_TRUE(server.waitForRequests("/silent", 1));
    ASSERT_TRUE(server.waitForRequests("/stall", 1));

    client.reset();
    // Keeps running the queue for a while, so a completion posted during or after the destruction
    // would show up.
    pumpFor(queue, 300ms);
    EXPECT_TRUE(inbox.responses.empty());
}

TEST(net_HttpClientShutdown, CompletionPostedBeforeDestructionNeverRuns) {
    LocalHttpServer server;
    MainQueue queue;
    auto client = std::make_unique<HttpClient>(queue, quickConfig<HttpClient::Config>());
    Inbox inbox;
    client->get(server.url("/hello"), "late", inbox.sink());
    ASSERT_TRUE(waitForPosted(queue, 1));

    // The completion is already in the queue at this point and the queue outlives the client, so
    // the posted task itself has to notice that its client is gone.
    client.reset();
    queue.runPending();
    EXPECT_TRUE(inbox.responses.empty());
}

TEST(net_HttpClientShutdown, SharedClientCanBeDestroyedMidRequestAndMadeAgain) {
    LocalHttpServer server;
    MainQueue queue;
    Inbox dropped;
    // Repeated calls must return the same object, or the later destroyShared would not act on the
    // client that holds the request.
    EXPECT_EQ(&HttpClient::shared(queue), &HttpClient::shared(queue));
    HttpClient::shared(queue).get(server.url("/silent"), "dropped", dropped.sink());
    ASSERT_TRUE(server.waitForRequests("/silent", 1));

    HttpClient::destroyShared();
    pumpFor(queue, 300ms);
    EXPECT_TRUE(dropped.responses.empty());

    Inbox fresh;
    HttpClient::shared(queue).get(server.url("/hello"), "fresh", fresh.sink());
    ASSERT_TRUE(pumpUntil(queue, [&] { return !fresh.responses.empty(); }));
    EXPECT_TRUE(fresh.responses[0].succeeded);
    // The shared client was made with this test's local queue, so it has to go before that queue
    // does.
    HttpClient::destroyShared();
    EXPECT_TRUE(dropped.responses.empty());
}

TEST(net_HttpClientStart, TheWorkerStartsWithTheFirstRequestNotWithTheClient) {
    LocalHttpServer server;
    MainQueue queue;
    HttpClient client(queue, quickConfig<HttpClient::Config>());
    // Changing a setting must not start the worker either, so this comes before the check.
    client.setConnectTimeout(2s);
    EXPECT_FALSE(client.workerRunning());

    Inbox inbox;
    client.get(server.url("/hello"), "first", inbox.sink());
    // Checked right after get with no pumping between, so the worker must be started by the call
    // itself.
    EXPECT_TRUE(client.workerRunning());
    ASSERT_TRUE(pumpUntil(queue, [&] { return !inbox.responses.empty(); }));
    EXPECT_TRUE(inbox.responses[0].succeeded);
}

TEST(net_HttpClientStart, WithoutTheTransferLibraryEveryRequestFailsClearlyAndItIsLoggedOnce) {
    // A library name that is not expected to exist, distinctive enough to be searched for in the
    // error texts and the log.
    constexpr const char* kMissing = "libvelvetcove-no-transfers.so.4";
    vctest::LogCapture log;
    MainQueue queue;
    auto config = quickConfig<HttpClient::Config>();
    config.transferLibrary = kMissing;
    Inbox inbox;
    {
        HttpClient first(queue, config);
        first.get("http://127.0.0.1:9/", "one", inbox.sink());
        first.get("http://127.0.0.1:9/", "two", inbox.sink());
        // Two requests have been made by now, yet without the library there is no worker to start.
        // The failures still go through the queue like any other completion.
        EXPECT_FALSE(first.workerRunning());
        HttpClient second(queue, config);
        second.get("http://127.0.0.1:9/", "three", inbox.sink());
        // Has to run while both clients are alive, since destroying a client drops its undelivered
        // completions. One pass is enough, as no worker is left to post more.
        queue.runPending();
    }
    ASSERT_EQ(inbox.responses.size(), 3u);
    for (const HttpResponse& r : inbox.responses) {
        SCOPED_TRACE(r.tag);
        EXPECT_FALSE(r.succeeded);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.error, NetError::Transfer);
        EXPECT_NE(r.errorText.find("networking is unavailable"), std::string::npos) << r.errorText;
        EXPECT_NE(r.errorText.find(kMissing), std::string::npos) << r.errorText;
    }
    const auto mentions = std::count_if(log.lines().begin(), log.lines().end(), [&](const std::string& line) {
        return line.find(kMissing) != std::string::npos;
    });
    // Three requests on two clients leave one matching line, so the message is limited across
    // clients and not just within each one.
    EXPECT_EQ(mentions, 1);
}

}  // namespace
