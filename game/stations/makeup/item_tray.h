#pragma once
// The item tray the makeup table and the wardrobe dress the girl with: five category buttons, a
// grid that slides in with the six thumbnails of the open category (all 30 made once, by `build`),
// and the picked item flying from the finger onto the girl's matching part. A station fills an
// ItemTrayDef with what differs from the makeup table's and feeds its touches to `pressCategory`
// and `pick` in its own order. The fields keep the names the stations know them by.

#include <array>
#include <functional>
#include <string>

#include "engine/actions/action.h"
#include "engine/core/math.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace velvet {

class Music;

/// What differs between the stations that embed a tray. Defaults are the makeup table's.
struct ItemTrayDef {
    /// Per category: thumbnails folder + "Small/" + n + ".png", items folder + n + ".png", n 1..6.
    std::array<std::string, 5> folders{"MakeUp/1/", "MakeUp/2/", "MakeUp/3/", "MakeUp/4/", "MakeUp/5/"};
    /// Thumbnail places in the grid's space: first column top to bottom, then the second.
    std::array<cove::Vec2, 6> slots{{{75.11f, 439.16f},
                                     {75.11f, 290.99f},
                                     {75.11f, 139.62f},
                                     {192.27f, 439.16f},
                                     {192.27f, 290.99f},
                                     {192.27f, 139.62f}}};
    /// The grid's places in its parent's space, open and closed.
    cove::Vec2 gridOpen{138.68f, 297.25f};
    cove::Vec2 gridClosed{-214.19f, 314.38f};
    /// What the sweep emitter does once it has followed a flying item (null: nothing).
    std::function<cove::Action*()> sweepTail = [] { return cove::act::wait(1); };
    /// The girl's parts, by category.
    std::array<cove::Sprite*, 5> targets{};
    /// Follows each flying item; bursts 2 s after each landing.
    cove::Emitter* sweep = nullptr;
    cove::Emitter* celebration = nullptr;
    /// A category has just opened (after the tray's own steps, before the lock ends).
    std::function<void(int category)> onCategoryOpened = {};
    /// An item has landed: `item` is 0..5, the number of the item that flew.
    std::function<void(int category, int item)> onLanded = {};
};

class ItemTray {
public:
    static constexpr int kCategories = 5;
    static constexpr int kItems = 6;

    /// Finds "grid" and "btn1".."btn5" under `parent` and makes the thumbnails; `layer` carries the
    /// flights and the timed unlocks, `music` plays the sounds.
    void build(const ItemTrayDef& def, cove::Node* parent, cove::Node* layer, Music* music);

    /// Lets all five buttons answer (the station's entry sequence calls it).
    void enableButtons();

    /// Opens the category of the first enabled, visible button under `p` (layer space), locking the
    /// tray for 0.5 s. Whether one was.
    bool pressCategory(cove::Vec2 p);
    /// While the grid is open, a visible thumbnail under `p` (layer space) is picked and flies to
    /// its part. Whether one was.
    bool pick(cove::Vec2 p);

    /// Shows the open category's thumbnails (and hides every other one).
    void gridFun();
    /// Hides every thumbnail and slides the grid out.
    void gridFunOut();
    /// Flies `file` from `start` (layer space) onto `target`: on landing it takes the image, a voice
    /// plays, the celebration bursts 2 s later and `onLanded` runs with what flew.
    void updateTexture(int category, const std::string& file, cove::Sprite* target, cove::Vec2 start);

    // State, by the names the stations use.
    cove::Node* categoryButtons[kCategories] = {};
    bool categoryButtonEnabled[kCategories] = {};
    cove::Node* itemGrid = nullptr;
    cove::Sprite* itemSprites[20][10][10] = {};
    std::string categoryFolders[20];
    int gridPageCount = 0, gridRowCount = 0, gridColumnCount = 0;
    int currentRow = 0;
    int currentCategory = 0;
    bool gridOpen = false;
    bool itemChosen = false;
    int selectedItem = 0;
    bool trayLocked = false;
    /// The girl's parts, by category.
    cove::Sprite* categoryTargets[kCategories] = {};

private:
    void hideAll();
    void land(cove::Sprite* flying, int category, int item, const std::string& file, cove::Sprite* target);

    ItemTrayDef def_;
    cove::Node* layer_ = nullptr;
    Music* music_ = nullptr;
};

}  // namespace velvet
