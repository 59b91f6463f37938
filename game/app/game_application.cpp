/*
 * Sets up the launch in a fixed order, from surface format and search paths to the first scene,
 * and stops the loop while the app is in the background.
 */
#include "game/app/game_application.h"

#include "engine/core/log.h"
#include "engine/platform/file_locator.h"
#include "game/app/services.h"

namespace velvet {

void GameApplication::surfaceAttributes(SurfaceAttributes& attrs) {
    attrs.red = 8;
    attrs.green = 8;
    attrs.blue = 8;
    attrs.alpha = 8;
    attrs.depth = 24;
    attrs.stencil = 8;
    attrs.samples = 0;
}

bool GameApplication::launched() {
    cove::Runtime& rt = runtime();
    // The host made the view ("thisGame") before launching: a window, or the offscreen surface.
    rt.setFrameInterval(1.0f / 30);
    if (auto* files = rt.services().files)
        for (const char* path : kSearchPaths) files->addSearchPath(path);

    // Called after the search paths are added, so the scene can use them while being built; an
    // unset callback and a null result both fail the launch.
    cove::Scene* first = start_.firstScene ? start_.firstScene() : nullptr;
    if (!first) {
        COVE_ERROR("main", "the launch has no first scene");
        return false;
    }
    // Cleared after the scene is built but before it runs, so its construction can still see old
    // values.
    for (const char* flag : {"downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible"})
        settings().setBool(flag, false);
    rt.runFirstScene(first);
    if (start_.afterFirstScene) start_.afterFirstScene();
    return true;
}

void GameApplication::enteredBackground() { runtime().stopLoop(); }
void GameApplication::enteringForeground() { runtime().startLoop(); }

}  // namespace velvet
