/*
 * Keeps a Box2D world in step with the scene graph. PhysicsWorld::add builds a b2Body at a node's
 * anchor point, and remove takes it out again. During step, unmoving bodies first take their
 * nodes' places, then Box2D runs while BoxContacts passes its callbacks to the listener, and last
 * the moving bodies write their places back to their nodes. The world lists bodies by plain
 * pointer without owning them, so whichever of the two is destroyed first has to clear the link.
 */
#include "engine/scene/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/scene/node.h"

namespace cove {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kPi = 3.14159265358979f;

// Serves for places, velocities and gravity alike: 64 units become 2 m.
b2Vec2 toMeters(Vec2 p) { return {p.x / kPixelsPerMeter, p.y / kPixelsPerMeter}; }
Vec2 toUnits(b2Vec2 p) { return {p.x * kPixelsPerMeter, p.y * kPixelsPerMeter}; }

// Where a node's body sits: the node's anchor point carried into the world.
Vec2 anchorInWorld(const Node* node) {
    Size s = node->contentSize();
    return node->toWorldSpace({node->anchor().x * s.width, node->anchor().y * s.height});
}

PhysicsBody* bodyOf(b2Fixture* f) { return reinterpret_cast<PhysicsBody*>(f->GetBody()->GetUserData().pointer); }

}  // namespace

// Box2D's callbacks, turned into the listener's questions. A contact rejected at its begin
// stays rejected (every pre-solve disables it again) until the two bodies separate.
class BoxContacts final : public b2ContactListener {
public:
    ContactListener* listener = nullptr;
    // Keyed by the contact's address, which Box2D can reuse, so an entry has to go when its
    // contact ends.
    std::unordered_set<b2Contact*> rejected;

    // Box2D makes one contact for each pair of fixtures, so for a box in the corner of an edge
    // box, touching two edges, the listener is asked twice.
    void BeginContact(b2Contact* c) override {
        Contact k;
        if (!describe(c, k)) return;
        if (listener && !listener->begin(k)) {
            rejected.insert(c);
            c->SetEnabled(false);
        }
    }
    void EndContact(b2Contact* c) override {
        // Comes before describe, so the entry goes even when a body has left or no listener is
        // set.
        rejected.erase(c);
        Contact k;
        if (listener && describe(c, k)) listener->separate(k);
    }
    void PreSolve(b2Contact* c, const b2Manifold*) override {
        Contact k;
        if (rejected.count(c) || !describe(c, k)) {
            // Box2D enables a contact again on each update, so the disabling done at its begin
            // would not last by itself.
            c->SetEnabled(false);
            return;
        }
        if (listener && !listener->preSolve(k)) c->SetEnabled(false);
    }
    void PostSolve(b2Contact* c, const b2ContactImpulse*) override {
        Contact k;
        if (listener && describe(c, k)) listener->postSolve(k);
    }

private:
    // False when a body left the world during this step (its node is gone for the world).
    static bool describe(b2Contact* c, Contact& k) {
        PhysicsBody* a = bodyOf(c->GetFixtureA());
        PhysicsBody* b = bodyOf(c->GetFixtureB());
        if (!a || !b) return false;
        k.a = a->node();
        k.b = b->node();
        return true;
    }
};

struct PhysicsWorld::Impl {
    // Has to match the starting value of gravity_: 98 / 32 is about 3.06 m per second squared,
    // downwards.
    b2World world{b2Vec2(0, -98 / kPixelsPerMeter)};
    BoxContacts contacts;
    std::vector<PhysicsBody*> bodies;
    std::vector<b2Body*> doomed;  // taken out during a step; destroyed once it ends
};

PhysicsBody* PhysicsBody::createEdgeBox(Size size, PhysicsMaterial material, float border, Vec2 offset) {
    auto* b = new PhysicsBody();
    b->shape_ = Shape::EdgeBox;
    b->size_ = size;
    b->material_ = material;
    b->border_ = border;
    b->offset_ = offset;
    b->releaseAtFrameEnd();
    return b;
}

PhysicsBody* PhysicsBody::createBox(Size size, PhysicsMaterial material) {
    auto* b = new PhysicsBody();
    b->shape_ = Shape::Box;
    b->size_ = size;
    b->material_ = material;
    b->dynamic_ = true;
    b->releaseAtFrameEnd();
    return b;
}

PhysicsBody::~PhysicsBody() {
    if (world_) world_->remove(this);
}

Vec2 PhysicsBody::velocity() const {
    if (!handle_) return velocity_;
    return toUnits(static_cast<b2Body*>(handle_)->GetLinearVelocity());
}

void PhysicsBody::setVelocity(Vec2 v) {
    velocity_ = v;
    if (handle_) static_cast<b2Body*>(handle_)->SetLinearVelocity(toMeters(v));
}

void PhysicsBody::setGravityEnabled(bool on) {
    gravity_ = on;
    if (handle_) static_cast<b2Body*>(handle_)->SetGravityScale(on ? 1.0f : 0.0f);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { impl_->world.SetContactListener(&impl_->contacts); }

PhysicsWorld::~PhysicsWorld() {
    // Bodies may outlive the world (a scene's children go after its members).
    for (PhysicsBody* b : impl_->bodies) {
        // Without this, a body destroyed later would call remove on a world that is gone.
        b->world_ = nullptr;
        b->handle_ = nullptr;
        b->node_ = nullptr;
    }
}

void PhysicsWorld::setGravity(Vec2 g) {
    gravity_ = g;
    impl_->world.SetGravity(toMeters(g));
}

void PhysicsWorld::add(PhysicsBody* body, Node* node) {
    if (!body || !node || body->world_ == this) return;
    if (body->world_) body->world_->remove(body);
    // Box2D cannot create bodies while it is stepping, so a contact callback must not come here;
    // only remove copes with that.
    assert(!impl_->world.IsLocked());

    b2BodyDef def;
    def.type = body->dynamic_ ? b2_dynamicBody : b2_staticBody;
    def.position = toMeters(anchorInWorld(node));
    // Nodes turn clockwise in degrees, Box2D counter-clockwise in radians: 90 becomes about -1.57.
    def.angle = -node->rotation() * kPi / 180;
    def.linearVelocity = toMeters(body->velocity_);
    def.gravityScale = body->gravity_ ? 1.0f : 0.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(body);
    b2Body* b = impl_->world.CreateBody(&def);

    b2FixtureDef fix;
    fix.density = body->material_.density;
    fix.restitution = body->material_.restitution;
    fix.friction = body->material_.friction;
    float hw = body->size_.width / 2, hh = body->size_.height / 2;
    if (body->shape_ == PhysicsBody::Shape::Box) {
        b2PolygonShape box;
        // SetAsBox takes half extents, so a 64 x 32 box passes 1 and 0.5 m. The floor of half a
        // unit keeps a zero size from giving a polygon without area.
        box.SetAsBox(std::max(hw, 0.5f) / kPixelsPerMeter, std::max(hh, 0.5f) / kPixelsPerMeter);
        fix.shape = &box;
        b->CreateFixture(&fix);
    } else {
        Vec2 o = body->offset_;
        Vec2 corners[] = {{o.x - hw, o.y - hh}, {o.x + hw, o.y - hh}, {o.x + hw, o.y + hh}, {o.x - hw, o.y + hh}};
        for (int i = 0; i < 4; ++i) {
            b2EdgeShape edge;
            edge.SetTwoSided(toMeters(corners[i]), toMeters(corners[(i + 1) % 4]));
            // The radius is half the border, as it thickens the edge on both sides: a border of 8
            // gives 4 / 32 = 0.125 m.
            edge.m_radius = std::max(b2_polygonRadius, body->border_ / 2 / kPixelsPerMeter);
            fix.shape = &edge;
            b->CreateFixture(&fix);
        }
    }
    body->world_ = this;
    body->node_ = node;
    body->handle_ = b;
    impl_->bodies.push_back(body);
}

void PhysicsWorld::remove(PhysicsBody* body) {
    if (!body || body->world_ != this) return;
    auto* b = static_cast<b2Body*>(body->handle_);
    // Kept so that adding the body again starts it at the same velocity.
    body->velocity_ = toUnits(b->GetLinearVelocity());
    // Box2D forbids destroying a body during its step, so the b2Body waits in doomed while the
    // PhysicsBody lets go of it at once.
    if (impl_->world.IsLocked()) {
        b->GetUserData().pointer = 0;  // contacts with it are skipped for the rest of the step
        impl_->doomed.push_back(b);
    } else {
        impl_->world.DestroyBody(b);
    }
    auto& list = impl_->bodies;
    list.erase(std::remove(list.begin(), list.end(), body), list.end());
    body->world_ = nullptr;
    body->node_ = nullptr;
    body->handle_ = nullptr;
}

std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

void PhysicsWorld::step(float dt, ContactListener* listener) {
    if (dt <= 0) return;
    // Bodies that do not move follow their nodes; moving bodies lead theirs.
    for (PhysicsBody* body : impl_->bodies) {
        if (body->dynamic_) continue;
        auto* b = static_cast<b2Body*>(body->handle_);
        b2Vec2 at = toMeters(anchorInWorld(body->node_));
        float angle = -body->node_->rotation() * kPi / 180;
        if (at != b->GetPosition() || angle != b->GetAngle()) b->SetTransform(at, angle);
    }

    impl_->contacts.listener = listener;
    impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
    impl_->contacts.listener = nullptr;
    // The listener is already cleared, so ending these contacts asks it nothing but still removes
    // their entries from rejected.
    for (b2Body* b : impl_->doomed) impl_->world.DestroyBody(b);
    impl_->doomed.clear();

    for (PhysicsBody* body : impl_->bodies) {
        if (!body->dynamic_ || !body->node_) continue;
        auto* b = static_cast<b2Body*>(body->handle_);
        Node* node = body->node_;
        Vec2 world = toUnits(b->GetPosition());
        // Box2D works in world space, while a node's position is in its parent's space.
        Vec2 inParent = node->parent() ? node->parent()->toNodeSpace(world) : world;
        node->setPosition(inParent);  // the position places the anchor point, where the body sits
        node->setRotation(-b->GetAngle() * 180 / kPi);
    }
}

}  // namespace cove
