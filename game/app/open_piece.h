#pragma once
// Opening, for a look, the pieces nothing on the road opens (the command line's --open).

#include <functional>

#include "engine/scene/scene.h"
#include "game/app/cli.h"

namespace velvet {

/// The factory of the first scene `request` wants, or an empty one for the main menu.
std::function<cove::Scene*()> firstSceneFor(const OpenRequest& request);
/// Lays the requested popup over the running scene's layer once the first scene runs; nothing
/// for pieces that are scenes of their own. False (logged) when there is no layer to lay it on.
bool openOverFirstScene(const OpenRequest& request);

}  // namespace velvet
