/*
 * Answers the engine's application callbacks: it states the drawing surface wanted, sets up and
 * starts the game at launch, and stops and restarts the loop around time in the background.
 */
#include "game/app/game_application.h"

#include "engine/core/log.h"
#include "engine/platform/file_locator.h"
#include "game/app/services.h"
#include "game/menus/main_menu.h"
#include "game/promotion/promotion.h"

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
    // Without a file service the search paths are skipped and launch goes on.
    if (auto* files = rt.services().files)
        for (const char* path : kSearchPaths) files->addSearchPath(path);

    cove::Scene* first = firstScene_ ? firstScene_() : MainMenu::createScene();
    // Cleared after the scene is built but before it runs and the feeds start, so neither finds
    // the last run's values.
    for (const char* flag : {"downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible"})
        settings().setBool(flag, false);
    rt.runFirstScene(first);
    startPromotionFeeds();
    return true;
}

void GameApplication::enteredBackground() { runtime().stopLoop(); }
void GameApplication::enteringForeground() { runtime().startLoop(); }

}  // namespace velvet
