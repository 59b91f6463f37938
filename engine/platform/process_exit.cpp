#include "engine/platform/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cove {

void endProcess(int status) {
    // std::exit would flush too, but only after running every static
    // destructor; if one of those crashes or hangs, the last log lines
    // (often the reason we are quitting) would never reach the terminal.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(status);
}

void SystemProcessControl::exit(int status) { endProcess(status); }

}  // namespace cove
