#pragma once
// The face spa station. Until its treatments open, choosing a girl leads to a
// placeholder that behaves like a station's shell.

#include "engine/scene/scene.h"

namespace velvet {

struct GamePlaySceneFaceSpa {
    /// The scene the character selection switches to.
    static cove::Scene* createScene();
};

}  // namespace velvet
