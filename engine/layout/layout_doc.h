#pragma once
// A layout file after checking: plain data the builder and the timeline share. Module-internal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace cove {
class Node;
}

namespace cove::layout_detail {

/// Deepest node nesting a file may have (the root is level 1).
inline constexpr int kMaxDepth = 64;
/// Deepest chain of layout files including one another.
inline constexpr int kMaxIncludeDepth = 8;
/// Highest frame number a timeline may name.
inline constexpr int kMaxFrame = 1000000;

/// What a node object builds.
enum class NodeKind : std::uint8_t { Node, Sprite, Layer, ColorLayer, Emitter, Progress, Include };

/// One node object of the file; optional fields default by kind when the tree is built.
struct NodeDef {
    NodeKind kind = NodeKind::Node;            ///< what gets built
    std::string name;                          ///< for child(name) and track paths
    std::string image;                         ///< sprite and progress: the image file
    std::string plist;                         ///< emitter: the particle definition file
    std::string file;                          ///< include: the layout file whose tree this node is
    std::optional<Rect> region;                ///< sprite and progress: a cell of the image, pixels from its top-left
    Vec2 position;                             ///< in the parent
    std::optional<Vec2> anchor;                ///< nothing: the node type's own default
    std::optional<Size> size;                  ///< nothing: the node type's own default
    float scaleX = 1, scaleY = 1;              ///< per axis
    float rotation = 0;                        ///< degrees, clockwise
    std::uint8_t opacity = 255;                ///< 0..255
    bool visible = true;                       ///< shown or not
    Color3 color;                              ///< tint, or a colour layer's fill
    int z = 0;                                 ///< local z-order among siblings
    float globalZ = 0;                         ///< z-order across the scene
    int tag = -1;                              ///< free integer for game code
    float percent = 0;                         ///< progress: 0..100
    std::optional<Vec2> midpoint, changeRate;  ///< progress: how the bar fills
    std::vector<NodeDef> children;             ///< in file order
};

/// The node property a track drives.
enum class TrackProperty : std::uint8_t { Position, Scale, Rotation, Opacity, Visible, Color, Image };

/// How a key's value moves towards the next key's.
enum class KeyEase : std::uint8_t { Linear, Step, In, Out, InOut };

/// An image a key switches a sprite to.
struct ImageValue {
    std::string file;            ///< image file
    std::optional<Rect> region;  ///< nothing: the whole image
};

/// One key: numbers in `v` (x/y, r/g/b, or one value; visible is 0 or 1), images by index.
struct TrackKey {
    int frame = 0;                   ///< where the key sits
    KeyEase ease = KeyEase::Linear;  ///< the way to the next key
    float v[3] = {0, 0, 0};          ///< the numbers of the value
    int image = -1;                  ///< index into TrackDef::images
};

/// A property of one node, keyed over frames (keys sorted by frame).
struct TrackDef {
    std::vector<std::string> path;                     ///< child names from the timeline's node; empty = that node
    std::string pathText;                              ///< as written, for messages
    TrackProperty property = TrackProperty::Position;  ///< what it drives
    std::vector<TrackKey> keys;                        ///< sorted by frame, ties in file order
    std::vector<ImageValue> images;                    ///< the images that image keys point at
};

/// A named frame range, with the tracks keyed inside it.
struct AnimationDef {
    std::string name;         ///< unique in its file
    int start = 0, end = 0;   ///< frames, both included
    std::vector<int> tracks;  ///< indexes of the tracks with a key in start..end
};

/// Frame rate, length and content of a timeline.
struct TimelineDef {
    bool present = false;                  ///< false when the file has no timeline
    float fps = 60;                        ///< frames per second
    int lastFrame = 0;                     ///< frames run from 0 to this, inclusive
    std::vector<TrackDef> tracks;          ///< in file order
    std::vector<AnimationDef> animations;  ///< in file order
};

/// A whole checked file.
struct LayoutDoc {
    std::string file;      ///< the name it was loaded by, for messages and observers
    NodeDef root;          ///< the tree
    TimelineDef timeline;  ///< its animations
};

/// Checks `text` as a layout file. On failure returns null and puts one line in `error`
/// ("path: problem", without the file name).
std::shared_ptr<const LayoutDoc> parseDoc(const std::string& text, const std::string& name, std::string& error);

/// A file with nothing in it, standing in for one that could not be used.
std::shared_ptr<const LayoutDoc> emptyDoc(const std::string& name);

/// Builds the frame-released tree for `def`.
Node* buildTree(const NodeDef& def);

/// Makes the node for an emitter object (a plain node when particles are not built in).
Node* makeEmitterNode(const std::string& plist);

/// Reports a play request to the installed observer, if any.
void notifyPlay(const std::string& file, const std::string& name, bool loop);

}  // namespace cove::layout_detail
