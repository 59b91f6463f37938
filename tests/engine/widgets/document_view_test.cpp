/*
 * Drives a DocumentView inside a running scene: showing and refusing pages, dragging, tapping
 * links, fetching, and drawing. The fixture places one view in a scene, collects log lines and
 * routes opened links to the harness. Pages arrive either directly through showDocument or through
 * loadAddress, whose page source the tests replace with one that stores the callback, so they
 * choose when and how a request is answered. The opener, page source, font files and log sink
 * outlive a single test, so TearDown has to put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/widgets/document_view.h"
#include "harness/harness.h"

using namespace cove;

namespace {

// At the view's width of 300 a paragraph wraps over several lines, so there are more pieces than
// paragraphs. The heading is piece 0.
std::string longPage(int paragraphs) {
    std::string body = "<h1>Privacy</h1>";
    for (int i = 0; i < paragraphs; ++i)
        body += "<p>Paragraph " + std::to_string(i) + " says what the game keeps and why, in plain words.</p>";
    return "<html><body>" + body + "</body></html>";
}

// A view of 300 x 200 centred at (320, 480), so its box covers x 170..470 and y 380..580.
struct DocumentViews : ::testing::Test {
    vctest::Harness h;
    // The scene keeps the view alive, not this pointer, which must not be used once the view has
    // been removed.
    DocumentView* view = nullptr;
    std::vector<std::string> logs;
    LogSink oldSink;

    void SetUp() override {
        oldSink = setLogSink(
            [this](LogLevel, const std::string& tag, const std::string& m) { logs.push_back(tag + ": " + m); });
        DocumentView::setOpener([this](const std::string& a) { return h.urls().open(a); });
        Scene* s = Scene::create();
        DocumentViewDef def;
        def.box = {300, 200};
        view = DocumentView::create(def);
        view->setPosition(320, 480);
        s->addChild(view);
        h.start(s);
    }
    // The lambdas hold this fixture or locals of a test body. Left in place, they would be called
    // in a later test after what they refer to is gone, and the font list set by one test would
    // carry over to the next.
    void TearDown() override {
        DocumentView::setOpener(nullptr);
        DocumentView::setPageSource(nullptr);
        DocumentView::setFontFiles(kDefaultFontFiles);
        setLogSink(oldSink);
    }
    // Searches all lines since the last clear, so a test that expects the same text twice has to
    // clear logs in between.
    bool logged(const std::string& part) const {
        for (const std::string& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    int visiblePieces() const {
        int n = 0;
        for (Sprite* s : view->pieceSprites()) n += s->isVisible();
        return n;
    }
};

TEST_F(DocumentViews, MalformedTextLogsOneLineAndLeavesTheViewEmpty) {
    ASSERT_TRUE(view->showDocument(longPage(3), "good.xhtml"));
    ASSERT_TRUE(view->hasText());
    for (const char* bad : {"<html><body><p>open</body></html>", "hello from the cove", ""}) {
        // All three bad pages use the same source name, so without clearing, the line logged for
        // the first would satisfy the check for the others.
        logs.clear();
        EXPECT_FALSE(view->showDocument(bad, "notice.xhtml")) << bad;
        EXPECT_FALSE(view->hasText()) << bad;
        EXPECT_TRUE(view->pieceSprites().empty()) << bad;
        EXPECT_TRUE(logged("notice.xhtml")) << bad;
        h.frames(1);
    }
}

TEST_F(DocumentViews, WithoutAFontItSaysSoAndShowsNothing) {
    DocumentView::setFontFiles({"/nonexistent/Nothing.ttf"});
    EXPECT_FALSE(view->showDocument(longPage(2), "n.xhtml"));
    EXPECT_FALSE(view->hasText());
    EXPECT_TRUE(logged("no font found (tried /nonexistent/Nothing.ttf)"));
}

TEST_F(DocumentViews, LongTextScrollsByDraggingAndStaysWithinItsRange) {
    ASSERT_TRUE(view->showDocument(longPage(12), "long.xhtml"));
    ASSERT_GT(view->maxScroll(), 200) << "the text is longer than the box";
    int shownAtTop = visiblePieces();
    EXPECT_GT(shownAtTop, 0);
    EXPECT_LT(shownAtTop, static_cast<int>(view->pieceSprites().size())) << "pieces below the box are hidden";

    // The finger goes from y 400 to 560 in steps of 20. Design y points up, so this pushes the
    // page up by 160, and the whole way counts, with nothing lost at the start of the drag.
    h.down({320, 400});
    for (int y = 420; y <= 560; y += 20) h.move({320, static_cast<float>(y)});
    h.up();
    EXPECT_NEAR(view->scrollOffset(), 160, 1) << "pushing the page up by 160 scrolls down by 160";
    Sprite* heading = view->spriteOfPiece(0);
    // A piece that has left the box may be hidden or may have no sprite at all, depending on how
    // far away it is, so both are accepted.
    EXPECT_TRUE(!heading || !heading->isVisible()) << "the heading has left the box";

    // Twenty drags of 180 add 3600 to the 160 already scrolled, enough to run past the end and
    // show that the offset stops at maxScroll. The drag back covers 5180 in total, more than all
    // of that, so it must stop at 0.
    for (int i = 0; i < 20; ++i) {
        h.down({320, 390});
        h.move({320, 570});
        h.up();
    }
    EXPECT_FLOAT_EQ(view->scrollOffset(), view->maxScroll());
    h.down({320, 570});
    h.move({320, 390});
    h.move({320, 390 - 5000.0f});
    h.up();
    EXPECT_FLOAT_EQ(view->scrollOffset(), 0);
}

TEST_F(DocumentViews, DrawsItsTextInsideTheBoxOnly) {
    ASSERT_TRUE(view->showDocument(longPage(300), "long.xhtml"));
    TextureCache cache(TextureCache::folder("/nonexistent"));
    auto renderer = Renderer::createOffscreen(cache);
    ASSERT_TRUE(renderer);
    // A white layer behind the view gives a known background, so text can be told from it by
    // colour.
    ColorLayer* white = ColorLayer::create({255, 255, 255, 255});
    h.runtime().runningScene()->addChild(white, -1);
    // Lines cut by both edges near the top, far down the page (reached in one jump) and at its end.
    for (float offset : {37.0f, view->maxScroll() / 2 + 11, view->maxScroll()}) {
        view->setScrollOffset(offset);
        renderer->drawFrame(h.runtime().runningScene(), 0);
        std::vector<std::uint32_t> px;
        ASSERT_TRUE(renderer->readPixels(px));
        // Design y 380..580 is rows 380..580 from the top, as the box is centred on 480.
        int inside = 0, outside = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 640; ++x) {
                std::uint32_t p = px[static_cast<std::size_t>(y) * 640 + x];
                // A pixel is ink when either of two channels falls below 200. White has 255 in
                // both, and faint edge pixels above the limit count as background.
                bool ink = ((p >> 16) & 0xFF) < 200 || ((p >> 8) & 0xFF) < 200;
                bool inBox = x >= 170 && x < 470 && y >= 380 && y < 580;
                (inBox ? inside : outside) += ink;
            }
        EXPECT_GT(inside, 500) << offset << ": text is drawn";
        EXPECT_EQ(outside, 0) << offset << ": nothing is drawn outside the box";
    }
}

TEST_F(DocumentViews, OnlyTheTextOnOrNearTheBoxIsDrawnIntoPictures) {
    ASSERT_TRUE(view->showDocument(longPage(300), "long.xhtml"));
    const std::vector<PlacedText>& pieces = view->pageLayout().pieces;
    ASSERT_GT(pieces.size(), 600u);
    // Generously: the box and one box's height above and below it (the view keeps half).
    auto within = [&](const PlacedText& p, float from, float to) { return p.box.maxY() > from && p.box.minY() < to; };
    auto heldPictures = [&] {
        std::size_t n = 0;
        for (const Ptr<Node>& c : view->children())
            if (auto* s = dynamic_cast<Sprite*>(c.get()); s && s->showsMadeImage()) ++n;
        return n;
    };
    std::size_t mostHeld = 0;
    // Pieces that overlap the box must have a visible picture, and the pictures held may not
    // outnumber the pieces within one box height of it: at offset 400 that is page y 200 to 800.
    // The ASSERT inside ends this lambda only, not the test.
    auto check = [&](const char* when) {
        const float top = view->scrollOffset(), bottom = top + 200;
        std::size_t envelope = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            envelope += within(pieces[i], top - 200, bottom + 200);
            if (!within(pieces[i], top, bottom)) continue;
            Sprite* s = view->spriteOfPiece(i);
            ASSERT_TRUE(s && s->showsMadeImage() && s->isVisible())
                << when << ": piece " << i << " on the box is drawn";
        }
        std::size_t held = heldPictures();
        EXPECT_LE(held, envelope) << when << " at " << top;
        // Allows 48,000 bytes a picture: the box's width of 300, 40 rows and 4 bytes a pixel.
        EXPECT_LE(view->pictureBytes(), held * 300 * 40 * 4) << when;
        mostHeld = std::max(mostHeld, held);
    };

    check("opened");
    EXPECT_LT(view->picturesMade(), pieces.size() / 10) << "opening draws only what is near the top";

    // Steps of 40 are a fifth of the box, so most pictures stay needed from one step to the next.
    // Dropping one too early and drawing it again would push picturesMade above the number of
    // pieces.
    while (view->scrollOffset() < view->maxScroll()) {
        view->setScrollOffset(view->scrollOffset() + 40);
        check("scrolling down");
    }
    EXPECT_LE(view->picturesMade(), pieces.size()) << "scrolling down draws each piece once";
    EXPECT_LT(mostHeld, pieces.size() / 10);

    std::size_t before = view->picturesMade();
    view->setScrollOffset(0);
    check("back at the top");
    EXPECT_LT(view->picturesMade() - before, pieces.size() / 10) << "a jump draws only where it lands";
}

// A page of exactly `bytes` bytes: one paragraph of short words.
std::string pageOfSize(std::size_t bytes) {
    const std::string head = "<html><body><p>", tail = "</p></body></html>";
    // The tags take 33 bytes, so bytes must be at least that or the subtraction wraps round. Each
    // third character becomes a space, giving "aa aa aa".
    std::string words(bytes - head.size() - tail.size(), 'a');
    for (std::size_t i = 2; i < words.size(); i += 3) words[i] = ' ';
    return head + words + tail;
}

TEST_F(DocumentViews, APageOverTheSizeBoundIsRefusedShippedOrFetched) {
    std::vector<std::pair<std::string, DocumentView::PageDone>> asked;
    DocumentView::setPageSource([&](const std::string& a, DocumentView::PageDone done) { asked.push_back({a, done}); });
    EXPECT_TRUE(view->showDocument(pageOfSize(kMaxDocumentBytes), "full.xhtml"));
    EXPECT_TRUE(view->hasText());
    EXPECT_FALSE(view->showDocument(pageOfSize(kMaxDocumentBytes + 1), "big.xhtml"));
    EXPECT_FALSE(view->hasText());
    EXPECT_TRUE(logged("big.xhtml: 262145 bytes, more than the 262144"));

    // Shows a page again first, so that the empty view at the end can be put down to the oversized
    // answer.
    ASSERT_TRUE(view->showDocument(longPage(1), "shipped.xhtml"));
    view->loadAddress("https://example.org/big");
    ASSERT_EQ(asked.size(), 1u);
    asked[0].second(true, pageOfSize(std::size_t{50} << 20));
    EXPECT_FALSE(view->hasText());
    EXPECT_TRUE(logged("https://example.org/big: 52428800 bytes, more than the 262144"));
}

TEST_F(DocumentViews, ADeeplyNestedFetchedPageIsShownWithOneLogLine) {
    std::vector<DocumentView::PageDone> asked;
    DocumentView::setPageSource([&](const std::string&, DocumentView::PageDone done) { asked.push_back(done); });
    // The tags come to 220,000 bytes, which keeps the page under the size bound, so it is the
    // nesting that is met.
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    deep += "<p>at the bottom</p>";
    for (int i = 0; i < 20000; ++i) deep += "</div>";
    view->loadAddress("https://example.org/deep");
    ASSERT_EQ(asked.size(), 1u);
    logs.clear();
    asked[0](true, "<html><body><h1>Top</h1>" + deep + "</body></html>");
    ASSERT_EQ(view->pageLayout().pieces.size(), 2u);
    EXPECT_EQ(view->pageLayout().pieces[1].text, "at the bottom");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("https://example.org/deep: nested deeper than 256 levels"), std::string::npos) << logs[0];
}

TEST_F(DocumentViews, ATapOnALinkOpensItThroughTheAddressCheck) {
    ASSERT_TRUE(view->showDocument(R"x(<html><body><p><a href="https://example.org/privacy">read more</a></p>
        <p><a href="javascript:alert(1)">bad link</a></p></body></html>)x",
                                   "links.xhtml"));
    ASSERT_EQ(view->pageLayout().pieces.size(), 2u);
    // The scroll offset is left out, so the result is right only while the page is not scrolled.
    auto centreOf = [&](int i) {
        const Rect& b = view->pageLayout().pieces[static_cast<std::size_t>(i)].box;
        // Page coordinates (y down from the box's top) to design units.
        return Vec2{170 + b.minX() + b.size.width / 2, 580 - (b.minY() + b.size.height / 2)};
    };
    h.tap(centreOf(1));
    EXPECT_TRUE(h.urls().opened().empty()) << "refused by the check";
    // Presses on the good link and lets go 40 units higher. This has to come before the real tap,
    // since opened() keeps what was opened and would no longer be empty.
    h.down(centreOf(0));
    h.move(centreOf(0) + Vec2{0, 40});
    h.up();
    EXPECT_TRUE(h.urls().opened().empty()) << "a drag opens nothing";
    h.tap(centreOf(0));
    ASSERT_EQ(h.urls().opened().size(), 1u);
    EXPECT_EQ(h.urls().opened()[0], "https://example.org/privacy");
}

// A failed request leaves the old text in place, while a page that arrives but cannot be read
// empties the view. Each request adds one entry to asked, so the index follows the order of the
// loadAddress calls.
TEST_F(DocumentViews, AFetchedPageReplacesTheTextAndAFailureKeepsIt) {
    std::vector<std::pair<std::string, DocumentView::PageDone>> asked;
    DocumentView::setPageSource([&](const std::string& a, DocumentView::PageDone done) { asked.push_back({a, done}); });
    ASSERT_TRUE(view->showDocument(longPage(1), "shipped.xhtml"));
    std::size_t shipped = view->pageLayout().pieces.size();

    view->loadAddress("https://example.org/a");
    ASSERT_EQ(asked.size(), 1u);
    asked[0].second(false, "Timeout");
    EXPECT_EQ(view->pageLayout().pieces.size(), shipped);
    EXPECT_TRUE(logged("https://example.org/a not shown: Timeout"));

    view->loadAddress("https://example.org/b");
    asked[1].second(true, "<html><body><p>From the web</p></body></html>");
    ASSERT_EQ(view->pageLayout().pieces.size(), 1u);
    EXPECT_EQ(view->pageLayout().pieces[0].text, "From the web");

    view->loadAddress("https://example.org/c");
    asked[2].second(true, "<!doctype html><html><body><p>unclosed</body>");
    EXPECT_FALSE(view->hasText()) << "a malformed page empties the view";
    EXPECT_TRUE(logged("https://example.org/c: not well-formed"));

    view->loadAddress("");
    EXPECT_EQ(asked.size(), 3u) << "no address, no request";
    view->loadAddress("https://example.org/d");
    view->removeFromParent(true);
    h.frames(2);  // the view is gone
    // Answers a request whose view no longer exists. No expectation follows, as the point is that
    // the stored callback can still be called without reaching for the removed view.
    asked[3].second(true, "<html><body><p>late</p></body></html>");
}

}  // namespace
