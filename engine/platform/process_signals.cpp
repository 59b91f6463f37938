/*
 * Sets one signal's disposition for the whole process, with no flags or handler function.
 */
#include "engine/platform/process_signals.h"

#include <csignal>

namespace cove {

void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace cove
