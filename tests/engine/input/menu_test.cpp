/*
 * Taps a menu with one image item and counts how often its callback runs. The fixture places the
 * item at a known spot, so a test picks points inside or outside it.
 */
#include <gtest/gtest.h>

#include "engine/widgets/menu.h"
#include "harness/harness.h"

using namespace cove;

namespace {

struct Menus : ::testing::Test {
    vctest::Harness h;
    Menu* menu = nullptr;
    MenuImageItem* item = nullptr;
    int presses = 0;

    void SetUp() override {
        Scene* s = Scene::create();
        Sprite* normal = Sprite::create();
        normal->setContentSize({100, 60});
        item = MenuImageItem::create(normal, nullptr, [this](Node*) { ++presses; });
        item->setPosition(320, 480);  // centred: covers x 270..370, y 450..510
        menu = Menu::create({item});
        s->addChild(menu);
        h.start(s);
    }
};

TEST_F(Menus, PressHappensOnReleaseInsideTheItem) {
    h.down({320, 480});
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(item->isSelected());
    h.up();
    EXPECT_EQ(presses, 1);

    h.down({320, 480});
    h.move({600, 900});
    h.up();
    EXPECT_EQ(presses, 1) << "released outside";
}

// One thing is switched off at a time and the one before is restored, so each tap tests a single
// cause. The last tap shows that the item works again.
TEST_F(Menus, HiddenOrDisabledMenusAndItemsDoNotAnswer) {
    menu->setVisible(false);
    h.tap({320, 480});
    menu->setVisible(true);
    menu->setEnabled(false);
    h.tap({320, 480});
    menu->setEnabled(true);
    item->setEnabled(false);
    h.tap({320, 480});
    EXPECT_EQ(presses, 0);
    item->setEnabled(true);
    h.tap({320, 480});
    EXPECT_EQ(presses, 1);
}

TEST_F(Menus, TouchOutsideEveryItemIsNotClaimed) {
    bool below = false;
    TouchHandler* t = TouchHandler::create();
    t->onBegan = [&](Touch&) {
        below = true;
        return true;
    };
    // The point 10,10 lies outside the item's area, so the menu must let the touch through to this
    // fixed-priority handler.
    h.runtime().input().addWithPriority(t, 1);
    h.tap({10, 10});
    EXPECT_TRUE(below);
}

}  // namespace
