#pragma once
// The application object: the frame the game runs in, its search paths, the
// flags cleared at each launch, and the first scene.

#include "engine/runtime/runtime.h"

namespace velvet {

class GameApplication : public cove::Application {
public:
    void surfaceAttributes(SurfaceAttributes& attrs) override;
    bool launched() override;
    void enteredBackground() override;
    void enteringForeground() override;
};

/// The search folders assets are found through, in the order they are tried.
inline constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"};

}  // namespace velvet
