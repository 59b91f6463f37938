#pragma once
// A made-up wardrobe as small in-memory files: only the children, bones and animations the
// station looks up, placed so a finger can open each category, pick each thumbnail, press
// submit, and reach the picture frame's buttons once the frame is in.

#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/sprite.h"
#include "game/stations/makeup/makeup_layouts.h"
#include "tests/harness/image_sizes.h"

namespace dressuptest {

using makeuptest::boxNode;
using makeuptest::timeline;

// Where things sit (design units, boxes centred on these points, layer space).
inline constexpr cove::Vec2 kButtons[5] = {{580, 750}, {580, 645}, {580, 540}, {580, 435}, {580, 330}};  // 80 x 80
inline constexpr cove::Vec2 kSubmitLaid{572, 928};  // moved 60 down by the station
inline constexpr cove::Vec2 kSubmit{572, 868};      // 100 x 100
inline constexpr cove::Vec2 kHome{58.18f, 782.81f}, kCapture{58.18f, 686.7f};
inline constexpr cove::Vec2 kGridOpen{135.59f, 281};
inline constexpr cove::Vec2 kSlots[6] = {{73.9f, 470.05f},   {73.9f, 292.49f},   {73.9f, 114.21f},
                                         {198.82f, 470.05f}, {198.82f, 292.49f}, {198.82f, 114.21f}};
/// Thumbnail k of the open grid, in layer space (thumbnails are 100 x 130).
inline cove::Vec2 thumb(int k) { return {kGridOpen.x + kSlots[k].x, kGridOpen.y + kSlots[k].y}; }

// The picture frame: parked far above the screen at frame 0, in the middle once "snap" is over.
inline constexpr cove::Vec2 kFrameOut{320, 1560}, kFrameIn{320, 480};
inline constexpr cove::Vec2 kSaveInFrame{0, -380}, kCrossInFrame{150, 300};  // 100 x 100
inline constexpr cove::Vec2 kSave{kFrameIn.x + kSaveInFrame.x, kFrameIn.y + kSaveInFrame.y};
inline constexpr cove::Vec2 kCross{kFrameIn.x + kCrossInFrame.x, kFrameIn.y + kCrossInFrame.y};
/// Frames of the frame's timeline: "snap" 0..10 and "snapOut" 60..70 (at 60 a second).
inline constexpr double kSnapLength = 10.0 / 60, kSnapOutLength = 10.0 / 60;

inline constexpr cove::Vec2 kGirl{420, 300};

/// Where the makeup and jewellery sit on the girl (layer space; the bones add no offset), apart
/// from each other and from the garments, so a photo shows each one: lips, eye shade, blush,
/// necklace, the two earrings.
inline constexpr cove::Vec2 kMakeupParts[6] = {{420, 200}, {330, 360}, {510, 360}, {420, 130}, {330, 240}, {510, 240}};

// One girl's wardrobe file. Her parts start as the real girls' files start them: hidden, at full
// opacity, with the layout's own look "layout-<part>.png".
inline std::string girlFile(bool earringsOnFace) {
    auto part = [](const char* name, const std::string& extra = "") {
        const char* makeup[] = {"lips", "eyeShade", "faceShade", "neckless", "earRing1", "earRing2"};
        cove::Vec2 at{0, 0};
        for (int i = 0; i < 6; ++i)
            if (std::string(name) == makeup[i]) at = {kMakeupParts[i].x - kGirl.x, kMakeupParts[i].y - kGirl.y};
        return boxNode("sprite", name, at, {60, 40},
                       R"(, "image": "layout-)" + std::string(name) + R"(.png", "visible": false)" + extra);
    };
    std::string earrings = part("earRing1") + ", " + part("earRing2");
    std::string hairBone = R"({"name": "hairBone", "children": [)" + part("hair1", "") + ", " + part("cap") +
                           (earringsOnFace ? "" : ", " + earrings) + "]}";
    std::string face = R"({"name": "faceBone", "children": [)" + hairBone + ", " +
                       R"({"name": "lipsBone", "children": [)" + part("lips") + ", " + part("glasses") + "]}, " +
                       part("eyeShade") + ", " + part("faceShade") + (earringsOnFace ? ", " + earrings : "") + "]}";
    std::string dress = R"({"name": "dressBone", "children": [)" + part("dress") + ", " + part("neckless") + "]}";
    std::string shoes = R"({"name": "shoeBone", "children": [)" + part("shoes") + "]}";
    return R"({"root": {"name": "girl", "children": [{"name": "centerBone", "children": [)" + face + ", " + dress +
           ", " + shoes + ", " + part("purse") + "]}]}, " +
           timeline({"Breathing", "faceMove", "lens", "face", "enjoy"}) + "}";
}

inline std::string girlFileName(int n) { return "char" + std::to_string(n) + "_DressUp.csb"; }

/// Every layout file the station loads, by name.
inline std::map<std::string, std::string> stationLayouts() {
    std::string c;
    for (int n = 1; n <= 5; ++n) {
        c += R"({"type": "include", "file": ")" + girlFileName(n) + R"(", "name": "char)" + std::to_string(n) +
             R"(", "position": [420, 300], "visible": false}, )";
    }
    c += boxNode("sprite", "submit", kSubmitLaid, {100, 100});
    for (int i = 0; i < 5; ++i) c += ", " + boxNode("sprite", "btn" + std::to_string(i + 1), kButtons[i], {80, 80});
    for (const char* p : {"p2", "p3", "p5"})
        c += ", " + boxNode("emitter", p, {320, 480}, {0, 0}, R"(, "plist": "particles/spa.plist")");
    c += R"(, {"name": "grid", "position": [-168.25, 281], "size": [270, 560]})";

    std::map<std::string, std::string> files;
    files["DressUp.csb"] = R"({"root": {"name": "DressUp", "size": [640, 960], "children": [)" + c + "]}, " +
                           timeline({"btnIn", "blink"}) + "}";
    for (int n = 1; n <= 5; ++n) files[girlFileName(n)] = girlFile(n == 4);

    auto at = [](cove::Vec2 p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; };
    std::string frame = R"({"name": "frame", "position": )" + at(kFrameOut) + R"(, "children": [)" +
                        boxNode("sprite", "pic", {0, 0}, {320, 480}) + ", " +
                        boxNode("sprite", "save", kSaveInFrame, {100, 100}) + ", " +
                        boxNode("sprite", "cross", kCrossInFrame, {100, 100}) + ", " +
                        boxNode("sprite", "number", {0, -300}, {200, 60}) + ", " +
                        boxNode("sprite", "picShow", {0, 0}, {300, 400}) + "]}";
    files["snapShot_0.csb"] =
        R"({"root": {"name": "snapShot", "size": [640, 960], "children": [)" + frame +
        R"(]}, "timeline": {"fps": 60, "duration": 71, "tracks": [{"node": "frame", "property": "position", "keys": [{"frame": 0, "value": )" +
        at(kFrameOut) + R"(}, {"frame": 10, "value": )" + at(kFrameIn) + R"(}, {"frame": 60, "value": )" +
        at(kFrameIn) + R"(}, {"frame": 70, "value": )" + at(kFrameOut) +
        R"(}]}], "animations": [{"name": "snap", "start": 0, "end": 10}, {"name": "snapOut", "start": 60, "end": 70}]}})";
    return files;
}

/// Picture sizes as the texture cache would report them, for the sprites the station makes itself.
inline std::map<std::string, cove::Size> stationImageSizes() {
    std::map<std::string, cove::Size> sizes{{"home.png", {100, 100}},    {"capture.png", {100, 100}},
                                            {"soundOn.png", {100, 100}}, {"soundOff.png", {100, 100}},
                                            {"black.png", {64, 96}},     {"button.png", {80, 80}}};
    for (int c = 1; c <= 5; ++c)
        for (int n = 1; n <= 6; ++n) {
            sizes["DressUp/" + std::to_string(c) + "/Small/" + std::to_string(n) + ".png"] = {100, 130};
            sizes["MakeUp/" + std::to_string(c) + "/" + std::to_string(n) + ".png"] = {60, 40};
        }
    return sizes;
}

class StationImages : public vctest::ImageSizes {
public:
    StationImages() : ImageSizes(stationImageSizes()) {}
};

}  // namespace dressuptest
