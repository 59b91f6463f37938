#include "game/stations/station_scene.h"

#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/sprite.h"
#include "game/app/services.h"
#include "game/stations/station_sounds.h"

namespace velvet {

namespace {
constexpr const char* kVoicePrefix = "sounds/dressUp/speaking/";
constexpr const char* kPickPrefix = "sounds/dressUp/";
constexpr int kPickSounds = 5;
constexpr int kVoiceClips = 7;
constexpr int kDefaultGirl = 3;
constexpr const char* kGirlChildren[] = {"char2", "char1", "char5", "char4", "char3"};
}  // namespace

StationGirl chosenGirl(const char* fileSuffix) {
    int chosen = settings().getInt("selecChar", kDefaultGirl);
    std::string child = kGirlChildren[(chosen >= 1 && chosen <= 5 ? chosen : kDefaultGirl) - 1];
    return {child, child + fileSuffix};
}

std::vector<std::string> otherGirls(const StationGirl& girl) {
    std::vector<std::string> others;
    for (const char* name : kGirlChildren)
        if (girl.child != name) others.emplace_back(name);
    return others;
}

void addStationCover(cove::Node& layer) {
    cove::Sprite* cover = cove::Sprite::create("black.png");
    cover->setAnchor({0, 0});
    cover->setScale(9.8f, 10);
    cover->setPosition(0, 960);
    layer.addChild(cover, 20);
}

void startGirl(cove::Node* girl, const std::string& file, cove::TimelineAction*& breathing,
               cove::TimelineAction*& lens) {
    breathing = cove::loadTimeline(file);
    lens = cove::loadTimeline(file);
    if (!girl) return;
    girl->runAction(breathing);
    breathing->gotoFrameAndPause(0);
    breathing->play("Breathing", true);
    girl->runAction(lens);
    girl->setVisible(true);
}

namespace {
// The pictures sprites under `n` name, each into `other` when under a girl that is not shown,
// else into `shown`.
void pictureNames(const cove::Node& n, const std::string& girl, bool inOther, std::unordered_set<std::string>& other,
                  std::unordered_set<std::string>& shown) {
    for (const auto& c : n.children()) {
        bool under = inOther;
        if (!under && c->name() != girl)
            for (const char* name : kGirlChildren) under = under || c->name() == name;
        if (auto* sprite = dynamic_cast<const cove::Sprite*>(c.get()); sprite && !sprite->image().empty())
            (under ? other : shown).insert(sprite->image());
        pictureNames(*c, girl, under, other, shown);
    }
}
}  // namespace

void releaseOtherGirls(cove::Node* layoutRoot, const StationGirl& girl) {
    cove::TextureCache* textures = runtime().services().textures;
    if (!layoutRoot || !textures) return;
    std::unordered_set<std::string> other, shown;
    pictureNames(*layoutRoot, girl.child, false, other, shown);
    std::vector<std::string> unused;
    for (const std::string& name : other)
        if (!shown.count(name)) unused.push_back(name);
    textures->release(unused);
}

void putEmittersOnLayer(cove::Node& layer, std::initializer_list<cove::Emitter*> emitters, cove::Vec2 at, int z) {
    for (cove::Emitter* e : emitters) {
        if (!e) continue;
        e->setPosition(at);
        layer.addChild(e, z);
        e->stop();
    }
}

cove::Node* boneChain(cove::Node* from, std::initializer_list<const char*> path) {
    for (const char* name : path) {
        if (!from) return nullptr;
        from = from->child(name);
    }
    return from;
}

cove::Sprite* boneSprite(cove::Node* from, std::initializer_list<const char*> path) {
    return dynamic_cast<cove::Sprite*>(boneChain(from, path));
}

void leaveStation(cove::Node& layer, Music& station, cove::Scene* (*next)()) {
    runtime().input().removeAll();
    layer.stopAllActions();
    station.stopAllEffect();
    station.playEffect(sounds::kSelection, false);
    // Held as one picture from here on, so its textures are gone before the next station decodes its own.
    runtime().freezeRunningScene();
    station.runScene(next());
}

void playPickSound(Music& station) {
    station.playEffect(kPickPrefix + std::to_string(std::rand() % kPickSounds) + ".mp3", false);
}

void playSpeakingVoice(Music& station) {
    station.playEffect(kVoicePrefix + std::to_string(std::rand() % kVoiceClips) + ".mp3", false);
}

const SweepRoute kIdleTrailRoute{{{649, 539}, {378, 218}, {47, 479}, {-64, 359}}, {1004, 231}, 5, false};

void runSweep(cove::Emitter* e, const SweepRoute& r) {
    if (!e) return;
    using namespace cove::act;
    if (r.parkFirst) e->setPosition(r.parked);
    const cove::Vec2 parked = r.parked;
    e->runAction(forever(sequence({wait(2), call([e] { e->start(); }), moveTo(1, r.path[0]), moveTo(1, r.path[1]),
                                   moveTo(1, r.path[2]), moveTo(1, r.path[3]), call([e, parked] {
                                       e->stop();
                                       e->setPosition(parked);
                                   }),
                                   wait(r.rest)})));
}

void runIdleTrail(cove::Emitter* trail) { runSweep(trail, kIdleTrailRoute); }

void showNode(cove::Node* n, bool visible) {
    if (n) n->setVisible(visible);
}

void setNodeOpacity(cove::Node* n, std::uint8_t opacity) {
    if (n) n->setOpacity(opacity);
}

void startEmitter(cove::Emitter* e) {
    if (e) e->start();
}

void stopEmitter(cove::Emitter* e) {
    if (e) e->stop();
}

void restartEmitter(cove::Emitter* e) {
    if (e) e->restart();
}

}  // namespace velvet
