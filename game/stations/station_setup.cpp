#include "game/stations/station_setup.h"

#include <cstring>

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"

namespace velvet {

namespace {
const cove::PhysicsMaterial kEdgeMaterial{0.1f, 0.5f, 0.5f};
constexpr float kEdgeBorder = 3;
constexpr const char* kLens = "lens";
constexpr float kLensFirst = 2, kLensRest = 4;

bool isNewEmitter(const SetupPiece& p) { return p.kind == SetupPiece::Kind::Emitter; }

}  // namespace

SetupPiece SetupPiece::button(const char* image, const char* name, cove::Vec2 at) {
    return {.kind = Kind::Button, .key = name, .file = image, .at = at};
}

SetupPiece SetupPiece::soundButton(cove::Vec2 at) { return {.kind = Kind::SoundButton, .at = at}; }

SetupPiece SetupPiece::hint(const char* image, cove::Vec2 at, float bobY, float bobSeconds) {
    return {.kind = Kind::Hint, .file = image, .at = at, .bobY = bobY, .bobSeconds = bobSeconds};
}

SetupPiece SetupPiece::emitter(const char* key, const char* file, cove::Vec2 at, int z, const SweepRoute* route) {
    return {.kind = Kind::Emitter, .key = key, .file = file, .at = at, .z = z, .route = route};
}

SetupPiece SetupPiece::layoutEmitter(const char* child, cove::Vec2 at, int z) {
    return {.kind = Kind::LayoutEmitter, .key = child, .at = at, .z = z};
}

std::vector<SetupPiece> joinPieces(std::initializer_list<std::vector<SetupPiece>> lists) {
    std::vector<SetupPiece> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void StationSetup::listen(cove::Layer& layer, loadAd& station, StationSetupDef def) {
    def_ = std::move(def);
    layer_ = &layer;
    station_ = &station;
    if (auto* textures = runtime().services().textures) textures->clear();
    if ((physicsWorld_ = def_.physicsWorld)) {
        cove::Node* edges = cove::Node::create();
        edges->setPhysicsBody(cove::PhysicsBody::createEdgeBox(cove::kDesignSize, kEdgeMaterial, kEdgeBorder));
        edges->setPosition(cove::kDesignSize.width / 2, cove::kDesignSize.height / 2);
        layer.addChild(edges);
        // The edge box is the world's only body: every contact is rejected all the same.
        contactListener_ = cove::ContactHandler::create();
        contactListener_->onBegin = [](cove::Contact&) { return false; };
        contactListener_->onPreSolve = [](cove::Contact&) { return false; };
        contactListener_->onPostSolve = [](cove::Contact&) {};
        runtime().input().addForNode(contactListener_, &layer);
    }
    // The accelerometer is switched on, and its readings change nothing.
    auto* tilt = cove::TiltHandler::create();
    tilt->onTilt = [](const cove::Acceleration&) {};
    runtime().input().addForNode(tilt, &layer);
}

void StationSetup::lay() {
    addStationCover(*layer_);
    for (const SetupPiece& p : def_.entered)
        if (isNewEmitter(p)) pieces_.emplace_back(p.key, cove::Emitter::create(p.file));

    girl_ = chosenGirl(def_.girlFileSuffix);
    if (!def_.girlFileException.child.empty() && girl_.child == def_.girlFileException.child)
        girl_.file = def_.girlFileException.file;
    layoutRoot_ = cove::loadLayout(def_.layout, otherGirls(girl_));
    if (def_.layoutCentred) {
        layoutRoot_->setPosition(kStationCentre);
        layoutRoot_->setAnchor({0.5f, 0.5f});
    }
    if (!def_.layoutOnEntry) layer_->addChild(layoutRoot_, def_.layoutZ);
    layoutTimeline_ = cove::loadTimeline(def_.layout);
    layoutRoot_->runAction(layoutTimeline_);
    layoutTimeline_->gotoFrameAndPause(0);

    girlNode_ = layoutChild(layoutRoot_, girl_.child.c_str());
    startGirl(girlNode_, girl_.file, girlTimeline_, lensTimeline_);
    releaseOtherGirls(layoutRoot_, girl_);

    if (def_.nextChild) {
        nextButton_ = layoutChild(layoutRoot_, def_.nextChild);
        nextButton_->setPosition(nextButton_->position() - cove::Vec2{0, def_.nextDrop});
    }
    put(def_.built);
}

void StationSetup::put(const std::vector<SetupPiece>& list) {
    using Kind = SetupPiece::Kind;
    for (const SetupPiece& p : list) {
        switch (p.kind) {
            case Kind::Button: {
                cove::Sprite* b = cove::Sprite::create(p.file);
                b->setName(p.key);
                b->setPosition(p.at);
                layer_->addChild(b, p.z);
                pieces_.emplace_back(p.key, b);
                if (!def_.nextChild && std::strcmp(p.key, "next") == 0) nextButton_ = b;
                break;
            }
            case Kind::SoundButton: station_->addSoundButton(p.at, layer_); break;
            case Kind::Hint:
                hintHand_ = cove::Sprite::create(p.file);
                hintHand_->setPosition(p.at);
                station_->shakeNodeEase(hintHand_, 0, p.bobY, p.bobSeconds);
                hintHand_->setVisible(false);
                layer_->addChild(hintHand_, p.z);
                break;
            case Kind::Emitter:
            case Kind::LayoutEmitter: {
                cove::Emitter* e = nullptr;
                if (p.kind == Kind::LayoutEmitter) {
                    e = layoutEmitter(layoutRoot_, p.key);
                    pieces_.emplace_back(p.key, e);
                } else if (!(e = emitter(p.key))) {  // made already when it is put on entry
                    e = cove::Emitter::create(p.file);
                    pieces_.emplace_back(p.key, e);
                }
                putEmittersOnLayer(*layer_, {e}, p.at, p.z);
                break;
            }
        }
    }
}

void StationSetup::enter() {
    if (def_.exitDialogFirst) exitDialog_ = addExitDialog(layer_);
    if (def_.layoutOnEntry) layer_->addChild(layoutRoot_, def_.layoutZ);
    station_->loadInterAd(layer_, nullptr);
    if (!def_.exitDialogFirst) exitDialog_ = addExitDialog(layer_);
    put(def_.entered);
}

void StationSetup::begin() {
    using namespace cove::act;
    if (def_.startSound) station_->playEffect(def_.startSound, false);
    if (!def_.entry.empty()) {
        std::vector<cove::Action*> beats;
        for (const SetupCue& cue : def_.entry) {
            beats.push_back(wait(cue.after));
            beats.push_back(call(cue.then));
        }
        layer_->runAction(sequence(beats));
    }
    layer_->runAction(forever(sequence({wait(kLensFirst), call([this] {
                                            if (girlNode_) lensTimeline_->play(kLens, def_.lensLooped);
                                        }),
                                        wait(kLensRest)})));
    for (const auto& list : {&def_.built, &def_.entered})
        for (const SetupPiece& p : *list)
            if (cove::Emitter* e = p.route ? emitter(p.key) : nullptr) runSweep(e, *p.route);
}

cove::Node* StationSetup::piece(const char* key) const {
    for (const auto& [name, node] : pieces_)
        if (name == key) return node;
    return nullptr;
}

cove::Emitter* StationSetup::emitter(const char* key) const { return dynamic_cast<cove::Emitter*>(piece(key)); }

cove::Sprite* StationSetup::sprite(const char* key) const { return dynamic_cast<cove::Sprite*>(piece(key)); }

}  // namespace velvet
