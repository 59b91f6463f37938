/*
 * Resolves libcurl's functions at run time and keeps one table of them per library name for the
 * life of the process. curlApi looks the name up under a lock and calls load only when that name
 * has no entry yet. A failed load is stored like a good one, so callers must test available before
 * they call through any of the pointers.
 */
#include "engine/net/curl_api.h"

#include <map>
#include <memory>
#include <mutex>

#include "engine/core/log.h"
#include "engine/platform/shared_library.h"

namespace cove::netdetail {
namespace {

// Does not return null on failure: when the library cannot be opened, the caller gets a table
// whose available is still false and whose error holds the reason.
std::unique_ptr<CurlApi> load(const std::string& soname) {
    auto api = std::make_unique<CurlApi>();
    const LibraryLoad lib = openSharedLibrary(soname,
                                              {
                                                  {"curl_global_init", &api->globalInit},
                                                  {"curl_easy_init", &api->easyInit},
                                                  {"curl_easy_setopt", &api->easySetopt},
                                                  {"curl_easy_getinfo", &api->easyGetinfo},
                                                  {"curl_easy_cleanup", &api->easyCleanup},
                                                  {"curl_easy_strerror", &api->easyStrerror},
                                                  {"curl_multi_init", &api->multiInit},
                                                  {"curl_multi_add_handle", &api->multiAddHandle},
                                                  {"curl_multi_remove_handle", &api->multiRemoveHandle},
                                                  {"curl_multi_perform", &api->multiPerform},
                                                  {"curl_multi_poll", &api->multiPoll},
                                                  {"curl_multi_wakeup", &api->multiWakeup},
                                                  {"curl_multi_info_read", &api->multiInfoRead},
                                                  {"curl_multi_cleanup", &api->multiCleanup},
                                              },
                                              "net");
    if (!lib.loaded) {
        api->error = lib.error;  // openSharedLibrary has logged it, once for the whole process
        return api;
    }
    if (api->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) COVE_ERROR("net", "libcurl failed to initialise");
    api->available = true;
    return api;
}

}  // namespace

const CurlApi& curlApi(const std::string& soname) {
    static std::mutex mutex;
    // Never freed: transfer loops torn down at exit may still call into the library.
    static auto* loaded = new std::map<std::string, std::unique_ptr<CurlApi>>();
    std::lock_guard lock(mutex);
    // A new name gets a null slot here, and null means not tried yet. The lock stays held through
    // load, so a second thread asking for the same name waits for the first result instead of
    // opening the library again.
    auto& slot = (*loaded)[soname];
    if (!slot) slot = load(soname);
    return *slot;
}

}  // namespace cove::netdetail
