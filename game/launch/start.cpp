/*
 * Builds a run's start from the main menu and the promotion feeds, and lets a known open target
 * replace the first scene alone.
 */
#include "game/launch/start.h"

#include "game/launch/open_on_start.h"
#include "game/menus/main_menu.h"
#include "game/promotion/promotion.h"

namespace velvet {

GameStart runStart(const std::string& openTarget) {
    GameStart start{.firstScene = [] { return MainMenu::createScene(); }, .afterFirstScene = startPromotionFeeds};
    if (const OpenTarget* t = openTarget.empty() ? nullptr : findOpenTarget(openTarget))
        if (t->firstScene) start.firstScene = t->firstScene;
    return start;
}

}  // namespace velvet
