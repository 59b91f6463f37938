#pragma once
// The scene graph's node: transform, look, children, lifecycle hooks, and the
// entry points for running actions and timers on it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace cove {

class Action;
class Node;
class PhysicsBody;

/// Where a node's actions and timers live. The runtime installs one; the scene
/// graph only forwards to it, so nodes can be built and tested without a frame loop.
class ActionHost {
public:
    virtual ~ActionHost() = default;
    /// Starts `action` on `node`; the host takes a reference to both.
    virtual void run(Node* node, Action* action) = 0;
    /// Stops every action of `node`.
    virtual void stopAll(Node* node) = 0;
    /// Stops the actions of `node` whose tag is `tag`.
    virtual void stopByTag(Node* node, int tag) = 0;
    /// Stops one action of `node`.
    virtual void stop(Node* node, Action* action) = 0;
    /// Number of actions of `node` that have not finished.
    virtual std::size_t runningCount(const Node* node) const = 0;
    /// Calls `fn(dt)` every `interval` seconds (0: every frame) under `key`, replacing a timer with the same key.
    /// `repeats` < 0 repeats for ever; otherwise it fires repeats + 1 times. `delay` postpones the first call.
    virtual void schedule(Node* node, std::function<void(float)> fn, float interval, int repeats, float delay,
                          const std::string& key) = 0;
    /// Removes the timer `key` of `node`.
    virtual void unschedule(Node* node, const std::string& key) = 0;
    /// Removes every timer of `node`.
    virtual void unscheduleAll(Node* node) = 0;

    /// The host nodes use (null until a runtime installs one).
    static ActionHost* current();
    /// Installs the host; returns the previous one.
    static ActionHost* setCurrent(ActionHost* host);
};

/// A node of the scene graph. The tree owns its children (one reference each);
/// everything else that keeps a node beyond a frame holds a Ptr or a Weak.
///
/// Lifecycle hooks, in the order a scene sees them: `onEntered` when the node
/// becomes part of the running scene (for a new scene: when its transition starts),
/// `onTransitionFinished` when the entering transition has ended, `onLeft` when it
/// leaves. Overrides must call the base version, which forwards to the children.
class Node : public Object {
public:
    /// Makes an empty node, released at the end of the frame unless something takes it.
    static Node* create();
    ~Node() override;

    /// Creation hook: builds the node's content. Returning false makes factories give null.
    virtual bool init() { return true; }

    // Identity
    /// Name used by `child(name)`.
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    /// Free integer tag.
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    /// Type name for diagnostics and scripts ("Node", "Sprite", or a game class name).
    virtual const char* typeName() const { return "Node"; }

    // Geometry
    Vec2 position() const { return position_; }
    void setPosition(Vec2 p) {
        position_ = p;
        dirty();
    }
    void setPosition(float x, float y) { setPosition({x, y}); }
    /// Anchor point in 0..1 of the content size; position places this point.
    Vec2 anchor() const { return anchor_; }
    void setAnchor(Vec2 a) {
        anchor_ = a;
        dirty();
    }
    Size contentSize() const { return size_; }
    virtual void setContentSize(Size s) {
        size_ = s;
        dirty();
    }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    /// Uniform scale (reads scale x).
    float scale() const { return scaleX_; }
    void setScale(float s) {
        scaleX_ = scaleY_ = s;
        dirty();
    }
    void setScale(float sx, float sy) {
        scaleX_ = sx;
        scaleY_ = sy;
        dirty();
    }
    void setScaleX(float s) {
        scaleX_ = s;
        dirty();
    }
    void setScaleY(float s) {
        scaleY_ = s;
        dirty();
    }
    /// Rotation in degrees, clockwise on screen.
    float rotation() const { return rotation_; }
    void setRotation(float deg) {
        rotation_ = deg;
        dirty();
    }

    // Look
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    /// True when this node and all its ancestors are visible.
    bool isVisibleInTree() const;
    /// Own opacity 0..255; what is drawn is multiplied down the tree.
    std::uint8_t opacity() const { return opacity_; }
    virtual void setOpacity(std::uint8_t o) { opacity_ = o; }
    /// Opacity after multiplying by every ancestor's.
    std::uint8_t displayedOpacity() const;
    Color3 color() const { return color_; }
    virtual void setColor(Color3 c) { color_ = c; }
    /// Colour after multiplying by every ancestor's.
    Color3 displayedColor() const;

    // Order
    /// Order among siblings: lower first (drawn below).
    int localZOrder() const { return localZ_; }
    void setLocalZOrder(int z);
    /// Order across the whole tree, for drawing and touch: higher on top; ties keep tree order.
    float globalZOrder() const { return globalZ_; }
    void setGlobalZOrder(float z) { globalZ_ = z; }

    // Tree
    Node* parent() const { return parent_; }
    /// Adds a child (taking a reference) at local z-order `z`; a child that has a parent is moved.
    void addChild(Node* child, int z = 0);
    void addChild(Node* child, int z, const std::string& name) {
        if (child) child->setName(name);
        addChild(child, z);
    }
    /// Removes a child; with `cleanup` its actions and timers, and those of its subtree, stop.
    /// The child stays alive until the end of the frame, so callers in the middle of a walk are safe.
    void removeChild(Node* child, bool cleanup = true);
    /// Removes this node from its parent (see removeChild).
    void removeFromParent(bool cleanup = true);
    /// Removes every child (see removeChild).
    void removeAllChildren(bool cleanup = true);
    /// The first direct child with this name, or null.
    Node* child(std::string_view name) const;
    /// The first descendant with this name, depth-first in child order, or null.
    Node* findDescendant(std::string_view name) const;
    /// Children in the order they were added (not sorted by z).
    const std::vector<Ptr<Node>>& children() const { return children_; }
    /// Children sorted by local z-order, ties in order of arrival: the drawing order.
    const std::vector<Ptr<Node>>& sortedChildren();
    /// True while the node is part of the running scene.
    bool isRunning() const { return running_; }
    /// True when the node's scene has finished its entering transition.
    bool isTransitionFinished() const { return transitionDone_; }

    // Transforms
    /// Node space to parent space: translate to position, rotate, scale, shift by the anchor.
    Affine nodeToParent() const;
    /// Node space to world (scene) space.
    Affine nodeToWorld() const;
    /// World space to node space.
    Affine worldToNode() const { return nodeToWorld().inverted(); }
    Vec2 toNodeSpace(Vec2 world) const { return worldToNode().apply(world); }
    Vec2 toWorldSpace(Vec2 local) const { return nodeToWorld().apply(local); }
    /// The content rectangle through nodeToParent, as an axis-aligned box in the parent's space.
    Rect boundingBox() const { return nodeToParent().apply(Rect(Vec2{}, size_)); }
    /// The content rectangle in world space, axis-aligned.
    Rect worldBoundingBox() const { return nodeToWorld().apply(Rect(Vec2{}, size_)); }

    // Actions and timers (forwarded to the installed ActionHost)
    /// Starts an action on this node; the node and action are kept alive while it runs.
    Action* runAction(Action* action);
    /// Stops every action of this node.
    void stopAllActions();
    /// Stops one action.
    void stopAction(Action* action);
    /// Stops the actions tagged `tag`.
    void stopActionsByTag(int tag);
    /// Number of unfinished actions.
    std::size_t runningActionCount() const;
    /// Calls `fn(dt)` every `interval` seconds until unscheduled.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key);
    /// Calls `fn(dt)` once after `delay` seconds.
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    /// Removes a timer.
    void unschedule(const std::string& key);
    /// Calls `update(dt)` every frame.
    void scheduleUpdate();
    /// Per-frame hook used with scheduleUpdate.
    virtual void update(float) {}
    /// Stops actions and timers of this node and its whole subtree.
    void cleanup();

    // Physics
    /// Attaches a body (the node keeps a reference).
    void setPhysicsBody(PhysicsBody* body);
    PhysicsBody* physicsBody() const;

    // Lifecycle hooks (see the class comment). Overrides call the base.
    virtual void onEntered();
    virtual void onTransitionFinished();
    virtual void onLeft();

    /// Visits this node and its subtree in drawing order (local z, then arrival),
    /// calling `fn(node)`; invisible subtrees are skipped when `visibleOnly`.
    void visitInDrawOrder(const std::function<void(Node*)>& fn, bool visibleOnly);

    /// Order of arrival among siblings (for stable sorting).
    std::uint64_t arrival() const { return arrival_; }

    Node() = default;

protected:
    /// Hook for subclasses whose look depends on transform changes.
    virtual void transformChanged() {}

private:
    void dirty() { transformChanged(); }

    std::string name_;
    int tag_ = -1;
    Vec2 position_;
    Vec2 anchor_;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    std::uint8_t opacity_ = 255;
    Color3 color_;
    int localZ_ = 0;
    float globalZ_ = 0;
    std::uint64_t arrival_ = 0;
    Node* parent_ = nullptr;
    std::vector<Ptr<Node>> children_;
    std::vector<Ptr<Node>> sorted_;
    bool sortedDirty_ = true;
    bool running_ = false;
    bool transitionDone_ = false;
    Ptr<Object> body_;  // a PhysicsBody; kept as Object so this header needs no physics types
};

/// Makes a node of type T with `args`, runs its init, and hands it to the frame pool;
/// null when init fails. The factory pattern every `create` uses.
template <class T, class... A>
T* createNode(A&&... args) {
    T* n = new T(std::forward<A>(args)...);
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->releaseAtFrameEnd();
    return n;
}

}  // namespace cove
