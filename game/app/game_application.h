#pragma once
// The application object: the frame the game runs in, its search paths, the
// flags cleared at each launch, and the first scene. Which scene comes first, and
// what starts once it runs, is handed in by whoever starts the game: the shell
// knows no scene.

#include <functional>

#include "engine/runtime/runtime.h"

namespace velvet {

/// What a launch opens, handed to the application by the executable (or a test).
struct GameStart {
    /// Makes the first scene; called before the launch flags are cleared.
    std::function<cove::Scene*()> firstScene;
    /// Runs once the first scene is running (the promotion feeds are asked for here); may be empty.
    std::function<void()> afterFirstScene;
};

class GameApplication : public cove::Application {
public:
    explicit GameApplication(GameStart start) : start_(std::move(start)) {}

    void surfaceAttributes(SurfaceAttributes& attrs) override;
    /// False when no first scene was handed in, or its factory made none.
    bool launched() override;
    void enteredBackground() override;
    void enteringForeground() override;

private:
    GameStart start_;
};

/// The search folders assets are found through, in the order they are tried.
inline constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"};

}  // namespace velvet
