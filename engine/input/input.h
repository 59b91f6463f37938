#pragma once
// Input handlers and the router that dispatches touches, keys, tilt and
// contacts to them in scene-graph order.

#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node.h"
#include "engine/scene/physics.h"

namespace cove {

/// One finger on the screen. Locations are in design units, origin bottom-left.
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 previous;
    Vec2 start;
};

/// Keys the game distinguishes. The device's back key arrives as Back (Escape on the desktop).
enum class KeyCode { Unknown, Back, Backspace, Enter, Space, Menu, Left, Right, Up, Down };

/// Accelerometer reading in g.
struct Acceleration {
    double x = 0, y = 0, z = 0, timestamp = 0;
};

/// Base of every handler: whether it is still registered, and its place in the order.
class InputHandler : public Object {
public:
    /// True while registered with a router.
    bool isRegistered() const { return registered_; }
    /// The node whose draw order sets the handler's order, or null for fixed priority.
    Node* node() const { return node_.get(); }
    int fixedPriority() const { return priority_; }
    /// A disabled handler receives nothing.
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }

private:
    friend class InputRouter;
    Weak<Node> node_;
    bool boundToNode_ = false;
    int priority_ = 0;
    bool registered_ = false;
    bool enabled_ = true;
    std::uint64_t serial_ = 0;
};

/// Receives touches one at a time. `onBegan` returns whether the touch is claimed; only a
/// claimed touch reaches `onMoved`, `onEnded` and `onCancelled`. A swallowing handler that
/// claims a touch hides it from every handler below.
class TouchHandler final : public InputHandler {
public:
    /// Makes a handler, released at frame end unless registered or held.
    static TouchHandler* create();
    std::function<bool(Touch&)> onBegan;
    std::function<void(Touch&)> onMoved;
    std::function<void(Touch&)> onEnded;
    std::function<void(Touch&)> onCancelled;
    bool swallow = false;
};

/// Receives every touch event as a set.
class MultiTouchHandler final : public InputHandler {
public:
    static MultiTouchHandler* create();
    std::function<void(const std::vector<Touch*>&)> onBegan;
    std::function<void(const std::vector<Touch*>&)> onMoved;
    std::function<void(const std::vector<Touch*>&)> onEnded;
    std::function<void(const std::vector<Touch*>&)> onCancelled;
};

/// Receives key presses and releases.
class KeyHandler final : public InputHandler {
public:
    static KeyHandler* create();
    std::function<void(KeyCode)> onPressed;
    std::function<void(KeyCode)> onReleased;
    /// True for a key this handler keeps to itself: handlers after it in order do not hear it.
    std::function<bool(KeyCode)> keeps;
};

/// Receives accelerometer readings.
class TiltHandler final : public InputHandler {
public:
    static TiltHandler* create();
    std::function<void(const Acceleration&)> onTilt;
};

/// Receives the contacts of the running scene's physics world; a false answer from the begin
/// or pre-solve hook rejects the contact (see ContactListener).
class ContactHandler final : public InputHandler {
public:
    static ContactHandler* create();
    std::function<bool(Contact&)> onBegin;
    std::function<bool(Contact&)> onPreSolve;
    std::function<void(Contact&)> onPostSolve;
    std::function<void(Contact&)> onSeparate;
};

/// Phases of a touch.
enum class TouchPhase { Began, Moved, Ended, Cancelled };

/// Dispatches input to registered handlers.
///
/// Order: handlers with a negative fixed priority first (ascending), then handlers bound to
/// nodes, topmost drawn first (global z-order, then local z-order and child order), then
/// handlers with a positive fixed priority (ascending). Node-bound handlers of nodes that are
/// not in the running scene receive nothing, and go away with their node.
///
/// Handlers added during a dispatch receive events from the next one; handlers removed during
/// a dispatch receive nothing more, even from the event under way.
class InputRouter {
public:
    /// Registers `h` in the order of `node`'s drawing; it lives as long as the node.
    void addForNode(InputHandler* h, Node* node);
    /// Registers `h` with a fixed priority (must not be 0).
    void addWithPriority(InputHandler* h, int priority);
    /// Unregisters one handler.
    void remove(InputHandler* h);
    /// Unregisters every handler bound to `node`.
    void removeForNode(Node* node);
    /// Unregisters every handler of every kind.
    void removeAll();
    /// Number of registered handlers.
    std::size_t size() const;
    /// The handlers registered right now (node-bound ones only while their node lives). A handler
    /// removed later keeps its node or priority, so adding it back puts it where it was.
    std::vector<Ptr<InputHandler>> registered() const;

    /// The router widgets register with (the runtime installs its own; null before).
    static InputRouter* current();
    /// Installs the router widgets use; returns the previous one.
    static InputRouter* setCurrent(InputRouter* r);

    /// The scene whose drawing order sets the order of node-bound handlers.
    void setScene(Node* scene) { scene_ = Weak<Node>(scene); }

    /// Dispatches one phase of a set of touches (each in turn).
    void dispatchTouches(TouchPhase phase, const std::vector<Touch>& touches);
    /// Dispatches one phase of one touch.
    void dispatchTouch(TouchPhase phase, const Touch& touch);
    /// Ends every claimed touch at once (a modal dialog opening over a held finger): each
    /// claimer gets the cancelled phase at the touch's last location, and the finger's later
    /// moves and its lift reach nobody. Touches that begin afterwards are routed as usual.
    void cancelAllTouches();
    /// Dispatches a key press or release to every key handler.
    void dispatchKey(KeyCode key, bool pressed);
    /// Dispatches an accelerometer reading.
    void dispatchTilt(const Acceleration& a);
    /// Dispatches a contact begin; returns false when any handler rejects it.
    bool dispatchContactBegin(Contact& c);
    /// Dispatches a contact's pre-solve; returns false when any handler rejects it.
    bool dispatchContactPreSolve(Contact& c);
    /// Dispatches a contact's post-solve.
    void dispatchContactPostSolve(Contact& c);
    /// Dispatches the end of a contact.
    void dispatchContactSeparate(Contact& c);

private:
    template <class T>
    std::vector<T*> ordered();
    /// Calls `hook` of every live contact handler that has one, in order; false when any answers false.
    template <class Result>
    bool dispatchContact(std::function<Result(Contact&)> ContactHandler::*hook, Contact& c);
    void add(InputHandler* h);
    void prune();
    std::size_t multiTouchHandlers() const;

    std::vector<Ptr<InputHandler>> handlers_;
    std::unordered_map<int, std::vector<Ptr<TouchHandler>>> claims_;
    std::unordered_map<int, Touch> lastTouch_;  // where each claimed finger was last seen
    Weak<Node> scene_;
    int dispatching_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace cove
