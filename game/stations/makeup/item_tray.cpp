/*
 * Runs a tray of category buttons over one sliding grid of thumbnails. build() must come first;
 * pressCategory() then opens the grid on a category, pick() turns a tapped thumbnail into a flying
 * picture through updateTexture(), and land() puts that picture on its target sprite. The calls
 * share currentCategory and gridOpen, so a pick belongs to the category opened last. Timed work
 * runs as actions whose callbacks use this tray, which therefore has to outlive them.
 */
#include "game/stations/makeup/item_tray.h"

#include <cstdlib>

#include "game/app/layout_lookup.h"
#include "game/app/music.h"
#include "game/stations/station_scene.h"

namespace velvet {

namespace {
constexpr float kGridSlide = 0.5f;
// As long as kGridSlide, so trayLocked clears about when the grid has finished sliding open;
// change the two together.
constexpr float kLock = 0.5f;
constexpr float kFlight = 0.7f;
constexpr float kFlyingScale = 0.5f;
constexpr float kBurstDelay = 2;
constexpr int kFlyingZ = 5;
constexpr int kThumbZ = 2;

// Built once, so a press or a pick makes no string for its fixed sound.
const std::string kOpenSound = "sounds/selection1.mp3";
}  // namespace

void ItemTray::build(const ItemTrayDef& def, cove::Node* parent, cove::Node* layer, Music* music) {
    def_ = def;
    layer_ = layer;
    music_ = music;
    itemGrid = layoutChild(parent, "grid");
    for (int c = 0; c < kCategories; ++c) {
        categoryTargets[c] = def.targets[c];
        categoryButtons[c] = layoutChild(parent, ("btn" + std::to_string(c + 1)).c_str());
        categoryFolders[c] = def_.folders[c];
    }
    gridPageCount = kCategories;
    gridRowCount = 1;
    gridColumnCount = kItems;

    for (int c = 0; c < gridPageCount; ++c) {
        int n = 1;
        for (int r = 0; r < gridRowCount; ++r) {
            for (int k = 0; k < gridColumnCount; ++k, ++n) {
                auto* thumb = cove::Sprite::create(categoryFolders[c] + "Small/" + std::to_string(n) + ".png");
                thumb->setName("thumb" + std::to_string(n));  // scripts tap the open category's by name
                // The slot depends on the column alone, so the thumbnails of different categories
                // lie on top of each other. That is why gridFun() hides them all before it shows
                // one category.
                thumb->setPosition(def_.slots[k]);
                itemGrid->addChild(thumb, kThumbZ);
                itemSprites[c][r][k] = thumb;
            }
        }
    }
}

void ItemTray::enableButtons() {
    for (bool& on : categoryButtonEnabled) on = true;
}

void ItemTray::hideAll() {
    for (int c = 0; c < gridPageCount; ++c)
        for (int r = 0; r < gridRowCount; ++r)
            for (int k = 0; k < gridColumnCount; ++k)
                if (cove::Sprite* s = itemSprites[c][r][k]) s->setVisible(false);
}

void ItemTray::gridFun() {
    hideAll();
    for (int k = 0; k < gridColumnCount; ++k) {
        music_->stopAllEffect();
        if (cove::Sprite* s = itemSprites[currentCategory][currentRow][k]) s->setVisible(true);
    }
}

void ItemTray::gridFunOut() {
    hideAll();
    using namespace cove::act;
    itemGrid->runAction(ease(moveTo(kGridSlide, def_.gridClosed), cove::Ease::BackInOut));
}

bool ItemTray::pressCategory(cove::Vec2 p) {
    for (int i = 0; i < kCategories; ++i) {
        cove::Node* button = categoryButtons[i];
        if (!categoryButtonEnabled[i] || !button || !button->boundingBox().contains(p) || !button->isVisible())
            continue;
        using namespace cove::act;
        currentCategory = i;
        itemGrid->runAction(ease(moveTo(kGridSlide, def_.gridOpen), cove::Ease::BackInOut));
        trayLocked = true;
        // Needs currentCategory set, and has to run before the sound below: gridFun() stops the
        // playing effects and would cut kOpenSound off.
        gridFun();
        music_->playEffect(kOpenSound, false);
        gridOpen = true;
        if (def_.onCategoryOpened) def_.onCategoryOpened(i);
        layer_->runAction(sequence({wait(kLock), call([this] { trayLocked = false; })}));
        return true;
    }
    return false;
}

bool ItemTray::pick(cove::Vec2 p) {
    if (!gridOpen) return false;
    // The thumbnails are children of the grid, which slides, so the layer point goes through world
    // space into the grid's own space.
    cove::Vec2 inGrid = itemGrid->toNodeSpace(layer_->toWorldSpace(p));
    int n = 0;
    for (int r = 0; r < gridRowCount; ++r) {
        for (int k = 0; k < gridColumnCount; ++k, ++n) {
            cove::Sprite* thumb = itemSprites[currentCategory][r][k];
            if (!thumb || !thumb->isVisible() || !thumb->boundingBox().contains(inGrid)) continue;
            playPickSound(*music_);
            gridOpen = false;
            itemChosen = true;
            // Counts from 0 while the files count from 1: the third thumbnail gives selectedItem 2
            // and the picture "3.png".
            selectedItem = n;
            updateTexture(currentCategory, categoryFolders[currentCategory] + std::to_string(n + 1) + ".png",
                          categoryTargets[currentCategory], p);
            return true;
        }
    }
    return false;
}

void ItemTray::updateTexture(int category, const std::string& file, cove::Sprite* target, cove::Vec2 start) {
    cove::Vec2 destination = start;
    // With no target the picture flies to where it started; land() then dresses nothing but still
    // plays the voice and calls onLanded.
    if (target)
        destination = target->parent() ? target->parent()->toWorldSpace(target->position()) : target->position();
    gridFunOut();

    auto* flying = cove::Sprite::create(file);
    flying->setPosition(start);
    flying->setScale(kFlyingScale);
    layer_->addChild(flying, kFlyingZ);

    using namespace cove::act;
    if (cove::Emitter* sweep = def_.sweep) {
        sweep->restart();
        sweep->setPosition(start);
        // Both the function and the action it returns may be null; the sweep then just stops on
        // arrival.
        cove::Action* tail = def_.sweepTail ? def_.sweepTail() : nullptr;
        cove::Action* steps[] = {moveTo(kFlight, destination), call([sweep] { sweep->stop(); })};
        sweep->runAction(tail ? sequence({steps[0], steps[1], tail}) : sequence({steps[0], steps[1]}));
    }

    // The flight carries its own category and item: the player may open another category,
    // or pick again, before this one lands, and the landing must still dress what flew.
    int item = selectedItem;
    // Holds on to the target during the flight, so the pointer is still good on landing.
    cove::Ptr<cove::Sprite> keepTarget(target);
    flying->runAction(sequence(
        {ease(together({moveTo(kFlight, destination), scaleTo(kFlight, kFlyingScale)}), cove::Ease::CubicInOut),
         call([this, flying, category, item, file, keepTarget] {
             land(flying, category, item, file, keepTarget.get());
         })}));
}

// The target is dressed before the flying sprite goes, so the item does not blink out between the
// two. The file string belongs to the flight's own callback and is read before that sprite is
// removed; category and item are copies.
void ItemTray::land(cove::Sprite* flying, int category, int item, const std::string& file, cove::Sprite* target) {
    if (target) {
        target->setImage(file);
        target->setVisible(true);
    }
    flying->removeFromParent(true);
    playSpeakingVoice(*music_);
    using namespace cove::act;
    cove::Emitter* burst = def_.celebration;
    // Runs on the layer because the flying sprite is already gone. The burst comes 2 s after
    // landing, 2.7 s after the pick, while onLanded is called at once.
    layer_->runAction(sequence({wait(kBurstDelay), call([burst] {
                                    if (burst) burst->restart();
                                })}));
    if (def_.onLanded) def_.onLanded(category, item);
}

}  // namespace velvet
