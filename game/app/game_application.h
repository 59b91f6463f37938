#pragma once
// The application object: the frame the game runs in, its search paths, the
// flags cleared at each launch, and the first scene.

#include <functional>

#include "engine/runtime/runtime.h"

namespace velvet {

class GameApplication : public cove::Application {
public:
    void surfaceAttributes(SurfaceAttributes& attrs) override;
    bool launched() override;
    void enteredBackground() override;
    void enteringForeground() override;

    /// Replaces the factory of the first scene (the main menu's by default), for a desktop run
    /// that wants to look at another piece first.
    void setFirstScene(std::function<cove::Scene*()> factory) { firstScene_ = std::move(factory); }

private:
    std::function<cove::Scene*()> firstScene_;
};

/// The search folders assets are found through, in the order they are tried.
inline constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"};

}  // namespace velvet
