/*
 * Gives the scene's ready-made nodes their factories and starting sizes, and holds the installed
 * ImageInfo that sprites ask for picture sizes. The factories build on createNode, then set what
 * the new node needs, such as anchor, picture or size. A sprite's content size follows its latest
 * picture or region, and ProgressBar works out which part of its content shows.
 */
#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/scene/sprite.h"

namespace cove {
namespace {
ImageInfo* g_imageInfo = nullptr;
}

Layer* Layer::create() { return createNode<Layer>(); }
Layer::Layer() { setContentSize(kDesignSize); }

ColorLayer* ColorLayer::create(Color4 color, Size size) {
    auto* l = createNode<ColorLayer>();
    l->setColor({color.r, color.g, color.b});
    l->setOpacity(color.a);
    // A size of zero both ways keeps the one from construction; one positive side is enough to set
    // both.
    if (size.width > 0 || size.height > 0) l->setContentSize(size);
    return l;
}

Scene* Scene::create() { return createNode<Scene>(); }
Scene* Scene::createWithPhysics() {
    auto* s = createNode<Scene>();
    s->world_ = make<PhysicsWorld>();
    return s;
}
Scene::Scene() { setContentSize(kDesignSize); }

ImageInfo* ImageInfo::current() { return g_imageInfo; }
ImageInfo* ImageInfo::setCurrent(ImageInfo* info) {
    ImageInfo* old = g_imageInfo;
    g_imageInfo = info;
    return old;
}

Sprite* Sprite::create(const std::string& file) {
    auto* s = createNode<Sprite>();
    s->setAnchor({0.5f, 0.5f});
    s->setImage(file);
    return s;
}

Sprite* Sprite::create(const std::string& file, Rect region) {
    auto* s = create(file);
    // Must follow setImage, which drops the region and may set the whole picture's size.
    s->setRegion(region);
    return s;
}

Sprite* Sprite::create() {
    auto* s = createNode<Sprite>();
    s->setAnchor({0.5f, 0.5f});
    return s;
}

void Sprite::setImage(const std::string& file) {
    image_ = file;
    madeImage_ = false;
    texture_.reset();
    region_.reset();
    if (ImageInfo* info = ImageInfo::current()) {
        // With no ImageInfo, or no size from it, the former content size stays.
        if (auto sz = info->imageSize(file)) setContentSize(*sz);
    }
}

void Sprite::setMadeImage(std::string name, Object* texture, Size size) {
    image_ = std::move(name);
    madeImage_ = true;
    texture_ = Ptr<Object>(texture);
    region_.reset();
    setContentSize(size);
}

void Sprite::setRegion(Rect region) {
    region_ = region;
    setContentSize(region.size);
}

ProgressBar* ProgressBar::create(Sprite* sprite, ProgressBarDef def) {
    auto* b = createNode<ProgressBar>();
    b->sprite_ = Ptr<Sprite>(sprite);
    b->def_ = def;
    b->setAnchor({0.5f, 0.5f});
    if (sprite) b->setContentSize(sprite->contentSize());
    return b;
}

void ProgressBar::setPercentage(float p) { percent_ = std::clamp(p, 0.0f, 100.0f); }

Rect ProgressBar::visibleRect() const {
    Size s = contentSize();
    // At 25 percent, a 200 x 20 bar with changeRate (1, 0) and midpoint (1, 0.5) shows 50 x 20 at
    // x = (200 - 50) * 1 = 150, so it fills from the right.
    float f = percent_ / 100.0f;
    // Along each axis the visible span is (1 - rate) + rate * f of the size, grown out of the midpoint.
    float wx = (1 - def_.changeRate.x) + def_.changeRate.x * f;
    float wy = (1 - def_.changeRate.y) + def_.changeRate.y * f;
    float w = s.width * wx, h = s.height * wy;
    float x = (s.width - w) * def_.midpoint.x;
    float y = (s.height - h) * def_.midpoint.y;
    return {x, y, w, h};
}

}  // namespace cove
