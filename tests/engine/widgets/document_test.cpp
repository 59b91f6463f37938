/*
 * Checks how a page is read and laid out, with no scene, renderer or font involved. Page text goes
 * through parseDocument into a Document, which summary() turns into one string to compare. The
 * layout tests pass the Document on to layoutDocument, which measures text through a metrics
 * struct with fixed character widths, so expected line breaks can be worked out by hand. Both
 * halves also test the bounds: page size and nesting when reading, and the amount of measuring
 * when laying out.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/widgets/document.h"

using namespace cove;

namespace {

// Every block as "kind[level|marker]: text", links shown as [text](address), breaks as '|'.
std::string summary(const Document& d) {
    std::string out;
    for (const DocumentBlock& b : d.blocks) {
        if (!out.empty()) out += "\n";
        switch (b.kind) {
            case DocumentBlock::Kind::Heading: out += "h" + std::to_string(b.level); break;
            case DocumentBlock::Kind::Paragraph: out += "p"; break;
            case DocumentBlock::Kind::ListItem: out += "li" + b.marker; break;
        }
        out += ":";
        for (const TextRun& r : b.runs) {
            // The break is tested before the link, so a break inside a link comes out as a bare
            // '|' instead of a newline in square brackets. The nested links case below relies on
            // this: its break stands between two runs of the same address.
            if (r.text == "\n")
                out += "|";
            else if (r.link == kNoLink)
                out += r.text;
            else
                out += "[" + r.text + "](" + d.links.at(r.link) + ")";
        }
    }
    return out;
}

std::string page(const std::string& body) {
    return "<html><head><title>T</title></head><body>" + body + "</body></html>";
}

TEST(DocumentParse, ReadsHeadingsParagraphsListsAndLinks) {
    struct Case {
        std::string body, expected;
    } cases[] = {
        {"<h1>Privacy</h1><p>We keep <b>nothing</b>.</p>", "h1:Privacy\np:We keep nothing."},
        {"<h3>Small</h3>", "h3:Small"},
        {"<ul><li>one</li><li>two</li></ul>", "li\xE2\x80\xA2:one\nli\xE2\x80\xA2:two"},
        {"<ol><li>first</li><li>second</li></ol>", "li1.:first\nli2.:second"},
        {R"(<p>Mail <a href="mailto:x@y.z">us</a> now</p>)", "p:Mail [us](mailto:x@y.z) now"},
        {"<p>a<br/>b</p>", "p:a|b"},
        {"<div><section><p>deep</p></section></div>", "p:deep"},
        {"loose <em>text</em><p>then a block</p>", "p:loose text\np:then a block"},
        {"<p>   </p><script>var x;</script><style>p{}</style><p>kept</p>", "p:kept"},
        {"<p>caf&#233; &amp; tea</p>", "p:caf\xC3\xA9 & tea"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto doc = parseDocument(page(c.body), "t.xhtml", error);
        ASSERT_TRUE(doc) << c.body << ": " << error;
        EXPECT_EQ(summary(*doc), c.expected) << c.body;
        EXPECT_EQ(doc->title, "T");
    }
}

TEST(DocumentParse, RefusesWhatIsNotXhtmlWithOneLineNamingTheSource) {
    struct Case {
        std::string text, mentions;
    } cases[] = {
        {"<html><body><p>open\n\n<p></body></html>", "line 3"},
        {"", "not well-formed"},
        {"hello from the cove", "not well-formed"},
        {"<svg><p>x</p></svg>", "<svg>"},
        {"<html><head/></html>", "no <body>"},
        {page("<p>" + std::string(kMaxDocumentBytes, 'x') + "</p>"), "more than the 262144"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseDocument(c.text, "notice.xhtml", error)) << c.text;
        EXPECT_NE(error.find("notice.xhtml"), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    // n must not be negative, as the cast would turn it into a huge reservation. Zero gives an
    // empty string.
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `open` n times, then `inner`, then `close` n times.
std::string nested(const std::string& open, const std::string& close, int n, const std::string& inner) {
    return repeat(open, n) + inner + repeat(close, n);
}

// The repeat counts are as large as they can usefully be while the page stays under the 262144
// byte bound, so that nesting is what gets tested: 20,000 <div> pairs take 220,000 bytes, 36,000
// <b> pairs 252,000 and 12,000 list pairs 216,000. Flattened blocks leave a space where their tags
// stood, so "one" and "two" do not run together, while inline tags leave none, hence "p:bold"
// without spaces. Script text is still dropped when flattened.
TEST(DocumentParse, PagesNestedDeeperThanTheWalkAreReadFlatWithANote) {
    struct Case {
        const char* what;
        std::string body, expected;
        bool flattened;
    } cases[] = {
        // At the bound everything keeps its kind; one level more and it is text of the block around it.
        {"heading at the last walked level", nested("<div>", "</div>", kMaxDocumentDepth - 1, "<h2>Deep</h2>"),
         "h2:Deep", false},
        {"heading one level past it", nested("<div>", "</div>", kMaxDocumentDepth, "<h2>Deep</h2>"), "p: Deep ", true},
        {"list whose items lie past it",
         nested("<div>", "</div>", kMaxDocumentDepth - 1, "<ul><li>a</li><li>b</li></ul>"), "p: a b ", true},
        {"20,000 nested blocks", nested("<div>", "</div>", 20000, "<p>bottom</p>"), "p: bottom ", true},
        {"36,000 nested inline elements", "<p>" + nested("<b>", "</b>", 36000, "bold") + "</p>", "p:bold", true},
        {"nested links keep the innermost address",
         "<p>" +
             nested("<a href=\"https://a.example/\"><span>", "</span></a>", 400,
                    "<a href=\"https://b.example/\">here</a> too<br/>next") +
             "</p>",
         "p:[here](https://b.example/)[ too](https://a.example/)|[next](https://a.example/)", true},
        {"words around a flattened part stay apart",
         nested("<div>", "</div>", kMaxDocumentDepth, "<p>one</p><p>two</p><script>x</script>three"),
         "p: one two three", true},
        {"12,000 nested lists", nested("<ul><li>", "</li></ul>", 12000, "leaf"), "li\xE2\x80\xA2: leaf ", true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto doc = parseDocument(page(c.body), "deep.xhtml", error);
        ASSERT_TRUE(doc) << c.what << ": " << error;
        // Spaces collapse when laid out, so runs of them say no more than one.
        std::string got = summary(*doc);
        // The predicate matches two spaces and nothing else, so doubled letters survive: "p:
        // bottom  " becomes "p: bottom " with both t's kept.
        got.erase(std::unique(got.begin(), got.end(), [](char a, char b) { return a == ' ' && b == ' '; }), got.end());
        EXPECT_EQ(got, c.expected) << c.what;
        if (c.flattened) {
            EXPECT_NE(doc->note.find("deep.xhtml"), std::string::npos) << c.what << ": " << doc->note;
            EXPECT_NE(doc->note.find("deeper than 256 levels"), std::string::npos) << c.what << ": " << doc->note;
            EXPECT_EQ(doc->note.find('\n'), std::string::npos) << "one line: " << doc->note;
        } else {
            EXPECT_EQ(doc->note, "") << c.what;
        }
    }
}

// Every byte is 10 units wide; body lines are 20 high, headings 30.
struct FixedMetrics : TextMetrics {
    float width(std::string_view text, TextStyle) override {
        // UTF-8 continuation bytes add nothing, so a character is one step.
        float w = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += 10;
        return w;
    }
    // Levels other than Heading1 and Heading2 count as body lines here, 20 high.
    float lineHeight(TextStyle s) override { return s == TextStyle::Heading1 || s == TextStyle::Heading2 ? 30 : 20; }
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value, so the body
// passed in must be one that parses. The Document and the metrics end with this call, so callers
// rely on the layout holding its own texts and addresses.
DocumentLayout layOut(const std::string& body, float width) {
    std::string error;
    auto doc = parseDocument(page(body), "t", error);
    EXPECT_TRUE(doc) << error;
    FixedMetrics m;
    return layoutDocument(*doc, width, m);
}

// At width 75, "aaa bbb" takes 70 and fits, while adding " ccc" would make 110. At width 40 a line
// holds four characters: "x" stays alone because the long word starts on a line of its own before
// it is cut. The \xC3\xA9 case has two characters, so four bytes, to a line of 20, and no cut may
// fall inside a character.
TEST(DocumentLayout, WrapsWordsAtTheWidthAndSplitsWordsWiderThanALine) {
    struct Case {
        std::string body;
        float width;
        std::vector<std::string> lines;  // the pieces' texts, one per line here
    } cases[] = {
        {"<p>aaa bbb ccc</p>", 75, {"aaa bbb", "ccc"}},
        {"<p>aaa   bbb\n ccc</p>", 200, {"aaa bbb ccc"}},
        {"<p>abcdefghij</p>", 40, {"abcd", "efgh", "ij"}},
        {"<p>x abcdefgh</p>", 40, {"x", "abcd", "efgh"}},
        {"<p>\xC3\xA9\xC3\xA9\xC3\xA9</p>", 20, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"<p>one<br/>two</p>", 200, {"one", "two"}},
    };
    for (const Case& c : cases) {
        DocumentLayout l = layOut(c.body, c.width);
        std::vector<std::string> got;
        for (const PlacedText& p : l.pieces) {
            got.push_back(p.text);
            EXPECT_LE(p.box.maxX(), c.width + 1e-3) << c.body << ": " << p.text;
        }
        EXPECT_EQ(got, c.lines) << c.body;
        // A lone paragraph gets no space added above or below, so the height is exactly 20 for
        // each line.
        EXPECT_FLOAT_EQ(l.height, 20.0f * static_cast<float>(c.lines.size())) << c.body;
    }
}

// FixedMetrics that also counts what it is asked to measure.
struct CountingMetrics : FixedMetrics {
    std::size_t calls = 0, characters = 0;
    float width(std::string_view text, TextStyle style) override {
        ++calls;
        // This counts bytes, so a two-byte character adds 2. The test divides by word.size(), also
        // in bytes, which keeps the ratio comparable for both units.
        characters += text.size();
        return FixedMetrics::width(text, style);
    }
};

TEST(DocumentLayout, CuttingALongWordMeasuresInProportionToItsLength) {
    // Lines of 25 characters; the word is cut into full lines and its rest, characters whole.
    constexpr float kWidth = 250;
    for (const std::string& unit : {std::string("a"), std::string("\xC3\xA9")}) {
        double perCharacterAtFirst = 0;
        // The longest two-byte word takes 200,000 bytes and still fits the page size bound. A
        // longer one could be refused before it is laid out.
        for (std::size_t length : {1000u, 10000u, 100000u}) {
            std::string word = repeat(unit, static_cast<int>(length));
            std::string error;
            auto doc = parseDocument(page("<p>" + word + "</p>"), "t", error);
            ASSERT_TRUE(doc) << error;
            CountingMetrics m;
            DocumentLayout l = layoutDocument(*doc, kWidth, m);

            std::string joined;
            for (std::size_t i = 0; i < l.pieces.size(); ++i) {
                joined += l.pieces[i].text;
                if (i + 1 < l.pieces.size()) {
                    EXPECT_EQ(l.pieces[i].text, repeat(unit, 25)) << length << ": line " << i;
                }
            }
            EXPECT_EQ(joined, word) << length;
            // Rounds up to whole lines of 25: 1000 characters give 40 pieces.
            ASSERT_EQ(l.pieces.size(), (length + 24) / 25) << length;

            // Whatever the length, each character costs the same few measured characters.
            double perCharacter = static_cast<double>(m.characters) / static_cast<double>(word.size());
            EXPECT_LT(m.calls, length) << length;
            EXPECT_LT(perCharacter, 12) << length;
            if (perCharacterAtFirst == 0) perCharacterAtFirst = perCharacter;
            // Guards against measuring the whole rest of the word for each line. That would cost
            // about 20 measured characters for each one at length 1000 and about 200 at 10,000,
            // whereas a proportional cut stays near the figure of the first length. The first
            // length is compared with itself and sets the base for its unit.
            EXPECT_LT(perCharacter, perCharacterAtFirst * 1.2) << length;
        }
    }
}

TEST(DocumentLayout, LinksAreTheirOwnPiecesAndListItemsSitBehindTheirMarker) {
    DocumentLayout l = layOut(R"(<h1>Hi</h1><ul><li>see <a href="https://a.example/">this page</a></li></ul>)", 400);
    ASSERT_EQ(l.pieces.size(), 4u);
    EXPECT_EQ(l.pieces[0].style, TextStyle::Heading1);
    EXPECT_EQ(l.pieces[1].text, "\xE2\x80\xA2");
    EXPECT_EQ(l.pieces[2].text, "see");
    EXPECT_EQ(l.pieces[3].text, "this page");
    EXPECT_EQ(l.pieces[3].style, TextStyle::Link);
    EXPECT_EQ(l.links.at(l.pieces[3].link), "https://a.example/");
    EXPECT_GT(l.pieces[2].box.minX(), l.pieces[1].box.maxX()) << "the text starts after the marker";
    EXPECT_GT(l.pieces[3].box.minX(), l.pieces[2].box.maxX()) << "a space between the pieces";
    EXPECT_GT(l.pieces[1].box.minY(), l.pieces[0].box.maxY()) << "the item is below the heading";
}

// "wo" and "rd" touch and share an address, so they merge into one piece. "s" touches them too but
// leads elsewhere and stays apart. Text with an empty address still needs a link number that at()
// can look up, and the entry there must be the empty string.
TEST(DocumentLayout, LinksToTheSameAddressJoinAsOneAndOthersStayApart) {
    DocumentLayout l = layOut(R"(<p><a href="https://a.example/">wo</a><a href="https://a.example/">rd</a>)"
                              R"(<a href="https://b.example/">s</a> <a href="">plain</a></p>)",
                              400);
    std::vector<std::pair<std::string, std::string>> got;
    for (const PlacedText& p : l.pieces) got.push_back({p.text, l.links.at(p.link)});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"word", "https://a.example/"}, {"s", "https://b.example/"}, {"plain", ""}}));
    EXPECT_EQ(l.pieces.back().style, TextStyle::Body) << "an empty address leads nowhere";
}

}  // namespace
