#pragma once
// The physics world a scene may carry, on Box2D: bodies attached to nodes join the
// world when their node enters the running scene and leave it when the node leaves.
// Each step asks a contact listener whether a contact counts; a contact it rejects
// does not collide.

#include <cstddef>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace cove {

class Node;
class PhysicsWorld;

/// Design units per Box2D metre: the design area is 20 x 30 m, a size Box2D handles well.
inline constexpr float kPixelsPerMeter = 32;

/// Surface properties of a body.
struct PhysicsMaterial {
    float density = 0;
    float restitution = 0;
    float friction = 0;
};

/// Two bodies' nodes in contact.
struct Contact {
    Node* a = nullptr;
    Node* b = nullptr;
};

/// What a world asks while it steps. `begin` is asked once when two bodies start touching;
/// false rejects the contact until they separate. `preSolve` is asked on every step of a
/// contact still accepted; false rejects it for that step. Rejected contacts do not collide.
class ContactListener {
public:
    virtual ~ContactListener() = default;
    virtual bool begin(Contact& c) = 0;
    virtual bool preSolve(Contact& c) = 0;
    virtual void postSolve(Contact& c) = 0;
    virtual void separate(Contact& c) = 0;
};

/// A body: its shape, its material and whether it moves. It is placed where its node's
/// anchor point is in the world; a moving body moves its node after every step.
class PhysicsBody : public Object {
public:
    /// A static outline of a box of `size` centred on the node (+ `offset`), its edges
    /// `border` units thick; released at frame end unless taken.
    static PhysicsBody* createEdgeBox(Size size, PhysicsMaterial material, float border, Vec2 offset = {});
    /// A moving solid box of `size` centred on the node; released at frame end unless taken.
    static PhysicsBody* createBox(Size size, PhysicsMaterial material);
    ~PhysicsBody() override;

    enum class Shape { EdgeBox, Box };
    Shape shape() const { return shape_; }
    Size size() const { return size_; }
    float border() const { return border_; }
    Vec2 offset() const { return offset_; }
    const PhysicsMaterial& material() const { return material_; }
    bool isDynamic() const { return dynamic_; }

    /// Velocity in design units per second (applied when the body is in a world).
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    /// Whether gravity pulls the body (on by default).
    void setGravityEnabled(bool on);

    /// True while the body is part of a world.
    bool isInWorld() const { return world_ != nullptr; }
    /// The node carrying the body (null when detached).
    Node* node() const { return node_; }

private:
    friend class PhysicsWorld;
    PhysicsBody() = default;

    Shape shape_ = Shape::EdgeBox;
    Size size_;
    PhysicsMaterial material_;
    float border_ = 0;
    Vec2 offset_;
    bool dynamic_ = false;
    bool gravity_ = true;
    Vec2 velocity_;
    PhysicsWorld* world_ = nullptr;
    Node* node_ = nullptr;
    void* handle_ = nullptr;  // the b2Body while in a world
};

/// A Box2D world. Gravity is in design units per second squared.
class PhysicsWorld : public Object {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    Vec2 gravity() const { return gravity_; }
    void setGravity(Vec2 g);

    /// Advances the world by `dt` seconds; `listener` (may be null: everything collides)
    /// is asked about contacts during the step.
    void step(float dt, ContactListener* listener);

    /// Puts `body` into the world at `node`'s place (called when the node enters a scene).
    void add(PhysicsBody* body, Node* node);
    /// Takes `body` out (called when its node leaves); safe from a contact callback.
    void remove(PhysicsBody* body);
    /// Bodies in the world.
    std::size_t bodyCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Vec2 gravity_{0, -98};
};

}  // namespace cove
