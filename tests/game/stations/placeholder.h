#pragma once
// A stand-in station for the tests of what every station carries: it starts the ad overlay like
// a station, carries the exit dialog and a home button back to the main menu. Only tests use it
// (tests/game's fixture library holds it); the game has no such scene.

#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"

namespace velvet {

class exitMenu;

class StationPlaceholder : public cove::Layer, public loadAd {
public:
    /// A plain scene holding a placeholder that shows `title`.
    static cove::Scene* createScene(const std::string& title);
    const char* typeName() const override { return "StationPlaceholder"; }
    explicit StationPlaceholder(std::string title) : title_(std::move(title)) {}

    bool init() override;
    void onEntered() override;
    bool onTouchBegan(cove::Touch& touch);
    const std::string& title() const { return title_; }

    cove::Sprite* homeButton = nullptr;
    exitMenu* exitDialog = nullptr;

private:
    std::string title_;
};

}  // namespace velvet
