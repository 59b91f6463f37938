#pragma once
// Limits and failure kinds shared by the HTTP client and the file downloader.

#include <chrono>
#include <cstddef>
#include <string>

namespace cove {

/// Why a transfer did not succeed; None when it did.
enum class NetError {
    None,        ///< Complete transfer with a 2xx answer.
    Status,      ///< The server answered, but not with 2xx.
    BadAddress,  ///< Malformed address, or a scheme other than http/https (redirects included).
    Connect,     ///< No connection: refused, or the host name did not resolve.
    Timeout,     ///< The connect, whole-request or low-speed limit ran out.
    TooLarge,    ///< The body went past the size cap.
    File,        ///< The local file could not be written or moved into place.
    Transfer,    ///< Anything else: TLS, cut-off body, too many redirects, protocol errors.
};

/// Short stable name of a failure kind, for logs.
const char* netErrorName(NetError error);

/// Limits every transfer obeys; start from the defaults and override field by field.
struct NetLimits {
    /// Longest wait for the connection to be set up.
    std::chrono::milliseconds connectTimeout{10'000};
    /// Longest a whole request may take, connect included.
    std::chrono::milliseconds requestTimeout{30'000};
    /// A transfer slower than this many bytes a second for the whole window is aborted.
    std::size_t lowSpeedBytesPerSecond = 1;
    /// How long a transfer may stay below the low speed before it is aborted.
    std::chrono::seconds lowSpeedWindow{15};
    /// Largest body accepted; bigger ones fail with TooLarge.
    std::size_t maxBodyBytes = std::size_t{1} << 20;
    /// Most redirects followed for one request.
    int maxRedirects = 5;
    /// Transfers running at once; the rest wait their turn.
    int maxParallel = 4;
    /// Shared library the transfers run on, opened by the first request; when it cannot be
    /// opened every request fails with Transfer.
    std::string transferLibrary = "libcurl.so.4";
};

}  // namespace cove
