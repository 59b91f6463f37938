/*
 * Keeps one list of input handlers and walks it in a set order for touches, keys, tilt readings
 * and physics contacts. Adding stamps a handler with a growing serial; removing only clears its
 * registered flag, and prune() drops such entries once no dispatch is running. A dispatch raises
 * dispatching_, calls handlers from an ordered() snapshot, then lowers the counter and prunes.
 * Callbacks may add, remove or disable handlers, so the flags are tested again before each call.
 * Touches also keep a claim list per finger id, filled when the touch begins and followed by its
 * later phases.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

namespace cove {

namespace {
InputRouter* g_router = nullptr;

// The caller owes no release. Once registered, the handler is kept alive by the Ptr in handlers_.
template <class T>
T* loose() {
    auto* h = new T();
    h->releaseAtFrameEnd();
    return h;
}
}  // namespace

TouchHandler* TouchHandler::create() { return loose<TouchHandler>(); }
MultiTouchHandler* MultiTouchHandler::create() { return loose<MultiTouchHandler>(); }
KeyHandler* KeyHandler::create() { return loose<KeyHandler>(); }
TiltHandler* TiltHandler::create() { return loose<TiltHandler>(); }
ContactHandler* ContactHandler::create() { return loose<ContactHandler>(); }

InputRouter* InputRouter::current() { return g_router; }
// Only the pointer is stored, so the installer keeps the router alive for as long as it is
// current.
InputRouter* InputRouter::setCurrent(InputRouter* r) {
    InputRouter* old = g_router;
    g_router = r;
    return old;
}

void InputRouter::add(InputHandler* h) {
    h->registered_ = true;
    // The serial records registration order and lets a running dispatch recognise a handler added
    // after it began. Adding a handler back gives it a new serial, so it counts as the newest.
    h->serial_ = ++serial_;
    // One removed during a dispatch is still listed until the prune; it is not listed twice.
    if (std::none_of(handlers_.begin(), handlers_.end(), [h](const Ptr<InputHandler>& p) { return p.get() == h; }))
        handlers_.emplace_back(h);
}

void InputRouter::addForNode(InputHandler* h, Node* node) {
    // A handler that is already registered keeps its old node or priority; to move it, remove it
    // first and then add it.
    if (!h || !node || h->registered_) return;
    h->node_ = Weak<Node>(node);
    h->boundToNode_ = true;
    h->priority_ = 0;
    add(h);
}

void InputRouter::addWithPriority(InputHandler* h, int priority) {
    if (!h || h->registered_) return;
    h->node_ = Weak<Node>();
    h->boundToNode_ = false;
    h->priority_ = priority;
    add(h);
}

void InputRouter::remove(InputHandler* h) {
    if (!h) return;
    // Clearing the flag is enough to silence the handler at once, even in the middle of a
    // dispatch. Claim lists may still hold it, and dispatchTouch passes over claimers that are not
    // registered.
    h->registered_ = false;
    prune();
}

void InputRouter::removeForNode(Node* node) {
    for (auto& h : handlers_)
        if (h->boundToNode_ && h->node_.get() == node) h->registered_ = false;
    prune();
}

void InputRouter::removeAll() {
    for (auto& h : handlers_) h->registered_ = false;
    // The lists are emptied but their map entries stay, because a dispatchTouch under way holds a
    // reference to one of them while it runs callbacks.
    for (auto& entry : claims_) entry.second.clear();
    lastTouch_.clear();
    prune();
}

// This can be less than handlers_.size(): removed handlers, and those whose node has died, stay
// listed until the next prune.
std::size_t InputRouter::size() const {
    return static_cast<std::size_t>(std::count_if(handlers_.begin(), handlers_.end(), [](const Ptr<InputHandler>& h) {
        return h->registered_ && (!h->boundToNode_ || h->node_.get());
    }));
}

std::vector<Ptr<InputHandler>> InputRouter::registered() const {
    std::vector<Ptr<InputHandler>> out;
    for (const Ptr<InputHandler>& h : handlers_)
        if (h->registered_ && (!h->boundToNode_ || h->node_.get())) out.push_back(h);
    return out;
}

void InputRouter::prune() {
    if (dispatching_ > 0) return;  // the handlers of the event under way stay alive until it is done
    if (std::none_of(handlers_.begin(), handlers_.end(), [](const Ptr<InputHandler>& h) {
            return !h->registered_ || (h->boundToNode_ && !h->node_.get());
        }))
        return;
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [](const Ptr<InputHandler>& h) {
                                       bool gone = !h->registered_ || (h->boundToNode_ && !h->node_.get());
                                       // Whoever still holds a handler whose node has died then
                                       // sees isRegistered() turn false, and can register it
                                       // again.
                                       if (gone) h->registered_ = false;
                                       return gone;
                                   }),
                    handlers_.end());
}

// Builds a sorted snapshot of the enabled handlers of type T. The raw pointers stay valid only
// while dispatching_ is above zero, since that stops prune() from dropping the owning entries. For
// example, fixed priorities 3, -5 and 1 plus one node-bound handler come out as -5, the node-bound
// one, 1, 3.
template <class T>
std::vector<T*> InputRouter::ordered() {
    struct Item {
        T* h;
        int band;  // 0: negative fixed, 1: node-bound, 2: positive fixed
        float globalZ;
        long rank;  // draw position for node-bound, priority for fixed
        std::uint64_t serial;
    };
    std::vector<Item> items;
    bool needRanks = false;
    for (auto& p : handlers_) {
        T* h = dynamic_cast<T*>(p.get());
        if (!h || !h->registered_ || !h->enabled_) continue;
        if (h->boundToNode_) {
            Node* n = h->node_.get();
            if (!n || !n->isRunning()) continue;
            needRanks = true;
            items.push_back({h, 1, 0, 0, h->serial_});
        } else {
            items.push_back({h, h->priority_ < 0 ? 0 : 2, 0, h->priority_, h->serial_});
        }
    }
    // Walking the whole scene is the costly part, so it is skipped when only fixed-priority
    // handlers were found.
    if (needRanks) {
        std::unordered_map<const Node*, long> rank;
        long i = 0;
        if (Node* root = scene_.get()) root->visitInDrawOrder([&](Node* n) { rank[n] = i++; }, false);
        for (auto& it : items) {
            if (it.band != 1) continue;
            Node* n = it.h->node();
            auto r = rank.find(n);
            // A node the walk did not reach gets -1 and so comes after the visited nodes with the
            // same global z. With no scene set, all bound handlers get -1, and global z and then
            // the serial decide.
            it.rank = r == rank.end() ? -1 : r->second;
            it.globalZ = n->globalZOrder();
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.band == 1) {
            // Topmost first: higher global z, then later in drawing order; the newer handler
            // of the same node first.
            if (a.globalZ != b.globalZ) return a.globalZ > b.globalZ;
            if (a.rank != b.rank) return a.rank > b.rank;
            return a.serial > b.serial;
        }
        // Among equal fixed priorities the older registration goes first, the reverse of the rule
        // for handlers on the same node.
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.serial < b.serial;
    });
    std::vector<T*> out;
    out.reserve(items.size());
    for (auto& it : items) out.push_back(it.h);
    return out;
}

void InputRouter::dispatchTouches(TouchPhase phase, const std::vector<Touch>& touches) {
    for (const Touch& t : touches) dispatchTouch(phase, t);
}

void InputRouter::dispatchTouch(TouchPhase phase, const Touch& touch) {
    // A counter rather than a flag, because a callback may start another dispatch; only the
    // outermost one brings it back to zero and really prunes.
    ++dispatching_;
    const std::uint64_t lastBefore = serial_;  // handlers (re)added from here on wait for the next event
    // Handlers take a mutable Touch, so they get a copy: changes reach the handlers called later
    // but not the caller's touch.
    Touch t = touch;
    bool swallowed = false;
    // The claimers of a touch are found once, when it begins, in the order they were asked;
    // later phases go straight to them, so a finger's moves cost no sorting and no allocation.
    std::vector<Ptr<TouchHandler>>& claimers = claims_[t.id];
    if (phase == TouchPhase::Began || phase == TouchPhase::Moved) lastTouch_[t.id] = t;  // a cancel may come mid-call
    if (phase == TouchPhase::Began) {
        claimers.clear();
        for (TouchHandler* h : ordered<TouchHandler>()) {
            if (!h->registered_ || !h->enabled_ || h->serial_ > lastBefore) continue;
            if (!h->onBegan || !h->onBegan(t)) continue;
            if (!h->registered_) break;
            claimers.emplace_back(h);
            if (h->swallow) {
                swallowed = true;
                break;
            }
        }
    } else {
        // Goes by index and copies the Ptr, because a callback may empty this list through
        // removeAll() or cancelAllTouches(). The size is read again each round, and the copy keeps
        // the handler alive until its turn is over.
        for (std::size_t i = 0; i < claimers.size(); ++i) {
            Ptr<TouchHandler> h = claimers[i];
            if (!h->registered_ || !h->enabled_) continue;
            if (phase == TouchPhase::Moved && h->onMoved) h->onMoved(t);
            if (phase == TouchPhase::Ended && h->onEnded) h->onEnded(t);
            if (phase == TouchPhase::Cancelled && h->onCancelled) h->onCancelled(t);
            if (h->swallow) {
                swallowed = true;
                break;
            }
        }
        if (phase != TouchPhase::Moved) claims_[t.id].clear();
    }
    // A move of an unclaimed finger was also stored above; dropping it here limits lastTouch_ to
    // fingers that have a claimer.
    if (claims_[t.id].empty()) lastTouch_.erase(t.id);

    // Counting first saves the sort and the scene walk when nobody listens for sets. The set holds
    // just this one touch, and its pointer is good only during the callback.
    if (!swallowed && multiTouchHandlers() > 0) {
        std::vector<Touch*> rest{&t};
        for (MultiTouchHandler* h : ordered<MultiTouchHandler>()) {
            if (!h->registered_ || !h->enabled_ || h->serial_ > lastBefore) continue;
            switch (phase) {
                case TouchPhase::Began:
                    if (h->onBegan) h->onBegan(rest);
                    break;
                case TouchPhase::Moved:
                    if (h->onMoved) h->onMoved(rest);
                    break;
                case TouchPhase::Ended:
                    if (h->onEnded) h->onEnded(rest);
                    break;
                case TouchPhase::Cancelled:
                    if (h->onCancelled) h->onCancelled(rest);
                    break;
            }
        }
    }
    --dispatching_;
    prune();
}

// Works in two passes: first every claim list is moved out and the shared maps are emptied, then
// the callbacks run on the local copy.
void InputRouter::cancelAllTouches() {
    ++dispatching_;
    std::vector<std::pair<Touch, std::vector<Ptr<TouchHandler>>>> cancelled;
    for (auto& [id, entry] : claims_) {
        if (entry.empty()) continue;
        Touch t;
        t.id = id;
        // Without a stored position the cancel still carries the right id, with default locations.
        if (auto last = lastTouch_.find(id); last != lastTouch_.end()) t = last->second;
        // Taken out before anyone is called: a dispatch under way for this finger then finds no
        // claimer left, and a handler that cancels again from its callback finds nothing to cancel.
        cancelled.emplace_back(t, std::move(entry));
        entry.clear();
    }
    lastTouch_.clear();
    for (auto& [t, claimers] : cancelled) {
        for (Ptr<TouchHandler>& h : claimers) {
            if (!h->registered_ || !h->enabled_) continue;
            if (h->onCancelled) h->onCancelled(t);
            if (h->swallow) break;
        }
    }
    --dispatching_;
    prune();
}

std::size_t InputRouter::multiTouchHandlers() const {
    std::size_t n = 0;
    for (auto& h : handlers_)
        if (h->registered_ && dynamic_cast<MultiTouchHandler*>(h.get())) ++n;
    return n;
}

void InputRouter::dispatchKey(KeyCode key, bool pressed) {
    ++dispatching_;
    const std::uint64_t lastBefore = serial_;
    for (KeyHandler* h : ordered<KeyHandler>()) {
        if (!h->registered_ || !h->enabled_ || h->serial_ > lastBefore) continue;
        // Asked first: the hooks may remove the handler.
        const bool kept = h->keeps && h->keeps(key);
        if (pressed && h->onPressed) h->onPressed(key);
        if (!pressed && h->onReleased) h->onReleased(key);
        // Stops the walk only after this handler's own hook has run. A press and its release are
        // separate walks, so keeping one does not keep the other.
        if (kept) break;
    }
    --dispatching_;
    prune();
}

void InputRouter::dispatchTilt(const Acceleration& a) {
    ++dispatching_;
    for (TiltHandler* h : ordered<TiltHandler>())
        if (h->registered_ && h->enabled_ && h->onTilt) h->onTilt(a);
    --dispatching_;
    prune();
}

template <class Result>
bool InputRouter::dispatchContact(std::function<Result(Contact&)> ContactHandler::*hook, Contact& c) {
    ++dispatching_;
    // With no handler, or none that has this hook, the contact is accepted.
    bool accepted = true;
    for (ContactHandler* h : ordered<ContactHandler>()) {
        if (!h->registered_ || !h->enabled_ || !(h->*hook)) continue;
        // A void hook has no answer to test, so the choice is made at compile time. A rejection
        // does not end the loop: later handlers still hear of the contact, and none of them can
        // turn the answer back to true.
        if constexpr (std::is_same_v<Result, bool>) {
            if (!(h->*hook)(c)) accepted = false;
        } else {
            (h->*hook)(c);
        }
    }
    --dispatching_;
    prune();
    return accepted;
}

bool InputRouter::dispatchContactBegin(Contact& c) { return dispatchContact(&ContactHandler::onBegin, c); }

bool InputRouter::dispatchContactPreSolve(Contact& c) { return dispatchContact(&ContactHandler::onPreSolve, c); }

void InputRouter::dispatchContactPostSolve(Contact& c) { dispatchContact(&ContactHandler::onPostSolve, c); }

void InputRouter::dispatchContactSeparate(Contact& c) { dispatchContact(&ContactHandler::onSeparate, c); }

}  // namespace cove
