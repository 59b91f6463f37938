#pragma once
// The road: which scene each of its stops makes. Only the top floor knows every scene; the
// scenes themselves switch by a stop's name (game/app/road_stops.h), so none includes the next.

#include <vector>

#include "engine/scene/scene.h"
#include "game/app/road_stops.h"

namespace velvet {

/// One stop of the road and the factory of its scene.
struct RoadEntry {
    RoadStop stop;
    /// The class of the stop's layer, as traces and scripts name the scene.
    const char* layer;
    cove::Scene* (*make)();
};

/// Every stop, in the road's order.
const std::vector<RoadEntry>& roadTable();

/// The road map the game runs with: the table above. The run's services put it in use
/// (ShellHooks) before the first scene; so do the scene tests.
const RoadMap& gameRoad();

}  // namespace velvet
