/*
 * Implements image buttons and the menu that passes touches to them. An item keeps up to three
 * child sprites and, after each change of image or state, refresh() decides which one is visible.
 * The menu finds the item under the finger, remembers it weakly in active_ and selects it; a
 * release on that same item runs its callback through activate().
 */
#include "engine/widgets/menu.h"

#include "engine/widgets/widget_touch_impl.h"

namespace cove {

MenuImageItem* MenuImageItem::create(const std::string& normal, const std::string& selected, Callback cb,
                                     const std::string& disabled) {
    auto* item = create(Sprite::create(normal), selected.empty() ? nullptr : Sprite::create(selected), std::move(cb));
    if (!disabled.empty()) item->setDisabledImage(Sprite::create(disabled));
    return item;
}

MenuImageItem* MenuImageItem::create(Sprite* normal, Sprite* selected, Callback cb) {
    auto* item = createNode<MenuImageItem>();
    item->setAnchor({0.5f, 0.5f});
    item->callback_ = std::move(cb);
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    return item;
}

// The slot's old sprite is removed from the item and the new one added with its corner on the
// item's origin, so the images overlap exactly there. Setting the same sprite again changes
// nothing, and null just empties the slot.
void MenuImageItem::swapImage(Sprite*& slot, Sprite* s) {
    if (slot == s) return;
    if (slot) removeChild(slot, true);
    slot = s;
    if (s) {
        s->setAnchor({0, 0});
        s->setPosition(0, 0);
        addChild(s);
    }
}

void MenuImageItem::setNormalImage(Sprite* s) {
    swapImage(normal_, s);
    // Null leaves the size as it was, and with it the area that answers touches.
    if (s) setContentSize(s->contentSize());
    refresh();
}
void MenuImageItem::setSelectedImage(Sprite* s) {
    swapImage(selected_, s);
    refresh();
}
void MenuImageItem::setDisabledImage(Sprite* s) {
    swapImage(disabled_, s);
    refresh();
}

void MenuImageItem::setEnabled(bool e) {
    enabled_ = e;
    refresh();
}

void MenuImageItem::select() {
    selectedState_ = true;
    refresh();
}

void MenuImageItem::unselect() {
    selectedState_ = false;
    refresh();
}

void MenuImageItem::activate() {
    if (!enabled_) return;
    auto cb = callback_;  // the callback may replace itself
    if (cb) cb(this);
}

// At most one image is visible. A disabled or selected state without an image of its own falls
// back to the normal one, so the item does not vanish.
void MenuImageItem::refresh() {
    bool showDisabled = !enabled_ && disabled_;
    bool showSelected = enabled_ && selectedState_ && selected_;
    if (normal_) normal_->setVisible(!showDisabled && !showSelected);
    if (selected_) selected_->setVisible(showSelected);
    if (disabled_) disabled_->setVisible(showDisabled);
}

Menu* Menu::create(std::initializer_list<MenuImageItem*> items) {
    auto* m = createNode<Menu>();
    m->setContentSize({640, 960});
    for (auto* i : items)
        if (i) m->addChild(i);
    return m;
}

MenuImageItem* Menu::itemAt(Vec2 world) const {
    // Topmost first: the last child in drawing order that contains the point.
    auto kids = const_cast<Menu*>(this)->sortedChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuImageItem*>(it->get());
        // Hidden and disabled items are passed over, so an item beneath them can still be hit.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->toNodeSpace(world);
        if (Rect(Vec2{}, item->contentSize()).contains(local)) return item;
    }
    return nullptr;
}

void Menu::onEntered() {
    Node::onEntered();
    if (!beginWidgetTouches(handler_, this)) return;
    handler_->onBegan = [this](Touch& t) {
        if (!enabled_ || !isVisibleInTree()) return false;
        MenuImageItem* item = itemAt(t.location);
        if (!item) return false;
        active_ = item;
        item->select();
        return true;
    };
    // The press follows the finger: sliding from one item to another unselects the first and makes
    // the second active, while sliding onto empty ground leaves none active until an item is
    // reached again.
    handler_->onMoved = [this](Touch& t) {
        MenuImageItem* now = itemAt(t.location);
        MenuImageItem* was = active_.get();
        if (now == was) return;
        if (was) was->unselect();
        active_ = now;
        if (now) now->select();
    };
    handler_->onEnded = [this](Touch& t) {
        MenuImageItem* item = active_.get();
        active_ = nullptr;
        if (!item) return;
        item->unselect();
        // Checked afresh, because the menu or the item may have changed since the last move.
        if (enabled_ && isVisibleInTree() && itemAt(t.location) == item) {
            // The callback may remove the item from its menu; this reference keeps it alive until
            // activate() returns.
            Ptr<MenuImageItem> keep(item);
            item->activate();
        }
    };
    handler_->onCancelled = [this](Touch&) {
        if (MenuImageItem* item = active_.get()) item->unselect();
        active_ = nullptr;
    };
}

void Menu::onLeft() {
    endWidgetTouches(handler_);
    Node::onLeft();
}

}  // namespace cove
