#pragma once
// The road's stops, named for the scenes that switch to them, and where the shell asks for the
// scene each one makes. Scenes switch by a stop's name (Music::runScene), so none of them
// includes the next; the top floor puts its road map in at start-up (game/launch/road.h, through
// ShellHooks), a test puts in the game's or its own.

#include <functional>

#include "engine/scene/scene.h"

namespace velvet {

/// Every scene a switch goes to, in the road's order.
enum class RoadStop { mainMenu, girlSelect, faceSpa, hairSalon, makeup, dressUp };

/// Every stop, in the road's order.
inline constexpr RoadStop kRoadStops[] = {RoadStop::mainMenu,  RoadStop::girlSelect, RoadStop::faceSpa,
                                          RoadStop::hairSalon, RoadStop::makeup,     RoadStop::dressUp};

/// The stop's name as logs and tables write it ("mainMenu", "faceSpa", ...).
const char* roadStopName(RoadStop stop);

/// Makes a new scene (null when its layer cannot be made).
using SceneFactory = std::function<cove::Scene*()>;

/// Who makes each stop's scene.
class RoadMap {
public:
    virtual ~RoadMap() = default;
    /// The factory of `stop`'s scene; empty when this map has none.
    virtual SceneFactory factory(RoadStop stop) const = 0;
};

/// The factory of `stop`'s scene in the road map in use; empty when none is in use or it has none.
SceneFactory roadFactory(RoadStop stop);

/// Puts `map` in use (null: none) and returns the one in use before. ShellHooks calls it.
const RoadMap* setRoadMap(const RoadMap* map);

}  // namespace velvet
