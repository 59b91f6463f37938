/*
 * Steps a physics world by hand and checks three things: a contact the listener refuses lets the
 * bodies pass through each other, an edge box is a fixed hollow outline, and a body leaves the
 * world with its node or when the world itself goes. The tests build a scene with a world, enter
 * it, add boxes and, where motion matters, step with a listener whose answers are fixed. The
 * outcome is read from node positions and the listener's counters. No game loop runs, so bodies
 * move only while a test steps the world.
 */
#include <gtest/gtest.h>

#include "engine/scene/physics.h"
#include "engine/scene/scene.h"

using namespace cove;

namespace {

// Answers every contact question as told and counts the questions.
struct Answers final : ContactListener {
    bool beginAnswer = true, preSolveAnswer = true;
    int begins = 0, preSolves = 0, separations = 0;
    bool begin(Contact& c) override {
        ++begins;
        EXPECT_TRUE(c.a && c.b);
        return beginAnswer;
    }
    bool preSolve(Contact&) override {
        ++preSolves;
        return preSolveAnswer;
    }
    void postSolve(Contact&) override {}
    void separate(Contact&) override { ++separations; }
};

struct PhysicsWorldTest : ::testing::Test {
    // Empties the pool after each test, so that nodes and bodies made in one do not linger into
    // the next.
    void TearDown() override { FramePool::current().drain(); }

    // A box of 40 x 40 on the scene at `at`, moving at `v`, gravity off.
    Node* box(Scene* scene, Vec2 at, Vec2 v) {
        Node* n = Node::create();
        n->setContentSize({40, 40});
        // With the anchor in the middle, position() is the centre of the box, and the limits in
        // the tests are worked out from that.
        n->setAnchor({0.5f, 0.5f});
        n->setPosition(at);
        PhysicsBody* body = PhysicsBody::createBox({40, 40}, {1, 1, 0});
        body->setGravityEnabled(false);
        body->setVelocity(v);
        n->setPhysicsBody(body);
        scene->addChild(n);
        return n;
    }
    // Fixed steps of 1/30 s make 30 steps one simulated second, however fast the machine is.
    static void run(Scene* scene, Answers& answers, int steps) {
        for (int i = 0; i < steps; ++i) scene->physicsWorld()->step(1.0f / 30, &answers);
    }
};

TEST_F(PhysicsWorldTest, RejectedContactsDoNotCollide) {
    struct Case {
        const char* name;
        bool begin, preSolve, collide;
    };
    const Case cases[] = {
        {"accepted", true, true, true},
        {"rejected at begin", false, true, false},
        {"rejected at pre-solve", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<Scene> scene(Scene::createWithPhysics());
        scene->onEntered();
        // Head on at 300 units/s each, 200 apart: they meet after about 0.27 s.
        Node* left = box(scene.get(), {220, 480}, {300, 0});
        Node* right = box(scene.get(), {420, 480}, {-300, 0});
        ASSERT_EQ(scene->physicsWorld()->bodyCount(), 2u);
        Answers answers;
        answers.beginAnswer = c.begin;
        answers.preSolveAnswer = c.preSolve;
        // One second tells the cases apart: boxes that pass through end near x 520 and 120, their
        // order reversed, while colliding ones stay on their own sides.
        run(scene.get(), answers, 30);

        EXPECT_GE(answers.begins, 1) << "Box2D asked nothing";
        if (c.begin) {
            EXPECT_GE(answers.preSolves, 1);
        } else {
            EXPECT_EQ(answers.preSolves, 0) << "a contact rejected at its begin is not asked again";
        }
        if (c.collide) {
            EXPECT_LT(left->position().x, right->position().x) << "the boxes passed through each other";
            EXPECT_LT(left->physicsBody()->velocity().x, 0) << "the left box did not bounce back";
        } else {
            EXPECT_GT(left->position().x, right->position().x) << "a rejected contact still collided";
            EXPECT_NEAR(left->physicsBody()->velocity().x, 300, 1);
            // The overlap of a refused contact is still tracked, so its end is reported once the
            // boxes have passed.
            EXPECT_GE(answers.separations, 1);
        }
    }
}

TEST_F(PhysicsWorldTest, EdgeBoxIsAStaticOutlineOfItsSize) {
    Ptr<Scene> scene(Scene::createWithPhysics());
    scene->physicsWorld()->setGravity({0, -980});
    scene->onEntered();
    Node* holder = Node::create();
    holder->setPosition(320, 480);
    holder->setPhysicsBody(PhysicsBody::createEdgeBox({640, 960}, {0.1f, 0.5f, 0.5f}, 3));
    scene->addChild(holder);

    struct Case {
        bool accept;
        bool staysInside;
    };
    // Both cases share one scene and one edge box, so each falling box has to go before the next
    // one is added.
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.accept ? "accepted" : "rejected");
        Node* falling = box(scene.get(), {320, 200}, {0, 0});
        falling->physicsBody()->setGravityEnabled(true);
        Answers answers;
        answers.beginAnswer = c.accept;
        // The box reaches the floor after falling 180 units, in about 0.6 s. Two seconds leave an
        // unstopped one far below -20.
        run(scene.get(), answers, 60);
        EXPECT_GE(answers.begins, 1);
        // The floor is the edge box's bottom at y 0; the box is 40 high.
        if (c.staysInside) {
            EXPECT_GT(falling->position().y, 10);
            EXPECT_NEAR(holder->position().y, 480, 1e-3) << "the edge box moved";
        } else {
            EXPECT_LT(falling->position().y, -20);
        }
        falling->removeFromParent();
    }
    EXPECT_EQ(scene->physicsWorld()->bodyCount(), 1u);
}

TEST_F(PhysicsWorldTest, BodiesLeaveWithTheirNodesAndSurviveTheWorld) {
    Node* kept = nullptr;
    Ptr<Node> outlives;
    {
        Ptr<Scene> scene(Scene::createWithPhysics());
        scene->onEntered();
        kept = box(scene.get(), {100, 100}, {0, 0});
        // The Ptr keeps this node alive past both the scene and the drain below.
        outlives = Ptr<Node>(box(scene.get(), {300, 100}, {0, 0}));
        EXPECT_EQ(scene->physicsWorld()->bodyCount(), 2u);
        // kept is a raw pointer, so its last reading has to come before the pool is drained.
        kept->removeFromParent();
        EXPECT_EQ(scene->physicsWorld()->bodyCount(), 1u);
        EXPECT_FALSE(kept->physicsBody()->isInWorld());
    }
    FramePool::current().drain();
    // The scene and its world are gone; the node kept elsewhere still holds a body.
    EXPECT_FALSE(outlives->physicsBody()->isInWorld());
}

}  // namespace
