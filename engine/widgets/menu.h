#pragma once
// Menus of image buttons.

#include <functional>
#include <string>

#include "engine/input/input.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace cove {

/// A button shown as an image; pressed when a touch that began on it is released on it.
class MenuImageItem : public Node {
public:
    using Callback = std::function<void(Node* sender)>;
    /// Makes an item from image files (the selected and disabled images may be empty).
    static MenuImageItem* create(const std::string& normal, const std::string& selected, Callback cb,
                                 const std::string& disabled = "");
    /// Makes an item from sprites (the item takes them as children).
    static MenuImageItem* create(Sprite* normal, Sprite* selected, Callback cb);
    const char* typeName() const override { return "MenuImageItem"; }

    /// Replaces the image shown when idle; the item's size follows it.
    void setNormalImage(Sprite* s);
    /// Replaces the image shown while the finger is on the item.
    void setSelectedImage(Sprite* s);
    /// Replaces the image shown while disabled.
    void setDisabledImage(Sprite* s);
    Sprite* normalImage() const { return normal_; }
    Sprite* selectedImage() const { return selected_; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isSelected() const { return selectedState_; }
    /// Shows the selected image (finger on the item).
    void select();
    /// Shows the normal image again.
    void unselect();
    /// Presses the item: runs its callback when enabled.
    void activate();

private:
    void swapImage(Sprite*& slot, Sprite* s);
    void refresh();
    Sprite* normal_ = nullptr;
    Sprite* selected_ = nullptr;
    Sprite* disabled_ = nullptr;
    Callback callback_;
    bool enabled_ = true;
    bool selectedState_ = false;
};

/// A node holding menu items; answers touches while it is visible and enabled.
class Menu : public Node {
public:
    /// Makes a menu of the given items, placed at the design area's origin.
    static Menu* create(std::initializer_list<MenuImageItem*> items);
    const char* typeName() const override { return "Menu"; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    void onEntered() override;
    void onLeft() override;

private:
    MenuImageItem* itemAt(Vec2 world) const;
    bool enabled_ = true;
    Ptr<TouchHandler> handler_;
    Weak<MenuImageItem> active_;
};

}  // namespace cove
