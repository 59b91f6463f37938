#pragma once
// The helper every scene layer carries beside the engine's layer: the music
// switch and its button, sound effects, the scene-wide touch gate, the scene
// switch and a handful of small node effects.

#include <string>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/widgets/menu.h"
#include "game/app/road_stops.h"

namespace velvet {

/// The sound every button that leads on plays.
inline constexpr const char* kSelectionEffect = "sounds/selection.mp3";

class Music {
public:
    /// Reads "soundState" and sets the music volume to match (1.0 on, 0.0 off).
    Music();
    ~Music();

    // Sound
    void playbackGroundMusic(const std::string& file);
    void stopbackGroundMusic();
    void setbackGroundMusicVolume(float volume);
    bool isBackGroundMusicPlaying();
    void playEffect(const std::string& file, bool loop);
    void playEffectWithDelay(const std::string& file, float delay, cove::Node* layer);
    void stopAllEffect();
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);

    // Sound button
    void addSoundButton(cove::Vec2 position, cove::Node* layer);
    void addSoundButton(float x, float y, cove::Node* layer);
    void menuSoundCallback(cove::Node* sender);
    void toggleSound();
    void showSoundBtn();
    void hideSoundBtn();

    // Touch gate. While a modal piece holds it (see holdSceneTouch), an opening asked for here
    // waits for the hold to end; a closing is stored at once and outlives the hold.
    void enableSceneTouch();
    void disableSceneTouch();
    bool isSceneTouchEnable();

    // Scene switch: the one door every scene leaves by. In this order: every event listener is
    // removed, every sound effect stopped and `sound` (when given) played; the scene being left is
    // held as one picture (it stands still and its sprites let go of their textures); only then is
    // `next`'s scene made, from the road map in use, and faded in (0.5 s through black). Static:
    // a popup may have left its scene's tree, and been let go, before it calls them.
    static void runScene(RoadStop next, const char* sound = nullptr);
    static void runWithInterScene(RoadStop next, const char* sound = nullptr);
    /// The door's first steps, for a scene that lingers a moment before it goes (the main menu's
    /// play button lets its burst show): listeners removed, effects stopped, `sound` played. The
    /// runScene() that follows does not repeat them for the same scene.
    static void startLeaving(const char* sound = nullptr);

    // Node effects
    void shakeNodeEase(cove::Node* node, float dx, float dy, float duration);
    void shakeNode(cove::Node* node, float dx, float dy, float duration);
    void scaleUpDown(cove::Node* node, float time, float scaleA, float scaleB);
    void reSetNode(cove::Node* node);
    void eyeBlink(cove::Node* node, float openTime);
    void playAnimation(cove::Node* node, int count, const std::string& prefix, float frameDelay, int loops,
                       bool reverse);
    void iMover(float reach, cove::Node* node, cove::Vec2 base, cove::Vec2 target);
    int getQuardent(cove::Vec2 p, cove::Vec2 q);
    cove::Rect getChildRect(cove::Node* parent, cove::Node* child);
    void changeTexture(cove::Sprite* sprite, const std::string& file);

    bool soundOn = false;
    cove::MenuImageItem* soundItem = nullptr;
    cove::Menu* soundMenu = nullptr;
};

/// Holds the touch gate shut for the scene below `holder` (a modal piece such as the exit dialog
/// while it is open): stores "touchState" false, and from now on an opening asked for
/// through `Music` only takes effect when the last holder lets go. The gate the scene had when the
/// first hold began is what it gets back, unless it asked otherwise meanwhile. Holding twice is
/// holding once; a holder that dies lets go by itself the next time the gate is used.
void holdSceneTouch(cove::Node& holder);
/// Lets go of `holder`'s hold. When no hold is left the gate becomes what the scene asked for
/// last (or had when the hold began). False, and nothing done, for a non-holder.
bool releaseSceneTouch(cove::Node& holder);
/// Asks for the gate open, as Music::enableSceneTouch does: at once when nothing holds it, else
/// when the last hold ends.
void openSceneTouch();
/// Whether any live holder holds the gate.
bool sceneTouchHeld();

/// The frame file names `Music::playAnimation` shows, in order.
std::vector<std::string> animationFrameNames(int count, const std::string& prefix, bool reverse);

}  // namespace velvet
