/*
 * Keeps one process-wide pointer to the road map in use and looks each factory up through it at
 * call time, so a newly installed map counts from the next lookup.
 */
#include "game/app/road_stops.h"

namespace velvet {

namespace {
const RoadMap* g_road = nullptr;
}  // namespace

const char* roadStopName(RoadStop stop) {
    switch (stop) {
        case RoadStop::mainMenu: return "mainMenu";
        case RoadStop::girlSelect: return "girlSelect";
        case RoadStop::faceSpa: return "faceSpa";
        case RoadStop::hairSalon: return "hairSalon";
        case RoadStop::makeup: return "makeup";
        case RoadStop::dressUp: return "dressUp";
    }
    return "?";
}

SceneFactory roadFactory(RoadStop stop) { return g_road ? g_road->factory(stop) : SceneFactory(); }

// The map is borrowed, not copied, so it must outlive its use here; handing back the old pointer
// lets ShellHooks restore it.
const RoadMap* setRoadMap(const RoadMap* map) {
    const RoadMap* previous = g_road;
    g_road = map;
    return previous;
}

}  // namespace velvet
