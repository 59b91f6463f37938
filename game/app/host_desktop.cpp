#include "game/app/host_desktop.h"

#include <cstring>

namespace velvet {
namespace {

constexpr const char* kStringSig = "()Ljava/lang/String;";
constexpr const char* kIntSig = "(I)V";

bool isAdMethod(const char* name) {
    return std::strcmp(name, "loadAd") == 0 || std::strcmp(name, "showAd") == 0 || std::strcmp(name, "hideAd") == 0;
}

}  // namespace

DesktopHost::DesktopHost(std::string uniqueId) : uniqueId_(std::move(uniqueId)) {}

std::optional<std::string> DesktopHost::callStringMethod(const char* name, const char* sig) {
    if (std::strcmp(name, "getUniqueID") != 0 || std::strcmp(sig, kStringSig) != 0) return std::nullopt;
    record(name, "");
    return uniqueId_;
}

bool DesktopHost::callIntMethod(const char* name, const char* sig, int arg) {
    if (!isAdMethod(name) || std::strcmp(sig, kIntSig) != 0) return false;
    record(name, std::to_string(arg));
    return true;
}

void DesktopHost::setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<HostCall> DesktopHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void DesktopHost::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void DesktopHost::record(const char* name, std::string arg) {
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({name, arg});
        observer = observer_;
    }
    // Outside the lock, so an observer may look at calls() or call the host again.
    if (observer) observer(name, arg);
}

DesktopHost& desktopHost() {
    // Never destroyed: Root lives for the whole process and may call the host during shutdown.
    static DesktopHost* const host = new DesktopHost();
    return *host;
}

}  // namespace velvet
