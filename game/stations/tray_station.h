#pragma once
// What the two tray stations (the makeup table and the wardrobe) build alike around the tray:
// their set-up's buttons and emitters, and the girl's parts the makeup dresses.

#include <initializer_list>
#include <string>
#include <vector>

#include "game/stations/makeup/item_tray.h"
#include "game/stations/station_setup.h"

namespace velvet {

/// What the makeup table stores for the wardrobe, by category: the number (1 to 6) of the item
/// that landed, 0 for none yet.
inline constexpr const char* kMakeupKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3",
                                              "MakeUpThing4"};

/// `def` with the physics world `world`, the lens look looped and "sounds/dressUpstart.mp3" to start.
StationSetupDef traySetup(cove::PhysicsWorld* world, StationSetupDef def);

/// The camera ("capture") and home buttons and the sound button.
std::vector<SetupPiece> trayStationButtons();

/// The burst "celebration" at z-order `celebrationZ` and the sweep emitters "sweepA" (a round
/// every 16 s) and "sweepB" (every 14 s).
std::vector<SetupPiece> trayStationEmitters(int celebrationZ);

/// The tray's five category buttons followed by `more` (what a photo hides or brings back).
std::vector<cove::Node*> withCategoryButtons(const ItemTray& tray, std::initializer_list<cove::Node*> more);

/// The girl's parts the makeup table dresses and the wardrobe shows again (null where she lacks one).
struct MakeupParts {
    cove::Sprite* lipsSprite = nullptr;       // "centerBone", "faceBone", "lipsBone", "lips"
    cove::Sprite* eyeShadeSprite = nullptr;   // "centerBone", "faceBone", "eyeShade"
    cove::Sprite* faceShadeSprite = nullptr;  // "centerBone", "faceBone", "faceShade"
    cove::Sprite* necklaceSprite = nullptr;   // "centerBone", "dressBone", "neckless"
    /// "centerBone", "faceBone", "hairBone", "earRing1" / "earRing2" ("char4": under "faceBone").
    cove::Sprite* earRing1Sprite = nullptr;
    cove::Sprite* earRing2Sprite = nullptr;
    cove::Sprite* hairSprite = nullptr;  // "centerBone", "faceBone", "hairBone", "hair1"
};

/// Finds the parts of `girl`, the layout child `child`; logs under `tag` what she lacks.
MakeupParts findMakeupParts(cove::Node* girl, const std::string& child, const char* tag);

/// Gives `hair` the salon's "hairsChange/<hair1Style>/<hair1Change>.png" (each default 1; a colour
/// outside 1..6 reads 1, a style outside keeps the layout's picture).
void restoreSalonHair(cove::Sprite* hair);

}  // namespace velvet
