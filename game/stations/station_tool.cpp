#include "game/stations/station_tool.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/stations/station_sounds.h"

namespace velvet {

bool toolsMeet(const cove::Node* a, const cove::Node* b) {
    return a && b && a->boundingBox().intersects(b->boundingBox());
}

bool toolHit(const cove::Node* n, cove::Vec2 p) { return n && n->boundingBox().contains(p); }

void takeTool(Music& station, cove::Node* tool, bool& dragging) {
    station.playEffect(sounds::kSelection, false);
    // A tool picked up again while its release is still under way would otherwise be pulled
    // back to its rest place, and hidden there at the end of the return.
    if (tool) tool->stopAllActions();
    dragging = true;
}

void countContact(Music& station, const std::string* sound, int pace, int& contacts) {
    ++contacts;
    if (sound && pace > 0 && contacts % pace == 0) station.playEffect(*sound, false);
}

bool carryTool(Music& station, const StationTool& t, cove::Vec2 p, int& contacts) {
    if (t.tool) t.tool->setPosition(p);
    if (!toolsMeet(t.tool, t.target)) return false;
    countContact(station, t.sound, t.pace, contacts);
    if (t.emitter && !t.emitter->isEmitting()) t.emitter->start();
    return true;
}

void finishTool(Music& station, cove::Emitter* burst, int& contacts, bool& stageOn, bool& dragging) {
    station.stopAllEffect();
    station.playEffect(sounds::kCompletion, false);
    if (burst) burst->start();
    contacts = 0;
    stageOn = false;
    dragging = false;
}

void releaseTool(Music& station, bool& dragging) {
    station.stopAllEffect();
    dragging = false;
}

void flyBack(cove::Node* tool, cove::Vec2 rest, float seconds, const std::vector<cove::Action*>& then) {
    std::vector<cove::Action*> steps{cove::act::moveTo(seconds, rest)};
    steps.insert(steps.end(), then.begin(), then.end());
    // Without a tool the sequence is simply dropped with the frame's other loose objects.
    cove::Action* flight = cove::act::sequence(steps);
    if (tool) tool->runAction(flight);
}

void stepOpacity(cove::Node* layer, int delta) {
    if (!layer) return;
    layer->setOpacity(static_cast<std::uint8_t>(std::clamp(layer->opacity() + delta, 0, 255)));
}

int opacityOf(const cove::Node* layer) { return layer ? layer->opacity() : 0; }

}  // namespace velvet
