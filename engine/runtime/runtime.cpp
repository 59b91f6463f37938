#include "engine/runtime/runtime.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "engine/core/log.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace {
Runtime* g_runtime = nullptr;
constexpr double kTimeSlack = 1e-4;  // float frame steps may fall a hair short of a duration
}  // namespace

Runtime* Runtime::current() { return g_runtime; }

Runtime::Runtime() {
    prevHost_ = ActionHost::setCurrent(&actions_);
    prevRouter_ = InputRouter::setCurrent(&input_);
    prevRuntime_ = g_runtime;
    g_runtime = this;
}

Runtime::~Runtime() {
    input_.removeAll();
    if (running_ && running_->isRunning()) running_->onLeft();
    if (outgoing_ && outgoing_->isRunning()) outgoing_->onLeft();
    running_.reset();
    outgoing_.reset();
    pending_.reset();
    FramePool::current().drain();
    actions_.clear();
    ActionHost::setCurrent(prevHost_);
    InputRouter::setCurrent(prevRouter_);
    g_runtime = prevRuntime_;
}

void Runtime::runFirstScene(Scene* scene) {
    assert(scene);
    if (!scene) return;
    if (running_) {
        replaceScene(scene, 0);
        return;
    }
    // The scene's pictures may still be decoding on workers; it starts with all of them.
    if (ImageInfo* images = ImageInfo::current()) images->settle();
    running_ = Ptr<Scene>(scene);
    input_.setScene(scene);
    if (sceneObserver_) sceneObserver_(scene);
    scene->onEntered();
    scene->onTransitionFinished();
}

void Runtime::replaceScene(Scene* scene, float seconds) {
    if (!scene) return;
    if (decodeDuringFade_)
        settleDue_ = true;
    else if (ImageInfo* images = ImageInfo::current())
        images->settle();
    pending_ = Ptr<Scene>(scene);
    pendingSeconds_ = seconds;
    // The scene being left stands still from the request on: whatever it had under way (a
    // sequence's sound, a timer's callback) would otherwise play over the next scene.
    if (running_ && scene != running_.get()) actions_.pauseTree(running_.get());
}

void Runtime::freezeRunningScene() {
    if (!running_ || frozen_.get() == running_.get()) return;
    frozen_ = running_.get();
    actions_.pauseTree(running_.get());
    if (drawer_) drawer_->holdPicture(running_.get());
}

void Runtime::thaw(Scene* scene) {
    actions_.resumeTree(scene);
    if (drawer_) drawer_->dropPicture(scene);
}

void Runtime::postTouch(TouchPhase phase, Vec2 location, int id) {
    InputEvent e;
    e.kind = InputEvent::Kind::Touch;
    e.phase = phase;
    e.location = location;
    e.touchId = id;
    postInput(e);
}

void Runtime::postKey(KeyCode key, bool pressed) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.pressed = pressed;
    postInput(e);
}

void Runtime::requestDraw(std::function<void()> afterDraw, std::function<void()> beforeDraw) {
    drawRequested_ = true;
    if (afterDraw) afterDraw_.push_back(std::move(afterDraw));
    if (beforeDraw) beforeDraw_.push_back(std::move(beforeDraw));
}

namespace {
using WallClock = std::chrono::steady_clock;
double msBetween(WallClock::time_point a, WallClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

std::string Runtime::sceneName(const Scene* scene) {
    if (!scene || scene->children().empty()) return "";
    return scene->children().front()->typeName();
}

void Runtime::frame(float dt) {
    if (stopped_ || ended_) return;
    ++frames_;
    time_ += dt;
    const bool timed = static_cast<bool>(frameTimer_);
    const WallClock::time_point started = timed ? WallClock::now() : WallClock::time_point{};
    WallClock::time_point updated;
    double presentMs = 0;

    actions_.beginFrame();
    dispatchInput();
    actions_.update(dt);
    stepPhysics(dt);
    advanceTransition(dt);
    mainQueue_.runPending();
    applyPendingScene();
    if (timed) updated = WallClock::now();

    drewLast_ = false;
    if (drawer_ && (alwaysDraw_ || drawRequested_)) {
        Scene* shown = running_.get();
        float cover = 0;
        if (outgoing_ && fadeSeconds_ > 0) {
            double half = fadeSeconds_ / 2.0;
            if (fadeElapsed_ < half) {
                shown = outgoing_.get();
                cover = static_cast<float>(fadeElapsed_ / half);
            } else {
                cover = static_cast<float>(1.0 - (fadeElapsed_ - half) / half);
            }
        }
        if (shown == running_.get()) settleIncoming();
        if (!beforeDraw_.empty()) {
            auto hooks = std::move(beforeDraw_);
            beforeDraw_.clear();
            for (auto& h : hooks) h();
        }
        if (shown) {
            drawer_->drawFrame(shown, cover < 0 ? 0 : (cover > 1 ? 1 : cover));
            if (timed) presentMs = drawer_->lastPresentSeconds() * 1000.0;
        }
        drewLast_ = true;
        drawRequested_ = false;
    }
    if (drewLast_ && !afterDraw_.empty()) {
        auto hooks = std::move(afterDraw_);
        afterDraw_.clear();
        for (auto& h : hooks) h();
    }
    FramePool::current().drain();
    if (timed) {
        FrameTimes t;
        t.frame = frames_;
        t.scene = running_.get();
        t.updateMs = msBetween(started, updated);
        t.drawMs = std::max(0.0, msBetween(updated, WallClock::now()) - presentMs);
        t.presentMs = presentMs;
        frameTimer_(t);
    }
}

namespace {
// The running scene's world asks the scene's contact handlers through the router.
class RouterContacts final : public ContactListener {
public:
    explicit RouterContacts(InputRouter& r) : router_(r) {}
    bool begin(Contact& c) override { return router_.dispatchContactBegin(c); }
    bool preSolve(Contact& c) override { return router_.dispatchContactPreSolve(c); }
    void postSolve(Contact& c) override { router_.dispatchContactPostSolve(c); }
    void separate(Contact& c) override { router_.dispatchContactSeparate(c); }

private:
    InputRouter& router_;
};
}  // namespace

void Runtime::stepPhysics(float dt) {
    // A frozen scene is drawn from its picture: its bodies must not move its nodes either.
    PhysicsWorld* world = running_ && frozen_.get() != running_.get() ? running_->physicsWorld() : nullptr;
    if (!world) return;
    RouterContacts contacts(input_);
    world->step(dt, &contacts);
}

void Runtime::dispatchInput() {
    // Swapping with a kept buffer keeps both allocations from frame to frame.
    std::vector<InputEvent>& events = dispatchingInput_;
    events.clear();
    events.swap(inputQueue_);
    if (inTransition()) return;  // a fade swallows whatever arrives meanwhile
    for (const InputEvent& e : events) {
        if (inTransition()) break;  // a handler asked for a switch: the rest waits for nothing
        switch (e.kind) {
            case InputEvent::Kind::Touch: {
                Touch t;
                t.id = e.touchId;
                t.location = e.location;
                t.previous = e.location;
                t.start = e.location;
                input_.dispatchTouch(e.phase, t);
                break;
            }
            case InputEvent::Kind::Key: input_.dispatchKey(e.key, e.pressed); break;
            case InputEvent::Kind::Tilt: input_.dispatchTilt(e.tilt); break;
        }
    }
}

void Runtime::applyPendingScene() {
    Scene* frozen = frozen_.get();
    frozen_ = nullptr;
    if (!pending_) {
        if (frozen) thaw(frozen);  // frozen for a switch that never came
        return;
    }
    Ptr<Scene> next = std::move(pending_);
    pending_.reset();
    if (next == running_) {
        actions_.resumeTree(next.get());  // "switched" to itself: nothing is left after all
        if (frozen) thaw(frozen);
        return;
    }
    // A switch asked for during a fade cuts that fade short, so the new scene is still entered in
    // the frame it was made in (its creation may have left nodes that only the frame keeps alive).
    if (outgoing_) finishTransition();
    outgoing_ = running_;
    running_ = next;
    fadeSeconds_ = pendingSeconds_;
    fadeElapsed_ = 0;
    input_.setScene(next.get());
    if (sceneObserver_) sceneObserver_(next.get());
    next->onEntered();
    if (!outgoing_ || fadeSeconds_ <= 0) finishTransition();
}

void Runtime::advanceTransition(float dt) {
    if (!outgoing_) return;
    fadeElapsed_ += dt;
    if (fadeElapsed_ + kTimeSlack >= fadeSeconds_) finishTransition();
}

void Runtime::finishTransition() {
    Ptr<Scene> old = std::move(outgoing_);
    outgoing_.reset();
    if (old) {
        if (drawer_) drawer_->dropPicture(old.get());
        if (old->isRunning()) old->onLeft();
        old->cleanup();
        actions_.resumeTree(old.get());
        // Keep the old tree until the end of this frame; a callback may still be on its stack.
        old->addRef();
        old->releaseAtFrameEnd();
        old.reset();
    }
    if (running_) {
        settleIncoming();
        running_->onTransitionFinished();
    }
}

void Runtime::settleIncoming() {
    if (!settleDue_) return;
    settleDue_ = false;
    if (ImageInfo* images = ImageInfo::current()) images->settle();
}

Node* Runtime::findVisibleNode(const std::string& name) const {
    Node* root = running_.get();
    if (!root) return nullptr;
    // Depth-first in child order, skipping hidden subtrees (a hidden ancestor hides the node).
    std::function<Node*(Node*)> walk = [&](Node* n) -> Node* {
        for (auto& c : n->children()) {
            if (!c->isVisible()) continue;
            if (c->name() == name) return c.get();
            if (Node* d = walk(c.get())) return d;
        }
        return nullptr;
    };
    if (!root->isVisible()) return nullptr;
    if (root->name() == name) return root;
    return walk(root);
}

Vec2 Runtime::worldCenter(const Node* node) {
    Rect box = node->parent() ? node->parent()->nodeToWorld().apply(node->boundingBox()) : node->boundingBox();
    return box.center();
}

}  // namespace cove
