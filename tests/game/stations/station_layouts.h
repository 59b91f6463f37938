#pragma once
// Every station's layout files, for tests that play more than one station.

#include "dressup/dress_up_layouts.h"
#include "facespa/face_spa_layouts.h"
#include "game_fixture.h"
#include "hairsalon/hair_salon_layouts.h"
#include "makeup/makeup_layouts.h"

namespace gametest {

/// Gives `f` the four stations' layouts.
inline void addStationLayouts(GameFixture& f) {
    for (const auto& files : {facespatest::stationLayouts(), hairsalontest::stationLayouts(),
                              makeuptest::stationLayouts(), dressuptest::stationLayouts()})
        for (const auto& [name, text] : files) f.layout(name, text);
}

}  // namespace gametest
