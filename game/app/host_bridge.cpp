/*
 * Keeps one process-wide bridge pointer in an atomic, so installing and reading it need no lock;
 * null selects the desktop host.
 */
#include "game/app/host_bridge.h"

#include <atomic>

#include "game/app/host_desktop.h"

namespace velvet {
namespace {
std::atomic<HostBridge*> g_installed{nullptr};
}  // namespace

HostBridge* setHostBridge(HostBridge* bridge) { return g_installed.exchange(bridge); }

HostBridge& hostBridge() {
    HostBridge* installed = g_installed.load();
    return installed ? *installed : desktopHost();
}

}  // namespace velvet
