#pragma once
// A made-up face spa as small in-memory files: only the children, bones and animations the
// station looks up, placed so a finger can pick up each tool and rub it over the face.
// Shared by the station's tests and its benchmark, so it needs nothing but the engine.

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/sprite.h"
#include "tests/harness/image_sizes.h"

namespace facespatest {

// Where things sit (design units, boxes centred on these points). The tools rest where the
// station sends them back, so a release ends where the next pick-up starts.
inline constexpr cove::Vec2 kPimpleTool{479, 185};    // 60 x 90
inline constexpr cove::Vec2 kSoap{222.91f, 191.26f};  // 140 x 100
inline constexpr cove::Vec2 kShower{83.1f, 204.09f};  // 150 x 150, held 150 x 200
inline constexpr cove::Vec2 kTowel{363.4f, 183};      // 140 x 100, held 160 x 150
inline constexpr cove::Vec2 kHand{540.66f, 216.36f};  // 130 x 150
inline constexpr cove::Vec2 kJar{575, 330};           // 120 x 110
inline constexpr cove::Vec2 kFace{320, 600};          // "dummy"; the face target is dummyN.png (220 x 240) at 0.9
inline constexpr cove::Vec2 kPimples[3] = {{270, 640}, {370, 640}, {320, 560}};  // 28 x 28 each
// The pimple tool held here covers pimples 1 and 3 and misses 2.
inline constexpr cove::Vec2 kPimples1And3{295, 600};
// Held here no tool meets the face or a pimple.
inline constexpr cove::Vec2 kOffFace{320, 380};
inline constexpr cove::Vec2 kHomeButton{45, 830}, kNextButton{45, 745}, kSoundButton{45, 650};

inline std::string boxNode(const char* type, const std::string& name, cove::Vec2 at, cove::Size size,
                           const std::string& extra = "") {
    std::ostringstream o;
    o << R"({"type": ")" << type << R"(", "name": ")" << name << R"(", "position": [)" << at.x << ", " << at.y
      << R"(], "anchor": [0.5, 0.5], "size": [)" << size.width << ", " << size.height << "]" << extra << "}";
    return o.str();
}

inline std::string emitterNode(const std::string& name, cove::Vec2 at, const std::string& extra = "") {
    return boxNode("emitter", name, at, {0, 0}, R"(, "plist": "particles/spa.plist")" + extra);
}

inline std::string timeline(int duration, const std::vector<std::pair<const char*, int>>& animations,
                            const std::string& tracks = "") {
    std::string s = R"("timeline": {"fps": 60, "duration": )" + std::to_string(duration) + R"(, "tracks": [)" + tracks +
                    R"(], "animations": [)";
    bool first = true;
    for (auto [name, start] : animations) {
        if (!first) s += ", ";
        first = false;
        s += R"({"name": ")" + std::string(name) + R"(", "start": )" + std::to_string(start) + R"(, "end": )" +
             std::to_string(start + 59) + "}";
    }
    return s + "]}";
}

// One girl's own file: the bone chain down to her face layers, which (as a real file may)
// are left showing for the station to clear.
inline std::string girlTree() {
    return std::string(R"({"name": "girl", "children": [{"name": "centerBone", "children": [)") +
           R"({"name": "faceBone", "children": [{"name": "hairBone", "children": [)" +
           boxNode("sprite", "girlSoap", kFace, {300, 240}, R"(, "opacity": 255)") + ", " +
           boxNode("sprite", "girlDrop", kFace, {300, 300}, R"(, "opacity": 255)") + "]}]}]}]}";
}

/// Every layout file the station loads, by name.
inline std::map<std::string, std::string> stationLayouts() {
    // The background and the girls come in from their own files, hidden until one is chosen.
    std::string c = R"({"type": "include", "file": "level1Back.csb", "name": "bg"})";
    for (int n = 1; n <= 5; ++n) {
        std::string name = "char" + std::to_string(n);
        c += R"(, {"type": "include", "file": ")" + name + R"(.csb", "name": ")" + name + R"(", "visible": false})";
    }
    c += ", " + boxNode("node", "dummy", kFace, {10, 10}, R"(, "opacity": 0)");
    for (int k = 0; k < 3; ++k) {
        std::string digit = std::to_string(k + 1);
        c += ", " + boxNode("sprite", "pimp" + digit, kPimples[k], {28, 28});
        c += ", " + emitterNode("Part" + digit, kPimples[k]);
    }
    c += ", " + boxNode("sprite", "pimple", kPimpleTool, {60, 90});
    c += ", " + boxNode("sprite", "soap", kSoap, {140, 100});
    c += ", " + boxNode("sprite", "soap1", kSoap, {140, 100});
    c += ", " + boxNode("sprite", "shower", kShower, {150, 150});
    c += ", " + boxNode("sprite", "shower1", kShower, {150, 200},
                        R"(, "children": [)" + emitterNode("showerParticles", {20, 190}) + "]");
    c += ", " + boxNode("sprite", "towel", kTowel, {140, 100});
    c += ", " + boxNode("sprite", "towel1", kTowel, {160, 150});
    c += ", " + boxNode("sprite", "careem", kJar, {120, 110});
    c += ", " + boxNode("sprite", "hand", kHand, {130, 150});
    c += ", " + emitterNode("shampoPart", kFace) + ", " + emitterNode("careemStars", kFace);
    c += ", " + boxNode("sprite", "hint", kPimpleTool, {40, 40}, R"(, "visible": false)");
    for (const char* p : {"p2", "p3", "p4", "p5"}) c += ", " + emitterNode(p, kFace);

    // A pointer bobs over the tool each hint names and is hidden on the still frames, as the
    // real file's hints are; it gives the still-frame jumps their real work.
    const std::vector<std::pair<const char*, int>> hints = {{"pimple", 1},   {"hand", 61},      {"soap", 131},
                                                            {"shower", 211}, {"towel", 271},    {"careem", 331},
                                                            {"hand2", 391},  {"handBlink", 600}};
    auto key = [](int frame, const std::string& value) {
        return R"({"frame": )" + std::to_string(frame) + R"(, "value": )" + value + "}";
    };
    std::string position, opacity, visible = key(0, "false");
    for (auto [name, start] : hints) {
        if (!position.empty()) position += ", ", opacity += ", ";
        position +=
            key(start, "[479, 260]") + ", " + key(start + 30, "[479, 290]") + ", " + key(start + 59, "[479, 260]");
        opacity += key(start, "120") + ", " + key(start + 30, "255") + ", " + key(start + 59, "120");
        visible += ", " + key(start, "true");
    }
    for (int still : {130, 210, 840}) visible += ", " + key(still, "false");
    std::string tracks = R"({"node": "hint", "property": "position", "keys": [)" + position + "]}, " +
                         R"({"node": "hint", "property": "visible", "keys": [)" + visible + "]}, " +
                         R"({"node": "hint", "property": "opacity", "keys": [)" + opacity + "]}";

    std::map<std::string, std::string> files;
    files["Level1.csb"] =
        R"({"root": {"name": "Level1", "children": [)" + c + "]}, " + timeline(900, hints, tracks) + "}";
    files["level1Back.csb"] = R"({"root": {"name": "bg"}, )" + timeline(60, {{"ani1", 0}}) + "}";
    for (int n = 1; n <= 5; ++n)
        files["char" + std::to_string(n) + ".csb"] =
            R"({"root": )" + girlTree() + ", " + timeline(120, {{"Breathing", 0}, {"lens", 60}}) + "}";
    return files;
}

/// Picture sizes as the texture cache would report them, for the sprites the station makes itself.
class StationImages : public vctest::ImageSizes {
public:
    StationImages()
        : ImageSizes({{"dummyN.png", {220, 240}},
                      {"home.png", {100, 100}},
                      {"next.png", {100, 100}},
                      {"soundOn.png", {100, 100}},
                      {"soundOff.png", {100, 100}},
                      {"black.png", {64, 96}}}) {}
};

}  // namespace facespatest
