#pragma once
// What the two stations that dress the girl from an item tray (the makeup table and the
// wardrobe) build alike around the tray: the camera, home and sound buttons in the same corner,
// the celebration burst and the two sweep emitters with their rounds (pieces of their set-up,
// station_setup.h), and the girl's salon hair and earrings.

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"
#include "game/app/services.h"
#include "game/stations/makeup/item_tray.h"
#include "game/stations/station_setup.h"

namespace velvet {

/// What the makeup table stores for the wardrobe, by category: the number (1 to 6) of the item
/// that landed, 0 for none yet.
inline constexpr const char* kMakeupKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3",
                                              "MakeUpThing4"};

/// What both tray stations' set-ups add to `def`: the physics world `world`, the girl's lens look
/// looped, and "sounds/dressUpstart.mp3" as the entering transition finishes.
StationSetupDef traySetup(cove::PhysicsWorld* world, StationSetupDef def);

/// The camera ("capture.png" at (58.18, 686.7)) and home ("home.png" at (58.18, 782.81))
/// buttons at z-order 1, named "capture" and "home", and the sound button at (576.37, 76).
std::vector<SetupPiece> trayStationButtons();

/// The celebration burst "celebration" ("particles/DressUpEnd.plist" at (320, 480), z-order
/// `celebrationZ`) and the two sweep emitters "sweepA" and "sweepB" ("particles/moveParticle.plist"
/// at (320, 480) and (480, 320), z-order 6), all stopped. Once begun, B goes through four points
/// every 14 s, A through four others every 16 s.
std::vector<SetupPiece> trayStationEmitters(int celebrationZ);

/// The tray's five category buttons followed by `more` (what a photo hides or brings back).
std::vector<cove::Node*> withCategoryButtons(const ItemTray& tray, std::initializer_list<cove::Node*> more);

/// The girl's parts the makeup table dresses and the wardrobe shows again, found by walking
/// named children from her node (null where her file lacks one).
struct MakeupParts {
    cove::Sprite* lipsSprite = nullptr;       // "centerBone", "faceBone", "lipsBone", "lips"
    cove::Sprite* eyeShadeSprite = nullptr;   // "centerBone", "faceBone", "eyeShade"
    cove::Sprite* faceShadeSprite = nullptr;  // "centerBone", "faceBone", "faceShade"
    cove::Sprite* necklaceSprite = nullptr;   // "centerBone", "dressBone", "neckless"
    /// "centerBone", "faceBone", "hairBone", then "earRing1" or "earRing2"; for "char4" they
    /// hang straight under "faceBone".
    cove::Sprite* earRing1Sprite = nullptr;
    cove::Sprite* earRing2Sprite = nullptr;
    cove::Sprite* hairSprite = nullptr;  // "centerBone", "faceBone", "hairBone", "hair1"
};

/// Finds the parts of `girl`, the layout child `child`; logs under `tag` what she lacks.
MakeupParts findMakeupParts(cove::Node* girl, const std::string& child, const char* tag);

/// Gives `hair` the salon's choice, "hairsChange/<style>/<colour>.png", when the stored
/// "hair1Style" (default 1) is 1 to 6, with "hair1Change" (default 1, and 1 for a colour outside
/// 1 to 6); any other style keeps the layout's picture.
void restoreSalonHair(cove::Sprite* hair);

}  // namespace velvet
