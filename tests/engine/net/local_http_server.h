#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the net tests, plus sockets that
// misbehave on purpose. Everything here stops by itself within bounded waits.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_queue.h"

namespace cove::test {

/// Serves fixed routes on an ephemeral loopback port, one request per connection:
///   /hello           200 with kHelloBody
///   /bytes/N         200 with N bytes of patternBytes(N) and a Content-Length
///   /silent          reads the request and never answers
///   /stall           200 with Content-Length 1000, sends 10 bytes, then goes quiet
///   /cut             200 with Content-Length 20000, sends half, then closes
///   /huge            200 without Content-Length, streams up to kHugeBytes, then closes
///   /slow/N          200 with N bytes of patternBytes(N), sent at about 100 KB/s
///   /big-error       500 with a 200000-byte body and a Content-Length
///   /big-error-streamed  the same without a Content-Length
///   /garbage-status  an answer whose first line is not an HTTP status line
///   /to-hello        302 to /hello
///   /to-ftp          302 to an ftp:// address on this server
///   /to-file         302 to file:///etc/passwd
///   /loop            302 to itself
///   anything else    404
/// Tests may add pages of their own with setPage; those take precedence over the routes above.
class LocalHttpServer {
public:
    /// Body of /hello.
    static constexpr const char* kHelloBody = "hello from the cove";
    /// Most bytes /huge sends before giving up on a client that keeps reading.
    static constexpr std::size_t kHugeBytes = std::size_t{256} << 20;
    /// Bytes /slow/N sends every 50 ms.
    static constexpr std::size_t kSlowPiece = 5000;

    /// Binds 127.0.0.1:0 and starts serving.
    LocalHttpServer();
    /// Stops serving; see stop().
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    /// Closes every connection and joins every thread; safe to call twice.
    void stop();
    /// The port the server listens on.
    int port() const { return port_; }
    /// Full address of `path` on this server.
    std::string url(const std::string& path) const;
    /// Waits until `path` has been requested `count` times; false if `bound` ran out first.
    bool waitForRequests(const std::string& path, int count,
                         std::chrono::milliseconds bound = std::chrono::seconds(10));
    /// Bytes of body /huge managed to send on its last connection.
    std::size_t hugeBytesSent() const { return hugeBytesSent_.load(); }
    /// Whether the last /huge connection ended because the client went away.
    bool hugeClientLeft() const { return hugeClientLeft_.load(); }

    /// Serves `body` with status 200 at `path` from now on, after holding the answer for `delay`.
    void setPage(const std::string& path, std::string body,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    /// How often `path` has been requested so far.
    int requestCount(const std::string& path);

    /// Deterministic bytes covering every byte value, used by /bytes/N.
    static std::string patternBytes(std::size_t n);

private:
    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd, std::string& path);
    bool sendAll(int fd, const char* data, std::size_t size);
    bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }
    void waitForPeerClose(int fd);
    void closeConnection(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> hugeBytesSent_{0};
    std::atomic<bool> hugeClientLeft_{false};
    std::thread acceptor_;

    std::mutex mutex_;
    std::condition_variable requestSeen_;
    std::map<std::string, int> requests_;
    struct Page {
        std::string body;
        std::chrono::milliseconds delay;
    };
    std::map<std::string, Page> pages_;
    std::set<int> openFds_;
    std::vector<std::thread> connections_;
};

/// A listening socket that never accepts, with its accept queue already full,
/// so a new connection to it stays stuck in the handshake.
class FullBacklogListener {
public:
    /// Listens with backlog 0 and fills the queue with a couple of connections.
    FullBacklogListener();
    /// Closes the listener and its fillers.
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;
    /// The port to aim at.
    int port() const { return port_; }
    /// Tries one more connection: true if it was still pending after `wait`.
    bool connectsHang(std::chrono::milliseconds wait = std::chrono::milliseconds(300)) const;

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

/// A loopback port held bound but not listening, so connecting to it is refused.
class RefusingPort {
public:
    /// Reserves the port.
    RefusingPort();
    /// Releases it.
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    /// The reserved port.
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

/// Runs `queue` until `done` holds or `bound` passes; returns whether `done` held.
bool pumpUntil(MainQueue& queue, const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(15));
/// Runs `queue` for `span`, for checks that something does NOT happen.
void pumpFor(MainQueue& queue, std::chrono::milliseconds span);

}  // namespace cove::test
