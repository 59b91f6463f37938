/*
 * Tests when a reference-counted object dies. Destructors raise a counter that belongs to the
 * test, so it can still be read once the object is gone. The tests compare it around the two
 * events that end a life here, a pool being drained and the last owning pointer letting go.
 */
#include <gtest/gtest.h>

#include "engine/core/object.h"

namespace {

struct Tracked : cove::Object {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

TEST(ObjectLifetime, FramePoolDropsUnownedObjectsAtDrain) {
    int deaths = 0;
    cove::FramePool pool;
    auto* loose = new Tracked(&deaths);
    pool.add(loose);  // like a factory's fresh object nobody takes
    auto* kept = new Tracked(&deaths);
    pool.add(kept);
    cove::Ptr<Tracked> holder(kept);  // a tree or holder takes it
    EXPECT_EQ(deaths, 0);
    pool.drain();
    EXPECT_EQ(deaths, 1);
    // The drain gave back the pool's reference, leaving the holder's one, so reset() is what
    // destroys kept.
    EXPECT_EQ(kept->refCount(), 1u);
    holder.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(ObjectLifetime, WeakHandleReadsEmptyAfterDeathAndOutlivesObject) {
    int deaths = 0;
    cove::Weak<Tracked> w;
    {
        auto p = cove::make<Tracked>(&deaths);
        w = p.get();
        cove::Weak<Tracked> second(p);
        EXPECT_EQ(w.get(), p.get());
        EXPECT_EQ(w.lock().get(), p.get());
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_FALSE(w.lock());
}

TEST(ObjectLifetime, ReleasesDuringDrainAreAlsoDropped) {
    int deaths = 0;
    struct Chain : Tracked {
        using Tracked::Tracked;
        // Runs inside the drain, so next joins the pool while it is being emptied, and the single
        // drain() must still reach it.
        ~Chain() override {
            if (next) next->releaseAtFrameEnd();
        }
        Tracked* next = nullptr;
    };
    auto* a = new Chain(&deaths);
    a->next = new Tracked(&deaths);
    a->releaseAtFrameEnd();
    cove::FramePool::current().drain();
    EXPECT_EQ(deaths, 2);
}

}  // namespace
