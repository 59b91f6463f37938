#pragma once
// How a node looks, kept so it can be put back after a moment of looking otherwise (a pose held
// for one drawn frame, say).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace cove {

/// A node's place, scale, turn, opacity, colour, visibility and (for a sprite) picture and
/// region, as they were when kept. Holds the node weakly: putting back a node gone since does nothing.
class NodeLook {
public:
    explicit NodeLook(Node* n)
        : node_(n),
          position_(n->position()),
          scaleX_(n->scaleX()),
          scaleY_(n->scaleY()),
          rotation_(n->rotation()),
          opacity_(n->opacity()),
          color_(n->color()),
          visible_(n->isVisible()) {
        if (auto* s = dynamic_cast<Sprite*>(n)) {
            image_ = s->image();
            region_ = s->region();
        }
    }

    void putBack() const {
        Node* n = node_.get();
        if (!n) return;
        n->setPosition(position_);
        n->setScale(scaleX_, scaleY_);
        n->setRotation(rotation_);
        n->setOpacity(opacity_);
        n->setColor(color_);
        n->setVisible(visible_);
        auto* s = dynamic_cast<Sprite*>(n);
        // Setting a picture drops the sprite's texture: only a changed one is set again.
        if (s && (s->image() != image_ || s->region() != region_)) {
            s->setImage(image_);
            if (region_) s->setRegion(*region_);
        }
    }

private:
    Weak<Node> node_;
    Vec2 position_;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    std::uint8_t opacity_ = 255;
    Color3 color_;
    bool visible_ = true;
    std::string image_;
    std::optional<Rect> region_;
};

}  // namespace cove
