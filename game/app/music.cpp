/*
 * Carries out sound switching, touch blocking, scene changes and looping node effects by passing
 * requests to the services behind settings(), audio() and runtime(). The sound state lives twice,
 * in a `Music` object's soundOn and in the stored "soundState", and toggleSound writes both. The
 * touch gate is one stored flag plus a process-wide record of who holds it; the gate functions go
 * through liveGateHold() first, so that dead holders are settled before the flag is read or
 * written. Leaving a scene runs startLeaving, then a freeze, then the making of the next scene,
 * with g_leaving linking an early startLeaving to the later runScene.
 */
#include "game/app/music.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "Music";
constexpr const char* kSoundOnImage = "soundOn.png";
constexpr const char* kSoundOffImage = "soundOff.png";
constexpr const char* kMusicFile = "bg.mp3";
constexpr float kSwitchSeconds = 0.5f;
constexpr float kDesignWidth = 640, kDesignHeight = 960;
// toggleSound and open_on_start.cpp spell this key out as a literal, so a rename has to cover them
// too.
constexpr const char* kGateKey = "touchState";

// The gate's holders and what the scene below asked for while they held it. Kept beside the
// store it belongs to: a new store (a new run, a test's fresh one) starts with no hold.
struct GateHold {
    // Only compared with the current store's address, never read through.
    const cove::SettingsStore* store = nullptr;
    std::vector<cove::Weak<cove::Node>> holders;
    // Means something only while there are holders: holdSceneTouch overwrites it when a first hold
    // begins.
    bool wanted = true;
};

GateHold& gateHold() {
    static GateHold hold;
    return hold;
}

// Drops holders that died (their scene was left under them); the last one gone gives the scene
// the gate it asked for.
GateHold& liveGateHold() {
    GateHold& g = gateHold();
    if (g.store != &settings()) {
        g = GateHold{};
        g.store = &settings();
        return g;
    }
    // Taken before the erase so that the gate is restored only on the step from held to not held.
    // Without it, each call with no holders would write `wanted` over a value stored directly
    // under the key.
    const bool held = !g.holders.empty();
    g.holders.erase(std::remove_if(g.holders.begin(), g.holders.end(), [](const auto& w) { return !w.get(); }),
                    g.holders.end());
    if (held && g.holders.empty()) settings().setBool(kGateKey, g.wanted);
    return g;
}
}  // namespace

void holdSceneTouch(cove::Node& holder) {
    GateHold& g = liveGateHold();
    const bool known =
        std::any_of(g.holders.begin(), g.holders.end(), [&](const auto& w) { return w.get() == &holder; });
    // Read only for the first holder, because later the stored false is the hold's own doing. With
    // the gate open, A and then B hold: `wanted` stays true, A's release changes nothing, and B's
    // release stores true.
    if (g.holders.empty()) g.wanted = settings().getBool(kGateKey, true);
    if (!known) g.holders.emplace_back(&holder);
    settings().setBool(kGateKey, false);
}

bool releaseSceneTouch(cove::Node& holder) {
    GateHold& g = liveGateHold();
    auto it = std::find_if(g.holders.begin(), g.holders.end(), [&](const auto& w) { return w.get() == &holder; });
    if (it == g.holders.end()) return false;
    g.holders.erase(it);
    if (g.holders.empty()) settings().setBool(kGateKey, g.wanted);
    return true;
}

void openSceneTouch() {
    GateHold& g = liveGateHold();
    g.wanted = true;
    if (g.holders.empty())
        settings().setBool(kGateKey, true);
    else
        COVE_LOG(kTag, "touch gate held: opens when the hold ends");
}

bool sceneTouchHeld() { return !liveGateHold().holders.empty(); }

Music::Music() {
    soundOn = settings().getBool("soundState", true);
    audio().setMusicVolume(soundOn ? 1.0f : 0.0f);
}

Music::~Music() = default;

void Music::playbackGroundMusic(const std::string& file) {
    COVE_LOG(kTag, "sound is on?? %d", soundOn ? 1 : 0);
    if (soundOn) audio().playMusic(file, true);
}

void Music::stopbackGroundMusic() {
    if (soundOn) audio().stopMusic();
}

void Music::setbackGroundMusicVolume(float volume) { audio().setMusicVolume(volume); }

bool Music::isBackGroundMusicPlaying() { return audio().isMusicPlaying(); }

void Music::playEffect(const std::string& file, bool loop) { audio().playEffect(file, loop, 1.0f, 0.0f, 1.0f); }

void Music::playEffectWithDelay(const std::string& file, float delay, cove::Node* layer) {
    if (!layer) return;
    // The file name is captured by value because the call runs after this function has returned.
    // Nothing of `Music` is captured, so the object may be gone by then.
    layer->runAction(cove::act::sequence(
        {cove::act::wait(delay), cove::act::call([file] { audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); })}));
}

void Music::stopAllEffect() { audio().stopAllEffects(); }
void Music::pauseEffect(unsigned id) { audio().pauseEffect(id); }
void Music::resumeEffect(unsigned id) { audio().resumeEffect(id); }
void Music::stopEffect(unsigned id) { audio().stopEffect(id); }

void Music::addSoundButton(cove::Vec2 position, cove::Node* layer) {
    const char* image = soundOn ? kSoundOnImage : kSoundOffImage;
    // The callback keeps a raw `this`, so this object has to live for as long as the button can be
    // pressed.
    soundItem = cove::MenuImageItem::create(image, image, [this](cove::Node* sender) { menuSoundCallback(sender); });
    soundItem->setName("sound");
    soundItem->setPosition(position);
    soundMenu = cove::Menu::create({soundItem});
    soundMenu->setPosition(0, 0);
    if (layer) layer->addChild(soundMenu, 1);
}

void Music::addSoundButton(float x, float y, cove::Node* layer) { addSoundButton(cove::Vec2{x, y}, layer); }

void Music::menuSoundCallback(cove::Node* sender) {
    // Only the newest button counts: a second addSoundButton replaces soundItem, and presses on
    // the earlier one are then ignored.
    if (sender && sender == soundItem) toggleSound();
}

void Music::toggleSound() {
    bool gate = settings().getBool("touchState", true);
    if (soundItem) {
        // Runs before the gate is checked, so a press on a shut gate still shows the 0.4 s shrink
        // and return but switches nothing.
        soundItem->runAction(
            cove::act::sequence({cove::act::ease(cove::act::scaleTo(0.2f, 0.8f), cove::Ease::CubicInOut),
                                 cove::act::ease(cove::act::scaleTo(0.2f, 1.0f), cove::Ease::CubicInOut)}));
    }
    COVE_LOG(kTag, "is touch :: %d", gate ? 1 : 0);
    if (!gate) return;
    const char* image;
    if (soundOn) {
        settings().setBool("soundState", false);
        soundOn = false;
        audio().setMusicVolume(0.0f);
        COVE_LOG(kTag, "sound off call");
        image = kSoundOffImage;
    } else {
        settings().setBool("soundState", true);
        soundOn = true;
        audio().setMusicVolume(1.0f);
        COVE_LOG(kTag, "sound on call");
        COVE_LOG(kTag, "sound is on?? %d", soundOn ? 1 : 0);
        // A track has to be started here, since playbackGroundMusic starts none while soundOn is
        // false.
        audio().playMusic(kMusicFile, true);
        image = kSoundOnImage;
    }
    if (soundItem) {
        // One sprite serves as both the normal and the pressed image, as when the button was made.
        cove::Sprite* sprite = cove::Sprite::create(image);
        soundItem->setNormalImage(sprite);
        soundItem->setSelectedImage(nullptr);
    }
}

void Music::showSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(true);
    soundMenu->setEnabled(true);
}

void Music::hideSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(false);
    soundMenu->setEnabled(false);
}

void Music::enableSceneTouch() { openSceneTouch(); }

void Music::disableSceneTouch() {
    liveGateHold().wanted = false;
    settings().setBool(kGateKey, false);
}

bool Music::isSceneTouchEnable() {
    liveGateHold();
    return settings().getBool(kGateKey, true);
}

namespace {
// The scene whose leaving has begun (its listeners removed, its effects stopped).
cove::Weak<cove::Scene> g_leaving;
}  // namespace

void Music::startLeaving(const char* sound) {
    runtime().input().removeAll();
    // Has to come before the playEffect below, or the leaving sound would be stopped along with
    // the rest.
    audio().stopAllEffects();
    if (sound) audio().playEffect(sound, false, 1.0f, 0.0f, 1.0f);
    g_leaving = cove::Weak<cove::Scene>(runtime().runningScene());
}

void Music::runScene(RoadStop next, const char* sound) {
    cove::Scene* leaving = runtime().runningScene();
    // The null test matters because an expired or empty g_leaving also gives null and would pass
    // for a match. When startLeaving has already run for this scene, the `sound` given here is not
    // played.
    if (!leaving || g_leaving.get() != leaving) startLeaving(sound);
    // Cleared even if no next scene can be made, so another try from the same scene goes through
    // startLeaving again.
    g_leaving = {};
    // Held as one picture from here on, so its textures are gone before the next scene decodes its own.
    runtime().freezeRunningScene();
    SceneFactory make = roadFactory(next);
    cove::Scene* scene = make ? make() : nullptr;
    if (!scene) {
        // The frozen scene is given back at the frame's switch point; it listens to nothing any more.
        COVE_ERROR(kTag, "no scene for the road's stop %s", roadStopName(next));
        return;
    }
    runtime().replaceScene(scene, kSwitchSeconds);
}

void Music::runWithInterScene(RoadStop next, const char* sound) { runScene(next, sound); }

void Music::shakeNodeEase(cove::Node* node, float dx, float dy, float duration) {
    if (!node) return;
    using namespace cove::act;
    // The two moves cancel out, so each round of twice `duration` ends where it began. The easing
    // bends the whole round, not each move.
    node->runAction(forever(
        ease(sequence({moveBy(duration, {dx, dy}), moveBy(duration, {-dx, -dy})}), cove::Ease::ExponentialInOut)));
}

void Music::shakeNode(cove::Node* node, float dx, float dy, float duration) {
    if (!node) return;
    using namespace cove::act;
    node->runAction(forever(sequence({moveBy(duration, {dx, dy}), moveBy(duration, {-dx, -dy})})));
}

void Music::scaleUpDown(cove::Node* node, float time, float scaleA, float scaleB) {
    if (!node) return;
    using namespace cove::act;
    // One round lasts four times `time`: 0.5 gives 2 s.
    node->runAction(forever(ease(sequence({wait(time), scaleTo(time, scaleA), wait(time), scaleTo(time, scaleB)}),
                                 cove::Ease::BounceInOut)));
}

void Music::reSetNode(cove::Node* node) {
    if (!node) return;
    // Comes first because a scale loop still running would overwrite the scale set below, and
    // because stopping later would also drop the tint action. Position and opacity are not reset
    // here.
    node->stopAllActions();
    node->runAction(cove::act::tintTo(0, cove::Color3::white()));
    node->setScale(1.0f);
}

void Music::eyeBlink(cove::Node* node, float openTime) {
    if (!node) return;
    using namespace cove::act;
    // `openTime` is the visible stretch; the hidden one is fixed at 5 s. An openTime of 2 gives a
    // round of 7.1 s.
    node->runAction(forever(sequence({fadeIn(0.05f), wait(openTime), fadeOut(0.05f), wait(5)})));
}

// A count of 4 with prefix "a" gives a1, a2, a3 forwards and a3, a2, a1, a0 in reverse, each
// ending in ".png". Forwards, a count of 1 or less gives an empty list.
std::vector<std::string> animationFrameNames(int count, const std::string& prefix, bool reverse) {
    std::vector<std::string> names;
    char buf[512];
    if (reverse) {
        for (int i = count - 1; i >= 0; --i) {
            std::snprintf(buf, sizeof buf, "%s%d.png", prefix.c_str(), i);
            names.emplace_back(buf);
        }
    } else {
        for (int i = 1; i < count; ++i) {
            std::snprintf(buf, sizeof buf, "%s%d.png", prefix.c_str(), i);
            names.emplace_back(buf);
        }
    }
    return names;
}

void Music::playAnimation(cove::Node* node, int count, const std::string& prefix, float frameDelay, int loops,
                          bool reverse) {
    if (!node) return;
    auto names = animationFrameNames(count, prefix, reverse);
    // A negative count would turn into a huge unsigned number, so anything below 1 is passed as 0.
    unsigned times = loops > 0 ? static_cast<unsigned>(loops) : 0;
    node->runAction(cove::act::repeat(cove::act::frames(std::move(names), frameDelay), times));
}

// Tells where `q` lies as seen from `p`: p (0,0) and q (3,-2) give 4. The comparisons are strict,
// so an equal x or y gives 0.
int Music::getQuardent(cove::Vec2 p, cove::Vec2 q) {
    if (q.x > p.x && q.y > p.y) return 1;
    if (q.x < p.x && q.y > p.y) return 2;
    if (q.x < p.x && q.y < p.y) return 3;
    if (q.x > p.x && q.y < p.y) return 4;
    return 0;
}

void Music::iMover(float reach, cove::Node* node, cove::Vec2 base, cove::Vec2 target) {
    if (!node) return;
    node->stopAllActions();
    cove::Vec2 w = node->nodeToWorld().apply(node->position());
    COVE_LOG(kTag, "eye position  = %f,%f", w.x, w.y);
    int quadrant = getQuardent(w, target);
    cove::Vec2 next = w;
    if (quadrant != 0) {
        // The offset from `base` is `reach` scaled by how far the target lies along the way from
        // `w` to the design edge. With base.x 100, reach 10, w.x 320 and target.x 480 it is 10 *
        // 160 / 320 = 5, so next.x is 105.
        next.x = base.x + reach * (target.x - w.x) / (kDesignWidth - w.x);
        next.y = base.y + reach * (target.y - w.y) / (kDesignHeight - w.y);
    }
    node->setPosition(next);
    COVE_LOG(kTag, "%d", quadrant);
}

cove::Rect Music::getChildRect(cove::Node* parent, cove::Node* child) {
    if (!parent || !child) return {};
    cove::Rect box = child->boundingBox();
    // Only the origin is converted, by the parent's transform; width and height stay as
    // boundingBox gave them.
    box.origin = parent->nodeToParent().apply(box.origin);
    return box;
}

void Music::changeTexture(cove::Sprite* sprite, const std::string& file) {
    if (sprite) sprite->setImage(file);
}

}  // namespace velvet
