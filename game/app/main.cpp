// Desktop start-up. For now it brings the engine up headless, runs one second of
// an empty scene and reports; the scenes and the window arrive with their modules.

#include <cstdio>

#include "engine/runtime/runtime.h"

int main() {
    cove::Runtime runtime;
    runtime.setFrameInterval(1.0f / 30);
    runtime.runFirstScene(cove::Scene::create());
    for (int i = 0; i < 30; ++i) runtime.frame(runtime.frameInterval());
    std::printf("Velvet Cove engine ready: %llu frames, %.2f s of game time\n",
                static_cast<unsigned long long>(runtime.frameCount()), runtime.time());
    return 0;
}
