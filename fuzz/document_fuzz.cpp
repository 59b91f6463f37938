// Fuzzes the document view's XHTML reader and its word wrap. Pages come over the network, so a
// broken one may be refused but must never crash, and whatever is accepted must lay out within
// the width it is given, its pieces in reading order from the top down.
//
// Pages go up to 256 KiB, and the faults worth finding (nesting thousands deep, one word as long
// as the page, one long address around thousands of pieces) need inputs that long, so the
// fuzzer tries inputs up to one byte over the bound unless -max_len says otherwise.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/widgets/document.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "document reader invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

// Every character 9 units wide, lines 20 high: enough to exercise wrapping and splitting.
struct FixedMetrics : cove::TextMetrics {
    float width(std::string_view text, cove::TextStyle) override {
        float w = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += 9;
        return w;
    }
    float lineHeight(cove::TextStyle) override { return 20; }
};

}  // namespace

#ifdef VC_LIBFUZZER
// libFuzzer reads its flags after this returns; the corpus replay has none to take.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::string maxLen = "-max_len=" + std::to_string(cove::kMaxDocumentBytes + 1);
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, maxLen.data());
    args.push_back(nullptr);
    *argv = args.data();
    ++*argc;
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto doc = cove::parseDocument(text, "fuzz.xhtml", error);
    if (!doc) {
        if (error.rfind("fuzz.xhtml: ", 0) != 0) broken("error does not start with the source", size);
        if (error.find('\n') != std::string::npos) broken("error is more than one line", size);
        return 0;
    }
    constexpr float kWidth = 100;
    FixedMetrics metrics;
    cove::DocumentLayout layout = cove::layoutDocument(*doc, kWidth, metrics);
    float bottom = 0, lastTop = 0;
    for (const cove::PlacedText& p : layout.pieces) {
        // The view finds the pieces near its box by halving on their tops.
        if (p.box.minY() < lastTop) broken("piece above the one before it", size);
        lastTop = p.box.minY();
        // A lone character wider than the line is the one thing allowed to stick out.
        if (p.box.maxX() > kWidth + 9 + 1e-3f) broken("piece wider than the line", size);
        if (p.box.minX() < 0 || p.box.minY() < 0) broken("piece outside the page", size);
        if (p.text.empty()) broken("empty piece", size);
        // The view opens a tapped piece's address from the layout's table of links.
        if (p.link >= layout.links.size()) broken("piece's link outside the table of links", size);
        if ((p.style == cove::TextStyle::Link) != (p.link != cove::kNoLink))
            broken("link drawn as plain text or plain text as a link", size);
        bottom = std::max(bottom, p.box.maxY());
    }
    if (bottom > layout.height + 1e-3f) broken("piece below the page's height", size);
    return 0;
}
