/*
 * Checks each address with isOpenableAddress before the virtual launch hook sees it, and
 * implements the recording opener.
 */
#include "engine/platform/url_opener.h"

#include "engine/core/log.h"
#include "engine/platform/address.h"
#include "engine/platform/printable.h"

namespace cove {

bool UrlOpener::open(const std::string& address) {
    if (!isOpenableAddress(address)) {
        COVE_WARN("url", "refusing to open '%s' (%zu bytes)", printableExcerpt(address).c_str(), address.size());
        return false;
    }
    return launch(address);
}

void RecordingUrlOpener::setObserver(Observer observer) { observer_ = std::move(observer); }

bool RecordingUrlOpener::launch(const std::string& address) {
    opened_.push_back(address);
    // Called after the push, so an observer that reads opened() already finds this address.
    if (observer_) observer_(address);
    return true;
}

}  // namespace cove
