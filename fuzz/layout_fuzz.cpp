// Fuzzes the layout checker and the timeline that plays what it let through. Layout files
// come from artists' tools and hand edits, so whatever the bytes are, loading must end in a
// tree (an empty one for a bad file), with at most one error line, and playing every frame
// and animation of a good file must stay inside the timeline.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/layout/layout.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "layout invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

int g_errors = 0;

// Only the layout module's lines count: an emitter's missing definition file is its own business.
void countErrors(cove::LogLevel level, const std::string& tag, const std::string&) {
    if (level == cove::LogLevel::Error && tag == "layout") ++g_errors;
}

void checkFrame(const cove::TimelineAction* t, std::size_t size) {
    if (t->currentFrame() < 0 || t->currentFrame() > t->lastFrame()) broken("frame outside the timeline", size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cove::setLogSink(countErrors);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    g_errors = 0;
    cove::Node* root = cove::parseLayout(text, "fuzz.csb");
    if (!root) broken("no node", size);
    const bool bad = g_errors > 0;
    if (g_errors > 1) broken("more than one error line for one file", size);
    if (bad && (!root->children().empty() || !root->name().empty())) broken("a bad file built something", size);

    g_errors = 0;
    cove::Ptr<cove::TimelineAction> t(cove::parseTimeline(text, "fuzz.csb"));
    if (!t) broken("no timeline", size);
    if ((g_errors > 0) != bad) broken("layout and timeline disagree about the file", size);
    if (bad && !t->animationNames().empty()) broken("a bad file has animations", size);

    // Drive it by hand, with steps of odd lengths, so no frame loop is needed.
    t->start(root);
    const int last = t->lastFrame();
    for (int f : {-5, 0, last / 2, last, last + 7}) {
        t->gotoFrameAndPause(f);
        checkFrame(t.get(), size);
    }
    int ends = 0;
    t->setLastFrameCallback([&ends] { ++ends; });
    t->gotoFrameAndPlay(0, false);
    for (float dt : {0.0f, 0.013f, 0.25f, 1e30f}) {
        float left = dt;
        t->step(left);
        checkFrame(t.get(), size);
    }
    if (ends != 1) broken("play-once did not call back exactly once", size);
    for (const std::string& name : t->animationNames()) {
        t->play(name, true);
        for (float dt : {0.016f, 0.5f, 3600.0f, 1e30f, 0.016f}) {
            float left = dt;
            t->step(left);
            checkFrame(t.get(), size);
        }
    }
    t->stop();
    cove::FramePool::current().drain();
    return 0;
}
