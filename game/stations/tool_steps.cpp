/*
 * Finds layout nodes by path, leaves the station on a touch of its home or next button, and builds
 * the waits and calls that close a finished step.
 */
#include "game/stations/tool_steps.h"

#include <cstring>

namespace velvet {

// Splits at the first slash only, so "a/b/c" looks for a child named "b/c" under "a".
cove::Node* stepNode(cove::Node* root, const char* path) {
    const char* slash = std::strchr(path, '/');
    if (!slash) return layoutChild(root, path);
    return layoutChild(layoutChild(root, std::string(path, slash).c_str()), slash + 1);
}

bool leftByButtons(cove::Node& layer, Music& station, const StationSetup& setup, cove::Vec2 p, RoadStop home,
                   RoadStop next) {
    cove::Emitter* trail = setup.emitter("trail");
    trail->setPosition(p);
    trail->start();
    // Where both buttons are hit, home wins.
    bool homeHit = toolHit(setup.homeButton(), p);
    if (!homeHit && !toolHit(setup.nextButton(), p)) return false;
    leaveStation(layer, station, homeHit ? home : next);
    return true;
}

std::vector<cove::Action*> finishedTail(Music& station, std::function<void()> atHome, std::function<void()> next) {
    using namespace cove::act;
    // The calls hold `station` by reference, so it must outlive them. `next` runs 0.1 + 0.6 + 1 =
    // 1.7 s in.
    std::vector<cove::Action*> tail{wait(0.1f), call([&station, atHome] {
                                        if (atHome) atHome();
                                        station.playEffect(sounds::kTowel, false);
                                    }),
                                    wait(0.6f), call([&station] { playSpeakingVoice(station); })};
    if (next) {
        tail.push_back(wait(1));
        tail.push_back(call(next));
    }
    return tail;
}

}  // namespace velvet
