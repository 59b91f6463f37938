// What opening a big screen costs: a layout of about 300 nodes with a timeline of 100 tracks,
// made up here so the figure does not depend on the game's art. The file is served from
// memory, so the numbers are parsing and building, not the disk.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/layout/layout.h"
#include "engine/scene/node.h"

namespace {

constexpr int kGroups = 20;    // under the root
constexpr int kPerGroup = 14;  // sprites in each group, plus one nested holder of one sprite
constexpr int kTracks = 100;
constexpr int kKeysPerTrack = 8;

std::string num(int v) { return std::to_string(v); }

std::string makeLayout() {
    std::string s = R"({"root": {"type": "layer", "name": "screen", "children": [)";
    for (int g = 0; g < kGroups; ++g) {
        if (g) s += ',';
        s += R"({"name": "group)" + num(g) + R"(", "position": [)" + num(g * 30) + R"(, 480], "children": [)";
        for (int i = 0; i < kPerGroup; ++i) {
            s += R"({"type": "sprite", "name": "item)" + num(i) + R"(", "image": "sheet.png", "region": [)" +
                 num(i * 16) + R"(, 0, 16, 16], "position": [)" + num(i * 10) + ", " + num(i * 5) +
                 R"(], "scale": 0.5, "rotation": 10, "opacity": 200, "color": [255, 240, 250], "z": )" + num(i) + "},";
        }
        s += R"({"name": "holder", "children": [{"type": "sprite", "name": "badge", "image": "badge.png"}]}]})";
    }
    s += R"(]}, "timeline": {"fps": 60, "duration": 240, "tracks": [)";
    const char* props[] = {"position", "scale", "rotation", "opacity", "visible", "color", "image"};
    for (int t = 0; t < kTracks; ++t) {
        if (t) s += ',';
        const std::string prop = props[t % 7];
        s += R"({"node": "group)" + num(t % kGroups) + "/item" + num(t % kPerGroup) + R"(", "property": ")" + prop +
             R"(", "keys": [)";
        for (int k = 0; k < kKeysPerTrack; ++k) {
            if (k) s += ',';
            std::string value;
            if (prop == "position")
                value = "[" + num(k * 3) + ", " + num(k * 7) + "]";
            else if (prop == "scale")
                value = "[1." + num(k) + ", 0.9]";
            else if (prop == "rotation" || prop == "opacity")
                value = num(k * 30);
            else if (prop == "visible")
                value = k % 2 ? "false" : "true";
            else if (prop == "color")
                value = "[255, " + num(100 + k * 10) + ", 200]";
            else
                value = "\"frame" + num(k) + ".png\"";
            s += R"({"frame": )" + num(k * 30) + R"(, "value": )" + value + R"(, "ease": "inout"})";
        }
        s += "]}";
    }
    s +=
        R"(], "animations": [{"name": "Idle", "start": 0, "end": 119}, {"name": "Cheer", "start": 120, "end": 240}]}})";
    return s;
}

const std::string& layoutText() {
    static const std::string text = makeLayout();
    return text;
}

// Serves the generated file by name, from memory.
struct MemoryFiles {
    MemoryFiles() {
        cove::setLayoutResolver([](const std::string& name) { return name == "big.csb" ? name : std::string(); });
        cove::setLayoutReader([](const std::string&) { return std::optional<std::string>(layoutText()); });
    }
    ~MemoryFiles() {
        cove::setLayoutReader(nullptr);
        cove::setLayoutResolver(nullptr);
    }
};

int countNodes(const cove::Node* n) {
    int c = 1;
    for (const auto& k : n->children()) c += countNodes(k.get());
    return c;
}

// A first load: check the whole file and build the tree.
void BM_LoadLayoutFirstTime(benchmark::State& state) {
    MemoryFiles files;
    int nodes = 0;
    for (auto _ : state) {
        cove::clearLayoutCache();
        cove::Node* root = cove::loadLayout("big.csb");
        nodes = countNodes(root);
        cove::FramePool::current().drain();
    }
    state.counters["nodes"] = nodes;
    state.counters["bytes"] = static_cast<double>(layoutText().size());
}
BENCHMARK(BM_LoadLayoutFirstTime)->Unit(benchmark::kMicrosecond);

// Opening the same screen again: the checked file comes from the cache, only the tree is built.
void BM_LoadLayoutCached(benchmark::State& state) {
    MemoryFiles files;
    cove::loadLayout("big.csb");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cove::loadLayout("big.csb"));
        cove::FramePool::current().drain();
    }
}
BENCHMARK(BM_LoadLayoutCached)->Unit(benchmark::kMicrosecond);

// Getting a timeline going on a built tree: make it, find its 100 tracks' nodes, show a frame.
void BM_StartTimelineCached(benchmark::State& state) {
    MemoryFiles files;
    cove::Ptr<cove::Node> root(cove::loadLayout("big.csb"));
    for (auto _ : state) {
        cove::TimelineAction* t = cove::loadTimeline("big.csb");
        t->start(root.get());
        t->gotoFrameAndPause(75);
        cove::FramePool::current().drain();
    }
}
BENCHMARK(BM_StartTimelineCached)->Unit(benchmark::kMicrosecond);

}  // namespace
