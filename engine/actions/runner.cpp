/*
 * Holds the running actions and timers of all nodes and moves them on in update(), actions first,
 * then timers. Callbacks may start, stop or replace entries while the loops run, so removal just
 * marks an entry dead and lowers the counts; the outermost update erases the dead ones at its end.
 * beginFrame() belongs before the frame's input and update(), as it decides whether a new entry
 * begins with a zero step. The raw node pointers serve as keys and for comparison, while the node
 * itself is reached through the weak handle.
 */
#include "engine/actions/runner.h"

#include <algorithm>

namespace cove {

// The action is started at once, before it is entered, and keep holds it meanwhile.
void ActionRunner::run(Node* node, Action* action) {
    if (!node || !action) return;
    Ptr<Action> keep(action);
    action->start(node);
    entries_.push_back(Entry{Weak<Node>(node), node, keep, newStartNow_});
    ++perNode_[node];
    ++liveActions_;
}

void ActionRunner::kill(Entry& e) {
    if (e.dead) return;
    e.dead = true;
    --liveActions_;
    auto it = perNode_.find(e.raw);
    // A node without live actions has no key at all, which is what the early return in stopAll and
    // stopByTag tests.
    if (it != perNode_.end() && --it->second <= 0) perNode_.erase(it);
}

void ActionRunner::killTimer(Timer& t) {
    if (t.dead) return;
    t.dead = true;
    --liveTimers_;
    auto it = timersPerNode_.find(t.raw);
    if (it != timersPerNode_.end() && --it->second <= 0) timersPerNode_.erase(it);
}

void ActionRunner::stopAll(Node* node) {
    if (perNode_.find(node) == perNode_.end()) return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead || e.raw != node) continue;
        Ptr<Action> a = e.action;
        // The entry is dead before stop() runs, and the copy keeps the action alive through the
        // call.
        kill(e);
        a->stop();
    }
}

// Actions that were given no tag carry -1, so passing -1 stops those.
void ActionRunner::stopByTag(Node* node, int tag) {
    if (perNode_.find(node) == perNode_.end()) return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead || e.raw != node || e.action->tag() != tag) continue;
        Ptr<Action> a = e.action;
        kill(e);
        a->stop();
    }
}

void ActionRunner::stop(Node* node, Action* action) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead || e.raw != node || e.action.get() != action) continue;
        Ptr<Action> a = e.action;
        kill(e);
        a->stop();
        return;
    }
}

std::size_t ActionRunner::runningCount(const Node* node) const {
    auto it = perNode_.find(node);
    return it == perNode_.end() ? 0 : static_cast<std::size_t>(it->second);
}

// A node has one live timer per key: a new one replaces the old. A call with an empty function
// returns first and leaves the old one running.
void ActionRunner::schedule(Node* node, std::function<void(float)> fn, float interval, int repeats, float delay,
                            const std::string& key) {
    if (!node || !fn) return;
    unschedule(node, key);
    Timer t;
    t.node = Weak<Node>(node);
    t.raw = node;
    t.key = key;
    t.fn = std::move(fn);
    t.interval = interval > 0 ? interval : 0;
    t.repeats = repeats;
    t.delay = delay > 0 ? delay : 0;
    t.fresh = newStartNow_;
    timers_.push_back(std::move(t));
    ++timersPerNode_[node];
    ++liveTimers_;
}

void ActionRunner::unschedule(Node* node, const std::string& key) {
    if (timersPerNode_.find(node) == timersPerNode_.end()) return;
    for (auto& t : timers_)
        if (!t.dead && t.raw == node && t.key == key) killTimer(t);
}

void ActionRunner::unscheduleAll(Node* node) {
    if (timersPerNode_.find(node) == timersPerNode_.end()) return;
    for (auto& t : timers_)
        if (!t.dead && t.raw == node) killTimer(t);
}

void ActionRunner::pauseTree(Node* root) {
    // Holds don't nest: a second pause of the same root is ignored, so one resume lifts it.
    if (!root ||
        std::any_of(heldTrees_.begin(), heldTrees_.end(), [root](const Weak<Node>& w) { return w.get() == root; }))
        return;
    heldTrees_.emplace_back(root);
}

void ActionRunner::resumeTree(Node* root) {
    heldTrees_.erase(std::remove_if(heldTrees_.begin(), heldTrees_.end(),
                                    [root](const Weak<Node>& w) { return !w.get() || w.get() == root; }),
                     heldTrees_.end());
}

// Climbs from the node to the top, so a hold on an ancestor covers children added later.
bool ActionRunner::isHeld(const Node* node) const {
    if (heldTrees_.empty()) return false;
    for (const Node* n = node; n; n = n->parent())
        for (const Weak<Node>& w : heldTrees_)
            if (w.get() == n) return true;
    return false;
}

void ActionRunner::update(float dt) {
    // Counts nested calls, since erasing entries in an inner update would shift the indices an
    // outer loop is using.
    ++depth_;
    // Entries started during this loop are appended and get their zero step in this same pass.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].dead) continue;
        Node* node = entries_[i].node.get();
        if (!node) {
            kill(entries_[i]);
            continue;
        }
        // Skipped before fresh is cleared, so a waiting action keeps its zero step for when it
        // first runs.
        if (!node->isRunning() || isHeld(node)) continue;
        Ptr<Node> keepNode(node);
        Ptr<Action> action = entries_[i].action;
        // A zero step still calls step(), which lets instant actions at the front fire without
        // waiting a frame.
        float d = entries_[i].fresh ? 0.0f : dt;
        entries_[i].fresh = false;
        bool done = action->step(d);
        if (done && !entries_[i].dead) kill(entries_[i]);
    }

    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dead) continue;
        Node* node = timers_[i].node.get();
        if (!node) {
            killTimer(timers_[i]);
            continue;
        }
        if (!node->isRunning() || isHeld(node)) continue;
        Ptr<Node> keepNode(node);
        bool fresh = timers_[i].fresh;
        timers_[i].fresh = false;
        if (fresh) continue;
        timers_[i].elapsed += dt;
        // Catches up after a long frame: with a delay of 0.5, an interval of 0.2 and 1 s elapsed
        // it calls at 0.5, 0.2 and 0.2 and keeps 0.1. The timer is looked up anew in each round,
        // as a callback may have grown the vector.
        while (!timers_[i].dead) {
            Timer& t = timers_[i];
            bool first = t.fired == 0;
            float due = (first && t.delay > 0) ? t.delay : t.interval;
            // An interval of zero means once a frame, and the callback gets the frame's dt.
            if (due <= 0) {
                t.elapsed = 0;
            } else if (t.elapsed >= due) {
                t.elapsed -= due;
            } else {
                break;
            }
            ++t.fired;
            // repeats counts the calls after the first: 0 calls once, 2 calls three times, a
            // negative number goes on without end.
            bool last = t.repeats >= 0 && t.fired > t.repeats;
            auto fn = t.fn;  // the timer may be replaced or removed by its own call
            // Killed before its last call, so the callback may schedule the same key again.
            if (last) killTimer(t);
            fn(due > 0 ? due : dt);
            if (due <= 0) break;
        }
    }
    --depth_;
    if (depth_ == 0) {
        compact();
        // Whatever is started from here until the next beginFrame() gets the next step in full.
        newStartNow_ = false;
    }
}

void ActionRunner::compact() {
    // remove_if keeps the order, so the remaining actions go on being stepped in the order they
    // were started.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
                   entries_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }), timers_.end());
}

void ActionRunner::clear() {
    heldTrees_.clear();
    entries_.clear();
    timers_.clear();
    perNode_.clear();
    timersPerNode_.clear();
    liveActions_ = liveTimers_ = 0;
}

}  // namespace cove
