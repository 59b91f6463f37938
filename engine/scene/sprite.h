#pragma once
// Sprites: nodes that show an image file, or a rectangular region of one.

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace cove {

/// Tells sprites how big an image is. The renderer's texture cache installs one;
/// without it sprites keep the size they are given.
class ImageInfo {
public:
    virtual ~ImageInfo() = default;
    /// Size in pixels of the image `name` (found through the asset paths), or nothing when missing.
    virtual std::optional<Size> imageSize(const std::string& name) = 0;
    /// Starts getting the images `names` ready together, ahead of their first use; by default nothing.
    virtual void prefetch(const std::vector<std::string>& names) { (void)names; }
    /// Returns once every image asked for so far has its pixels; by default nothing to wait for.
    virtual void settle() {}

    /// The installed source, or null.
    static ImageInfo* current();
    /// Installs a source; returns the previous one.
    static ImageInfo* setCurrent(ImageInfo* info);
};

/// A node that draws an image (or a region of it) over its content rectangle.
class Sprite : public Node {
public:
    /// Makes a sprite of the image `file`; the content size becomes the image size.
    /// A missing image still gives a sprite (it draws nothing).
    static Sprite* create(const std::string& file);
    /// Makes a sprite of a region of `file`, in pixels from the image's top-left corner.
    static Sprite* create(const std::string& file, Rect region);
    /// Makes a sprite with no image.
    static Sprite* create();
    const char* typeName() const override { return "Sprite"; }

    /// Replaces the image; the content size follows the new image (the whole of it).
    void setImage(const std::string& file);
    /// Shows only `region` of the image (pixels from the top-left); the content size follows the region.
    void setRegion(Rect region);
    const std::string& image() const { return image_; }
    /// The region shown; nothing means the whole image.
    const std::optional<Rect>& region() const { return region_; }
    bool flippedX() const { return flipX_; }
    void setFlippedX(bool f) { flipX_ = f; }
    bool flippedY() const { return flipY_; }
    void setFlippedY(bool f) { flipY_ = f; }

    /// The drawing side's handle for the current image (opaque here). Holding it keeps the
    /// texture alive even after the texture cache is emptied; a new image drops it.
    Object* textureHandle() const { return texture_.get(); }
    void setTextureHandle(Object* t) { texture_ = Ptr<Object>(t); }
    /// Shows a picture made in code instead of a file: `name` labels it, `texture` is the drawing
    /// side's handle for it (kept alive by the sprite) and the content size becomes `size`.
    void setMadeImage(std::string name, Object* texture, Size size);
    /// True while it shows a picture made in code: its handle is all there is of it.
    bool showsMadeImage() const { return madeImage_; }

private:
    std::string image_;
    bool madeImage_ = false;
    Ptr<Object> texture_;
    std::optional<Rect> region_;
    bool flipX_ = false, flipY_ = false;
};

/// How a progress bar fills.
struct ProgressBarDef {
    /// The point the bar grows from, in 0..1 of the content size.
    Vec2 midpoint{0, 0.5f};
    /// How much each axis changes with the percentage (1, 0 grows horizontally).
    Vec2 changeRate{1, 0};
};

/// A bar progress timer over a sprite: shows the part of the sprite that the percentage uncovers.
class ProgressBar : public Node {
public:
    /// Makes a bar showing `sprite`'s image.
    static ProgressBar* create(Sprite* sprite, ProgressBarDef def = {});
    const char* typeName() const override { return "ProgressBar"; }
    /// 0..100.
    float percentage() const { return percent_; }
    void setPercentage(float p);
    Vec2 midpoint() const { return def_.midpoint; }
    void setMidpoint(Vec2 m) { def_.midpoint = m; }
    Vec2 changeRate() const { return def_.changeRate; }
    void setChangeRate(Vec2 r) { def_.changeRate = r; }
    Sprite* sprite() const { return sprite_.get(); }
    /// The visible part of the content rectangle for the current percentage (node space).
    Rect visibleRect() const;

private:
    Ptr<Sprite> sprite_;
    ProgressBarDef def_;
    float percent_ = 0;
};

}  // namespace cove
