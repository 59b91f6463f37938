/*
 * Runs emitters through a harness that steps time in fixed frames, then compares their live
 * particles with values worked out from the definition. The fixture starts a fresh scene for each
 * test, and its add() helper hangs an emitter in that scene or under another node. Tests then step
 * with frames() or seconds() and read counts, ages, positions and colours straight from
 * particles(). Time is quantised, so expected moments carry a tolerance of about one step and
 * expected counts a tolerance of one particle. The emission tests cover births, deaths and
 * restarts, the motion tests cover paths and interpolation, and the last test covers which scenes
 * let an emitter advance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "harness/harness.h"
#include "particles_test_support.h"

using namespace cove;

namespace {

// Tolerances are written in terms of this step because births and deaths only become visible at
// frame ends. Thirty frames make about one second here: the spread test expects a rate of 3000/s
// to yield 100 particles in a single frame.
constexpr double kStep = vctest::Harness::kStep;

// Particles that sit still where they are born, so counts and ages are all a test looks at.
ParticleDef still(float birthRate, float life, int maxParticles = 100) {
    // Fields not set here keep their ParticleDef defaults. The cap of 100 sits above rate times
    // life in most tests, so it does not interfere unless a test lowers it; faster streams must
    // raise it.
    ParticleDef d;
    d.birthRate = birthRate;
    d.life = life;
    d.speed = 0;
    d.maxParticles = maxParticles;
    return d;
}

// SetUp starts the harness on a new scene, so an emitter passed to add() without a parent is in
// the running scene from its first frame. Tests that need a node to outlive its removal from the
// tree hold it in a Ptr.
struct EmitterTest : ::testing::Test {
    vctest::Harness h;
    Scene* scene = nullptr;
    void SetUp() override {
        scene = Scene::create();
        h.start(scene);
    }
    // The position is local to the parent. The spread and motion tests build their expected
    // coordinates on (320, 480), so changing it here breaks them.
    Emitter* add(const ParticleDef& d, Node* parent = nullptr) {
        Emitter* e = Emitter::create(d);
        e->setPosition(320, 480);
        (parent ? parent : scene)->addChild(e);
        return e;
    }
    // Returns 1e9 when there are no particles, which would pass a "greater than" check unnoticed,
    // so the caller tests for an empty list first.
    static float youngest(const Emitter* e) {
        float a = 1e9f;
        for (const Particle& p : e->particles()) a = std::min(a, p.age);
        return a;
    }
};

using EmitterEmission = EmitterTest;

// The steady count is rate times life, limited by the cap: 60/s for 0.5 s gives 30 and 90/s for
// 0.2 s gives 18, while 30/s for 1 s under a cap of 10 stays at 10.
TEST_F(EmitterEmission, LiveCountSettlesAtRateTimesLifeAndNeverPassesTheCap) {
    struct Case {
        float rate, life;
        int max;
        double expected;
    };
    const Case cases[] = {{30, 1, 100, 30}, {30, 1, 10, 10}, {60, 0.5f, 100, 30}, {90, 0.2f, 100, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/s, life " << c.life << ", max " << c.max);
        Emitter* e = add(still(c.rate, c.life, c.max));
        std::size_t most = 0;
        for (int i = 0; i < 60; ++i) {
            h.frames(1);
            // Sampled after every frame, so a brief overshoot of the cap is caught even if the
            // count has settled again by the end.
            most = std::max(most, e->particles().size());
            // Thirty frames are one second, by which every case should have filled up. The same
            // check after sixty frames shows that births and deaths stay in balance.
            if (i == 29) {
                EXPECT_NEAR(static_cast<double>(e->particles().size()), c.expected, 1.0);
            }
        }
        EXPECT_NEAR(static_cast<double>(e->particles().size()), c.expected, 1.0);
        EXPECT_LE(most, static_cast<std::size_t>(c.max));
        e->removeFromParent();
    }
}

// After stop() the emitter is no longer emitting but stays active while particles live. The last
// one was born just before the stop, so with a life of 1 s the list empties about 1 s later.
TEST_F(EmitterEmission, StopEndsBirthsAndTheRestDieOutAfterTheirLife) {
    Emitter* e = add(still(30, 1));
    h.seconds(1);
    e->stop();
    EXPECT_FALSE(e->isEmitting());
    EXPECT_TRUE(e->isActive());
    std::size_t before = e->particles().size();
    double stoppedAt = h.now(), emptyAt = -1;
    while (h.now() < stoppedAt + 2 && emptyAt < 0) {
        h.frames(1);
        // With births ended the count may only fall, so it is compared with the previous frame's
        // count rather than with the one at the stop.
        ASSERT_LE(e->particles().size(), before);
        before = e->particles().size();
        if (!e->particles().empty()) {
            // Particles alive at the stop have aged a full step by the end of the next frame,
            // while one born during that frame would normally be younger. The factor 0.9 leaves
            // room for rounding.
            EXPECT_GT(youngest(e), kStep * 0.9) << "born after stop()";
        }
        if (!e->isActive()) emptyAt = h.now();
    }
    // Still -1 if the loop ran out its two seconds, so the test ends here instead of comparing a
    // meaningless time.
    ASSERT_GE(emptyAt, 0);
    EXPECT_TRUE(e->particles().empty());
    EXPECT_NEAR(emptyAt - stoppedAt, 1.0, kStep + 1e-4);
    EXPECT_EQ(e->parent(), scene) << "only auto-remove takes it away";
}

// A duration of 0.5 s at 30/s gives 15 particles. The last is born near 0.5 s and lives 1 s, so
// the emitter goes inactive near 1.5 s. The end of emission is held to half a step, which means it
// must fall on the right frame.
TEST_F(EmitterEmission, BurstStopsOnTimeAndGoesInactiveWithItsLastParticle) {
    ParticleDef d = still(30, 1);
    d.duration = 0.5f;
    Emitter* e = add(d);
    double start = h.now(), emissionEnd = -1, inactiveAt = -1;
    std::size_t peak = 0;
    while (h.now() < start + 3 && inactiveAt < 0) {
        h.frames(1);
        peak = std::max(peak, e->particles().size());
        if (emissionEnd < 0 && !e->isEmitting()) emissionEnd = h.now();
        if (!e->isActive()) inactiveAt = h.now();
    }
    EXPECT_NEAR(emissionEnd - start, 0.5, kStep / 2);
    EXPECT_NEAR(static_cast<double>(peak), 15, 1);
    EXPECT_NEAR(inactiveAt - start, 1.5, kStep + 1e-4);
    EXPECT_EQ(e->parent(), scene);

    // A finished burst can be fired again.
    e->start();
    // A quarter second at 30/s is 7.5 births, all from the second firing because the list was
    // empty before it. The next half second brings the time since start() to 0.75 s, past the
    // duration.
    h.seconds(0.25);
    EXPECT_NEAR(static_cast<double>(e->particles().size()), 7.5, 1);
    EXPECT_TRUE(e->isEmitting());
    h.seconds(0.5);
    EXPECT_FALSE(e->isEmitting());
}

// Life is 2 s, so nothing dies during the test and counts only grow. The first 0.4 s gives 12
// particles. The next 0.4 s ends 0.8 s after creation, beyond the original duration but within the
// new one, and must add 12 more. Another 0.2 s makes 0.6 s since the restart, so emission has
// ended.
TEST_F(EmitterEmission, RestartEmitsFromTheStartOfTheDurationAndKeepsLiveParticles) {
    ParticleDef d = still(30, 2);
    d.duration = 0.5f;
    Emitter* e = add(d);
    h.seconds(0.4);
    size_t before = e->particles().size();
    e->restart();
    EXPECT_EQ(e->particles().size(), before) << "the tail carries on";
    EXPECT_TRUE(e->isEmitting());
    h.seconds(0.4);
    EXPECT_TRUE(e->isEmitting()) << "the duration counts from the restart";
    EXPECT_NEAR(static_cast<double>(e->particles().size()), before + 12, 1);
    h.seconds(0.2);
    EXPECT_FALSE(e->isEmitting());
}

// Both variants stop emitting at 0.5 s, one by its duration and one by stop(), so both should
// leave the tree at about 1.5 s.
TEST_F(EmitterEmission, AutoRemoveLeavesTheParentWhenTheLastParticleDies) {
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless, then stop()" : "burst");
        ParticleDef d = still(30, 1);
        d.duration = endless ? -1 : 0.5f;
        // The Ptr keeps the emitter alive after the scene lets go of it, so its parent can still
        // be read.
        Ptr<Emitter> e(add(d));
        e->setAutoRemove(true);
        double start = h.now();
        bool sawInactiveInTree = false;
        while (h.now() < start + 3 && e->parent()) {
            // The small allowance keeps rounding in the summed frame times from delaying the stop
            // by a whole frame, which would also move the expected removal time.
            if (endless && h.now() >= start + 0.5 - 1e-6 && e->isEmitting()) e->stop();
            h.frames(1);
            // Removal has to happen in the same frame as the last death; an inactive emitter still
            // attached at a frame's end counts as a failure.
            if (!e->isActive() && e->parent()) sawInactiveInTree = true;
        }
        EXPECT_EQ(e->parent(), nullptr);
        EXPECT_FALSE(sawInactiveInTree);
        EXPECT_NEAR(h.now() - start, 1.5, kStep + 1e-4);
        EXPECT_TRUE(std::none_of(scene->children().begin(), scene->children().end(),
                                 [&](const Ptr<Node>& c) { return c.get() == e.get(); }));
    }
}

// Records the first rand() value for a seed, then seeds again and lets three emitters run. If any
// of them called rand(), the next value would differ from the recorded one.
TEST_F(EmitterEmission, DrawsFromItsOwnGeneratorNotTheCLibrary) {
    ParticleDef d;
    d.birthRate = 60;
    d.lifeVar = 0.5f, d.speedVar = 20, d.angleVar = 180, d.originVar = {30, 30};
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);

    Emitter* a = add(d);
    Emitter* b = add(d);
    Emitter* other = add(d);
    // Seeded before the first frame, so both emitters draw the same sequence from their first
    // birth. The third keeps its own seed and must differ.
    a->setSeed(7);
    b->setSeed(7);
    h.seconds(1);

    EXPECT_EQ(std::rand(), expected) << "the game's rand() sequence was consumed";
    ASSERT_EQ(a->particles().size(), b->particles().size());
    ASSERT_FALSE(a->particles().empty());
    for (std::size_t i = 0; i < a->particles().size(); ++i) {
        EXPECT_EQ(a->particles()[i].pos, b->particles()[i].pos) << i;
        EXPECT_EQ(a->particles()[i].life, b->particles()[i].life) << i;
    }
    EXPECT_NE(a->particles().front().pos, other->particles().front().pos) << "emitters share one stream";
}

// At 300/s about ten particles are born in each frame. Giving them all the same birth time would
// produce age gaps of 0 and then a full step; spreading births inside the frame makes every gap
// 1/300 s.
TEST_F(EmitterEmission, FastStreamIsEvenlySpacedNotClumpedPerFrame) {
    ParticleDef d = still(300, 1);
    // Half a second yields 150 particles, more than the default cap of still() would let through.
    d.maxParticles = 1000;
    d.speed = 100;
    Emitter* e = add(d);
    h.seconds(0.5);
    std::vector<float> ages;
    for (const Particle& p : e->particles()) ages.push_back(p.age);
    std::sort(ages.begin(), ages.end());
    ASSERT_NEAR(static_cast<double>(ages.size()), 150, 1);
    for (std::size_t i = 1; i < ages.size(); ++i) EXPECT_NEAR(ages[i] - ages[i - 1], 1.0 / 300, 1e-4) << i;
}

TEST_F(EmitterEmission, OneLongStepLeavesTheSteadyStream) {
    // What the game sees on its first frame back from the background.
    ParticleDef d = still(10000, 0.01f, kMaxParticleLimit);
    Ptr<Emitter> e(Emitter::create(d));
    // Called directly, without a scene. Five seconds at 10000/s cover 50000 births, but with a
    // life of 0.01 s just the last 100 can still be alive, and none may be kept past its life.
    e->advance(5);
    EXPECT_NEAR(static_cast<double>(e->particles().size()), 100, 1);
    for (const Particle& p : e->particles()) EXPECT_LT(p.age, p.life);
}

TEST_F(EmitterEmission, BirthValuesStayWithinTheirSpread) {
    ParticleDef d;
    d.birthRate = 3000;
    d.maxParticles = 3000;
    d.life = 2, d.lifeVar = 0.5f;
    d.speed = 50, d.speedVar = 10;
    d.angle = 30, d.angleVar = 20;
    d.originVar = {40, 10};
    d.startSize = 20, d.startSizeVar = 4;
    d.endSize = 8, d.endSizeVar = 0;
    d.startColor = {0.5f, 0.5f, 0.5f, 1}, d.startColorVar = {0.25f, 0, 0, 0};
    Emitter* e = add(d);
    // One step at 3000/s gives about 100 particles, enough to fill the ranges, and none is old
    // enough to have died.
    h.frames(1);
    ASSERT_NEAR(static_cast<double>(e->particles().size()), 100, 1);

    // Undo the part of a frame each newborn has lived to get back to its birth values.
    struct Range {
        const char* what;
        float lo, hi;
        float min = 1e9f, max = -1e9f;
        void add(float v) { min = std::min(min, v), max = std::max(max, v); }
    };
    // Each range is the base value plus and minus its variance: life 2 ± 0.5, speed 50 ± 10, angle
    // 30 ± 20, x 320 ± 40, y 480 ± 10, size 20 ± 4, red 0.5 ± 0.25.
    Range ranges[] = {{"life", 1.5f, 2.5f}, {"speed", 40, 60}, {"angle", 10, 50},    {"x", 280, 360},
                      {"y", 470, 490},      {"size", 16, 24},  {"red", 0.25f, 0.75f}};
    for (const Particle& p : e->particles()) {
        Vec2 born = p.pos - p.velocity * p.age;
        ranges[0].add(p.life);
        ranges[1].add(std::hypot(p.velocity.x, p.velocity.y));
        ranges[2].add(std::atan2(p.velocity.y, p.velocity.x) * 180 / 3.14159265f);
        ranges[3].add(born.x);
        ranges[4].add(born.y);
        ranges[5].add(p.size - p.sizeDelta * p.age);
        ranges[6].add(p.color.r - p.colorDelta.r * p.age);
    }
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        const float slack = (r.hi - r.lo) * 1e-3f;
        EXPECT_GE(r.min, r.lo - slack);
        EXPECT_LE(r.max, r.hi + slack);
        // Without this a variance that is ignored would pass, since the base value lies inside the
        // range. For speed, the samples must span more than 14 of the 20 units.
        EXPECT_GT(r.max - r.min, (r.hi - r.lo) * 0.7f) << "spread not used";
    }
}

using EmitterMotion = EmitterTest;

TEST_F(EmitterMotion, FollowsTheLaunchAndGravityExactly) {
    struct Case {
        const char* what;
        float speed, angle;
        Vec2 gravity;
    };
    const Case cases[] = {{"falls from rest", 0, 90, {0, -100}},
                          {"thrown sideways bends down", 100, 0, {0, -100}},
                          {"thrown up against a side wind", 60, 90, {20, 0}}};
    // A cap of one leaves a single particle to follow. Its path is compared at its own age, since
    // its birth need not coincide with the emitter's creation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleDef d = still(30, 5, 1);
        d.speed = c.speed, d.angle = c.angle, d.gravity = c.gravity;
        Emitter* e = add(d);
        h.seconds(1);
        ASSERT_EQ(e->particles().size(), 1u);
        const Particle& p = e->particles().front();
        EXPECT_NEAR(p.age, 1.0, kStep + 1e-4);
        const float t = p.age, rad = c.angle * 3.14159265f / 180;
        const Vec2 launch{std::cos(rad) * c.speed, std::sin(rad) * c.speed};
        const Vec2 want = Vec2{320, 480} + launch * t + c.gravity * (0.5f * t * t);
        EXPECT_NEAR(p.pos.x, want.x, 0.01);
        EXPECT_NEAR(p.pos.y, want.y, 0.01);
        if (c.speed == 0) {
            // From rest the fall is 0.5 * 100 * 1² = 50. At that point the speed is 100 units a
            // second, so an age that is off by one step shifts the result by up to 100 * kStep.
            EXPECT_NEAR(480 - p.pos.y, 50, 100 * kStep) << "a second's fall under 100 u/s²";
        }
        e->removeFromParent();
    }
}

TEST_F(EmitterMotion, FreeParticlesStayWhereBornRelativeOnesFollowTheEmitter) {
    for (ParticleSpace space : {ParticleSpace::Free, ParticleSpace::Relative}) {
        const bool free = space == ParticleSpace::Free;
        SCOPED_TRACE(free ? "free" : "relative");
        Node* holder = Node::create();
        holder->setPosition(50, 0);
        scene->addChild(holder);
        ParticleDef d = still(2, 5, 2);  // born at 0.5 s and 1 s: one before the move, one after
        d.space = space;
        Emitter* e = add(d, holder);
        e->setPosition(100, 100);
        h.seconds(0.6);
        ASSERT_EQ(e->particles().size(), 1u);
        // Relative particles store positions in the emitter's space, free ones in world space;
        // converting allows one set of expected values. The holder's 50 plus the emitter's 100
        // gives x = 150, and after the move 50 + 300 gives 350.
        auto world = [&](const Particle& p) { return free ? p.pos : e->toWorldSpace(p.pos); };
        EXPECT_EQ(world(e->particles()[0]), Vec2(150, 100)) << "born at the emitter's world position";

        e->setPosition(300, 400);
        h.seconds(0.5);
        ASSERT_EQ(e->particles().size(), 2u);
        EXPECT_EQ(world(e->particles()[0]), free ? Vec2(150, 100) : Vec2(350, 400));
        EXPECT_EQ(world(e->particles()[1]), Vec2(350, 400));
        holder->removeFromParent();
    }

    // A turned emitter aims its particles with it: straight up, turned a quarter clockwise, is right.
    for (ParticleSpace space : {ParticleSpace::Free, ParticleSpace::Relative}) {
        ParticleDef d = still(30, 5, 1);
        d.speed = 10, d.angle = 90, d.space = space;
        Emitter* e = add(d);
        e->setRotation(90);
        h.frames(2);
        ASSERT_EQ(e->particles().size(), 1u);
        const Particle& p = e->particles()[0];
        // A relative velocity is a direction in the emitter's space. Subtracting the converted
        // origin cancels the translation and leaves just the rotation.
        Vec2 heading = space == ParticleSpace::Free ? p.velocity : e->toWorldSpace(p.velocity) - e->toWorldSpace({});
        EXPECT_NEAR(heading.x, 10, 1e-3);
        EXPECT_NEAR(heading.y, 0, 1e-3);
        e->removeFromParent();
    }
}

TEST_F(EmitterMotion, SizeSpinAndColourMoveLinearlyFromStartToEnd) {
    struct Case {
        const char* what;
        float endSize;
        float wantEndSize;
    };
    // Size runs from 10 to the wanted end in proportion to age over life: halfway, the first case
    // expects 10 + 20 * 0.5 = 20. The second gives -1 as its end size and must stay at 10
    // throughout.
    for (const Case& c :
         {Case{"shrinking to an end size", 30, 30}, Case{"negative end size keeps the start", -1, 10}}) {
        SCOPED_TRACE(c.what);
        ParticleDef d = still(30, 1);
        d.startSize = 10, d.endSize = c.endSize;
        d.startSpin = 0, d.endSpin = 90;
        d.startColor = {1, 0, 0.5f, 1}, d.endColor = {0, 1, 0.5f, 0};
        Emitter* e = add(d);
        // Stops short of the 1 s life, so the first particle is still alive and close to its end
        // values.
        h.seconds(0.9);
        ASSERT_GE(e->particles().size(), 20u);
        for (const Particle& p : e->particles()) {
            const float k = p.age / p.life;
            EXPECT_NEAR(p.size, 10 + (c.wantEndSize - 10) * k, 1e-3) << "age " << p.age;
            EXPECT_NEAR(p.spin, 90 * k, 1e-3);
            EXPECT_NEAR(p.color.r, 1 - k, 1e-4);
            EXPECT_NEAR(p.color.g, k, 1e-4);
            EXPECT_NEAR(p.color.b, 0.5f, 1e-4);
            EXPECT_NEAR(p.color.a, 1 - k, 1e-4);
        }
        EXPECT_GT(e->particles().front().age, 0.85f) << "the oldest has come most of the way";
        e->removeFromParent();
    }
}

using EmitterScene = EmitterTest;

// Covers three ways of not running: no parent, a parent outside any scene, and a scene that was
// never started. None may emit, nor catch up later on the time it missed.
TEST_F(EmitterScene, AdvancesOnlyWhileInTheRunningScene) {
    Ptr<Emitter> loose(Emitter::create(still(30, 5)));
    Ptr<Node> holder(Node::create());
    Emitter* held = add(still(30, 5), holder.get());
    Ptr<Scene> idle(Scene::create());  // made, never run
    Emitter* inIdle = add(still(30, 5), idle.get());
    h.seconds(0.5);
    EXPECT_TRUE(loose->particles().empty());
    EXPECT_TRUE(held->particles().empty());
    EXPECT_TRUE(inIdle->particles().empty());

    scene->addChild(holder.get());
    h.seconds(0.5);
    ASSERT_FALSE(held->particles().empty());

    // Taken out (timers cleaned up, as a removal does by default), it freezes; put back, it carries on.
    holder->removeFromParent();
    const std::size_t count = held->particles().size();
    const float oldest = held->particles().front().age;
    h.seconds(0.5);
    EXPECT_EQ(held->particles().size(), count);
    EXPECT_EQ(held->particles().front().age, oldest);

    scene->addChild(holder.get());
    h.seconds(0.5);
    EXPECT_GT(held->particles().size(), count);
    // Half a second passed while detached and half after the return, yet the oldest particle may
    // age by just the second half.
    EXPECT_NEAR(held->particles().front().age, oldest + 0.5f, kStep + 1e-4);
}

}  // namespace
