#pragma once
// A made-up makeup table as small in-memory files: only the children, bones and animations
// the station looks up, placed so a finger can open each category, pick each thumbnail, and
// rub each tool over its target. Shared by the station's tests and its benchmark.

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/sprite.h"
#include "tests/harness/image_sizes.h"

namespace makeuptest {

// Where things sit (design units; boxes centred on these points). The layout root is
// 640 x 960 at the layer's origin, so these are layer coordinates too.
inline constexpr cove::Vec2 kButtons[5] = {{100, 60}, {190, 60}, {280, 60}, {370, 60}, {460, 60}};  // 80 x 80
inline constexpr cove::Vec2 kNextLaid{560, 890};  // moved 70 down by the station
inline constexpr cove::Vec2 kNext{560, 820};      // 100 x 100
inline constexpr cove::Vec2 kHome{58.18f, 782.81f}, kCapture{58.18f, 686.7f};
inline constexpr cove::Vec2 kGridOpen{138.68f, 297.25f};
inline constexpr cove::Vec2 kSlots[6] = {{75.11f, 439.16f},  {75.11f, 290.99f},  {75.11f, 139.62f},
                                         {192.27f, 439.16f}, {192.27f, 290.99f}, {192.27f, 139.62f}};
/// Thumbnail k of the open grid, in layer space (thumbnails are 100 x 130).
inline cove::Vec2 thumb(int k) { return {kGridOpen.x + kSlots[k].x, kGridOpen.y + kSlots[k].y}; }
/// Where no thumbnail lies, inside the open grid.
inline constexpr cove::Vec2 kBetweenThumbs{kGridOpen.x + 133.7f, kGridOpen.y + 365};
inline constexpr cove::Vec2 kBrushRest{208.14f, 368.13f}, kApplicatorRest{196.46f, 413.13f};  // 40 x 100
inline constexpr cove::Vec2 kGirl{420, 300};
// The parts, in layer space (the girl's bones add no offset of their own).
inline constexpr cove::Vec2 kLips{420, 600}, kEyeShade{420, 680}, kFaceShade{420, 640}, kNecklace{420, 500},
    kEarRing1{360, 630}, kEarRing2{480, 630};
// The rubbing targets: held here each tool meets its own target and not the other one.
inline constexpr cove::Vec2 kEyeShadeTarget{420, 760}, kBlushTarget{560, 560};  // 60 x 40
inline constexpr cove::Vec2 kOffTarget{560, 300};

inline std::string boxNode(const char* type, const std::string& name, cove::Vec2 at, cove::Size size,
                           const std::string& extra = "") {
    std::ostringstream o;
    o << R"({"type": ")" << type << R"(", "name": ")" << name << R"(", "position": [)" << at.x << ", " << at.y
      << R"(], "anchor": [0.5, 0.5], "size": [)" << size.width << ", " << size.height << "]" << extra << "}";
    return o.str();
}

inline std::string timeline(const std::vector<const char*>& animations) {
    std::string s = R"("timeline": {"fps": 60, "duration": )" + std::to_string(60 * animations.size()) +
                    R"(, "tracks": [], "animations": [)";
    int start = 0;
    for (const char* name : animations) {
        if (start) s += ", ";
        s += R"({"name": ")" + std::string(name) + R"(", "start": )" + std::to_string(start) + R"(, "end": )" +
             std::to_string(start + 59) + "}";
        start += 60;
    }
    return s + "]}";
}

// One girl's makeup file. Her parts start as the real girls' files start them: hidden, with the
// first item of their category as picture; the hair is "layout-hair.png" and shown.
inline std::string girlFile(bool earringsOnFace) {
    auto part = [](const char* name, cove::Vec2 layerAt) {
        const std::string name_ = name;
        const char* category = name_ == "lips"        ? "1"
                               : name_ == "eyeShade"  ? "2"
                               : name_ == "faceShade" ? "3"
                               : name_ == "neckless"  ? "4"
                                                      : "5";
        return boxNode("sprite", name, {layerAt.x - kGirl.x, layerAt.y - kGirl.y}, {60, 40},
                       R"(, "image": "MakeUp/)" + std::string(category) + R"(/1.png", "visible": false)");
    };
    std::string earrings = part("earRing1", kEarRing1) + ", " + part("earRing2", kEarRing2);
    std::string hairBone = R"({"name": "hairBone", "children": [)" +
                           boxNode("sprite", "hair1", {0, 360}, {200, 200}, R"(, "image": "layout-hair.png")") +
                           (earringsOnFace ? "" : ", " + earrings) + "]}";
    std::string face = R"({"name": "faceBone", "children": [)" + hairBone + ", " +
                       R"({"name": "lipsBone", "children": [)" + part("lips", kLips) + "]}, " +
                       part("eyeShade", kEyeShade) + ", " + part("faceShade", kFaceShade) +
                       (earringsOnFace ? ", " + earrings : "") + "]}";
    std::string dress = R"({"name": "dressBone", "children": [)" + part("neckless", kNecklace) + "]}";
    return R"({"root": {"name": "girl", "children": [{"name": "centerBone", "children": [)" + face + ", " + dress +
           "]}]}, " + timeline({"Breathing", "lens", "dance0", "dance1", "dance2"}) + "}";
}

/// The girls' makeup files, by name (row 3's with its capital C).
inline const char* kGirlFiles[5] = {"char1_MakeUp.csb", "char2_MakeUp.csb", "char3_MakeUp.csb", "char4_MakeUp.csb",
                                    "Char5_MakeUp.csb"};

/// Every layout file the station loads, by name.
inline std::map<std::string, std::string> stationLayouts() {
    std::string c;
    for (int n = 1; n <= 5; ++n) {
        c += R"({"type": "include", "file": ")" + std::string(kGirlFiles[n - 1]) + R"(", "name": "char)" +
             std::to_string(n) + R"(", "position": [420, 300], "visible": false}, )";
    }
    c += boxNode("sprite", "next", kNextLaid, {100, 100});
    c += ", " + boxNode("sprite", "lipstick", kApplicatorRest, {40, 100});
    c += ", " + boxNode("sprite", "chickbrush", kBrushRest, {40, 100});
    c += ", " + boxNode("node", "lipstickdummy", kEyeShadeTarget, {60, 40});
    c += ", " + boxNode("node", "chickbrushdummy", kBlushTarget, {60, 40});
    for (const char* p : {"p2", "p3", "p4", "p5"})
        c += ", " + boxNode("emitter", p, {320, 480}, {0, 0}, R"(, "plist": "particles/spa.plist")");
    std::string buttons;
    for (int i = 0; i < 5; ++i)
        buttons += boxNode("sprite", "btn" + std::to_string(i + 1), kButtons[i], {80, 80}) + ", ";
    c += R"(, {"name": "buttonBg", "size": [640, 960], "children": [)" + buttons +
         R"({"name": "grid", "position": [-214.19, 314.38], "size": [260, 560]}]})";

    std::map<std::string, std::string> files;
    files["MakeUp.csb"] =
        R"({"root": {"name": "MakeUp", "size": [640, 960], "children": [)" + c + "]}, " + timeline({"CurtinAni"}) + "}";
    files["MakeUpButtonBg.csb"] = R"({"root": {"name": "buttonBg"}, )" + timeline({"btnIn", "blink"}) + "}";
    for (int n = 1; n <= 5; ++n) files[kGirlFiles[n - 1]] = girlFile(n == 4);
    return files;
}

/// Picture sizes as the texture cache would report them, for the sprites the station makes itself
/// and the pictures the tray and the tools take.
inline std::map<std::string, cove::Size> stationImageSizes() {
    std::map<std::string, cove::Size> sizes{{"home.png", {100, 100}},    {"capture.png", {100, 100}},
                                            {"soundOn.png", {100, 100}}, {"soundOff.png", {100, 100}},
                                            {"hand-XS.png", {60, 60}},   {"black.png", {64, 96}},
                                            {"button.png", {80, 80}}};
    for (int n = 1; n <= 6; ++n) {
        std::string file = std::to_string(n) + ".png";
        sizes["MakeUp/brush/" + file] = sizes["MakeUp/lipstickes/" + file] = {40, 100};
        for (int c = 1; c <= 5; ++c) {
            std::string folder = "MakeUp/" + std::to_string(c) + "/";
            sizes[folder + "Small/" + file] = {100, 130};
            sizes[folder + file] = {60, 40};
        }
    }
    return sizes;
}

class StationImages : public vctest::ImageSizes {
public:
    StationImages() : ImageSizes(stationImageSizes()) {}
};

}  // namespace makeuptest
