/*
 * Implements the scene tree: a parent owns its children through counted pointers, and a child
 * points back with a plain one. Entering, finishing a transition and leaving spread from a node
 * down its subtree, and physics bodies join or quit the scene's world along the way. Actions and
 * timers are not kept here but passed to the current action host. Callbacks may change the tree at
 * nearly any point, so walks that call out go over copies of the child list.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/scene/physics.h"
#include "engine/scene/scene.h"

namespace cove {
namespace {
ActionHost* g_host = nullptr;
std::uint64_t g_arrival = 0;
constexpr float kPi = 3.14159265358979f;
}  // namespace

ActionHost* ActionHost::current() { return g_host; }
// Returns the host it replaces, so the caller can put that one back later.
ActionHost* ActionHost::setCurrent(ActionHost* host) {
    ActionHost* old = g_host;
    g_host = host;
    return old;
}

Node* Node::create() { return createNode<Node>(); }

Node::~Node() {
    // The host only keeps weak handles, but its entries for us are pointless now.
    if (g_host) {
        g_host->stopAll(this);
        g_host->unscheduleAll(this);
    }
    // Someone else may still hold a child, whose plain parent pointer would otherwise dangle.
    for (auto& c : children_) c->parent_ = nullptr;
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

std::uint8_t Node::displayedOpacity() const {
    unsigned o = opacity_;
    // Each step rounds down: 128 under a parent of 128 gives 128 * 128 / 255 = 64, and a
    // grandparent of 128 makes that 32.
    for (const Node* p = parent_; p; p = p->parent_) o = o * p->opacity_ / 255;
    return static_cast<std::uint8_t>(o);
}

Color3 Node::displayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = parent_; p; p = p->parent_) {
        r = r * p->color_.r / 255;
        g = g * p->color_.g / 255;
        b = b * p->color_.b / 255;
    }
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

void Node::setLocalZOrder(int z) {
    localZ_ = z;
    // The drawing order is cached in the parent, so the parent's flag is the one to set.
    if (parent_) parent_->sortedDirty_ = true;
}

void Node::addChild(Node* child, int z) {
    assert(child && child != this);
    if (!child) return;
    // Holds the child while its old parent lets go of it. That removal passes false, so a moved
    // node keeps its actions and timers.
    Ptr<Node> keep(child);
    if (child->parent_) child->parent_->removeChild(child, false);
    child->localZ_ = z;
    child->arrival_ = ++g_arrival;
    child->parent_ = this;
    children_.push_back(keep);
    sortedDirty_ = true;
    // Done after linking, because onEntered() climbs the parent links to find the physics world.
    // Under a parent that is not running yet, the child enters when the parent does.
    if (running_) {
        child->onEntered();
        if (transitionDone_) child->onTransitionFinished();
    }
}

void Node::removeChild(Node* child, bool cleanupChild) {
    if (!child || child->parent_ != this) return;
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Ptr<Node>& p) { return p.get() == child; });
    if (it == children_.end()) return;
    // Keep the child alive to the end of the frame: the caller may be inside its callback.
    child->addRef();
    child->releaseAtFrameEnd();
    // Must run before parent_ is cleared: onLeft() needs the path to the root to take the body out
    // of its world.
    if (child->running_) child->onLeft();
    if (cleanupChild) child->cleanup();
    child->parent_ = nullptr;
    // onLeft may have changed the list; look again.
    it = std::find_if(children_.begin(), children_.end(), [&](const Ptr<Node>& p) { return p.get() == child; });
    if (it != children_.end()) children_.erase(it);
    sorted_.clear();  // the drawing order must not keep a removed child alive
    sortedDirty_ = true;
}

void Node::removeFromParent(bool cleanupSelf) {
    if (parent_) parent_->removeChild(this, cleanupSelf);
}

void Node::removeAllChildren(bool cleanupChildren) {
    auto copy = children_;
    for (auto& c : copy) removeChild(c.get(), cleanupChildren);
}

Node* Node::child(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

Node* Node::findDescendant(std::string_view name) const {
    // Depth-first: a child is tested before its own descendants, and those before its next
    // sibling. This node itself is not tested.
    for (auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (Node* d = c->findDescendant(name)) return d;
    }
    return nullptr;
}

const std::vector<Ptr<Node>>& Node::sortedChildren() {
    if (sortedDirty_ || sorted_.size() != children_.size()) {
        sorted_ = children_;
        // Stable, so children of equal z stay in the order they were added.
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const Ptr<Node>& a, const Ptr<Node>& b) { return a->localZ_ < b->localZ_; });
        sortedDirty_ = false;
    }
    return sorted_;
}

Affine Node::nodeToParent() const {
    // At 90 degrees and scale 1, c is 0 and s is 1, so the point (1, 0) turns to (0, -1), a
    // quarter turn clockwise.
    float rad = rotation_ * kPi / 180.0f;
    float c = std::cos(rad), s = std::sin(rad);
    // Clockwise on screen with y up: x' = x c + y s, y' = -x s + y c.
    Affine t;
    t.a = c * scaleX_;
    t.b = -s * scaleX_;
    t.c = s * scaleY_;
    t.d = c * scaleY_;
    float ax = anchor_.x * size_.width, ay = anchor_.y * size_.height;
    // Shifts the result so the anchor point lands on position_. Unrotated and unscaled, a 100 by
    // 50 node anchored at its middle (50, 25) and placed at (200, 100) gets the offset (150, 75).
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

Affine Node::nodeToWorld() const {
    Affine t = nodeToParent();
    // The parent's transform goes on the left, so the node's own is applied first and the root's
    // last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParent() * t;
    return t;
}

Action* Node::runAction(Action* action) {
    // Starting an action or timer without a host asserts; with asserts off it does nothing, as the
    // stopping calls do.
    assert(g_host && "no action host installed");
    if (g_host && action) g_host->run(this, action);
    return action;
}
void Node::stopAllActions() {
    if (g_host) g_host->stopAll(this);
}
void Node::stopAction(Action* action) {
    if (g_host) g_host->stop(this, action);
}
void Node::stopActionsByTag(int tag) {
    if (g_host) g_host->stopByTag(this, tag);
}
std::size_t Node::runningActionCount() const { return g_host ? g_host->runningCount(this) : 0; }

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
    assert(g_host);
    if (g_host) g_host->schedule(this, std::move(fn), interval, -1, 0, key);
}
void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    assert(g_host);
    if (g_host) g_host->schedule(this, std::move(fn), 0, 0, delay, key);
}
void Node::unschedule(const std::string& key) {
    if (g_host) g_host->unschedule(this, key);
}
void Node::scheduleUpdate() {
    schedule([this](float dt) { update(dt); }, 0, "__update");
}

void Node::cleanup() {
    if (g_host) {
        g_host->stopAll(this);
        g_host->unscheduleAll(this);
    }
    // Children stay attached; only the actions and timers of the whole subtree end.
    auto copy = children_;
    for (auto& c : copy) c->cleanup();
}

namespace {
// The world of the scene at the root of `node`'s tree, if that scene has one.
PhysicsWorld* worldAbove(Node* node) {
    while (node->parent()) node = node->parent();
    // A tree not yet placed in a scene has a plain node at its root, which gives null.
    auto* scene = dynamic_cast<Scene*>(node);
    return scene ? scene->physicsWorld() : nullptr;
}
}  // namespace

void Node::setPhysicsBody(PhysicsBody* body) {
    // The old body is removed only if it still names this node as its own, and before body_ is
    // overwritten, which may drop the last reference to it.
    if (PhysicsBody* old = physicsBody(); old && old->node() == this) {
        if (PhysicsWorld* w = worldAbove(this)) w->remove(old);
    }
    body_ = Ptr<Object>(body);
    // A node that is not running only stores the body; onEntered() adds it to the world later.
    if (body && running_) {
        if (PhysicsWorld* w = worldAbove(this)) w->add(body, this);
    }
}
PhysicsBody* Node::physicsBody() const { return static_cast<PhysicsBody*>(body_.get()); }

void Node::onEntered() {
    // Set before the children are visited, so a child added by a callback enters through
    // addChild(). The checks below then skip it, as well as one removed meanwhile.
    running_ = true;
    if (PhysicsBody* body = physicsBody()) {
        if (PhysicsWorld* w = worldAbove(this)) w->add(body, this);
    }
    auto copy = children_;
    for (auto& c : copy)
        if (c->parent_ == this && !c->running_) c->onEntered();
}

void Node::onTransitionFinished() {
    transitionDone_ = true;
    auto copy = children_;
    for (auto& c : copy)
        if (c->parent_ == this && !c->transitionDone_) c->onTransitionFinished();
}

void Node::onLeft() {
    // Cleared first, so a child added while leaving is not entered.
    running_ = false;
    transitionDone_ = false;
    if (PhysicsBody* body = physicsBody(); body && body->node() == this) {
        if (PhysicsWorld* w = worldAbove(this)) w->remove(body);
    }
    auto copy = children_;
    for (auto& c : copy)
        if (c->parent_ == this && c->running_) c->onLeft();
}

void Node::visitInDrawOrder(const std::function<void(Node*)>& fn, bool visibleOnly) {
    if (visibleOnly && !visible_) return;
    // Keeps this node alive should fn detach it.
    Ptr<Node> keep(this);
    auto kids = sortedChildren();  // copy: fn may change the tree
    size_t i = 0;
    // Children with negative z come before their parent and the rest after it: with z of -1, 0 and
    // 2 the order is -1, this node, 0, 2.
    for (; i < kids.size() && kids[i]->localZ_ < 0; ++i) kids[i]->visitInDrawOrder(fn, visibleOnly);
    fn(this);
    for (; i < kids.size(); ++i) kids[i]->visitInDrawOrder(fn, visibleOnly);
}

}  // namespace cove
