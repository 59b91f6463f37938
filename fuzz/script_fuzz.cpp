// Fuzzes the script reader. Scripts are typed by hand and passed around, so whatever the bytes
// are, reading must end in a script or in one "source:line: why" message, and a script it lets
// through must stay inside what a run can hold: points on the screen, counts and durations
// within their bounds, lines in order.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/script/script.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "script invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

bool onScreen(const cove::ScriptPoint& p) {
    return !p.node.empty() || (p.at.x >= 0 && p.at.y >= 0 && p.at.x <= 640 && p.at.y <= 960);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = cove::Script::parse(text, "fuzz.txt", error);
    if (!script) {
        if (error.rfind("fuzz.txt:", 0) != 0) broken("a refusal that does not name the file", size);
        if (error.find('\n') != std::string::npos && text.find('\n') == std::string::npos)
            broken("a refusal of more than one line", size);
        return 0;
    }
    using Op = cove::ScriptCommand::Op;
    int lastLine = 0;
    for (const cove::ScriptCommand& c : script->commands()) {
        if (c.line <= lastLine) broken("lines out of order", size);
        lastLine = c.line;
        if (!onScreen(c.from) || !onScreen(c.to)) broken("a point off the screen", size);
        if ((c.op == Op::Drag || c.op == Op::Rub) && (c.count < 1 || c.count > cove::Script::kMaxMoves))
            broken("a move count out of bounds", size);
        if ((c.op == Op::Wait || c.op == Op::UntilScene || c.op == Op::UntilStored) &&
            !(c.seconds >= 0 && c.seconds <= cove::Script::kMaxSeconds))
            broken("a duration out of bounds", size);
        if (c.op == Op::UntilScene && !(c.seconds > 0)) broken("an until-scene bound of no time", size);
        if ((c.op == Op::Shot || c.op == Op::UntilScene) && c.text.empty())
            broken("a shot or scene with no name", size);
        if (c.op == Op::UntilStored && (!(c.seconds > 0) || c.text.empty() || c.value.empty()))
            broken("an until-stored line without a key, a value or a bound", size);
        if (c.op == Op::Key && c.key == cove::KeyCode::Unknown) broken("an unknown key let through", size);
    }
    return 0;
}
