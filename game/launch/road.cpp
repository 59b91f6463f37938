/*
 * Pairs each road stop with its layer's class name and createScene function in one constant table,
 * and hands that table out both as a plain list and as a RoadMap lookup.
 */
#include "game/launch/road.h"

#include "game/menus/level_selection.h"
#include "game/menus/main_menu.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/facespa/face_spa.h"
#include "game/stations/hairsalon/hair_salon.h"
#include "game/stations/makeup/makeup.h"

namespace velvet {

namespace {
const std::vector<RoadEntry> kRoad = {
    {RoadStop::mainMenu, "MainMenu", &MainMenu::createScene},
    {RoadStop::girlSelect, "GamePlaySceneLevelSelection", &GamePlaySceneLevelSelection::createScene},
    {RoadStop::faceSpa, "GamePlaySceneFaceSpa", &GamePlaySceneFaceSpa::createScene},
    {RoadStop::hairSalon, "GamePlaySceneHairStyle", &GamePlaySceneHairStyle::createScene},
    {RoadStop::makeup, "GamePlayScenceMakeUp", &GamePlayScenceMakeUp::createScene},
    {RoadStop::dressUp, "GamePlaySceneDressUp", &GamePlaySceneDressUp::createScene},
};

class TableRoad final : public RoadMap {
public:
    SceneFactory factory(RoadStop stop) const override {
        // A linear search: RoadStop::faceSpa, say, is found at the third row.
        for (const RoadEntry& e : kRoad)
            if (e.stop == stop) return e.make;
        // A stop without a row gives an empty factory, which a caller must test for before calling
        // it.
        return {};
    }
};
}  // namespace

const std::vector<RoadEntry>& roadTable() { return kRoad; }

const RoadMap& gameRoad() {
    static const TableRoad road;
    return road;
}

}  // namespace velvet
