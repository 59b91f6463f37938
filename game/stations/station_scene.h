#pragma once
// What every salon station's scene does alike, beside its tools (station_tool.h) and its photo
// (photo.h): finding the chosen girl, walking her bones, leaving for another scene, the voice
// after a finished step and the idle trail of sparkles. Null nodes and emitters are allowed
// (a layout may lack them) and skipped.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"

namespace velvet {

/// The centre of the design area (640 x 960), where a station's effects are placed.
inline constexpr cove::Vec2 kStationCentre{320, 480};
/// The z-order of a station's emitters on its layer.
inline constexpr int kStationEffectZ = 6;

/// The girl a station shows: her child in the station's layout and her own timeline file.
struct StationGirl {
    /// "char1".."char5".
    std::string child;
    /// The child's name followed by the station's suffix, e.g. "char5_Level2.csb".
    std::string file;
};

/// The girl for the stored "selecChar" (1..5, default 3): 1 → "char2", 2 → "char1", 3 → "char5",
/// 4 → "char4", 5 → "char3"; any other value shows the row-3 girl. `fileSuffix` follows the
/// child's name in her timeline file (".csb", "_Level2.csb", ...).
StationGirl chosenGirl(const char* fileSuffix);

/// The layout children of the four girls other than `girl`, for loadLayout to leave out: a station
/// shows only the chosen one, so their pictures are never asked for ahead.
std::vector<std::string> otherGirls(const StationGirl& girl);

/// Adds the black cover every station lays over its top edge ("black.png", z-order 20).
void addStationCover(cove::Node& layer);

/// Runs the girl's timeline `file` on `girl`, paused at frame 0 and breathing ("Breathing",
/// looped), with a second timeline of the same file beside it for her "lens" look (a play
/// replaces whatever its timeline plays, so the look on the breathing one would freeze her
/// mid-breath); shows her. The timelines are returned even when `girl` is null.
void startGirl(cove::Node* girl, const std::string& file, cove::TimelineAction*& breathing,
               cove::TimelineAction*& lens);

/// Lets the texture cache go of the pictures only the girls other than `girl` show: a station's
/// layout holds all five girls, hidden, and shows just the chosen one, so theirs are never drawn.
/// Pictures any other node of `layoutRoot` names are kept.
void releaseOtherGirls(cove::Node* layoutRoot, const StationGirl& girl);

/// Moves each emitter onto `layer` at `at` and z-order `z`, stopped (layout emitters leave their
/// layout for the layer, so they show above everything).
void putEmittersOnLayer(cove::Node& layer, std::initializer_list<cove::Emitter*> emitters, cove::Vec2 at, int z);

/// Follows `path` child by child from `from`; null as soon as one is missing.
cove::Node* boneChain(cove::Node* from, std::initializer_list<const char*> path);
/// The sprite at the end of `path` (see boneChain); null when missing or not a sprite.
cove::Sprite* boneSprite(cove::Node* from, std::initializer_list<const char*> path);

/// Leaves the station the way every station does: every listener, every action of `layer` and
/// every sound stopped, the selection sound, then a fade to the scene `next` makes (made only
/// now, so the listeners it registers survive the removal).
void leaveStation(cove::Node& layer, Music& station, cove::Scene* (*next)());

/// The speaking voice that rewards a finished step: "sounds/dressUp/speaking/" + rand() % 7 + ".mp3".
void playSpeakingVoice(Music& station);

/// An emitter's endless round: 2 s of waiting, started, one second to each point of `path`,
/// stopped and put at `parked`, then `rest` seconds of waiting.
struct SweepRoute {
    cove::Vec2 path[4];
    cove::Vec2 parked;
    float rest = 0;
    /// Put at `parked` before the first round (else it starts from where it stands).
    bool parkFirst = false;
};

/// The idle trail of the face spa and the hair salon: one sweep every 12 s.
extern const SweepRoute kIdleTrailRoute;

/// Starts `e`'s endless round along `route` (null: nothing).
void runSweep(cove::Emitter* e, const SweepRoute& route);

/// The idle trail: every 12 s it sweeps across the screen and parks off it.
void runIdleTrail(cove::Emitter* trail);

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
