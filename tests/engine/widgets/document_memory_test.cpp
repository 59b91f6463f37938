// The memory a page takes while it is read, laid out and shown grows with the page, not with
// the number of pieces of text times the length of the address they lead to.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "bench/widgets/heap_peak.h"
#include "engine/widgets/document_view.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// One paragraph holding a single link to `address` around `pieces` separate pieces of text, as
// a page may be written to make the reader copy that address once per piece.
std::string oneLinkAroundPieces(const std::string& address, int pieces) {
    std::string body;
    for (int i = 0; i < pieces; ++i) body += "x<b/>";
    return "<html><body><p><a href=\"" + address + "\">" + body + "</a></p></body></html>";
}

// Every character 10 units wide, lines 20 high.
struct FixedMetrics : TextMetrics {
    float width(std::string_view text, TextStyle) override { return 10.0f * static_cast<float>(text.size()); }
    float lineHeight(TextStyle) override { return 20; }
};

// The most heap `step` takes beyond what was live when it started.
template <typename Step>
std::ptrdiff_t peakOf(Step&& step) {
    const std::ptrdiff_t start = heap_peak::live.load();
    heap_peak::restart();
    step();
    return heap_peak::since(start);
}

// A generous bound: the reader's runs and the layout's pieces are a few dozen bytes each, and a
// piece of this page is five bytes of it.
constexpr std::ptrdiff_t kBytesPerPageByte = 32;

TEST(DocumentMemory, ALongAddressAroundManyPiecesIsKeptOnceWhenReadAndLaidOut) {
    struct Case {
        std::size_t addressBytes;
        int pieces;
    } cases[] = {{4 << 10, 1000}, {16 << 10, 4000}};
    for (const Case& c : cases) {
        const std::string address = "https://example.org/" + std::string(c.addressBytes, 'h');
        const std::string text = oneLinkAroundPieces(address, c.pieces);
        const auto bound = kBytesPerPageByte * static_cast<std::ptrdiff_t>(text.size());
        std::optional<Document> doc;
        std::string error;
        std::ptrdiff_t reading = peakOf([&] { doc = parseDocument(text, "link.xhtml", error); });
        ASSERT_TRUE(doc) << error;
        EXPECT_LT(reading, bound) << c.pieces << " pieces: reading took " << reading << " bytes for a page of "
                                  << text.size();

        // Ten characters a line: the one word of the link is cut into pieces/10 lines.
        FixedMetrics metrics;
        DocumentLayout layout;
        std::ptrdiff_t layingOut = peakOf([&] { layout = layoutDocument(*doc, 100, metrics); });
        EXPECT_LT(layingOut, bound) << c.pieces << " pieces: the layout took " << layingOut << " bytes for a page of "
                                    << text.size();

        ASSERT_EQ(layout.pieces.size(), static_cast<std::size_t>(c.pieces + 9) / 10);
        std::string joined;
        for (const PlacedText& p : layout.pieces) {
            joined += p.text;
            EXPECT_EQ(p.style, TextStyle::Link);
            EXPECT_EQ(layout.links.at(p.link), address);
        }
        EXPECT_EQ(joined, std::string(static_cast<std::size_t>(c.pieces), 'x'));
    }
}

TEST(DocumentMemory, AViewOfALongAddressAroundManyPiecesKeepsItOnceAndATapOpensIt) {
    vctest::Harness h;
    DocumentView::setOpener([&](const std::string& a) { return h.urls().open(a); });
    Scene* scene = Scene::create();
    DocumentViewDef def;
    def.box = {300, 200};
    DocumentView* view = DocumentView::create(def);
    view->setPosition(320, 480);  // its box covers x 170..470 and y 380..580
    scene->addChild(view);
    h.start(scene);

    // As long as an address may be and still open.
    const std::string address = "https://example.org/" + std::string(2000, 'h');
    const std::string text = oneLinkAroundPieces(address, 3000);
    bool shown = false;
    std::ptrdiff_t peak = peakOf([&] { shown = view->showDocument(text, "link.xhtml"); });
    ASSERT_TRUE(shown);
    // The pictures of the lines near the box take what the box's size asks, whatever the page.
    const auto pictures = static_cast<std::ptrdiff_t>(view->pictureBytes());
    EXPECT_GT(pictures, 0);
    EXPECT_LT(peak - pictures, kBytesPerPageByte * static_cast<std::ptrdiff_t>(text.size()))
        << "showing took " << peak << " bytes, " << pictures << " of them pictures, for a page of " << text.size();

    ASSERT_GT(view->pageLayout().pieces.size(), 1u);
    const Rect& b = view->pageLayout().pieces[1].box;
    h.tap({170 + b.minX() + b.size.width / 2, 580 - (b.minY() + b.size.height / 2)});
    ASSERT_EQ(h.urls().opened().size(), 1u);
    EXPECT_EQ(h.urls().opened()[0], address);
    DocumentView::setOpener(nullptr);
}

}  // namespace
