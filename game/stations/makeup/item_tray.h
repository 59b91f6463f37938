#pragma once
// The item tray the makeup table and the wardrobe dress the girl with: five category
// buttons, a grid that slides in with the six thumbnails of the open category, and the
// picked item flying from the finger onto the girl's matching part.
//
// One component, configured by a small definition: a station fills an ItemTrayDef (with
// designated initialisers) with what differs from the makeup table's tray, its girl's parts,
// its emitters and its hooks, and calls `build` once from its initialisation. It then feeds
// its touch begin to `pressCategory` and `pick` in its own order. The wardrobe uses it like this:
//
//     tray.build({.folders = {"DressUp/1/", ...}, .slots = {...}, .gridOpen = {135.59f, 281},
//                 .gridClosed = {-168.25f, 281}, .sweepTail = [] { return cove::act::wait(0.1f); },
//                 .targets = {dressSprite, ...}, .sweep = ..., .celebration = ...,
//                 .onLanded = [this](int category, int item) { ... }},
//                layoutRoot, this, this);
//
// Every thumbnail is made once, by `build`; opening and closing a category only shows and
// hides them. The tray's fields keep the names the stations know them by.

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
    /// Image folder per category ("MakeUp/1/"): thumbnails are folder + "Small/" + n + ".png",
    /// the full items folder + n + ".png", n from 1 to 6.
    std::array<std::string, 5> folders{"MakeUp/1/", "MakeUp/2/", "MakeUp/3/", "MakeUp/4/", "MakeUp/5/"};
    /// Thumbnail places in the grid's own space: first column top to bottom, then the second.
    std::array<cove::Vec2, 6> slots{{{75.11f, 439.16f},
                                     {75.11f, 290.99f},
                                     {75.11f, 139.62f},
                                     {192.27f, 439.16f},
                                     {192.27f, 290.99f},
                                     {192.27f, 139.62f}}};
    /// The grid's places in its parent's space.
    cove::Vec2 gridOpen{138.68f, 297.25f};
    cove::Vec2 gridClosed{-214.19f, 314.38f};
    /// What the sweep emitter does once it has followed a flying item (null: nothing).
    std::function<cove::Action*()> sweepTail = [] { return cove::act::wait(1); };
    /// The girl's parts, by category (see ItemTray::categoryTargets).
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

    /// Finds "grid" and "btn1".."btn5" under `parent`, sets the grid counts, fills the
    /// folders, takes the definition's parts, emitters and hooks, and makes the 30 thumbnails. `layer` carries the
    /// flying items and the timed unlocks; `music` plays the tray's sounds.
    void build(const ItemTrayDef& def, cove::Node* parent, cove::Node* layer, Music* music);

    /// Lets all five buttons answer (the station's entry sequence calls it).
    void enableButtons();

    /// The category press of a touch at `p` (layer space). Opens the first enabled, visible
    /// button's category that contains `p`, locks the tray for 0.5 s and returns true.
    bool pressCategory(cove::Vec2 p);
    /// The item pick of a touch at `p` (layer space), only while the grid is open: a visible
    /// thumbnail of the open category under `p` is picked and flies to its part. True when
    /// something was picked.
    bool pick(cove::Vec2 p);

    /// Shows the open category's thumbnails (and hides every other one).
    void gridFun();
    /// Hides every thumbnail and slides the grid out.
    void gridFunOut();
    /// Flies `file` from `start` (layer space) onto `target`; on landing the target takes
    /// the image, a voice plays, the celebration bursts 2 s later and `onLanded` runs with
    /// the category and item of this flight.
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
