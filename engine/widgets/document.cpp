/*
 * Turns XHTML text into a flat list of blocks, then into positioned pieces of text. parseDocument
 * has pugixml build a tree, collectBlocks walks it, and collectInline copies out each block's
 * text, so the result outlives the tree. layoutDocument splits the runs of a block into words and
 * feeds them to a LineBuilder, which appends to the one shared layout and moves the caller's y
 * down line by line. Sizes come from the given TextMetrics, so no font is opened here.
 */
#include "engine/widgets/document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace cove {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool named(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// Returns 0 for anything but a heading, so callers can use the result as a condition: "h2" gives
// 2, "hr" and "h7" give 0. Each test stops at the terminator, so a short name is not read past its
// end.
int headingLevel(const pugi::xml_node& n) {
    const char* s = n.name();
    if (s[0] == 'h' && s[1] >= '1' && s[1] <= '6' && s[2] == '\0') return s[1] - '0';
    return 0;
}

bool isSilent(const pugi::xml_node& n) { return named(n, "script") || named(n, "style") || named(n, "head"); }

bool isContainer(const pugi::xml_node& n) {
    for (const char* c : {"div", "section", "article", "header", "footer", "main", "nav", "aside", "blockquote"})
        if (named(n, c)) return true;
    return false;
}

// Elements that end the paragraph being gathered in collectBlocks. Any other element counts as
// inline and its text flows on. A name added here without a branch of its own in collectBlocks is
// treated as a container.
bool isBlock(const pugi::xml_node& n) {
    return headingLevel(n) > 0 || named(n, "p") || named(n, "ul") || named(n, "ol") || named(n, "li") ||
           named(n, "hr") || isContainer(n) || isSilent(n);
}

// Appends the text below `node` in reading order, handing `link` down the recursion so that bold
// text inside an <a> still leads somewhere. Block elements nested here add their text to the same
// runs.
void collectInline(const pugi::xml_node& node, const std::string& link, std::vector<TextRun>& runs) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            runs.push_back({c.value(), link});
        } else if (c.type() == pugi::node_element) {
            if (isSilent(c)) continue;
            if (named(c, "br")) {
                // The link stays empty even inside an <a>, because wordsOf takes "\n" as a break
                // only in a run without a link.
                runs.push_back({"\n", ""});
            } else if (named(c, "a") && c.attribute("href")) {
                collectInline(c, c.attribute("href").value(), runs);
            } else {
                collectInline(c, link, runs);
            }
        }
    }
}

bool hasText(const std::vector<TextRun>& runs) {
    for (const TextRun& r : runs)
        if (r.text != "\n" && std::any_of(r.text.begin(), r.text.end(), [](char c) { return !isSpace(c); }))
            return true;
    return false;
}

// Blocks holding nothing but white space and breaks are dropped here, so the indentation between
// tags makes no empty paragraphs and a block that reaches layout has at least one word.
void addBlock(std::vector<DocumentBlock>& out, DocumentBlock b) {
    if (hasText(b.runs)) out.push_back(std::move(b));
}

void collectBlocks(const pugi::xml_node& parent, std::vector<DocumentBlock>& out) {
    DocumentBlock loose;  // inline content met between blocks becomes a paragraph of its own
    auto flushLoose = [&] {
        addBlock(out, std::move(loose));
        // A moved-from block has unspecified contents, so a fresh one is needed before more inline
        // text is gathered.
        loose = DocumentBlock{};
    };
    for (pugi::xml_node c : parent.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            loose.runs.push_back({c.value(), ""});
            continue;
        }
        if (c.type() != pugi::node_element) continue;
        if (!isBlock(c)) {
            if (named(c, "br")) loose.runs.push_back({"\n", ""});
            else if (named(c, "a") && c.attribute("href")) collectInline(c, c.attribute("href").value(), loose.runs);
            else collectInline(c, "", loose.runs);
            continue;
        }
        // Earlier loose text must go out first to keep reading order: "a<p>b</p>c" gives the
        // paragraphs a, b and c.
        flushLoose();
        if (isSilent(c) || named(c, "hr")) continue;
        if (int level = headingLevel(c)) {
            DocumentBlock b;
            b.kind = DocumentBlock::Kind::Heading;
            b.level = level;
            collectInline(c, "", b.runs);
            addBlock(out, std::move(b));
        } else if (named(c, "p")) {
            DocumentBlock b;
            collectInline(c, "", b.runs);
            addBlock(out, std::move(b));
        } else if (named(c, "ul") || named(c, "ol")) {
            bool numbered = named(c, "ol");
            int n = 0;
            // Only direct li children are read; white space and other nodes between them are
            // skipped. Each list counts from 1 with its own n.
            for (pugi::xml_node li : c.children("li")) {
                DocumentBlock b;
                b.kind = DocumentBlock::Kind::ListItem;
                b.marker = numbered ? std::to_string(++n) + "." : "\xE2\x80\xA2";
                collectInline(li, "", b.runs);
                addBlock(out, std::move(b));
            }
        } else if (named(c, "li")) {
            DocumentBlock b;
            b.kind = DocumentBlock::Kind::ListItem;
            b.marker = "\xE2\x80\xA2";
            collectInline(c, "", b.runs);
            addBlock(out, std::move(b));
        } else {
            // The nested call has its own loose paragraph and flushes it before returning, so text
            // inside a div does not merge with text around it.
            collectBlocks(c, out);
        }
    }
    flushLoose();
}

int lineOf(std::string_view text, std::ptrdiff_t offset) {
    offset = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// ---- layout ----

struct Word {
    std::string text;
    std::string link;
    bool spaceBefore = false;
    bool breakBefore = false;
};

// The pending flags outlive a run, so a space at the end of one run still separates it from the
// next, and a stretch of white space collapses to one flag.
std::vector<Word> wordsOf(const std::vector<TextRun>& runs) {
    std::vector<Word> words;
    bool pendingSpace = false, pendingBreak = false;
    for (const TextRun& run : runs) {
        if (run.text == "\n" && run.link.empty()) {
            pendingBreak = true;
            pendingSpace = false;
            continue;
        }
        std::size_t i = 0;
        const std::string& s = run.text;
        while (i < s.size()) {
            if (isSpace(s[i])) {
                pendingSpace = true;
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < s.size() && !isSpace(s[j])) ++j;
            // Runs with different links cannot share a word, as a word has one link. "(" followed
            // by a linked "x" gives two words with no space between them, and a line may wrap
            // there.
            bool joins = !words.empty() && !pendingSpace && !pendingBreak && words.back().link == run.link;
            if (joins) {
                words.back().text += s.substr(i, j - i);  // "word<b>s</b>" stays one word
            } else {
                words.push_back({s.substr(i, j - i), run.link, pendingSpace && !words.empty(), pendingBreak});
            }
            pendingSpace = pendingBreak = false;
            i = j;
        }
    }
    return words;
}

// Length of the longest prefix of `s` that fits in `room`, at a character boundary; at least one character.
std::size_t fittingPrefix(const std::string& s, float room, TextStyle style, TextMetrics& m) {
    std::size_t best = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Skips UTF-8 continuation bytes (10xxxxxx), so a character of several bytes is never cut
        // in half.
        std::size_t next = i + 1;
        while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
        // The first character is accepted unmeasured, so the caller's cutting loop gets shorter
        // text on each pass.
        if (best > 0 && m.width(std::string_view(s).substr(0, next), style) > room) break;
        best = next;
        i = next;
    }
    return best;
}

// Places the words of one block between left and right. y_ is the caller's running position and
// moves only when a line closes, so finish() must follow the last word.
class LineBuilder {
public:
    LineBuilder(DocumentLayout& out, TextMetrics& m, float left, float right, float& y)
        : out_(out), m_(m), left_(left), right_(right), y_(y) {}

    void add(Word w, TextStyle base) {
        TextStyle style = w.link.empty() ? base : TextStyle::Link;
        if (w.breakBefore) newLine();
        float space = (w.spaceBefore && x_ > left_) ? m_.width(" ", style) : 0;
        float width = m_.width(w.text, style);
        // With right 100, x at 70, a space of 5 and a word of 30, the end would be 105, so the
        // word wraps and its space is dropped.
        if (x_ > left_ && x_ + space + width > right_) {
            newLine();
            space = 0;
        }
        // A word wider than a whole line is cut into line-wide pieces.
        while (width > right_ - x_ && !w.text.empty()) {
            // The wrap above means cutting begins at the start of a line. At 10 per character, 25
            // characters on a line of 100 become pieces of 10 and 10, and the last 5 are placed
            // after the loop.
            std::size_t n = fittingPrefix(w.text, right_ - x_, style, m_);
            // One character wider than the line cannot be cut further; it is placed below and
            // sticks out.
            if (n >= w.text.size()) break;
            place(w.text.substr(0, n), style, w.link, 0);
            w.text.erase(0, n);
            newLine();
            width = m_.width(w.text, style);
        }
        place(w.text, style, w.link, space);
    }

    void finish() {
        if (open_) y_ += lineHeight_;
        open_ = false;
    }

private:
    void place(const std::string& text, TextStyle style, const std::string& link, float space) {
        if (!open_) {
            open_ = true;
            lineHeight_ = 0;
            // Marks where this line's pieces begin, so neither merging nor the height update below
            // reaches earlier lines or a list marker.
            pieceStart_ = out_.pieces.size();
        }
        lineHeight_ = std::max(lineHeight_, m_.lineHeight(style));
        PlacedText* last = out_.pieces.size() > pieceStart_ ? &out_.pieces.back() : nullptr;
        if (last && last->style == style && last->link == link) {
            // Same look as the piece before: grow it, measuring the whole text again.
            if (space > 0) last->text += ' ';
            last->text += text;
            last->box.size.width = m_.width(last->text, style);
            x_ = last->box.maxX();
        } else {
            x_ += space;
            float w = m_.width(text, style);
            out_.pieces.push_back({text, style, link, Rect(x_, y_, w, m_.lineHeight(style))});
            x_ += w;
        }
        // Gives the whole line the height of its tallest style so far: 20 followed by 24 makes
        // both boxes 24.
        for (std::size_t i = pieceStart_; i < out_.pieces.size(); ++i) out_.pieces[i].box.size.height = lineHeight_;
    }

    void newLine() {
        // Without an open line y stays put, so a break before a block's first word adds no blank
        // line.
        if (open_) y_ += lineHeight_;
        open_ = false;
        x_ = left_;
    }

    DocumentLayout& out_;
    TextMetrics& m_;
    float left_, right_;
    float& y_;
    // Relies on left_ being declared, and so initialised, before x_.
    float x_ = left_;
    float lineHeight_ = 0;
    std::size_t pieceStart_ = 0;
    bool open_ = false;
};

}  // namespace

std::optional<Document> parseDocument(std::string_view xhtml, const std::string& source, std::string& error) {
    pugi::xml_document xml;
    // parse_ws_pcdata keeps text nodes made only of white space, which the default drops; without
    // it "<b>a</b> <b>c</b>" would read as "ac".
    pugi::xml_parse_result r =
        xml.load_buffer(xhtml.data(), xhtml.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!r) {
        error = source + ": not well-formed XHTML at line " + std::to_string(lineOf(xhtml, r.offset)) + ": " +
                r.description();
        return std::nullopt;
    }
    pugi::xml_node html = xml.document_element();
    if (!named(html, "html")) {
        error = source + ": the root element is <" + std::string(html.name()) + ">, not <html>";
        return std::nullopt;
    }
    pugi::xml_node body = html.child("body");
    if (!body) {
        error = source + ": no <body> in <html>";
        return std::nullopt;
    }
    Document doc;
    // pugixml passes null nodes along the chain, so a missing head or title gives an empty string.
    doc.title = html.child("head").child("title").text().get();
    collectBlocks(body, doc.blocks);
    return doc;
}

DocumentLayout layoutDocument(const Document& doc, float width, TextMetrics& metrics) {
    DocumentLayout out;
    float y = 0;
    const float body = metrics.lineHeight(TextStyle::Body);
    // With a body line of 20 the indent is 32, or a quarter of the width if that is less: 25 for a
    // width of 100.
    const float indent = std::min(body * 1.6f, width / 4);
    bool first = true;
    for (const DocumentBlock& b : doc.blocks) {
        TextStyle style = TextStyle::Body;
        if (b.kind == DocumentBlock::Kind::Heading) style = b.level == 1 ? TextStyle::Heading1 : TextStyle::Heading2;
        if (!first) y += b.kind == DocumentBlock::Kind::Heading ? body * 0.8f : body * 0.4f;
        first = false;
        float left = 0;
        if (b.kind == DocumentBlock::Kind::ListItem) {
            left = indent;
            float mw = metrics.width(b.marker, style);
            // The marker ends a little before the text: indent 32, marker 10 and body 20 put it at
            // x 16. A marker too wide for the indent starts at 0.
            out.pieces.push_back({b.marker, style, "", Rect(std::max(0.0f, left - mw - body * 0.3f), y, mw, body)});
        }
        // Keeps the right edge at least 1 beyond the left, however narrow the width.
        LineBuilder lines(out, metrics, left, std::max(width, left + 1), y);
        for (Word& w : wordsOf(b.runs)) lines.add(std::move(w), style);
        lines.finish();
    }
    out.height = y;
    return out;
}

}  // namespace cove
