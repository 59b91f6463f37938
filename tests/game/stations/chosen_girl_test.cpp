// The girl chosen at the selection is the girl every station shows: each of the five, from the
// tap on her picture through the stored number each station reads, to the girl drawn there.

#include <string>

#include "dressup/dress_up_layouts.h"
#include "facespa/face_spa_layouts.h"
#include "game/menus/level_selection.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/facespa/face_spa.h"
#include "game/stations/hairsalon/hair_salon.h"
#include "game/stations/makeup/makeup.h"
#include "game_fixture.h"
#include "hairsalon/hair_salon_layouts.h"
#include "makeup/makeup_layouts.h"

namespace {

struct ChosenGirl : gametest::GameFixture {
    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (const auto& files : {facespatest::stationLayouts(), hairsalontest::stationLayouts(),
                                  makeuptest::stationLayouts(), dressuptest::stationLayouts()})
            for (const auto& [name, text] : files) layout(name, text);
    }
    /// Runs `scene` in place of the running one and returns the girl its layer shows.
    template <class Station>
    cove::Node* enter(cove::Scene* scene) {
        h.start(scene);
        h.frames(2);
        Station* station = h.layer<Station>();
        EXPECT_NE(station, nullptr);
        return station ? station->girlNode : nullptr;
    }
    /// The girl `shown` is the layout child `child`, drawn, and none of the other four is.
    void expectOnly(cove::Node* shown, const std::string& child) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->name(), child);
        EXPECT_TRUE(vctest::drawn(h.runtime(), shown));
        for (int n = 1; n <= 5; ++n) {
            std::string other = "char" + std::to_string(n);
            if (other == child) continue;
            cove::Node* sibling = shown->parent() ? shown->parent()->child(other.c_str()) : nullptr;
            EXPECT_FALSE(sibling && vctest::drawn(h.runtime(), sibling)) << other << " shows too";
        }
    }
};

TEST_F(ChosenGirl, EachGirlTappedAtTheSelectionIsTheOneEveryStationShows) {
    struct Case {
        const char* picture;  // her picture at the selection
        float x;              // its centre (see addShellLayouts)
        int stored;           // "selecChar"
        const char* child;    // her child in every station's layout
    };
    const Case cases[] = {{"european", 100, 1, "char2"},
                          {"asian", 220, 2, "char1"},
                          {"american", 340, 3, "char5"},
                          {"russian", 460, 4, "char4"},
                          {"african", 580, 5, "char3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        h.settings().setInt("selecChar", 0);
        h.start(velvet::GamePlaySceneLevelSelection::createScene());
        h.frames(2);
        ASSERT_EQ(sceneLayer(), "GamePlaySceneLevelSelection");
        h.tap({c.x, 500});
        EXPECT_EQ(h.settings().getInt("selecChar", 0), c.stored);
        h.seconds(0.6);
        ASSERT_EQ(sceneLayer(), "GamePlaySceneFaceSpa");
        expectOnly(h.layer<velvet::GamePlaySceneFaceSpa>()->girlNode, c.child);

        SCOPED_TRACE("the stations after the face spa");
        expectOnly(enter<velvet::GamePlaySceneHairStyle>(velvet::GamePlaySceneHairStyle::createScene()), c.child);
        expectOnly(enter<velvet::GamePlayScenceMakeUp>(velvet::GamePlayScenceMakeUp::createScene()), c.child);
        expectOnly(enter<velvet::GamePlaySceneDressUp>(velvet::GamePlaySceneDressUp::createScene()), c.child);
    }
}

}  // namespace
