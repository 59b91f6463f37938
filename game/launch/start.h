#pragma once
// What a run opens first: the main menu, or the piece --open puts in its place.

#include <string>

#include "game/app/game_application.h"

namespace velvet {

/// The start of a run: the first scene `openTarget` (the --open value, "" for none) asks for, else
/// the main menu; once it runs, the promotion feeds that have an address are asked for.
GameStart runStart(const std::string& openTarget);

}  // namespace velvet
