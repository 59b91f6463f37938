// The road's table: every stop a scene can switch to makes the scene the road leads to there.

#include <string>

#include "game/app/road_stops.h"
#include "game/launch/road.h"
#include "game_fixture.h"
#include "station_layouts.h"

namespace {

using velvet::RoadStop;

struct Road : gametest::GameFixture {
    void SetUp() override {
        gametest::addShellLayouts(*this);
        gametest::addStationLayouts(*this);
    }
};

TEST_F(Road, EachStopMakesTheSceneTheRoadLeadsToThere) {
    struct Case {
        RoadStop stop;
        const char* layer;  // the class of the scene's layer
    };
    const Case cases[] = {
        {RoadStop::mainMenu, "MainMenu"},
        {RoadStop::girlSelect, "GamePlaySceneLevelSelection"},
        {RoadStop::faceSpa, "GamePlaySceneFaceSpa"},
        {RoadStop::hairSalon, "GamePlaySceneHairStyle"},
        {RoadStop::makeup, "GamePlayScenceMakeUp"},
        {RoadStop::dressUp, "GamePlaySceneDressUp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(velvet::roadStopName(c.stop));
        velvet::SceneFactory make = velvet::roadFactory(c.stop);
        ASSERT_TRUE(static_cast<bool>(make)) << "the road in use has the stop";
        cove::Scene* scene = make();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(cove::Runtime::sceneName(scene), c.layer);
        h.runtime().replaceScene(scene, 0);
        h.frames(2);
        EXPECT_EQ(sceneLayer(), c.layer) << "it runs";
        // What traces and scripts call the scene is what the table says.
        for (const velvet::RoadEntry& e : velvet::roadTable()) {
            if (e.stop == c.stop) {
                EXPECT_EQ(std::string(e.layer), c.layer);
            }
        }
    }
}

TEST_F(Road, EveryStopHasOneRowAndEveryRowAName) {
    for (RoadStop stop : velvet::kRoadStops) {
        SCOPED_TRACE(velvet::roadStopName(stop));
        int rows = 0;
        for (const velvet::RoadEntry& e : velvet::roadTable()) rows += e.stop == stop;
        EXPECT_EQ(rows, 1);
        EXPECT_NE(std::string(velvet::roadStopName(stop)), "?");
    }
}

}  // namespace
