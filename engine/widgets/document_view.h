#pragma once
// The embedded web view of the desktop build: a small document view that lays out an XHTML
// page's text with word wrap in its box, draws it as text pictures through the normal sprite
// path (so every renderer and headless runs show the same), clips it to the box, scrolls it
// by dragging and opens its links through the platform's address check.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/widgets/document.h"

namespace cove {

/// Look of a document view; start from the defaults and override field by field.
struct DocumentViewDef {
    /// The box the page is shown and clipped in (the node's content size).
    Size box{540, 638};
    /// Space between the box's edges and the text.
    float margin = 18;
    /// Text sizes in points (one point a design unit).
    int bodySize = 20;
    int heading1Size = 30;
    int heading2Size = 24;
    Color3 bodyColor{60, 52, 70};
    Color3 headingColor{176, 60, 120};
    Color3 linkColor{40, 90, 200};
};

/// Fonts are looked for in this order; the first file that opens is used. A bold face is taken
/// from the same folders, else the regular one is drawn bold.
inline const std::vector<std::string> kDefaultFontFiles = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",  // Debian, Ubuntu: fonts-dejavu-core
    "/usr/share/fonts/TTF/DejaVuSans.ttf",              // Arch
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",           // Fedora
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};

/// A page of text in a box. Without a font it lays out nothing and says so once in the log.
class DocumentView : public Node {
public:
    /// Receives a fetched page: whether it arrived and its body (or why not).
    using PageDone = std::function<void(bool ok, const std::string& bodyOrWhy)>;
    /// Fetches a page in the background and calls `done` later on the main loop.
    using PageSource = std::function<void(const std::string& address, PageDone done)>;

    /// Makes an empty view; its anchor is its centre.
    static DocumentView* create(const DocumentViewDef& def = {});
    const char* typeName() const override { return "DocumentView"; }

    /// Shows the XHTML `xhtml` (`source` names it in log lines) from its top. A malformed one
    /// logs one line and leaves the view empty; returns whether it was shown.
    bool showDocument(std::string_view xhtml, const std::string& source);
    /// Asks the installed page source for `address`; when the page arrives and reads as XHTML it
    /// replaces what is shown (a malformed one empties the view), when it fails the view keeps
    /// what it shows. An empty address asks for nothing.
    void loadAddress(const std::string& address);
    /// The address given last.
    const std::string& address() const { return address_; }
    /// Kept for the page's own scaling; the text is always wrapped to the box.
    void setScalesPageToFit(bool on) { scalesToFit_ = on; }
    bool scalesPageToFit() const { return scalesToFit_; }

    /// The page as laid out (empty when nothing is shown).
    const DocumentLayout& pageLayout() const { return layout_; }
    /// Whether text is shown.
    bool hasText() const { return !layout_.pieces.empty(); }
    /// How far the page is scrolled down, 0..maxScroll().
    float scrollOffset() const { return scroll_; }
    /// Scrolls to `offset`, kept within 0..maxScroll().
    void setScrollOffset(float offset);
    /// The furthest the page scrolls: its height beyond the box, or 0.
    float maxScroll() const;
    /// The pictures of the pieces on or near the box (within half a box's height of it), in
    /// layout order from piece firstPieceWithSprite(); those outside the box are hidden. Pieces
    /// further away have no picture until scrolling brings them near.
    const std::vector<Sprite*>& pieceSprites() const { return sprites_; }
    /// The index in pageLayout().pieces of pieceSprites().front().
    std::size_t firstPieceWithSprite() const { return first_; }
    /// The picture of piece `piece`, or null while it is far from the box.
    Sprite* spriteOfPiece(std::size_t piece) const;
    /// How many text pictures this view has drawn since it was made (each piece once per
    /// coming near the box).
    std::size_t picturesMade() const { return picturesMade_; }
    /// Bytes of the text pictures held now.
    std::size_t pictureBytes() const { return pictureBytes_; }
    /// Opens `address` through the installed opener (which applies the address check).
    bool openLink(const std::string& address) const;

    /// The opener used by every view (the host installs it).
    static void setOpener(std::function<bool(const std::string&)> opener);
    /// The page source used by every view (the host installs it; none: addresses are ignored).
    static void setPageSource(PageSource source);
    /// Replaces the list of font files tried (kDefaultFontFiles by default); fonts already
    /// opened are closed, so views made later use the new list.
    static void setFontFiles(std::vector<std::string> files);

    void onEntered() override;
    void onLeft() override;

private:
    void clearPage();
    void placeSprites();
    Sprite* makeSprite(const PlacedText& piece);
    void dropSprite(Sprite* s);
    const PlacedText* linkAt(Vec2 local) const;

    DocumentViewDef def_;
    std::string address_;
    bool scalesToFit_ = false;
    DocumentLayout layout_;
    std::vector<Sprite*> sprites_;  // children of this node, for pieces first_ .. first_ + size - 1
    std::size_t first_ = 0;
    float tallestPiece_ = 0;
    std::size_t picturesMade_ = 0;
    std::size_t pictureBytes_ = 0;
    float scroll_ = 0;
    float dragMoved_ = 0;
    Vec2 lastTouch_;
    Ptr<TouchHandler> handler_;
};

}  // namespace cove
