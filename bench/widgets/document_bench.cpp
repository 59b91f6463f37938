// What the document view costs: showing the shipped privacy notice (read, wrapped and drawn
// into text pictures with the system font) when the popup opens, and one scroll step, which a
// drag pays every frame. Then the same for notices as large as a page may be, of plain prose
// and of one unbreakable word: the time to show them, and the most memory a view of one takes
// while it is scrolled from top to bottom, also for one link to a long address around
// thousands of pieces of text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/widgets/heap_peak.h"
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
    state.counters["pieces"] = static_cast<double>(view->pageLayout().pieces.size());
    state.counters["with_pictures"] = static_cast<double>(view->pieceSprites().size());
    cove::FramePool::current().drain();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

enum class Notice { Prose, OneWord, LongLink };

// A notice of exactly `bytes` bytes. A long link is one paragraph of a link to a 120 KiB
// address around pieces of text five bytes apart, as many as fit.
std::string noticeOf(Notice kind, std::size_t bytes) {
    const std::string head = "<html><body><h1>Privacy</h1>", tail = "</body></html>";
    std::string body;
    if (kind == Notice::OneWord) {
        body = "<p>" + std::string(bytes - head.size() - tail.size() - 7, 'w') + "</p>";
    } else if (kind == Notice::LongLink) {
        const std::string open = "<p><a href=\"" + std::string(std::size_t{120} << 10, 'h') + "\">", close = "</a></p>";
        body = open;
        while (head.size() + body.size() + 5 + close.size() + tail.size() <= bytes) body += "x<b/>";
        body += std::string(bytes - head.size() - body.size() - close.size() - tail.size(), 'x') + close;
    } else {
        const std::string sentence = "We keep your saved looks on this device and send nothing anywhere. ";
        while (body.size() + 7 + 8 * sentence.size() < bytes - head.size() - tail.size()) {
            body += "<p>";
            for (int i = 0; i < 8; ++i) body += sentence;
            body += "</p>";
        }
        body += "<p>" + std::string(bytes - head.size() - tail.size() - body.size() - 7, 'x') + "</p>";
    }
    return head + body + tail;
}

// Opening the popup with a notice of range(0) KiB: read, wrapped with the system font, and the
// lines near the top drawn.
void BM_ShowALargeNotice(benchmark::State& state, Notice kind) {
    const std::string text = noticeOf(kind, static_cast<std::size_t>(state.range(0)) << 10);
    std::size_t pieces = 0;
    for (auto _ : state) {
        cove::Ptr<cove::DocumentView> view(cove::DocumentView::create());
        if (!view->showDocument(text, "notice.xhtml")) state.SkipWithError("no font or a broken notice");
        pieces = view->pageLayout().pieces.size();
        cove::FramePool::current().drain();
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK_CAPTURE(BM_ShowALargeNotice, prose, Notice::Prose)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowALargeNotice, one_word, Notice::OneWord)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);

// The most heap a view of a range(0) KiB notice takes, from before it is shown until it has been
// scrolled to the bottom a box at a time: the page, its layout and the pictures held on the way.
void BM_PeakMemoryOfALargeNotice(benchmark::State& state, Notice kind) {
    const std::string text = noticeOf(kind, static_cast<std::size_t>(state.range(0)) << 10);
    std::ptrdiff_t peak = 0;
    std::size_t mostPictureBytes = 0, made = 0;
    for (auto _ : state) {
        const std::ptrdiff_t start = heap_peak::live.load();
        heap_peak::restart();
        {
            cove::Ptr<cove::DocumentView> view(cove::DocumentView::create());
            if (!view->showDocument(text, "notice.xhtml")) state.SkipWithError("no font or a broken notice");
            cove::FramePool::current().drain();
            const float step = view->contentSize().height;
            for (float at = 0;; at += step) {
                view->setScrollOffset(at);
                cove::FramePool::current().drain();
                mostPictureBytes = std::max(mostPictureBytes, view->pictureBytes());
                if (at >= view->maxScroll()) break;
            }
            made = view->picturesMade();
        }
        cove::FramePool::current().drain();
        peak = std::max(peak, heap_peak::since(start));
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["pictures_MiB"] = static_cast<double>(mostPictureBytes) / (1 << 20);
    state.counters["pictures_made"] = static_cast<double>(made);
}
BENCHMARK_CAPTURE(BM_PeakMemoryOfALargeNotice, prose, Notice::Prose)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALargeNotice, one_word, Notice::OneWord)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALargeNotice, long_link, Notice::LongLink)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
