/*
 * Shows a page as a scrolling column of text pictures: showDocument() parses and lays out the text
 * once, then placeSprites() keeps pictures just for the pieces near the box, making, dropping,
 * clipping and moving them as the scroll offset changes. Measuring and drawing go through the same
 * cached fonts, so the widths used for wrapping belong to the faces that are drawn. Layout boxes
 * are in page coordinates with y growing downwards while nodes have y growing upwards;
 * placeSprites() and linkAt() convert between the two. The fonts, the link opener and the page
 * source are shared by all views. A touch drags the page or, when it hardly travels, opens the
 * link under it.
 */
#include "engine/widgets/document_view.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/texture_cache.h"
#include "engine/widgets/widget_touch_impl.h"

namespace cove {
namespace {

constexpr const char* kTag = "document";
// A touch that travels less than this is a tap (it may open a link), not a drag.
constexpr float kTapSlop = 12;

// The fonts every view shares, opened once per face and size.
class FontShelf {
public:
    ~FontShelf() { closeAll(); }

    // Closes the fonts that get() handed out earlier, so callers must not hold on to one;
    // FontMetrics asks for its font again on each call for that reason.
    void setFiles(std::vector<std::string> files) {
        closeAll();
        files_ = std::move(files);
        searched_ = false;
        warned_ = false;
    }

    // Null (logged once) when no font can be opened.
    TTF_Font* get(bool bold, int size) {
        if (!ready()) return nullptr;
        auto key = std::make_pair(bold, size);
        if (auto it = open_.find(key); it != open_.end()) return it->second;
        const std::string& path = bold && !boldPath_.empty() ? boldPath_ : regularPath_;
        TTF_Font* f = TTF_OpenFont(path.c_str(), size);
        // Set once on the cached font, which then stays bold for later users of the same key.
        if (f && bold && boldPath_.empty()) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (!f) COVE_WARN(kTag, "cannot open the font %s at %d pt: %s", path.c_str(), size, TTF_GetError());
        // A failed open is stored as null too, so the same face and size is neither tried nor
        // logged again until setFiles() empties the map.
        open_[key] = f;
        return f;
    }

private:
    bool ready() {
        if (!searched_) search();
        return !regularPath_.empty();
    }

    void search() {
        // Set before anything can fail, so a failed search is not repeated for each piece of text;
        // setFiles() allows a new one.
        searched_ = true;
        regularPath_.clear();
        boldPath_.clear();
        if (!TTF_WasInit() && TTF_Init() != 0) {
            COVE_ERROR(kTag, "the text library does not start (%s); documents show no text", TTF_GetError());
            return;
        }
        for (const std::string& file : files_) {
            if (!opens(file)) continue;
            regularPath_ = file;
            std::filesystem::path p(file);
            // The bold face is looked for beside the regular one:
            // "/usr/share/fonts/TTF/DejaVuSans.ttf" gives
            // "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf". If it does not open, boldPath_ stays
            // empty and get() sets the bold style on the regular face.
            std::string bold = (p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string())).string();
            if (opens(bold)) boldPath_ = bold;
            return;
        }
        if (!warned_) {
            std::string tried;
            for (const std::string& f : files_) tried += (tried.empty() ? "" : ", ") + f;
            COVE_WARN(kTag, "no font found (tried %s); documents show no text",
                      tried.empty() ? "nothing" : tried.c_str());
            warned_ = true;
        }
    }

    // Opens the file for a trial, since a regular file need not be a font. The error_code overload
    // makes a path that cannot be examined count as "no" instead of throwing.
    static bool opens(const std::string& file) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return false;
        TTF_Font* f = TTF_OpenFont(file.c_str(), 12);
        if (!f) return false;
        TTF_CloseFont(f);
        return true;
    }

    void closeAll() {
        for (auto& [key, f] : open_)
            if (f) TTF_CloseFont(f);
        open_.clear();
    }

    std::vector<std::string> files_ = kDefaultFontFiles;
    std::string regularPath_, boldPath_;
    std::map<std::pair<bool, int>, TTF_Font*> open_;
    bool searched_ = false;
    bool warned_ = false;
};

FontShelf& fonts() {
    static FontShelf shelf;
    return shelf;
}

// Holds a reference to the definition, so it must not outlive the view it is made for; here it is
// made on the spot for one layout or one picture.
class FontMetrics final : public TextMetrics {
public:
    explicit FontMetrics(const DocumentViewDef& def) : def_(def) {}

    TTF_Font* font(TextStyle style) {
        switch (style) {
            case TextStyle::Heading1: return fonts().get(true, def_.heading1Size);
            case TextStyle::Heading2: return fonts().get(true, def_.heading2Size);
            case TextStyle::Body:
            case TextStyle::Link: break;
        }
        // Links are measured as plain body text; their underline and colour are added in render().
        return fonts().get(false, def_.bodySize);
    }
    bool usable() { return font(TextStyle::Body) != nullptr; }

    float width(std::string_view text, TextStyle style) override {
        TTF_Font* f = font(style);
        if (!f || text.empty()) return 0;
        int w = 0, h = 0;
        // SDL_ttf reads up to a terminating zero, which a string_view does not promise, hence the
        // copy.
        std::string s(text);
        if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
        return static_cast<float>(w);
    }
    float lineHeight(TextStyle style) override {
        TTF_Font* f = font(style);
        return f ? static_cast<float>(TTF_FontHeight(f)) : 0;
    }

    // The piece as an RGBA picture; null when there is nothing to draw.
    SDL_Surface* render(const PlacedText& piece) {
        TTF_Font* f = font(piece.style);
        if (!f || piece.text.find_first_not_of(' ') == std::string::npos) return nullptr;
        Color3 c = piece.style == TextStyle::Link   ? def_.linkColor
                   : piece.style == TextStyle::Body ? def_.bodyColor
                                                    : def_.headingColor;
        // The cached font is shared with plain body text, so the underline is put on for this one
        // call and the earlier style restored before the result is even checked.
        int before = TTF_GetFontStyle(f);
        if (piece.style == TextStyle::Link) TTF_SetFontStyle(f, before | TTF_STYLE_UNDERLINE);
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, piece.text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
        TTF_SetFontStyle(f, before);
        if (!s) return nullptr;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        return rgba;
    }

private:
    const DocumentViewDef& def_;
};

std::function<bool(const std::string&)>& opener() {
    static std::function<bool(const std::string&)> fn;
    return fn;
}

DocumentView::PageSource& pageSource() {
    static DocumentView::PageSource fn;
    return fn;
}

}  // namespace

DocumentView* DocumentView::create(const DocumentViewDef& def) {
    auto* v = createNode<DocumentView>();
    v->def_ = def;
    v->setContentSize(def.box);
    v->setAnchor({0.5f, 0.5f});
    return v;
}

// Returns the view to the state of an empty page but keeps address_, which loadAddress() still
// compares against when a fetch arrives.
void DocumentView::clearPage() {
    for (Sprite* s : sprites_) dropSprite(s);
    sprites_.clear();
    first_ = 0;
    tallestPiece_ = 0;
    layout_ = DocumentLayout{};
    scroll_ = 0;
}

bool DocumentView::showDocument(std::string_view xhtml, const std::string& source) {
    // The old page goes before the new one is parsed, so a malformed page or a missing font leaves
    // the view empty and not showing outdated text.
    clearPage();
    std::string error;
    std::optional<Document> doc = parseDocument(xhtml, source, error);
    if (!doc) {
        COVE_WARN(kTag, "%s; the view stays empty", error.c_str());
        return false;
    }
    if (!doc->note.empty()) COVE_WARN(kTag, "%s", doc->note.c_str());
    FontMetrics metrics(def_);
    if (!metrics.usable()) return false;
    // With the default box of 540 and margin of 18 the text gets 504 units. The floor of 1 keeps
    // the width positive when the margins use up the box.
    layout_ = layoutDocument(*doc, std::max(1.0f, def_.box.width - 2 * def_.margin), metrics);
    for (PlacedText& p : layout_.pieces) {
        // The layout starts at its own top left corner; shifting it by the margin puts the boxes
        // in page coordinates, and maxScroll() adds the margin twice to match.
        p.box.origin += Vec2{def_.margin, def_.margin};
        tallestPiece_ = std::max(tallestPiece_, p.box.size.height);
    }
    placeSprites();
    return true;
}

// Gives back a sprite even when the piece has no picture (spaces only, or no font), so that
// sprites_ keeps one entry for each piece in its range.
Sprite* DocumentView::makeSprite(const PlacedText& piece) {
    static unsigned serial = 0;
    Sprite* s = Sprite::create();
    s->setAnchor({0, 0});
    if (SDL_Surface* pixels = FontMetrics(def_).render(piece)) {
        Size size{static_cast<float>(pixels->w), static_cast<float>(pixels->h)};
        Ptr<Texture> t = make<Texture>("<text " + std::to_string(++serial) + ">", pixels);
        s->setMadeImage(t->name(), t.get(), size);
        ++picturesMade_;
        // Four bytes a pixel; dropSprite() must subtract the same amount or pictureBytes_ drifts.
        pictureBytes_ += static_cast<std::size_t>(t->width()) * static_cast<std::size_t>(t->height()) * 4;
    }
    addChild(s);
    return s;
}

void DocumentView::dropSprite(Sprite* s) {
    // The size is read before the removal, since the sprite may be gone after it.
    if (auto* tex = dynamic_cast<Texture*>(s->textureHandle()))
        pictureBytes_ -= static_cast<std::size_t>(tex->width()) * static_cast<std::size_t>(tex->height()) * 4;
    removeChild(s, true);
}

Sprite* DocumentView::spriteOfPiece(std::size_t piece) const {
    // The first comparison guards the subtraction, which is unsigned and would wrap for a piece
    // before first_.
    return piece >= first_ && piece - first_ < sprites_.size() ? sprites_[piece - first_] : nullptr;
}

void DocumentView::placeSprites() {
    const float boxH = def_.box.height;
    // The pieces on or within half a box of the box get pictures. Their tops never decrease
    // in layout order, so the range is found by halving, and only its pictures are made.
    const float reach = boxH / 2;
    // Pieces are ordered by their tops, not their bottoms, so the tallest height is taken off to
    // catch one that starts early and reaches into range. With a box 638 high, scroll 1000 and a
    // tallest piece of 30, tops between 651 and 1957 qualify; a piece starting at 651 ends at 681
    // at the latest, just half a box above the view.
    const float from = scroll_ - reach - tallestPiece_, to = scroll_ + boxH + reach;
    const std::vector<PlacedText>& pieces = layout_.pieces;
    auto lo =
        std::partition_point(pieces.begin(), pieces.end(), [&](const PlacedText& p) { return p.box.minY() <= from; });
    auto hi = std::partition_point(lo, pieces.end(), [&](const PlacedText& p) { return p.box.minY() < to; });
    const std::size_t first = static_cast<std::size_t>(lo - pieces.begin()), count = static_cast<std::size_t>(hi - lo);

    if (first != first_ || count != sprites_.size()) {
        // Sprites in both ranges are carried over, not drawn again. Going from pieces 10..14 to
        // 12..17, the sprites of 10 and 11 are dropped, those of 12..14 move to slots 0..2, and
        // 15..17 are made for slots 3..5.
        std::vector<Sprite*> kept(count, nullptr);
        for (std::size_t i = 0; i < sprites_.size(); ++i) {
            std::size_t piece = first_ + i;
            if (piece >= first && piece - first < count)
                kept[piece - first] = sprites_[i];
            else
                dropSprite(sprites_[i]);
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!kept[i]) kept[i] = makeSprite(pieces[first + i]);
        sprites_ = std::move(kept);
        first_ = first;
    }

    for (std::size_t i = 0; i < sprites_.size(); ++i) {
        Sprite* s = sprites_[i];
        const PlacedText& piece = pieces[first_ + i];
        auto* tex = dynamic_cast<Texture*>(s->textureHandle());
        if (!tex) {
            s->setVisible(false);
            continue;
        }
        const float texH = static_cast<float>(tex->height()), texW = static_cast<float>(tex->width());
        // The picture's rows, top first, against the box in page coordinates (y down).
        float top = piece.box.minY() - scroll_, bottom = top + texH;
        float visTop = std::max(top, 0.0f), visBottom = std::min(bottom, boxH);
        if (visBottom <= visTop) {
            s->setVisible(false);
            continue;
        }
        s->setVisible(true);
        // Clipping is done by showing just part of the picture. For a 24 high picture with top -10
        // in a 638 high box, visTop is 0 and visBottom 14, so the region starts at row 10 and is
        // 14 high, and the sprite sits at y 624, touching the box's upper edge.
        s->setRegion(Rect(0, visTop - top, texW, visBottom - visTop));
        s->setPosition(piece.box.minX(), boxH - visBottom);
    }
}

float DocumentView::maxScroll() const {
    if (layout_.pieces.empty()) return 0;
    // With the default box and margin, a layout 1000 high scrolls up to 1000 + 36 - 638 = 398.
    return std::max(0.0f, layout_.height + 2 * def_.margin - def_.box.height);
}

void DocumentView::setScrollOffset(float offset) {
    float clamped = std::clamp(offset, 0.0f, maxScroll());
    if (clamped == scroll_) return;
    scroll_ = clamped;
    placeSprites();
}

void DocumentView::loadAddress(const std::string& address) {
    // Stored even when empty, so a fetch still under way for an earlier address no longer matches
    // and its page is ignored.
    address_ = address;
    if (address.empty()) return;
    PageSource& source = pageSource();
    if (!source) {
        COVE_WARN(kTag, "no page source installed; %s is not fetched", address.c_str());
        return;
    }
    // The fetch may finish after the view is gone, so the callback holds a weak reference and
    // checks it first.
    Weak<DocumentView> self(this);
    source(address, [self, address](bool ok, const std::string& bodyOrWhy) {
        DocumentView* v = self.get();
        if (!v || v->address_ != address) return;  // gone, or asked for another page since
        if (!ok) {
            COVE_WARN(kTag, "%s not shown: %s", address.c_str(), bodyOrWhy.c_str());
            return;
        }
        v->showDocument(bodyOrWhy, address);
    });
}

bool DocumentView::openLink(const std::string& address) const {
    if (!opener()) {
        COVE_WARN(kTag, "no opener installed; %s stays closed", address.c_str());
        return false;
    }
    return opener()(address);
}

const PlacedText* DocumentView::linkAt(Vec2 local) const {
    // Undoes the flip made in placeSprites(): a touch on the upper edge (local y 638 in a 638 high
    // box) with scroll 100 is at page y 100.
    Vec2 page{local.x, def_.box.height - local.y + scroll_};
    for (const PlacedText& p : layout_.pieces)
        if (p.link != kNoLink && p.box.contains(page)) return &p;
    return nullptr;
}

void DocumentView::onEntered() {
    Node::onEntered();
    if (!beginWidgetTouches(handler_, this)) return;
    // The callbacks capture this view as a plain pointer, so onLeft() has to end the touches
    // before the node leaves.
    handler_->onBegan = [this](Touch& t) {
        if (!isVisibleInTree()) return false;
        if (!Rect(Vec2{}, contentSize()).contains(toNodeSpace(t.location))) return false;
        dragMoved_ = 0;
        lastTouch_ = toNodeSpace(t.location);
        return true;
    };
    handler_->onMoved = [this](Touch& t) {
        Vec2 now = toNodeSpace(t.location), before = lastTouch_;
        lastTouch_ = now;
        // Adds up the path travelled, not the distance from the start: 8 units out and 8 back make
        // 16, which is a drag and opens no link.
        dragMoved_ += std::abs(now.x - before.x) + std::abs(now.y - before.y);
        // The page follows the finger: pushing it up shows what lies further down.
        setScrollOffset(scroll_ + (now.y - before.y));
    };
    handler_->onEnded = [this](Touch& t) {
        if (dragMoved_ >= kTapSlop) return;
        if (const PlacedText* link = linkAt(toNodeSpace(t.location))) openLink(layout_.links[link->link]);
    };
}

void DocumentView::onLeft() {
    endWidgetTouches(handler_);
    Node::onLeft();
}

void DocumentView::setOpener(std::function<bool(const std::string&)> fn) { opener() = std::move(fn); }
void DocumentView::setPageSource(PageSource source) { pageSource() = std::move(source); }
void DocumentView::setFontFiles(std::vector<std::string> files) { fonts().setFiles(std::move(files)); }

}  // namespace cove
