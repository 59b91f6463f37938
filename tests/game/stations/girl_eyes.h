#pragma once
// Eyes for a made-up girl, so a test can see whether a photo caught her blinking: open eyes,
// shut eyes and brows, each a picture of one plain colour, and a long blink keyed inside her
// "lens" look as the real girls' files key theirs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_fixture.h"
#include "engine/scene/node.h"
#include "game/stations/facespa/face_spa_layouts.h"

namespace stationtest {

inline constexpr std::uint32_t kEyesOpenColour = 0x14C814, kEyesShutColour = 0xC81414, kBrowsColour = 0x1414C8;
/// The blink, in frames from the start of "lens": shut from the first to the frame before the second.
inline constexpr int kBlinkShuts = 2, kBlinkOpens = 30;
/// The brows sit this far above the eyes, and dip by kBrowsDip while the eyes are shut.
inline constexpr float kBrowsAbove = 40, kBrowsDip = 4;

/// `girl` (a girl's file: a `faceBone` and a timeline with no tracks) with "eyesOpen"
/// ("eyes-open.png"), "eyelids" ("eyes-shut.png", hidden) and "brows" ("brows.png") under her
/// face bone, the eyes at `at` in its space, and the blink keyed from `lensStart` on.
inline std::string withEyes(std::string girl, int lensStart, cove::Vec2 at) {
    using facespatest::boxNode;
    const std::string face = R"({"name": "faceBone", "children": [)";
    const std::string parts =
        boxNode("sprite", "eyesOpen", at, {60, 30}, R"(, "image": "eyes-open.png", "z": 30)") + ", " +
        boxNode("sprite", "eyelids", at, {60, 30}, R"(, "image": "eyes-shut.png", "visible": false, "z": 31)") + ", " +
        boxNode("sprite", "brows", {at.x, at.y + kBrowsAbove}, {60, 8}, R"(, "image": "brows.png", "z": 40)") + ", ";
    girl.replace(girl.find(face), face.size(), face + parts);
    auto key = [](int frame, const std::string& value) {
        return R"({"frame": )" + std::to_string(frame) + R"(, "value": )" + value + R"(, "ease": "step"})";
    };
    auto keys = [&](const std::string& open, const std::string& shut) {
        return key(lensStart, open) + ", " + key(lensStart + kBlinkShuts, shut) + ", " +
               key(lensStart + kBlinkOpens, open);
    };
    auto point = [](float x, float y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; };
    const std::string tracks =
        R"("tracks": [{"node": "centerBone/faceBone/eyesOpen", "property": "visible", "keys": [)" +
        keys("true", "false") + R"(]}, {"node": "centerBone/faceBone/eyelids", "property": "visible", "keys": [)" +
        keys("false", "true") + R"(]}, {"node": "centerBone/faceBone/brows", "property": "position", "keys": [)" +
        keys(point(at.x, at.y + kBrowsAbove), point(at.x, at.y + kBrowsAbove - kBrowsDip)) + "]}]";
    const std::string none = R"("tracks": [])";
    girl.replace(girl.find(none), none.size(), tracks);
    return girl;
}

/// The shut eyes of a girl made by withEyes (null when she has none).
inline cove::Node* eyelidsOf(cove::Node* girl) {
    cove::Node* n = girl ? girl->child("centerBone") : nullptr;
    n = n ? n->child("faceBone") : nullptr;
    return n ? n->child("eyelids") : nullptr;
}

/// Writes the eyes' three pictures into `folder`.
inline void writeEyePictures(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::pair<const char*, std::uint32_t> pictures[] = {
        {"eyes-open.png", kEyesOpenColour}, {"eyes-shut.png", kEyesShutColour}, {"brows.png", kBrowsColour}};
    for (const auto& [name, colour] : pictures)
        vctest::writePng(folder + "/" + name, 60, 30,
                         [c = colour](int, int) { return vctest::argb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); });
}

/// The colour at `p` (design units, origin bottom-left) of a 640 x 960 picture, top row first.
inline std::uint32_t colourAt(const std::vector<std::uint32_t>& pixels, cove::Vec2 p) {
    return pixels[static_cast<std::size_t>(960 - static_cast<int>(p.y)) * 640 + static_cast<std::size_t>(p.x)] &
           0xFFFFFF;
}

}  // namespace stationtest
