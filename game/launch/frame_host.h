#pragma once
// What drives a run's frames once the game has launched: a window in real time, the game clock
// alone (headless), or a script. Each host runs one loop until the run ends.

#include <memory>
#include <optional>

#include "engine/runtime/runtime.h"
#include "engine/script/script.h"
#include "game/launch/cli.h"

namespace cove {
class DesktopWindow;
}

namespace velvet {

class GameServices;

class FrameHost {
public:
    virtual ~FrameHost() = default;
    /// Runs frames until the run ends; the exit status so far (1 when the run could not go on
    /// or its script failed, said on stderr).
    virtual int loop(cove::Runtime& runtime, cove::Application& app) = 0;
};

/// The host for this command line: the window when there is one (playing `script` in it, if
/// any), else the script's player, else the headless loop.
std::unique_ptr<FrameHost> makeFrameHost(const CommandLine& cl, cove::DesktopWindow* window, GameServices& services,
                                         std::optional<cove::Script> script);

}  // namespace velvet
