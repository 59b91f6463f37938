// Fuzzes how the HTTP client handles what a server sends back. The bytes of one input are the
// whole answer of a server on the loopback interface. Whatever they are, the request must end
// once, with a result that holds together: success only with a 2xx status and no error, a body
// within the cap, a reason for every failure, a status failure only with a status that is not
// 2xx, and never "bad address", since the address asked for was fine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/net/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kCap = 16 * 1024;

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "http response invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

struct Rig {
    int listenFd = -1;
    int port = 0;
    cove::MainQueue queue;
    std::unique_ptr<cove::HttpClient> client;
};

Rig* g_rig = nullptr;

Rig* rig() {
    if (g_rig) return g_rig;
    cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
    auto* r = new Rig;  // lives for the whole run
    r->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (r->listenFd < 0 || ::bind(r->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(r->listenFd, 8) != 0 || ::getsockname(r->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("http fuzz: cannot listen on the loopback interface");
        std::abort();
    }
    r->port = ntohs(addr.sin_port);
    cove::HttpClient::Config c;
    c.connectTimeout = std::chrono::seconds(2);
    c.requestTimeout = std::chrono::seconds(3);
    c.lowSpeedWindow = std::chrono::seconds(2);
    c.maxBodyBytes = kCap;
    c.maxRedirects = 0;  // a redirect must not lead the fuzzer off this machine
    r->client = std::make_unique<cove::HttpClient>(r->queue, c);
    g_rig = r;
    return r;
}

// Reads the request's head (bounded), sends the answer and closes.
void serve(int fd, const std::uint8_t* data, std::size_t size) {
    std::string request;
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 && Clock::now() < giveUp) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t off = 0; off < size;) {
        ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& r = *rig();
    std::optional<cove::HttpResponse> got;
    int answers = 0;
    r.client->get("http://127.0.0.1:" + std::to_string(r.port) + "/feed", "fuzz", [&](const cove::HttpResponse& resp) {
        ++answers;
        got = resp;
    });
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!got && Clock::now() < giveUp) {
        pollfd p{r.listenFd, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            int fd = ::accept4(r.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) serve(fd, data, size);
        }
        r.queue.runPending();
    }
    if (!got) broken("no result within the time limits", size);
    r.queue.runPending();
    if (answers != 1) broken("more than one result", size);

    const cove::HttpResponse& resp = *got;
    const bool twoHundreds = resp.status >= 200 && resp.status < 300;
    if (resp.succeeded != (resp.error == cove::NetError::None)) broken("success and error disagree", size);
    if (resp.succeeded && !twoHundreds) broken("success without a 2xx status", size);
    if (!resp.succeeded && resp.errorText.empty()) broken("a failure without a reason", size);
    if (resp.error == cove::NetError::Status && (resp.status == 0 || twoHundreds))
        broken("a status failure without a failing status", size);
    if (resp.error == cove::NetError::BadAddress) broken("a server's answer blamed on the address", size);
    if (resp.body.size() > kCap) broken("a body past the cap", size);
    if (resp.tag != "fuzz") broken("the tag was lost", size);
    return 0;
}
