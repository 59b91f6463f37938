// What holds at every station alike: the girl chosen at the selection is the girl each one
// shows, and the back key's dialog freezes each one until its "no".

#include <string>

#include "game/menus/level_selection.h"
#include "game/menus/main_menu.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/facespa/face_spa.h"
#include "game/stations/hairsalon/hair_salon.h"
#include "game/stations/makeup/makeup.h"
#include "game_fixture.h"
#include "station_layouts.h"

namespace {

struct EveryStation : gametest::GameFixture {
    void SetUp() override {
        gametest::addShellLayouts(*this);
        gametest::addStationLayouts(*this);
    }
    /// Runs `scene` in place of the running one and returns the girl its layer shows.
    template <class Station>
    cove::Node* enter(cove::Scene* scene) {
        h.start(scene);
        h.frames(2);
        Station* station = h.layer<Station>();
        EXPECT_NE(station, nullptr);
        return station ? station->setup().girlNode() : nullptr;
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

TEST_F(EveryStation, EachGirlTappedAtTheSelectionIsTheOneEveryStationShows) {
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
        expectOnly(h.layer<velvet::GamePlaySceneFaceSpa>()->setup().girlNode(), c.child);

        SCOPED_TRACE("the stations after the face spa");
        expectOnly(enter<velvet::GamePlaySceneHairStyle>(velvet::GamePlaySceneHairStyle::createScene()), c.child);
        expectOnly(enter<velvet::GamePlayScenceMakeUp>(velvet::GamePlayScenceMakeUp::createScene()), c.child);
        expectOnly(enter<velvet::GamePlaySceneDressUp>(velvet::GamePlaySceneDressUp::createScene()), c.child);
    }
}

// One case per scene with a home button: the back key draws the dialog's panel over it, a tap on
// its home button does nothing while the dialog is up or until its reopening, and after "no" the
// same tap leaves for the main menu.
struct BackKeyCase {
    const char* layer;
    cove::Scene* (*make)();
    velvet::exitMenu* (*dialog)(cove::Node* layer);
    cove::Node* (*home)(cove::Node* layer);
};

// A station built by a set-up (station_setup.h) keeps its dialog and buttons there; a menu keeps them itself.
template <class Station>
BackKeyCase backKeyCase(const char* layer) {
    if constexpr (requires(Station & s) { s.setup(); })
        return {layer, &Station::createScene,
                [](cove::Node* l) { return dynamic_cast<Station&>(*l).setup().exitDialog(); },
                [](cove::Node* l) -> cove::Node* { return dynamic_cast<Station&>(*l).setup().homeButton(); }};
    else
        return {layer, &Station::createScene, [](cove::Node* l) { return dynamic_cast<Station&>(*l).exitDialog; },
                [](cove::Node* l) -> cove::Node* { return dynamic_cast<Station&>(*l).homeButton; }};
}

TEST_F(EveryStation, UnderTheExitDialogNoStationAnswersUntilNo) {
    const BackKeyCase cases[] = {
        backKeyCase<velvet::GamePlaySceneLevelSelection>("GamePlaySceneLevelSelection"),
        backKeyCase<velvet::GamePlaySceneFaceSpa>("GamePlaySceneFaceSpa"),
        backKeyCase<velvet::GamePlaySceneHairStyle>("GamePlaySceneHairStyle"),
        backKeyCase<velvet::GamePlayScenceMakeUp>("GamePlayScenceMakeUp"),
        backKeyCase<velvet::GamePlaySceneDressUp>("GamePlaySceneDressUp"),
    };
    for (const BackKeyCase& c : cases) {
        SCOPED_TRACE(c.layer);
        h.start(c.make());
        h.frames(2);
        ASSERT_EQ(sceneLayer(), c.layer);
        cove::Node* layer = h.runtime().runningScene()->children().front().get();
        h.seconds(6);  // whatever the station's entry, its home button answers by now
        velvet::exitMenu* dialog = c.dialog(layer);
        ASSERT_NE(dialog, nullptr) << "the station built no exit dialog";
        const cove::Vec2 home = cove::Runtime::worldCenter(c.home(layer));

        h.key(cove::KeyCode::Back);
        EXPECT_TRUE(dialog->isOpen);
        EXPECT_TRUE(vctest::drawn(h.runtime(), dialog->textPanel));
        EXPECT_TRUE(vctest::drawn(h.runtime(), dialog->dimmer));
        h.tap(home);
        h.seconds(0.6);
        EXPECT_EQ(sceneLayer(), c.layer) << "the station answered under the dialog";

        h.tap(gametest::kNo);
        EXPECT_FALSE(dialog->isOpen);
        h.seconds(1.6);
        h.tap(home);
        h.seconds(0.6);
        EXPECT_EQ(sceneLayer(), "MainMenu") << "the station did not answer after no";
    }
}

}  // namespace
