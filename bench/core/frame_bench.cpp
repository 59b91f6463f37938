// Cost of the frame loop's update and of input dispatch, per node and per handler.

#include <benchmark/benchmark.h>

#include "engine/actions/action.h"
#include "engine/runtime/runtime.h"

using namespace cove;

namespace {

// Every node runs a repeat-for-ever sequence of four actions, like the game's idle animations.
void addAnimatedNodes(Node* parent, int count, int animated) {
    for (int i = 0; i < count; ++i) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(i % 640), static_cast<float>(i % 960));
        parent->addChild(n);
        if (i < animated)
            n->runAction(act::forever(act::sequence(
                {act::moveBy(0.5f, {0, -5}), act::scaleTo(0.3f, 1.1f), act::fadeTo(0.4f, 128), act::wait(0.2f)})));
    }
}

void BM_FrameUpdate(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const int animated = static_cast<int>(state.range(1));
    Runtime rt;
    Scene* scene = Scene::create();
    addAnimatedNodes(scene, nodes, animated);
    rt.runFirstScene(scene);
    rt.frame(1.0f / 30);
    for (auto _ : state) rt.frame(1.0f / 30);
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 2,000 animated nodes; and the busiest game scene: about 150 nodes, 40 of them animated.
BENCHMARK(BM_FrameUpdate)->Args({2000, 2000})->Args({150, 40})->Unit(benchmark::kMicrosecond);

// A frame in the middle of a scene fade: the scene being left is held still while the incoming
// one animates; both as busy as the busiest game scene, their nodes one layer down.
void BM_FrameUpdateDuringFade(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const int animated = static_cast<int>(state.range(1));
    Runtime rt;
    auto makeScene = [&] {
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        scene->addChild(layer);
        addAnimatedNodes(layer, nodes, animated);
        return scene;
    };
    rt.runFirstScene(makeScene());
    rt.frame(1.0f / 30);
    rt.replaceScene(makeScene(), 1e9f);  // a fade that outlasts the run
    rt.frame(1.0f / 30);
    for (auto _ : state) rt.frame(1.0f / 30);
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(2 * nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdateDuringFade)->Args({150, 40})->Args({2000, 2000})->Unit(benchmark::kMicrosecond);

void BM_TouchDispatch(benchmark::State& state) {
    const int handlers = static_cast<int>(state.range(0));
    Runtime rt;
    Scene* scene = Scene::create();
    rt.runFirstScene(scene);
    int seen = 0;
    for (int i = 0; i < handlers; ++i) {
        Node* n = Node::create();
        scene->addChild(n, i % 7);
        auto* h = TouchHandler::create();
        h->onBegan = [&seen](Touch&) {
            ++seen;
            return false;
        };
        rt.input().addForNode(h, n);
    }
    rt.frame(1.0f / 30);
    Touch t;
    t.location = {320, 480};
    std::vector<Touch> touches{t};
    for (auto _ : state) rt.input().dispatchTouches(TouchPhase::Began, touches);
    benchmark::DoNotOptimize(seen);
    state.counters["ns_per_handler"] = benchmark::Counter(
        static_cast<double>(handlers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TouchDispatch)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
