#pragma once
// Runs every node's actions and timers once a frame.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/actions/action.h"
#include "engine/scene/node.h"

namespace cove {

/// The action host the runtime installs. Entries hold a weak handle to their node, so a
/// node that dies takes its actions with it; while one is being stepped, the node and the
/// action are held strongly, so a callback may remove its own node or stop its own action.
///
/// Time rule: an action runs from the moment it was started. Started while a frame handles its
/// input or inside the update, it gets a zero step in that frame's update (the frame's time has
/// already been reached); started after the update or between frames, the next frame's whole
/// step counts for it. Actions of nodes that are not part of the running scene wait.
class ActionRunner final : public ActionHost {
public:
    ActionRunner() = default;
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    /// Marks the start of a frame: actions started from now until the end of `update` belong to
    /// this frame's time.
    void beginFrame() { newStartNow_ = true; }
    /// Advances every running action and timer by `dt` seconds.
    void update(float dt);

    void run(Node* node, Action* action) override;
    void stopAll(Node* node) override;
    void stopByTag(Node* node, int tag) override;
    void stop(Node* node, Action* action) override;
    std::size_t runningCount(const Node* node) const override;
    void schedule(Node* node, std::function<void(float)> fn, float interval, int repeats, float delay,
                  const std::string& key) override;
    void unschedule(Node* node, const std::string& key) override;
    void unscheduleAll(Node* node) override;

    /// Holds every action and timer of `root` and its whole subtree still, including ones started
    /// later, until `resumeTree(root)`. A scene on its way out is held like this for its fade.
    void pauseTree(Node* root);
    /// Lets a held tree run again (no-op when it is not held).
    void resumeTree(Node* root);
    /// True when `node` lies in a held tree.
    bool isHeld(const Node* node) const;

    /// Number of live actions over all nodes.
    std::size_t actionCount() const { return liveActions_; }
    /// Number of live timers over all nodes.
    std::size_t timerCount() const { return liveTimers_; }
    /// Drops everything without calling anything.
    void clear();

private:
    struct Entry {
        Weak<Node> node;
        const Node* raw;
        Ptr<Action> action;
        bool fresh = true;
        bool dead = false;
    };
    struct Timer {
        Weak<Node> node;
        const Node* raw;
        std::string key;
        std::function<void(float)> fn;
        float interval = 0;
        int repeats = -1;
        float delay = 0;
        float elapsed = 0;
        int fired = 0;
        bool fresh = true;
        bool dead = false;
    };
    void kill(Entry& e);
    void killTimer(Timer& t);
    void compact();

    std::vector<Weak<Node>> heldTrees_;
    std::vector<Entry> entries_;
    std::vector<Timer> timers_;
    std::unordered_map<const Node*, int> perNode_;
    std::unordered_map<const Node*, int> timersPerNode_;
    std::size_t liveActions_ = 0;
    std::size_t liveTimers_ = 0;
    int depth_ = 0;
    bool newStartNow_ = false;
};

}  // namespace cove
