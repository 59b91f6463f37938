#pragma once
// Small helpers every salon station uses, beside its set-up (station_setup.h), its tools
// (station_tool.h) and its photo (photo.h): walking the girl's bones, leaving for another scene,
// the sounds that reward a step. Null nodes and emitters are allowed (a layout may lack them)
// and skipped.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"

namespace velvet {

/// The centre of the design area (640 x 960), where a station's effects are placed.
inline constexpr cove::Vec2 kStationCentre{320, 480};
/// The z-order of a station's emitters on its layer.
inline constexpr int kStationEffectZ = 6;

/// Follows `path` child by child from `from`; null as soon as one is missing.
cove::Node* boneChain(cove::Node* from, std::initializer_list<const char*> path);
/// The sprite at the end of `path` (see boneChain); null when missing or not a sprite.
cove::Sprite* boneSprite(cove::Node* from, std::initializer_list<const char*> path);

/// Leaves the station the way every station does: every action of `layer` stopped, then through
/// the scene helper's door to the road's stop `next` with the selection sound.
void leaveStation(cove::Node& layer, Music& station, RoadStop next);

/// One of the five pick sounds of the tray stations: "sounds/dressUp/" + rand() % 5 + ".mp3".
void playPickSound(Music& station);

/// The speaking voice that rewards a finished step: "sounds/dressUp/speaking/" + rand() % 7 + ".mp3".
void playSpeakingVoice(Music& station);

/// Shows or hides `n`.
void showNode(cove::Node* n, bool visible);
/// Sets `n`'s opacity.
void setNodeOpacity(cove::Node* n, std::uint8_t opacity);
/// Starts `e`.
void startEmitter(cove::Emitter* e);
/// Stops `e` (no new particles).
void stopEmitter(cove::Emitter* e);
/// Restarts `e` from its first particle.
void restartEmitter(cove::Emitter* e);

}  // namespace velvet
