#include "engine/widgets/document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>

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

const char* hrefOf(const pugi::xml_node& n) {
    return named(n, "a") && n.attribute("href") ? n.attribute("href").value() : nullptr;
}

// Walks <body> into blocks. `level` is how far below <body> the children being read lie; an
// element deeper than kMaxDocumentDepth is not walked into but flattened, so a page nested
// thousands deep costs a bounded stack. Links' addresses go into `links` once each; runs carry
// their index.
class BlockReader {
public:
    BlockReader(std::vector<DocumentBlock>& out, std::vector<std::string>& links) : out_(out), links_(links) {}

    void blocks(const pugi::xml_node& parent, int level) {
        DocumentBlock loose;  // inline content met between blocks becomes a paragraph of its own
        auto flushLoose = [&] {
            addBlock(out_, std::move(loose));
            loose = DocumentBlock{};
        };
        for (pugi::xml_node c : parent.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                loose.runs.push_back({c.value(), kNoLink});
                continue;
            }
            if (c.type() != pugi::node_element) continue;
            if (level > kMaxDocumentDepth) {
                flatten(c, kNoLink, loose.runs);
                continue;
            }
            if (!isBlock(c)) {
                if (named(c, "br"))
                    loose.runs.push_back({"\n", kNoLink});
                else if (const char* href = hrefOf(c))
                    runsOf(c, linkOf(href), loose.runs, level + 1);
                else
                    runsOf(c, kNoLink, loose.runs, level + 1);
                continue;
            }
            if ((named(c, "ul") || named(c, "ol")) && level + 1 > kMaxDocumentDepth) {
                flatten(c, kNoLink, loose.runs);  // its items would lie past the walk
                continue;
            }
            flushLoose();
            if (isSilent(c) || named(c, "hr")) continue;
            if (int headLevel = headingLevel(c)) {
                DocumentBlock b;
                b.kind = DocumentBlock::Kind::Heading;
                b.level = headLevel;
                runsOf(c, kNoLink, b.runs, level + 1);
                addBlock(out_, std::move(b));
            } else if (named(c, "p")) {
                DocumentBlock b;
                runsOf(c, kNoLink, b.runs, level + 1);
                addBlock(out_, std::move(b));
            } else if (named(c, "ul") || named(c, "ol")) {
                bool numbered = named(c, "ol");
                int n = 0;
                for (pugi::xml_node li : c.children("li")) {
                    DocumentBlock b;
                    b.kind = DocumentBlock::Kind::ListItem;
                    b.marker = numbered ? std::to_string(++n) + "." : "\xE2\x80\xA2";
                    runsOf(li, kNoLink, b.runs, level + 2);
                    addBlock(out_, std::move(b));
                }
            } else if (named(c, "li")) {
                DocumentBlock b;
                b.kind = DocumentBlock::Kind::ListItem;
                b.marker = "\xE2\x80\xA2";
                runsOf(c, kNoLink, b.runs, level + 1);
                addBlock(out_, std::move(b));
            } else {
                blocks(c, level + 1);
            }
        }
        flushLoose();
    }

    // How many elements were read flat.
    std::size_t flattened() const { return flattened_; }

private:
    // The index of the address `href`, entered the first time it is met. An empty address
    // leads nowhere: its text is plain.
    LinkIndex linkOf(const char* href) {
        std::string_view address(href);
        if (address.empty()) return kNoLink;
        // A page of at most kMaxDocumentBytes holds far fewer links than a LinkIndex counts.
        auto [at, added] = known_.try_emplace(address, static_cast<LinkIndex>(links_.size()));
        if (added) links_.emplace_back(address);
        return at->second;
    }

    void runsOf(const pugi::xml_node& node, LinkIndex link, std::vector<TextRun>& runs, int level) {
        for (pugi::xml_node c : node.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                runs.push_back({c.value(), link});
            } else if (c.type() == pugi::node_element) {
                if (level > kMaxDocumentDepth) {
                    flatten(c, link, runs);
                } else if (isSilent(c)) {
                    continue;
                } else if (named(c, "br")) {
                    runs.push_back({"\n", kNoLink});
                } else if (const char* href = hrefOf(c)) {
                    runsOf(c, linkOf(href), runs, level + 1);
                } else {
                    runsOf(c, link, runs, level + 1);
                }
            }
        }
    }

    // The text of `top` and everything in it as runs, walked without recursion: line breaks
    // and links are kept, silent elements give nothing, and a block's edges become spaces so
    // that its words stay apart from those around it.
    void flatten(const pugi::xml_node& top, LinkIndex link, std::vector<TextRun>& runs) {
        ++flattened_;
        std::vector<LinkIndex> links{link};  // the link in force, one entry per open <a href>
        auto enter = [&](const pugi::xml_node& n) {
            // Returns whether to go into n's children.
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                runs.push_back({n.value(), links.back()});
                return false;
            }
            if (n.type() != pugi::node_element || isSilent(n)) return false;
            if (named(n, "br")) {
                runs.push_back({"\n", kNoLink});
                return false;
            }
            if (isBlock(n)) runs.push_back({" ", links.back()});
            if (const char* href = hrefOf(n)) links.push_back(linkOf(href));
            return true;
        };
        auto leave = [&](const pugi::xml_node& n) {
            if (hrefOf(n)) links.pop_back();
            if (isBlock(n)) runs.push_back({" ", links.back()});
        };
        // Pre-order, each entered element left once its children are done.
        pugi::xml_node n = top;
        if (!enter(n)) return;
        for (;;) {
            pugi::xml_node child = n.first_child();
            while (child && !enter(child)) child = child.next_sibling();
            if (child) {
                n = child;
                continue;
            }
            for (;;) {
                leave(n);
                if (n == top) return;
                pugi::xml_node sibling = n.next_sibling();
                while (sibling && !enter(sibling)) sibling = sibling.next_sibling();
                if (sibling) {
                    n = sibling;
                    break;
                }
                n = n.parent();
            }
        }
    }

    std::vector<DocumentBlock>& out_;
    std::vector<std::string>& links_;
    // The addresses entered so far, viewed in the XML's own text, which outlives the reader.
    std::unordered_map<std::string_view, LinkIndex> known_;
    std::size_t flattened_ = 0;
};

int lineOf(std::string_view text, std::ptrdiff_t offset) {
    offset = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// ---- layout ----

struct Word {
    std::string text;
    LinkIndex link = kNoLink;
    bool spaceBefore = false;
    bool breakBefore = false;
};

std::vector<Word> wordsOf(const std::vector<TextRun>& runs) {
    std::vector<Word> words;
    bool pendingSpace = false, pendingBreak = false;
    for (const TextRun& run : runs) {
        if (run.text == "\n" && run.link == kNoLink) {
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

// Length of the longest prefix of `s` that fits in `room`, at a character boundary; at least
// one character. Prefixes of 2, 4, 8, ... characters are measured until one is too wide, then
// the gap is halved: about 2 log k measurements of at most 2k characters for a line of k,
// whatever the length of `s`, so cutting a long word into lines costs time in proportion to it.
// `ends` is scratch space.
std::size_t fittingPrefix(std::string_view s, float room, TextStyle style, TextMetrics& m,
                          std::vector<std::size_t>& ends) {
    // ends[i]: the byte length of the first i + 1 characters, as far as the probes have read.
    ends.clear();
    auto endOf = [&](std::size_t chars) {
        while (ends.size() < chars) {
            std::size_t i = ends.empty() ? 0 : ends.back();
            if (i >= s.size()) return std::string_view::npos;
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
            ends.push_back(i);
        }
        return ends[chars - 1];
    };
    auto fits = [&](std::size_t chars) { return m.width(s.substr(0, ends[chars - 1]), style) <= room; };
    if (s.empty()) return 0;
    endOf(1);
    std::size_t good = 1, bad = 0;  // characters known to fit; known not to (0: none yet)
    for (std::size_t probe = 2; bad == 0; probe *= 2) {
        if (endOf(probe) == std::string_view::npos) {
            std::size_t all = ends.size();
            if (all == good || fits(all)) return s.size();
            bad = all;
        } else if (fits(probe)) {
            good = probe;
        } else {
            bad = probe;
        }
    }
    while (bad - good > 1) {
        std::size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return ends[good - 1];
}

class LineBuilder {
public:
    LineBuilder(DocumentLayout& out, TextMetrics& m, float left, float right, float& y)
        : out_(out), m_(m), left_(left), right_(right), y_(y) {}

    void add(Word w, TextStyle base) {
        TextStyle style = w.link == kNoLink ? base : TextStyle::Link;
        if (w.breakBefore) newLine();
        float space = (w.spaceBefore && x_ > left_) ? m_.width(" ", style) : 0;
        float width = m_.width(w.text, style);
        if (x_ > left_ && x_ + space + width > right_) {
            newLine();
            space = 0;
        }
        if (width <= right_ - x_) {
            place(w.text, style, w.link, space);
            return;
        }
        // A word wider than a whole line is cut into line-wide pieces; the rest is never
        // measured whole, only the prefixes that may fit on the line.
        std::string_view rest = w.text;
        for (;;) {
            std::size_t n = fittingPrefix(rest, right_ - x_, style, m_, ends_);
            if (n >= rest.size()) break;
            place(std::string(rest.substr(0, n)), style, w.link, 0);
            rest.remove_prefix(n);
            newLine();
        }
        place(std::string(rest), style, w.link, space);
    }

    void finish() {
        if (open_) y_ += lineHeight_;
        open_ = false;
    }

private:
    void place(const std::string& text, TextStyle style, LinkIndex link, float space) {
        if (!open_) {
            open_ = true;
            lineHeight_ = 0;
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
    float x_ = left_;
    float lineHeight_ = 0;
    std::size_t pieceStart_ = 0;
    bool open_ = false;
    std::vector<std::size_t> ends_;
};

}  // namespace

std::optional<Document> parseDocument(std::string_view xhtml, const std::string& source, std::string& error) {
    if (xhtml.size() > kMaxDocumentBytes) {
        error = source + ": " + std::to_string(xhtml.size()) + " bytes, more than the " +
                std::to_string(kMaxDocumentBytes) + " a page may have";
        return std::nullopt;
    }
    pugi::xml_document xml;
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
    doc.title = html.child("head").child("title").text().get();
    BlockReader reader(doc.blocks, doc.links);
    reader.blocks(body, 1);
    if (reader.flattened() > 0)
        doc.note = source + ": nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels; " +
                   std::to_string(reader.flattened()) + " deeper part(s) read as plain text";
    return doc;
}

DocumentLayout layoutDocument(const Document& doc, float width, TextMetrics& metrics) {
    DocumentLayout out;
    out.links = doc.links;
    float y = 0;
    const float body = metrics.lineHeight(TextStyle::Body);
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
            out.pieces.push_back(
                {b.marker, style, kNoLink, Rect(std::max(0.0f, left - mw - body * 0.3f), y, mw, body)});
        }
        LineBuilder lines(out, metrics, left, std::max(width, left + 1), y);
        for (Word& w : wordsOf(b.runs)) lines.add(std::move(w), style);
        lines.finish();
    }
    out.height = y;
    return out;
}

}  // namespace cove
