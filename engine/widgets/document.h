#pragma once
// Small XHTML documents for the document view: read into headings, paragraphs and list
// items of text runs (some of them links), then laid out with word wrap for a given width.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace cove {

/// Names a link's address in its document's table of links (Document::links,
/// DocumentLayout::links). Every address is kept there once, however many pieces of text the
/// link holds: a page may wrap thousands of them in one long address.
using LinkIndex = std::uint32_t;
/// The index of plain text; its address is the empty one.
inline constexpr LinkIndex kNoLink = 0;

/// A stretch of text inside a block; `link` names the address it leads to, kNoLink for plain
/// text. A run of exactly "\n" is a forced line break.
struct TextRun {
    std::string text;
    LinkIndex link = kNoLink;
};

/// One block of a document, in reading order.
struct DocumentBlock {
    enum class Kind { Heading, Paragraph, ListItem };
    Kind kind = Kind::Paragraph;
    /// 1..6 for headings; unused otherwise.
    int level = 0;
    /// The marker of a list item: "•" in a bulleted list, "3." in a numbered one.
    std::string marker;
    std::vector<TextRun> runs;
};

/// A document's readable content.
struct Document {
    std::string title;
    std::vector<DocumentBlock> blocks;
    /// The addresses of the links, each once (the same address in two links is one entry);
    /// a run's `link` indexes it. Entry kNoLink is the empty address.
    std::vector<std::string> links{std::string()};
    /// One line naming the source when some of the page was simplified to be read (elements
    /// nested deeper than kMaxDocumentDepth); empty when it was read as written.
    std::string note;
};

/// The largest page read, in bytes: a privacy notice is a few KiB; a larger page is refused.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 10;
/// Elements are walked this many levels below <body>; whatever lies deeper is read as plain
/// text of the deepest walked element holding it (its links and line breaks kept).
inline constexpr int kMaxDocumentDepth = 256;

/// Reads XHTML (an <html> root with a <body>): h1..h6, p, ul/ol with li, a href, br; other
/// elements give their text (div, section, span, b, em, ...), while head, script and style
/// give none. White space collapses as in a browser. Nothing on failure, with `error` set to
/// one line naming `source` and the problem (with its line number when the XML is broken,
/// its size when it is larger than kMaxDocumentBytes).
std::optional<Document> parseDocument(std::string_view xhtml, const std::string& source, std::string& error);

/// How a piece of text is drawn.
enum class TextStyle { Body, Link, Heading1, Heading2 };

/// Text sizes, as the layout needs them; the document view answers with its fonts.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    /// Width of `text` on one line in `style`.
    virtual float width(std::string_view text, TextStyle style) = 0;
    /// Height of one line of `style`.
    virtual float lineHeight(TextStyle style) = 0;
};

/// A piece of one line: words of one style (and link) placed together.
struct PlacedText {
    std::string text;
    TextStyle style = TextStyle::Body;
    /// The link it belongs to, in DocumentLayout::links; kNoLink for plain text.
    LinkIndex link = kNoLink;
    /// Its box, with y growing downwards from the top of the laid-out document.
    Rect box;
};

/// A document laid out for one width.
struct DocumentLayout {
    /// In reading order; their tops never decrease from one to the next.
    std::vector<PlacedText> pieces;
    /// The addresses the pieces' links lead to, as in the document laid out.
    std::vector<std::string> links{std::string()};
    /// From the top of the first line to the bottom of the last.
    float height = 0;
};

/// Lays `doc` out in lines no wider than `width`: greedy word wrap, a word wider than a whole
/// line is split between characters, list items are indented behind their marker.
DocumentLayout layoutDocument(const Document& doc, float width, TextMetrics& metrics);

}  // namespace cove
