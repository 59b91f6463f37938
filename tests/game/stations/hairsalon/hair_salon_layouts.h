#pragma once
// A made-up hair salon as small in-memory files: only the children, bones, animations and
// frames the station looks up, placed so a finger can take each tool and work it over the
// hair. Shared by the station's tests and its benchmark, so it needs nothing but the engine.

#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/sprite.h"
#include "tests/game/stations/facespa/face_spa_layouts.h"
#include "tests/harness/image_sizes.h"

namespace hairsalontest {

using facespatest::boxNode;
using facespatest::emitterNode;

// Where things sit (design units, boxes centred on these points). Tools rest where the
// station sends them back.
inline constexpr cove::Vec2 kButtons[5] = {{170, 180}, {270, 180}, {370, 180}, {470, 180}, {570, 180}};  // 90 x 90
inline constexpr cove::Vec2 kScissors{589.01f, 672.48f};                                                 // 80 x 80
inline constexpr cove::Vec2 kShower{551.08f, 595.51f};                                                   // 150 x 150
inline constexpr cove::Vec2 kDryer{610.8f, 590};                                                         // 120 x 120
inline constexpr cove::Vec2 kComb{593.8f, 317};                                                          // 100 x 60
inline constexpr cove::Vec2 kBrush{607, 283};                                                            // 80 x 80
inline constexpr cove::Vec2 kHair{320, 620};     // "dummy", 200 x 200
inline constexpr cove::Vec2 kHairCut{320, 720};  // "hairDummy", 160 x 60
// Clear of the exit dialog's buttons, which answer taps even while it is closed.
inline constexpr cove::Vec2 kChoices[6] = {{95, 340}, {185, 340}, {275, 340}, {365, 340}, {455, 340}, {545, 340}};
inline constexpr cove::Vec2 kNextInLayout{560, 900};  // 100 x 100; the station moves it 50 down
inline constexpr cove::Vec2 kNext{560, 850};
inline constexpr cove::Vec2 kHome{62.76f, 821.81f}, kCapture{62.76f, 66.01f}, kSound{545.31f, 66.01f};
// Held here no tool meets the hair or the cut line.
inline constexpr cove::Vec2 kOffHair{320, 300};

// The station timeline's named animations, each a second long, and frames past them for the
// still frames the station jumps to.
inline std::string stationTimeline() {
    return facespatest::timeline(760, {{"btnIn", 1},
                                       {"scessor", 61},
                                       {"dryer", 241},
                                       {"selection", 361},
                                       {"comb", 421},
                                       {"brush", 481},
                                       {"scessorMove", 661},
                                       {"showerIn", 121},
                                       {"grid", 601},
                                       {"grid1", 700}});
}

// One girl's own file: the bone chain down to her seven hair layers, left at full opacity
// for the station to set.
inline std::string girlTree() {
    std::string layers;
    for (const char* name : {"hairs", "hair1", "hairDrop", "hairComb", "hairCut1", "hairCut2", "hairRough"}) {
        if (!layers.empty()) layers += ", ";
        layers += boxNode("sprite", name, kHair, {260, 300}, R"(, "opacity": 255)");
    }
    return std::string(R"({"name": "girl", "children": [{"name": "centerBone", "children": [)") +
           R"({"name": "faceBone", "children": [{"name": "hairBone", "children": [)" + layers + "]}]}]}]}";
}

/// Every layout file the station loads, by name.
inline std::map<std::string, std::string> stationLayouts() {
    std::string c;
    for (int n = 1; n <= 5; ++n) {
        std::string name = "char" + std::to_string(n);
        if (!c.empty()) c += ", ";
        c +=
            R"({"type": "include", "file": ")" + name + R"(_Level2.csb", "name": ")" + name + R"(", "visible": false})";
    }
    for (int k = 0; k < 5; ++k)
        c += ", " + boxNode("sprite", "btn" + std::to_string(k + 1), kButtons[k], {90, 90},
                            R"(, "children": [)" + boxNode("sprite", "item", {45, 45}, {60, 60}) + "]");
    c += ", " + boxNode("node", "dummy", kHair, {200, 200}, R"(, "opacity": 0)");
    c += ", " + boxNode("node", "hairDummy", kHairCut, {160, 60}, R"(, "opacity": 0)");
    c += ", " + boxNode("sprite", "scessor", kScissors, {80, 80});
    c += ", " + boxNode("sprite", "shower", kShower, {150, 150},
                        R"(, "children": [)" + emitterNode("showerParticles", {20, 20}) + "]");
    c += ", " + boxNode("sprite", "dryer", kDryer, {120, 120},
                        R"(, "children": [)" + emitterNode("dryerParticle", {20, 20}) + "]");
    c += ", " + boxNode("sprite", "comb", kComb, {100, 60});
    c += ", " + boxNode("sprite", "brush", kBrush, {80, 80});
    for (const char* grid : {"grid", "grid1"}) {
        const char* prefix = std::string(grid) == "grid" ? "style" : "color";
        std::string tiles;
        for (int k = 0; k < 6; ++k) {
            if (!tiles.empty()) tiles += ", ";
            tiles += boxNode("sprite", prefix + std::to_string(k + 1), kChoices[k], {90, 90});
        }
        c += ", " + boxNode("node", grid, {0, 0}, {0, 0}, R"(, "children": [)" + tiles + "]");
    }
    c += ", " + boxNode("sprite", "next", kNextInLayout, {100, 100});
    for (const char* p : {"p2", "p3", "p4", "p5"}) c += ", " + emitterNode(p, kHair);

    std::map<std::string, std::string> files;
    files["Level2.csb"] = R"({"root": {"name": "Level2", "children": [)" + c + "]}, " + stationTimeline() + "}";
    for (int n = 1; n <= 5; ++n)
        files["char" + std::to_string(n) + "_Level2.csb"] =
            R"({"root": )" + girlTree() + ", " + facespatest::timeline(120, {{"Breathing", 0}, {"lens", 60}}) + "}";
    return files;
}

/// Picture sizes as the texture cache would report them, for the sprites the station makes itself.
class StationImages : public vctest::ImageSizes {
public:
    StationImages()
        : ImageSizes({{"home.png", {100, 100}},
                      {"capture.png", {100, 100}},
                      {"soundOn.png", {100, 100}},
                      {"soundOff.png", {100, 100}},
                      {"hand-XS.png", {60, 80}},
                      {"black.png", {64, 96}}}) {}
};

}  // namespace hairsalontest
