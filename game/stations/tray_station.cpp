#include "game/stations/tray_station.h"

#include "engine/actions/action.h"
#include "engine/scene/scene.h"
#include "game/stations/station_scene.h"

namespace velvet {

namespace {
const cove::Vec2 kCentre{320, 480};
constexpr int kSweepZ = 6;
constexpr const char* kCelebrationFile = "particles/DressUpEnd.plist";
constexpr const char* kSweepFile = "particles/moveParticle.plist";

const SweepRoute kSweepA{{{649, 539}, {378, 218}, {47, 479}, {-64, 359}}, {1004, 231}, 10, true};
const SweepRoute kSweepB{
    {{415.79f, 547}, {729.4f, 245.55f}, {912.24f, 519.82f}, {1084.74f, 523.27f}}, {-49.01f, 261.58f}, 8, true};

constexpr const char* kEarringsOnFace = "char4";
}  // namespace

std::vector<SetupPiece> trayStationButtons() {
    return {SetupPiece::button("capture.png", "capture", {58.18f, 686.7f}),
            SetupPiece::button("home.png", "home", {58.18f, 782.81f}), SetupPiece::soundButton({576.37f, 76})};
}

std::vector<SetupPiece> trayStationEmitters(int celebrationZ) {
    return {SetupPiece::emitter("celebration", kCelebrationFile, kCentre, celebrationZ),
            SetupPiece::emitter("sweepA", kSweepFile, kCentre, kSweepZ, &kSweepA),
            SetupPiece::emitter("sweepB", kSweepFile, {480, 320}, kSweepZ, &kSweepB)};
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
