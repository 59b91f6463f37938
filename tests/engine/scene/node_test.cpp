/*
 * Checks the scene graph by building small trees of factory-made nodes, changing them through
 * setters and comparing what the getters then report. Transforms, cascaded colour, child order and
 * saved looks are worked out from plain node state, so most tests need no running game. Objects
 * from create() have no owner until a Ptr or a parent takes them, and draining the FramePool
 * stands for the end of a frame. A test that drains in mid-course must therefore hold its root in
 * a Ptr first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/actions/runner.h"
#include "engine/scene/node_look.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"

using namespace cove;

namespace {

// Compares the axes separately with a tolerance, because rotation goes through float trigonometry
// and rarely lands on exact values.
void expectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

struct SceneGraph : ::testing::Test {
    // Runs even after a failed ASSERT has left the test early, so objects still waiting in the
    // shared pool do not carry over into the next test.
    void TearDown() override { FramePool::current().drain(); }
};

TEST_F(SceneGraph, TransformsHonourAnchorScaleRotationAndParents) {
    Ptr<Node> parent(Node::create());
    parent->setPosition(100, 200);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize({10, 20});
    child->setAnchor({0.5f, 0.5f});
    child->setPosition(30, 40);
    parent->addChild(child);

    // The anchor point lands on the position, in the parent's space.
    expectNear(child->nodeToParent().apply(Vec2{5, 10}), {30, 40});
    // Through the parent: (100,200) + 2 * (30,40).
    expectNear(child->toWorldSpace({5, 10}), {160, 280});
    // The inverse path: (160-100)/2 = 30 and (280-200)/2 = 40 give the parent's space, and adding
    // the anchor offset (5,10) back gives the content point.
    expectNear(child->toNodeSpace({160, 280}), {5, 10});

    // A quarter turn clockwise: the content's right edge points down on screen.
    child->setRotation(90);
    // (10,10) lies (5,0) from the anchor point (5,10). Turned clockwise with y growing upwards,
    // that offset becomes (0,-5), hence (30,35).
    expectNear(child->nodeToParent().apply(Vec2{10, 10}), {30, 35});
    // The 10 x 20 content swaps its sides when turned, while the centre stays put because the
    // anchor is the middle.
    Rect box = child->boundingBox();
    EXPECT_NEAR(box.size.width, 20, 1e-3);
    EXPECT_NEAR(box.size.height, 10, 1e-3);
    expectNear(box.center(), {30, 40});
}

TEST_F(SceneGraph, BoundingBoxIsInParentSpaceWithScale) {
    Node* n = Node::create();
    n->setContentSize({100, 50});
    n->setAnchor({0, 0});
    n->setPosition(10, 20);
    n->setScale(0.5f, 2);
    // Exact comparison works here since halves and doubles have no rounding error: 100 * 0.5 = 50
    // and 50 * 2 = 100.
    EXPECT_EQ(n->boundingBox(), Rect(10, 20, 50, 100));
}

TEST_F(SceneGraph, OpacityAndColourCascadeToDescendants) {
    Ptr<Node> a(Node::create());
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    a->setOpacity(128);
    b->setOpacity(128);
    a->setColor({255, 0, 128});
    // A node's own opacity is untouched by its ancestors. The displayed one multiplies down the
    // tree: 255 * 128/255 * 128/255 is about 64.25, which is stored as 64.
    EXPECT_EQ(c->opacity(), 255);
    EXPECT_EQ(c->displayedOpacity(), 64);
    EXPECT_EQ(c->displayedColor(), (Color3{255, 0, 128}));
}

TEST_F(SceneGraph, ChildrenSortByLocalZThenArrivalAndAreFoundByName) {
    Ptr<Node> root(Node::create());
    Node* top = Node::create();
    Node* first = Node::create();
    Node* second = Node::create();
    root->addChild(top, 5, "top");
    root->addChild(first, 0, "same");
    root->addChild(second, 0, "same");
    auto& sorted = root->sortedChildren();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].get(), first);
    EXPECT_EQ(sorted[1].get(), second);
    EXPECT_EQ(sorted[2].get(), top);
    // Two children share this name, and the lookup settles on the one added earlier.
    EXPECT_EQ(root->child("same"), first);
    EXPECT_EQ(root->child("missing"), nullptr);
    second->addChild(Node::create(), 0, "deep");
    EXPECT_NE(root->findDescendant("deep"), nullptr);
    // A z change after the list was sorted must reorder it, so the list is asked for again: -1 now
    // comes before the two zeros.
    top->setLocalZOrder(-1);
    EXPECT_EQ(root->sortedChildren()[0].get(), top);
}

TEST_F(SceneGraph, UnownedFactoryObjectsDieAtFrameEndOwnedOnesLive) {
    // A Weak watches the node without keeping it alive.
    Weak<Node> loose(Node::create());
    Ptr<Node> root(Node::create());
    Node* kept = Node::create();
    root->addChild(kept);
    Weak<Node> keptWeak(kept);
    FramePool::current().drain();
    EXPECT_TRUE(loose.expired());
    EXPECT_FALSE(keptWeak.expired());
    // Removal keeps the node to the end of the frame, so a caller inside its callback is safe.
    kept->removeFromParent();
    EXPECT_FALSE(keptWeak.expired());
    FramePool::current().drain();
    EXPECT_TRUE(keptWeak.expired());
}

TEST_F(SceneGraph, PhysicsSceneCarriesWorldAndEdgeBox) {
    Ptr<Scene> plain(Scene::create());
    Ptr<Scene> phys(Scene::createWithPhysics());
    EXPECT_EQ(plain->physicsWorld(), nullptr);
    ASSERT_NE(phys->physicsWorld(), nullptr);
    Node* holder = Node::create();
    holder->setPhysicsBody(PhysicsBody::createEdgeBox({640, 1160}, {0.1f, 0.5f, 0.5f}, 3));
    phys->addChild(holder);
    FramePool::current().drain();
    ASSERT_NE(holder->physicsBody(), nullptr);
    EXPECT_EQ(holder->physicsBody()->size(), Size(640, 1160));
    EXPECT_FLOAT_EQ(holder->physicsBody()->material().restitution, 0.5f);
}

TEST_F(SceneGraph, ProgressBarUncoversFromItsMidpoint) {
    struct Case {
        // The bar grows out of mid, and rate tells how far each axis follows the percentage. At 25
        // with mid.x = 1, the width is 25 and starts at 100 - 25 = 75. An axis with rate 0 stays
        // fully shown, and 140 is held to 100.
        Vec2 mid, rate;
        float pct;
        Rect expect;
    };
    const Case cases[] = {
        {{0, 0.5f}, {1, 0}, 25, {0, 0, 25, 10}},
        {{1, 0.5f}, {1, 0}, 25, {75, 0, 25, 10}},
        {{0.5f, 0}, {0, 1}, 50, {0, 0, 100, 5}},
        {{0, 0}, {1, 0}, 140, {0, 0, 100, 10}},
    };
    for (const auto& c : cases) {
        Sprite* s = Sprite::create();
        s->setContentSize({100, 10});
        ProgressBar* bar = ProgressBar::create(s, {c.mid, c.rate});
        bar->setPercentage(c.pct);
        EXPECT_EQ(bar->visibleRect(), c.expect) << c.pct;
    }
}

TEST_F(SceneGraph, AKeptLookPutsBackEverythingAndKeepsAnUnchangedPicture) {
    Ptr<Sprite> s(Sprite::create("a.png", Rect{{1, 2}, {3, 4}}));
    s->setPosition(5, 6);
    s->setScale(2, 3);
    s->setRotation(7);
    s->setOpacity(80);
    s->setColor({10, 20, 30});
    Ptr<Node> texture(Node::create());  // any object stands for the drawing side's handle
    s->setTextureHandle(texture.get());

    struct Case {
        const char* name;
        std::function<void(Sprite&)> change;
        bool pictureKept;  // the texture handle survives the put-back
    } cases[] = {
        {"moved, scaled, turned", [](Sprite& n) { n.setPosition(50, 60), n.setScale(1), n.setRotation(0); }, true},
        {"faded, tinted, hidden",
         [](Sprite& n) {
             n.setOpacity(0), n.setColor({1, 1, 1}), n.setVisible(false);
         },
         true},
        {"another picture", [](Sprite& n) { n.setImage("b.png"); }, false},
        {"another region",
         [](Sprite& n) {
             n.setRegion(Rect{{0, 0}, {1, 1}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle is set again before the look is taken, since a row that changes the picture
        // leaves the sprite without it. The other properties need no reset, as the previous
        // put-back restored them.
        s->setTextureHandle(texture.get());
        NodeLook look(s.get());
        c.change(*s);
        look.putBack();
        expectNear(s->position(), {5, 6});
        EXPECT_FLOAT_EQ(s->scaleX(), 2);
        EXPECT_FLOAT_EQ(s->scaleY(), 3);
        EXPECT_FLOAT_EQ(s->rotation(), 7);
        EXPECT_EQ(s->opacity(), 80);
        EXPECT_EQ(s->color().g, 20);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(s->image(), "a.png");
        ASSERT_TRUE(s->region());
        EXPECT_FLOAT_EQ(s->region()->size.height, 4);
        // Image and region come back in all rows, but once either has been changed the old handle
        // must not reappear.
        EXPECT_EQ(s->textureHandle() == texture.get(), c.pictureKept);
    }

    // A node gone by the time its look is put back is left alone.
    std::optional<NodeLook> late;
    {
        Ptr<Node> gone(Node::create());
        late.emplace(gone.get());
    }
    // The pool can still hold the node after the Ptr lets go, so the drain is what makes it really
    // gone.
    FramePool::current().drain();
    late->putBack();
}

}  // namespace
