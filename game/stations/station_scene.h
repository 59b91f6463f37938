#pragma once
// Small helpers every salon station uses beside its set-up, its steps and its photo. Null nodes
// and emitters are allowed (a layout may lack them) and skipped.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/layout_lookup.h"
#include "game/app/music.h"

namespace velvet {

/// The centre of the design area (640 x 960), where a station's effects are placed.
inline constexpr cove::Vec2 kStationCentre{320, 480};
/// The z-order of a station's emitters on its layer.
inline constexpr int kStationEffectZ = 6;

/// Every action of `layer` stopped, then through the scene helper's door to `next` with the selection sound.
void leaveStation(cove::Node& layer, Music& station, RoadStop next);
/// One of the five pick sounds of the tray stations: "sounds/dressUp/" + rand() % 5 + ".mp3".
void playPickSound(Music& station);
/// The voice that rewards a finished step: "sounds/dressUp/speaking/" + rand() % 7 + ".mp3".
void playSpeakingVoice(Music& station);

/// Whether the boxes of `a` and `b` (in the same parent space) meet.
inline bool toolsMeet(const cove::Node* a, const cove::Node* b) {
    return a && b && a->boundingBox().intersects(b->boundingBox());
}
/// Whether `p` lies in `n`'s bounding box.
inline bool toolHit(const cove::Node* n, cove::Vec2 p) { return n && n->boundingBox().contains(p); }
/// One contact more; `sound` plays when the new count is a multiple of `pace`.
void countContact(Music& station, const std::string* sound, int pace, int& contacts);
/// Flies `tool` to `rest` in `seconds`, then runs `then` in order.
void flyBack(cove::Node* tool, cove::Vec2 rest, float seconds, const std::vector<cove::Action*>& then = {});
/// Moves `layer`'s opacity by `delta`, kept within 0..255.
void stepOpacity(cove::Node* layer, int delta);

inline void showNode(cove::Node* n, bool visible) {
    if (n) n->setVisible(visible);
}
inline void setNodeOpacity(cove::Node* n, std::uint8_t opacity) {
    if (n) n->setOpacity(opacity);
}
inline void startEmitter(cove::Emitter* e) {
    if (e) e->start();
}
inline void stopEmitter(cove::Emitter* e) {
    if (e) e->stop();
}
inline void restartEmitter(cove::Emitter* e) {
    if (e) e->restart();
}

}  // namespace velvet
