/*
 * Provides the loopback peers for the network tests: a small HTTP server with scripted good and
 * bad behaviour, a listener whose connects hang, a port that refuses, and helpers that pump a
 * MainQueue. The server has one accepting thread and starts a thread per connection, which reads
 * one request, counts it, answers according to its path and closes. A mutex guards the request
 * counts, the custom pages, the open sockets and the list of threads, and a condition variable
 * announces each counted request. Blocked loops wake at short intervals to look at the stop flag,
 * so stop can join every thread.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace cove::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often blocked loops look at the stop flag.
constexpr int kPollMs = 50;

// Loopback traffic must never be sent to a proxy named in the environment.
[[maybe_unused]] const bool g_proxiesCleared = [] {
    // Runs during static initialization, before main and so before the tests start threads, which
    // matters because changing the environment is not thread-safe.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    return true;
}();

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binds to port 0 so the kernel picks a free port, then reads the choice back into port. Tests
// running side by side therefore do not compete for a fixed number. The socket is bound but not
// yet listening, and the caller owns it.
int boundLoopbackSocket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in a = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Starts a connection without waiting for it; the socket is non-blocking.
int startConnect(int port) {
    // The result of connect is ignored because a non-blocking connect normally reports that it is
    // in progress. Callers learn the outcome by polling the socket.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = loopback(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// A socket becomes writable when its connect ends, whether it worked or failed, so SO_ERROR is
// needed to tell the two apart. A timeout counts as not connected.
bool connected(int fd, int waitMs) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    return err == 0;
}

// Takes extra header fields that already end in CRLF and adds the blank line that closes the head.
// "Connection: close" matches serve, which handles one request per connection, and lets an answer
// without a length end when the socket closes.
std::string head(int code, const char* reason, const std::string& fields) {
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nConnection: close\r\n" + fields + "\r\n";
}

std::string withLength(std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listenFd_ = boundLoopbackSocket(port_);
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns; the kernel holds the connection until it is accepted.
    if (::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::stop() {
    // The exchange lets only the first caller do the teardown, so an explicit stop followed by the
    // destructor is fine.
    if (stopping_.exchange(true)) return;
    // The acceptor goes first: once it has ended, no new connection or thread can be added behind
    // the swap below.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Wakes threads blocked on their sockets. They remove and close their descriptors under
        // the same mutex, so every number in the set is still open here.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(connections_);
    }
    // Joined without the mutex, because each connection thread needs it in closeConnection before
    // it can finish.
    for (auto& t : threads) t.join();
    ::close(listenFd_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool LocalHttpServer::waitForRequests(const std::string& path, int count, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // The count is checked under the lock before any waiting, so a request that came in earlier is
    // not missed. It is cumulative, and an unknown path starts at zero.
    return requestSeen_.wait_for(lock, bound, [&] { return requests_[path] >= count; });
}

void LocalHttpServer::setPage(const std::string& path, std::string body, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier page for the same path, and takes precedence over a built-in one because
    // serve looks here first.
    pages_[path] = Page{std::move(body), delay};
}

int LocalHttpServer::requestCount(const std::string& path) {
    std::lock_guard lock(mutex_);
    return requests_[path];
}

std::string LocalHttpServer::patternBytes(std::size_t n) {
    std::string out(n, '\0');
    // Not a plain 0..255 ramp, so a dropped or repeated block shows up in a comparison.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return out;
}

void LocalHttpServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Held while the socket and its thread are recorded, so the new thread cannot pass
        // closeConnection until both are in place.
        std::lock_guard lock(mutex_);
        openFds_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalHttpServer::serve(int fd) {
    std::string path;
    if (!readRequest(fd, path)) {
        closeConnection(fd);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Counted once the request is read and before any answer is sent, so waitForRequests can
        // return while the response is still to come.
        ++requests_[path];
    }
    requestSeen_.notify_all();

    auto redirectTo = [&](const std::string& where) {
        sendAll(fd, head(302, "Found", "Location: " + where + "\r\n" + withLength(0)));
    };

    std::optional<Page> page;
    {
        std::lock_guard lock(mutex_);
        // The page is copied so that its delay and sending happen without the lock, leaving other
        // connections and setPage free to go on.
        if (auto it = pages_.find(path); it != pages_.end()) page = it->second;
    }
    if (page) {
        const auto answerAt = Clock::now() + page->delay;
        while (Clock::now() < answerAt && !stopping_.load()) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, kPollMs);
        }
        sendAll(fd, head(200, "OK", withLength(page->body.size())) + page->body);
    } else if (path == "/hello") {
        const std::string body = kHelloBody;
        sendAll(fd, head(200, "OK", "Content-Type: text/plain\r\n" + withLength(body.size())) + body);
    } else if (path.rfind("/bytes/", 0) == 0) {
        // The number after "/bytes/" is the body length, capped at 64 MiB. Text that is not a
        // number parses as 0 and gives an empty body.
        const std::size_t n = std::min<std::size_t>(std::strtoull(path.c_str() + 7, nullptr, 10), 64u << 20);
        sendAll(fd, head(200, "OK", withLength(n)));
        sendAll(fd, patternBytes(n));
    } else if (path == "/silent") {
        waitForPeerClose(fd);
    } else if (path == "/stall") {
        // Promises 1000 bytes but sends 10, then keeps the connection open so the client goes on
        // waiting for the rest.
        sendAll(fd, head(200, "OK", withLength(1000)) + std::string(10, 's'));
        waitForPeerClose(fd);
    } else if (path == "/cut") {
        // Promises 20000 bytes, sends half and closes, so the client sees the body end too early.
        sendAll(fd, head(200, "OK", withLength(20000)));
        sendAll(fd, patternBytes(10000));
    } else if (path == "/huge") {
        hugeBytesSent_ = 0;
        hugeClientLeft_ = false;
        // No length is declared, so a client can find out that the body is too large only by
        // counting what arrives.
        bool ok = sendAll(fd, head(200, "OK", "Content-Type: application/octet-stream\r\n"));
        const std::string block = patternBytes(64 * 1024);
        std::size_t sent = 0;
        while (ok && sent < kHugeBytes && !stopping_.load()) {
            ok = sendAll(fd, block);
            if (ok) sent += block.size();
            // Counts whole blocks handed to the kernel, which can be ahead of what the client has
            // read.
            hugeBytesSent_ = sent;
        }
        // A failed send also happens when the server is stopping, so that case is left out and the
        // flag means the connection broke on the client's side.
        hugeClientLeft_ = !ok && !stopping_.load();
    } else if (path.rfind("/slow/", 0) == 0) {
        // N bytes at about 100 KB/s, in 5 KB pieces every 50 ms.
        const std::size_t n = std::min<std::size_t>(std::strtoull(path.c_str() + 6, nullptr, 10), 4u << 20);
        const std::string body = patternBytes(n);
        bool ok = sendAll(fd, head(200, "OK", withLength(n)));
        for (std::size_t off = 0; ok && off < n && !stopping_.load(); off += kSlowPiece) {
            ok = sendAll(fd, body.data() + off, std::min(kSlowPiece, n - off));
            std::this_thread::sleep_for(50ms);
        }
    } else if (path == "/big-error" || path == "/big-error-streamed") {
        const std::string body(200000, 'e');
        // Both paths send the same 200000 bytes; only the first announces the length in advance.
        const bool declared = path == "/big-error";
        sendAll(fd, head(500, "Internal Server Error", declared ? withLength(body.size()) : std::string()) + body);
    } else if (path == "/garbage-status") {
        sendAll(fd, "SPAM SPAM SPAM\r\nContent-Length: 5\r\n\r\nhello");
    } else if (path == "/to-hello") {
        redirectTo("/hello");
    } else if (path == "/to-ftp") {
        redirectTo("ftp://127.0.0.1:" + std::to_string(port_) + "/hello");
    } else if (path == "/to-file") {
        redirectTo("file:///etc/passwd");
    } else if (path == "/loop") {
        redirectTo("/loop");
    } else {
        const std::string body = "no such page";
        sendAll(fd, head(404, "Not Found", withLength(body.size())) + body);
    }
    closeConnection(fd);
}

bool LocalHttpServer::readRequest(int fd, std::string& path) {
    std::string data;
    const auto deadline = Clock::now() + 5s;
    while (data.find("\r\n\r\n") == std::string::npos) {
        // Gives up on shutdown, after five seconds, or once more than 16 KiB came in without the
        // blank line that ends the headers.
        if (stopping_.load() || Clock::now() > deadline || data.size() > 16 * 1024) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t start = data.find(' ');
    const std::size_t end = data.find(' ', start + 1);
    // For "GET /hello HTTP/1.1" the spaces are at 3 and 10, so six characters from index 4 give
    // "/hello". With no space at all, start + 1 wraps to 0, the second search fails as well, and
    // the request is rejected.
    if (start == std::string::npos || end == std::string::npos) return false;
    path = data.substr(start + 1, end - start - 1);
    return true;
}

bool LocalHttpServer::sendAll(int fd, const char* data, std::size_t size) {
    std::size_t off = 0;
    while (off < size) {
        if (stopping_.load()) return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process.
        const ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<std::size_t>(n);
            continue;
        }
        // The socket is non-blocking, so a full send buffer shows up as EAGAIN. Waiting for room
        // in short steps keeps the stop flag in view.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
            continue;
        }
        return false;
    }
    return true;
}

// Holds the connection open without sending. Incoming data is read and thrown away, and the wait
// ends when the client closes, the socket fails or the server stops.
void LocalHttpServer::waitForPeerClose(int fd) {
    while (!stopping_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buf[1024];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

void LocalHttpServer::closeConnection(int fd) {
    std::lock_guard lock(mutex_);
    // Erasing and closing under one lock keeps stop from shutting down a number that the kernel
    // has already given to another socket.
    openFds_.erase(fd);
    ::close(fd);
}

FullBacklogListener::FullBacklogListener() {
    listenFd_ = boundLoopbackSocket(port_);
    // Backlog 0 still lets one finished connection queue up; once it is
    // there, the kernel drops further SYNs and the connector keeps retrying.
    ::listen(listenFd_, 0);
    for (int i = 0; i < 2; ++i) {
        int fd = startConnect(port_);
        if (fd >= 0) fillers_.push_back(fd);
        // Waits for the first connection to settle in the queue before the second is started, so
        // the order in which they fill it is fixed.
        if (i == 0 && fd >= 0) connected(fd, 1000);
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listenFd_);
}

// Tries one more connect and returns true only if nothing happens on it for the whole wait. A
// completed or refused connect makes the socket ready and gives false.
bool FullBacklogListener::connectsHang(std::chrono::milliseconds wait) const {
    int fd = startConnect(port_);
    if (fd < 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const bool pending = ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
    ::close(fd);
    return pending;
}

// The port is bound but never listens, so connects to it are refused, and holding the socket keeps
// another program from taking the port meanwhile.
RefusingPort::RefusingPort() { fd_ = boundLoopbackSocket(port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

// Runs the queue before testing done and tests done before the deadline, so even a zero bound gets
// one full pass. Completions run on the calling thread.
bool pumpUntil(MainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        queue.runPending();
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
}

void pumpFor(MainQueue& queue, std::chrono::milliseconds span) {
    pumpUntil(
        queue, [] { return false; }, span);
}

}  // namespace cove::test
