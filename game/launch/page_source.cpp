/*
 * Fetches document pages over HTTP and hands each result, body or error text, to the caller's
 * callback.
 */
#include "game/launch/page_source.h"

namespace velvet {

cove::NetLimits pageLimits() {
    cove::NetLimits limits;
    limits.connectTimeout = std::chrono::seconds(4);
    limits.requestTimeout = std::chrono::seconds(10);
    // 256 << 10 is 262,144 bytes, or 256 KiB.
    limits.maxBodyBytes = std::size_t{256} << 10;
    return limits;
}

cove::DocumentView::PageSource httpPageSource(cove::HttpClient& client) {
    // The client is held by reference, so it must outlive the returned source.
    return [&client](const std::string& address, cove::DocumentView::PageDone done) {
        client.get(address, "page", [done](const cove::HttpResponse& r) {
            if (r.succeeded)
                done(true, r.body);
            else
                done(false, std::string(cove::netErrorName(r.error)) + ": " + r.errorText);
        });
    };
}

}  // namespace velvet
