#include "game/stations/station_scene.h"

#include <cstdlib>

#include "engine/actions/action.h"
#include "engine/scene/sprite.h"
#include "game/app/services.h"
#include "game/stations/station_sounds.h"

namespace velvet {

namespace {
constexpr const char* kVoicePrefix = "sounds/dressUp/speaking/";
constexpr const char* kPickPrefix = "sounds/dressUp/";
constexpr int kPickSounds = 5;
constexpr int kVoiceClips = 7;
}  // namespace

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

void leaveStation(cove::Node& layer, Music& station, RoadStop next) {
    layer.stopAllActions();
    station.runScene(next, kSelectionEffect);
}

void playPickSound(Music& station) {
    station.playEffect(kPickPrefix + std::to_string(std::rand() % kPickSounds) + ".mp3", false);
}

void playSpeakingVoice(Music& station) {
    station.playEffect(kVoicePrefix + std::to_string(std::rand() % kVoiceClips) + ".mp3", false);
}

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
