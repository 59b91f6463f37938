#include "game/stations/tray_station.h"

#include "engine/actions/action.h"
#include "engine/scene/physics.h"
#include "engine/scene/scene.h"
#include "game/stations/station_scene.h"

namespace velvet {

namespace {
const cove::PhysicsMaterial kEdgeMaterial{0.1f, 0.5f, 0.5f};
constexpr float kEdgeBorder = 3;

const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kCaptureButton{58.18f, 686.7f};
const cove::Vec2 kHomeButton{58.18f, 782.81f};
const cove::Vec2 kSoundButton{576.37f, 76};
constexpr int kButtonZ = 1, kSweepZ = 6;
constexpr const char* kCelebrationFile = "particles/DressUpEnd.plist";
constexpr const char* kSweepFile = "particles/moveParticle.plist";

const cove::Vec2 kSweepBParked{-49.01f, 261.58f};
const cove::Vec2 kSweepAParked{1004, 231};
const cove::Vec2 kSweepBPath[] = {{415.79f, 547}, {729.4f, 245.55f}, {912.24f, 519.82f}, {1084.74f, 523.27f}};
const cove::Vec2 kSweepAPath[] = {{649, 539}, {378, 218}, {47, 479}, {-64, 359}};
constexpr float kSweepBRest = 8, kSweepARest = 10;

constexpr const char* kEarringsOnFace = "char4";

cove::Sprite* button(cove::Node& layer, const char* image, const char* name, cove::Vec2 at) {
    cove::Sprite* b = cove::Sprite::create(image);
    b->setName(name);
    b->setPosition(at);
    layer.addChild(b, kButtonZ);
    return b;
}

cove::Emitter* stoppedEmitter(cove::Node& layer, const char* file, cove::Vec2 at, int z) {
    cove::Emitter* e = cove::Emitter::create(file);
    e->setPosition(at);
    layer.addChild(e, z);
    e->stop();
    return e;
}

// One sweep emitter's endless round: start, four one-second legs, park, rest.
void sweepForever(cove::Emitter* e, const cove::Vec2 (&path)[4], cove::Vec2 parked, float rest) {
    using namespace cove::act;
    e->setPosition(parked);
    e->runAction(forever(sequence({wait(2), call([e] { e->start(); }), moveTo(1, path[0]), moveTo(1, path[1]),
                                   moveTo(1, path[2]), moveTo(1, path[3]), call([e, parked] {
                                       e->stop();
                                       e->setPosition(parked);
                                   }),
                                   wait(rest)})));
}

}  // namespace

void addVisibleEdgeBox(cove::Node& layer) {
    cove::Node* edges = cove::Node::create();
    edges->setPhysicsBody(cove::PhysicsBody::createEdgeBox(cove::kDesignSize, kEdgeMaterial, kEdgeBorder));
    edges->setPosition(cove::kDesignSize.width / 2, cove::kDesignSize.height / 2);
    layer.addChild(edges);
}

void addTrayStationButtons(cove::Node& layer, Music& station, cove::Sprite*& capture, cove::Sprite*& home) {
    capture = button(layer, "capture.png", "capture", kCaptureButton);
    home = button(layer, "home.png", "home", kHomeButton);
    station.addSoundButton(kSoundButton, &layer);
}

void addTrayStationEmitters(cove::Node& layer, int celebrationZ, cove::Emitter*& celebration, cove::Emitter*& sweepA,
                            cove::Emitter*& sweepB) {
    celebration = stoppedEmitter(layer, kCelebrationFile, kCentre, celebrationZ);
    sweepA = stoppedEmitter(layer, kSweepFile, kCentre, kSweepZ);
    sweepB = stoppedEmitter(layer, kSweepFile, {480, 320}, kSweepZ);
}

void startTrayStationSweeps(cove::Emitter* sweepB, cove::Emitter* sweepA) {
    if (sweepB) sweepForever(sweepB, kSweepBPath, kSweepBParked, kSweepBRest);
    if (sweepA) sweepForever(sweepA, kSweepAPath, kSweepAParked, kSweepARest);
}

void restoreSalonHair(cove::Sprite* hair) {
    int style = settings().getInt("hair1Style", 1);
    if (style < 1 || style > 6 || !hair) return;
    int colour = settings().getInt("hair1Change", 1);
    // The salon stores 1 to 6; a damaged or hand-edited store must not leave her bald.
    if (colour < 1 || colour > 6) colour = 1;
    std::string image = "hairsChange/" + std::to_string(style) + "/" + std::to_string(colour) + ".png";
    // Shown from the station's first frame: decoded with the layout's pictures.
    if (cove::ImageInfo* images = cove::ImageInfo::current()) images->prefetch({image});
    hair->setImage(image);
}

void findEarrings(cove::Node* girl, const std::string& child, cove::Sprite*& first, cove::Sprite*& second) {
    bool onFace = child == kEarringsOnFace;
    first = onFace ? boneSprite(girl, {"centerBone", "faceBone", "earRing1"})
                   : boneSprite(girl, {"centerBone", "faceBone", "hairBone", "earRing1"});
    second = onFace ? boneSprite(girl, {"centerBone", "faceBone", "earRing2"})
                    : boneSprite(girl, {"centerBone", "faceBone", "hairBone", "earRing2"});
}

}  // namespace velvet
