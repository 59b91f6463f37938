// What the document view costs: showing the shipped privacy notice (read, wrapped and drawn
// into text pictures with the system font) when the popup opens, and one scroll step, which a
// drag pays every frame.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/object.h"
#include "engine/widgets/document_view.h"

namespace {

std::string notice() {
    std::ifstream in(VC_BENCH_NOTICE_FILE);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every character 10 units wide, lines 24 high: the wrap alone, without the font.
struct FixedMetrics : cove::TextMetrics {
    float width(std::string_view text, cove::TextStyle) override { return 10.0f * static_cast<float>(text.size()); }
    float lineHeight(cove::TextStyle) override { return 24; }
};

void BM_ReadAndWrapTheNotice(benchmark::State& state) {
    const std::string text = notice();
    FixedMetrics metrics;
    for (auto _ : state) {
        std::string error;
        auto doc = cove::parseDocument(text, "notice.xhtml", error);
        cove::DocumentLayout layout = cove::layoutDocument(*doc, 504, metrics);
        benchmark::DoNotOptimize(layout.pieces.data());
    }
}
BENCHMARK(BM_ReadAndWrapTheNotice)->Unit(benchmark::kMicrosecond);

void BM_ShowTheNotice(benchmark::State& state) {
    const std::string text = notice();
    for (auto _ : state) {
        cove::Ptr<cove::DocumentView> view(cove::DocumentView::create());
        if (!view->showDocument(text, "notice.xhtml")) state.SkipWithError("no font or a broken notice");
        benchmark::DoNotOptimize(view->pieceSprites().data());
        cove::FramePool::current().drain();
    }
}
BENCHMARK(BM_ShowTheNotice)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    cove::Ptr<cove::DocumentView> view(cove::DocumentView::create());
    if (!view->showDocument(notice(), "notice.xhtml")) state.SkipWithError("no font or a broken notice");
    float offset = 0;
    for (auto _ : state) {
        offset = offset > view->maxScroll() ? 0 : offset + 7;
        view->setScrollOffset(offset);
    }
    state.counters["pieces"] = static_cast<double>(view->pieceSprites().size());
    cove::FramePool::current().drain();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace
