#pragma once
// What the two stations that dress the girl from an item tray (the makeup table and the
// wardrobe) build alike around the tray: their physics world's edge box, the camera, home and
// sound buttons in the same corner, the celebration burst and the two sweep emitters with
// their rounds, and the girl's salon hair and earrings.

#include <string>

#include "engine/input/input.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"
#include "game/app/services.h"

namespace velvet {

/// A new engine scene with a physics world, holding a new `L` layer made for that world.
template <class L>
cove::Scene* createPhysicsStationScene() {
    cove::Scene* scene = cove::Scene::createWithPhysics();
    if (auto* layer = L::create(scene->physicsWorld())) scene->addChild(layer);
    return scene;
}

/// Puts an edge box of the visible area (density 0.1, restitution 0.5, friction 0.5, border 3)
/// on a new node at the area's centre and adds it to `layer`.
void addVisibleEdgeBox(cove::Node& layer);

/// Routes `layer`'s physics contacts to its onContactBegin/PreSolve/PostSolve.
template <class L>
void listenToContacts(L* layer) {
    auto* contacts = cove::ContactHandler::create();
    contacts->onBegin = [layer](cove::Contact& c) { return layer->onContactBegin(c); };
    contacts->onPreSolve = [layer](cove::Contact& c) { return layer->onContactPreSolve(c); };
    contacts->onPostSolve = [layer](cove::Contact& c) { layer->onContactPostSolve(c); };
    runtime().input().addForNode(contacts, layer);
}

/// The camera ("capture.png" at (58.18, 686.7)) and home ("home.png" at (58.18, 782.81))
/// buttons at z-order 1, named "capture" and "home", and the sound button at (576.37, 76).
void addTrayStationButtons(cove::Node& layer, Music& station, cove::Sprite*& capture, cove::Sprite*& home);

/// The celebration burst ("particles/DressUpEnd.plist" at (320, 480), z-order `celebrationZ`)
/// and the two sweep emitters ("particles/moveParticle.plist" at (320, 480) and (480, 320),
/// z-order 6), all stopped.
void addTrayStationEmitters(cove::Node& layer, int celebrationZ, cove::Emitter*& celebration, cove::Emitter*& sweepA,
                            cove::Emitter*& sweepB);

/// Parks both sweep emitters off the stage and starts their endless rounds: B through four
/// points every 14 s, A through four others every 16 s, each leg 1 s, 2 s of waiting first.
void startTrayStationSweeps(cove::Emitter* sweepB, cove::Emitter* sweepA);

/// Gives `hair` the salon's choice, "hairsChange/<style>/<colour>.png", when the stored
/// "hair1Style" (default 1) is 1 to 6, with "hair1Change" (default 1, and 1 for a colour outside
/// 1 to 6); any other style keeps the layout's picture.
void restoreSalonHair(cove::Sprite* hair);

/// The girl's two earrings: under "hairBone", or straight under "faceBone" for "char4".
void findEarrings(cove::Node* girl, const std::string& child, cove::Sprite*& first, cove::Sprite*& second);

}  // namespace velvet
