/*
 * Builds what the tray stations share: the set-up's fields, its buttons and emitters, and the
 * lookup of the girl's parts by their bone paths. The salon's hair choice is read back from the
 * settings and turned into a picture path. Apart from those settings nothing is kept here between
 * calls.
 */
#include "game/stations/tray_station.h"

#include "engine/core/log.h"

namespace velvet {

namespace {
constexpr const char* kCelebrationFile = "particles/DressUpEnd.plist";
constexpr const char* kSweepFile = "particles/moveParticle.plist";

// A goes the idle trail's way, B another; each rests a while between rounds.
constexpr SweepRoute kSweepA{
    .path = kIdleTrailRoute.path, .parked = kIdleTrailRoute.parked, .rest = 10, .parkFirst = true};
constexpr SweepRoute kSweepB{.path = {{{415.79f, 547}, {729.4f, 245.55f}, {912.24f, 519.82f}, {1084.74f, 523.27f}}},
                             .parked = {-49.01f, 261.58f},
                             .rest = 8,
                             .parkFirst = true};

// This girl's earrings hang directly under "faceBone"; the others' hang one bone deeper, under
// "hairBone".
constexpr const char* kEarringsOnFace = "char4";
}  // namespace

// `def` is a copy: these three fields replace whatever the caller set, the rest passes through.
StationSetupDef traySetup(cove::PhysicsWorld* world, StationSetupDef def) {
    def.physicsWorld = world;
    def.lensLooped = true;
    def.startSound = "sounds/dressUpstart.mp3";
    return def;
}

std::vector<SetupPiece> trayStationButtons() {
    return {SetupPiece::button("capture.png", "capture", {58.18f, 686.7f}),
            SetupPiece::button("home.png", "home", {58.18f, 782.81f}), SetupPiece::soundButton({576.37f, 76})};
}

std::vector<SetupPiece> trayStationEmitters(int celebrationZ) {
    // The pieces take the routes by address, which stays valid because both are constants at
    // namespace scope.
    return {SetupPiece::emitter("celebration", kCelebrationFile, kStationCentre, celebrationZ),
            SetupPiece::emitter("sweepA", kSweepFile, kStationCentre, kStationEffectZ, &kSweepA),
            SetupPiece::emitter("sweepB", kSweepFile, {480, 320}, kStationEffectZ, &kSweepB)};
}

std::vector<cove::Node*> withCategoryButtons(const ItemTray& tray, std::initializer_list<cove::Node*> more) {
    std::vector<cove::Node*> nodes(std::begin(tray.categoryButtons), std::end(tray.categoryButtons));
    nodes.insert(nodes.end(), more);
    return nodes;
}

void restoreSalonHair(cove::Sprite* hair) {
    int style = settings().getInt("hair1Style", 1);
    if (style < 1 || style > 6 || !hair) return;
    int colour = settings().getInt("hair1Change", 1);
    // The salon stores 1 to 6; a damaged or hand-edited store must not leave her bald.
    if (colour < 1 || colour > 6) colour = 1;
    // Style 3 with colour 9 has become colour 1 by now and gives "hairsChange/3/1.png".
    std::string image = "hairsChange/" + std::to_string(style) + "/" + std::to_string(colour) + ".png";
    // Shown from the station's first frame: decoded with the layout's pictures.
    if (cove::ImageInfo* images = cove::ImageInfo::current()) images->prefetch({image});
    hair->setImage(image);
}

MakeupParts findMakeupParts(cove::Node* girl, const std::string& child, const char* tag) {
    MakeupParts m;
    m.lipsSprite = boneSprite(girl, {"centerBone", "faceBone", "lipsBone", "lips"});
    m.eyeShadeSprite = boneSprite(girl, {"centerBone", "faceBone", "eyeShade"});
    m.faceShadeSprite = boneSprite(girl, {"centerBone", "faceBone", "faceShade"});
    m.necklaceSprite = boneSprite(girl, {"centerBone", "dressBone", "neckless"});
    // Both earrings share one parent, so it is found once and moved down to "hairBone" unless the
    // girl is "char4".
    cove::Node* earrings = boneChain(girl, {"centerBone", "faceBone"});
    if (child != kEarringsOnFace) earrings = boneChain(earrings, {"hairBone"});
    m.earRing1Sprite = boneSprite(earrings, {"earRing1"});
    m.earRing2Sprite = boneSprite(earrings, {"earRing2"});
    m.hairSprite = boneSprite(girl, {"centerBone", "faceBone", "hairBone", "hair1"});
    // One warning covers any number of absent parts and doesn't say which. The result is still
    // returned with those left null, so callers must test each pointer before using it.
    if (!m.lipsSprite || !m.eyeShadeSprite || !m.faceShadeSprite || !m.necklaceSprite || !m.earRing1Sprite ||
        !m.earRing2Sprite || !m.hairSprite)
        COVE_WARN(tag, "%s lacks a part the makeup dresses", child.c_str());
    return m;
}

}  // namespace velvet
