/*
 * Small stateless chores for stations: leaving for another stop, playing random or paced sounds,
 * flying a tool home and stepping a node's opacity.
 */
#include "game/stations/station_scene.h"

#include <algorithm>
#include <cstdlib>

#include "game/stations/station_sounds.h"

namespace velvet {

void leaveStation(cove::Node& layer, Music& station, RoadStop next) {
    layer.stopAllActions();
    station.runScene(next, kSelectionEffect);
}

void playPickSound(Music& station) {
    station.playEffect("sounds/dressUp/" + std::to_string(std::rand() % 5) + ".mp3", false);
}

void playSpeakingVoice(Music& station) {
    station.playEffect("sounds/dressUp/speaking/" + std::to_string(std::rand() % 7) + ".mp3", false);
}

void countContact(Music& station, const std::string* sound, int pace, int& contacts) {
    ++contacts;
    // The count grows even without a sound; a pace of 10 plays at contacts 10, 20 and 30, and a
    // pace of 0 never reaches the modulo.
    if (sound && pace > 0 && contacts % pace == 0) station.playEffect(*sound, false);
}

void flyBack(cove::Node* tool, cove::Vec2 rest, float seconds, const std::vector<cove::Action*>& then) {
    std::vector<cove::Action*> steps{cove::act::moveTo(seconds, rest)};
    steps.insert(steps.end(), then.begin(), then.end());
    // Without a tool the sequence is simply dropped with the frame's other loose objects.
    cove::Action* flight = cove::act::sequence(steps);
    // With no tool the actions in `then` do not run either.
    if (tool) tool->runAction(flight);
}

void stepOpacity(cove::Node* layer, int delta) {
    // The sum is an int, so 250 + 10 is clamped to 255 before narrowing instead of wrapping to 4.
    if (layer) layer->setOpacity(static_cast<std::uint8_t>(std::clamp(layer->opacity() + delta, 0, 255)));
}

}  // namespace velvet
