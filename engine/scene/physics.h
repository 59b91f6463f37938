#pragma once
// A minimal physics world: it holds edge-box bodies and lets contact handlers
// register. Nothing moves; the game's physics has no visible effect.

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace cove {

/// Surface properties of a body.
struct PhysicsMaterial {
    float density = 0;
    float restitution = 0;
    float friction = 0;
};

/// A static body shaped as the outline of a box.
class PhysicsBody : public Object {
public:
    /// Makes an edge box of `size` with `border` width, released at frame end unless taken.
    static PhysicsBody* createEdgeBox(Size size, PhysicsMaterial material, float border, Vec2 offset = {});
    Size size() const { return size_; }
    float border() const { return border_; }
    Vec2 offset() const { return offset_; }
    const PhysicsMaterial& material() const { return material_; }

private:
    Size size_;
    PhysicsMaterial material_;
    float border_ = 0;
    Vec2 offset_;
};

/// The world a physics scene carries.
class PhysicsWorld : public Object {
public:
    /// Gravity vector (kept, unused).
    Vec2 gravity() const { return gravity_; }
    void setGravity(Vec2 g) { gravity_ = g; }

private:
    Vec2 gravity_{0, -98};
};

}  // namespace cove
