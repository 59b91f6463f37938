#pragma once
// The handful of libcurl functions the transfer loop calls, looked up when
// the first transfer needs them rather than linked, so a run that never goes
// online never maps libcurl and the TLS stack behind it. Internal to the net
// module; curl's headers are only used for their types and constants.

#include <curl/curl.h>

#include <string>

namespace cove::netdetail {

/// libcurl's entry points, all set when `available`, all null otherwise.
struct CurlApi {
    /// True when the library loaded, every function was found and global setup ran.
    bool available = false;
    /// Why networking is unavailable; empty when available.
    std::string error;

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int* runningHandles) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, struct curl_waitfd extra[], unsigned extraCount, int timeoutMs,
                           int* numFds) = nullptr;
    CURLMcode (*multiWakeup)(CURLM*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int* messagesLeft) = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
};

/// The entry points of library `soname`, loaded and set up once per process and name: the first
/// call opens the library and runs libcurl's global setup; a failure is logged once and then
/// returned to every later caller.
const CurlApi& curlApi(const std::string& soname);

}  // namespace cove::netdetail
