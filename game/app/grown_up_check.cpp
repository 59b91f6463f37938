#include "game/app/grown_up_check.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/platform/printable.h"
#include "engine/scene/scene.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "grownup";
constexpr const char* kCardImage = "grownup_card.png";
constexpr const char* kButtonImage = "grownup_button.png";
constexpr const char* kRingOffImage = "grownup_ring_off.png";
constexpr const char* kRingOnImage = "grownup_ring_on.png";
constexpr const char* kHoldTimer = "grownupHold";

// Drawn above everything a scene shows (its dialogs and banners stop at 10), and added as the
// scene's last child so it stays on top of whatever else sits at that height.
constexpr float kGlobalZ = 50.0f;
constexpr int kLocalZ = 10000;
// Asked before every handler bound to a node: the popup takes every touch while it is up.
constexpr int kTouchPriority = -1000;

constexpr cove::Vec2 kCardAt{320, 480};
constexpr cove::Vec2 kButtonAt{320, 410};
// The button answers within this distance of its centre (its picture is 150 x 150).
constexpr float kButtonRadius = 75;
constexpr float kRingRadius = 104;
constexpr cove::Color4 kDim{30, 15, 26, 150};

// A little slack so that 90 frames of 1/30 s, summed in floating point, make three seconds.
constexpr double kTimeSlack = 1e-4;

struct TextLine {
    const char* xhtml;
    float y;
    bool heading;
};
constexpr TextLine kLines[] = {
    {"<html><body><h2>For grown-ups</h2></body></html>", 640, true},
    {"<html><body><p>Hold the lock for 3 seconds.</p></body></html>", 582, false},
};

// Every node of the popup is drawn at the popup's height.
void raise(cove::Node* node) {
    node->setGlobalZOrder(kGlobalZ);
    for (const cove::Ptr<cove::Node>& c : node->children()) raise(c.get());
}

// One line of text, centred on x 320 at height y.
cove::DocumentView* makeLine(const TextLine& line) {
    cove::DocumentViewDef def;
    def.box = {460, line.heading ? 52.0f : 44.0f};
    def.margin = 4;
    def.bodySize = 26;
    def.heading2Size = 34;
    def.bodyColor = {107, 79, 160};
    def.headingColor = {185, 82, 116};
    cove::DocumentView* view = cove::DocumentView::create(def);
    view->setName(line.heading ? "grownupTitle" : "grownupLine");
    view->showDocument(line.xhtml, "the grown-up check");
    // The text starts at the box's left margin: move the box so that the widest line is centred.
    float right = def.margin;
    for (const cove::PlacedText& p : view->pageLayout().pieces) right = std::max(right, p.box.maxX());
    const float textCentre = (def.margin + right) / 2;
    view->setPosition(kCardAt.x + def.box.width / 2 - textCentre, line.y);
    return view;
}
}  // namespace

const char* grownUpOutcomeName(GrownUpOutcome outcome) {
    return outcome == GrownUpOutcome::Passed ? "passed" : "cancelled";
}

// ---- the popup

GrownUpCheck* GrownUpCheck::create(Done done) {
    auto* check = new GrownUpCheck(std::move(done));
    if (!check->build()) {
        delete check;
        return nullptr;
    }
    check->releaseAtFrameEnd();
    return check;
}

bool GrownUpCheck::build() {
    setName("grownupCheck");
    addChild(cove::ColorLayer::create(kDim), 0, "grownupDim");

    cove::Sprite* card = cove::Sprite::create(kCardImage);
    card->setPosition(kCardAt);
    addChild(card, 1, "grownupCard");

    for (const TextLine& line : kLines) {
        cove::DocumentView* view = makeLine(line);
        addChild(view, 2);
        lines_.push_back(view);
    }

    // The ring: dim pieces all round, and a lit piece over each that shows once it is reached.
    for (int i = 0; i < kGrownUpRingPieces; ++i) {
        const float degrees = 360.0f * static_cast<float>(i) / kGrownUpRingPieces;
        const float rad = degrees * 3.14159265f / 180.0f;
        const cove::Vec2 at{kButtonAt.x + kRingRadius * std::sin(rad), kButtonAt.y + kRingRadius * std::cos(rad)};
        for (const bool on : {false, true}) {
            cove::Sprite* piece = cove::Sprite::create(on ? kRingOnImage : kRingOffImage);
            piece->setPosition(at);
            piece->setRotation(degrees);
            addChild(piece, on ? 4 : 3);
            if (on) {
                piece->setName("grownupRing" + std::to_string(i + 1));
                piece->setVisible(false);
                lit_.push_back(piece);
            }
        }
    }

    button_ = cove::Sprite::create(kButtonImage);
    button_->setPosition(kButtonAt);
    addChild(button_, 5, kGrownUpButtonName);

    raise(this);
    return true;
}

int GrownUpCheck::litCount() const {
    return static_cast<int>(std::count_if(lit_.begin(), lit_.end(), [](cove::Sprite* s) { return s->isVisible(); }));
}

void GrownUpCheck::onEntered() {
    cove::Node::onEntered();
    if (ended_ || touches_) return;
    cove::InputRouter& router = runtime().input();
    // A finger already down on the scene (the tap that asked for the address) lets go of what it
    // holds: from here on the scene hears nothing until the check is over.
    router.cancelAllTouches();
    touches_ = cove::Ptr<cove::TouchHandler>(cove::TouchHandler::create());
    touches_->swallow = true;
    touches_->onBegan = [this](cove::Touch& t) { return touchBegan(t); };
    touches_->onMoved = [this](cove::Touch& t) { touchMoved(t); };
    touches_->onEnded = [this](cove::Touch& t) { touchEnded(t); };
    touches_->onCancelled = [this](cove::Touch& t) { touchEnded(t); };
    router.addWithPriority(touches_.get(), kTouchPriority);
    keys_ = cove::Ptr<cove::KeyHandler>(cove::KeyHandler::create());
    keys_->onReleased = [this](cove::KeyCode k) {
        if (k == cove::KeyCode::Back || k == cove::KeyCode::Backspace) cancel();
    };
    // The back key closes the check and nothing else: the exit dialog below never hears it.
    keys_->keeps = [](cove::KeyCode k) { return k == cove::KeyCode::Back || k == cove::KeyCode::Backspace; };
    router.addWithPriority(keys_.get(), kTouchPriority);
}

void GrownUpCheck::onLeft() {
    stopInput();
    if (!ended_) {
        // The scene went away under the check: nothing was agreed to.
        ended_ = true;
        if (Done done = std::move(done_)) done(GrownUpOutcome::Cancelled);
    }
    cove::Node::onLeft();
}

void GrownUpCheck::stopInput() {
    cove::InputRouter* router = cove::InputRouter::current();
    if (touches_ && router) router->remove(touches_.get());
    if (keys_ && router) router->remove(keys_.get());
    touches_.reset();
    keys_.reset();
    unschedule(kHoldTimer);
}

bool GrownUpCheck::onButton(cove::Vec2 world) const {
    const cove::Vec2 centre = button_->parent() ? button_->parent()->toWorldSpace(button_->position()) : kButtonAt;
    const float dx = world.x - centre.x, dy = world.y - centre.y;
    return dx * dx + dy * dy <= kButtonRadius * kButtonRadius;
}

bool GrownUpCheck::touchBegan(cove::Touch& t) {
    if (ended_) return false;
    if (holding()) return true;  // a second finger: swallowed, nothing changes
    if (!onButton(t.location)) {
        COVE_LOG(kTag, "touch outside the button");
        finish(GrownUpOutcome::Cancelled);
        return true;
    }
    holdingId_ = t.id;
    held_ = 0;
    showLit(0);
    schedule([this](float dt) { tick(dt); }, 0, kHoldTimer);
    return true;
}

void GrownUpCheck::touchMoved(cove::Touch& t) {
    if (ended_ || t.id != holdingId_) return;
    if (!onButton(t.location)) finish(GrownUpOutcome::Cancelled);
}

void GrownUpCheck::touchEnded(cove::Touch& t) {
    if (ended_ || t.id != holdingId_) return;
    COVE_LOG(kTag, "let go after %.2f s", held_);
    finish(GrownUpOutcome::Cancelled);
}

void GrownUpCheck::tick(float dt) {
    if (ended_ || !holding()) return;
    held_ += dt;
    const double perPiece = kGrownUpHoldSeconds / kGrownUpRingPieces;
    showLit(std::min(kGrownUpRingPieces, static_cast<int>(std::floor((held_ + kTimeSlack) / perPiece))));
    if (held_ + kTimeSlack >= kGrownUpHoldSeconds) finish(GrownUpOutcome::Passed);
}

void GrownUpCheck::showLit(int count) {
    for (int i = 0; i < static_cast<int>(lit_.size()); ++i) lit_[static_cast<std::size_t>(i)]->setVisible(i < count);
}

void GrownUpCheck::finish(GrownUpOutcome outcome) {
    if (ended_) return;
    cove::Ptr<GrownUpCheck> keep(this);  // whoever is told may drop the last other reference
    ended_ = true;
    holdingId_ = -1;
    stopInput();
    if (Done done = std::move(done_)) done(outcome);
    removeFromParent();
}

// ---- the gate

GrownUpGate::GrownUpGate(cove::UrlOpener& next, bool on) : next_(next), on_(on) {}

GrownUpGate::~GrownUpGate() {
    if (GrownUpCheck* c = check_.get()) c->forget();
}

GrownUpCheck* GrownUpGate::showing() const {
    GrownUpCheck* c = check_.get();
    return c && !c->ended() ? c : nullptr;
}

bool GrownUpGate::launch(const std::string& address) {
    if (!on_) return next_.open(address);
    if (showing()) {
        COVE_WARN(kTag, "a check is showing already; '%s' is not opened", cove::printableExcerpt(address).c_str());
        return false;
    }
    cove::Runtime* rt = cove::Runtime::current();
    cove::Scene* scene = rt ? rt->runningScene() : nullptr;
    if (!scene) {
        COVE_WARN(kTag, "no scene to ask a grown-up in; '%s' is not opened", cove::printableExcerpt(address).c_str());
        return false;
    }
    GrownUpCheck* check = GrownUpCheck::create([this](GrownUpOutcome outcome) { ended(outcome); });
    if (!check) return false;
    address_ = address;
    check_ = cove::Weak<GrownUpCheck>(check);
    scene->addChild(check, kLocalZ);
    COVE_LOG(kTag, "asking a grown-up before opening '%s'", cove::printableExcerpt(address).c_str());
    return true;
}

void GrownUpGate::ended(GrownUpOutcome outcome) {
    std::string address = std::move(address_);
    address_.clear();
    check_ = cove::Weak<GrownUpCheck>();
    COVE_LOG(kTag, "check %s for '%s'", grownUpOutcomeName(outcome), cove::printableExcerpt(address).c_str());
    if (observer_) observer_(outcome, address);
    if (outcome == GrownUpOutcome::Passed) next_.open(address);
}

}  // namespace velvet
