// Finding, caching and building layout files. A file is parsed once; every load after that
// builds a fresh tree from the checked copy, so screens can be opened again and again cheaply.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/layout/layout_doc.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"

namespace cove {
namespace layout_detail {
namespace {

struct Registry {
    std::mutex mutex;
    LayoutResolver resolver;
    LayoutReader reader;
    AnimationObserver observer;
    std::unordered_map<std::string, std::shared_ptr<const LayoutDoc>> cache;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string resolveOnDisk(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec) ? name : std::string();
}

std::optional<std::string> readFromDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

void report(const std::string& file, const std::string& problem) {
    COVE_ERROR("layout", "%s: %s", file.c_str(), problem.c_str());
}

// The checked file for `file` if it is parsed already; null otherwise. Logs nothing.
std::shared_ptr<const LayoutDoc> parsed(const std::string& file) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.cache.find(file);
    return it != r.cache.end() ? it->second : nullptr;
}

// The checked file for `file`, from the cache or read and parsed now; null (after one logged
// line) when it cannot be used. Bad files are not cached, so a fixed file loads on the next try.
std::shared_ptr<const LayoutDoc> acquire(const std::string& file) {
    Registry& r = registry();
    LayoutResolver resolver;
    LayoutReader reader;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.cache.find(file);
        if (it != r.cache.end()) return it->second;
        resolver = r.resolver;
        reader = r.reader;
    }
    std::string path = resolver ? resolver(file) : resolveOnDisk(file);
    if (path.empty()) {
        report(file, "file not found");
        return nullptr;
    }
    std::optional<std::string> text = reader ? reader(path) : readFromDisk(path);
    if (!text) {
        report(file, "cannot read " + path);
        return nullptr;
    }
    std::string error;
    auto doc = parseDoc(*text, file, error);
    if (!doc) {
        report(file, error);
        return nullptr;
    }
    std::lock_guard lock(r.mutex);
    return r.cache.emplace(file, doc).first->second;
}

Sprite* makeSprite(const NodeDef& s) {
    Sprite* sprite = s.image.empty() ? Sprite::create() : Sprite::create(s.image);
    if (s.region) sprite->setRegion(*s.region);
    return sprite;
}

Node* make(const NodeDef& s) {
    switch (s.kind) {
        case NodeKind::Node: return Node::create();
        case NodeKind::Sprite: return makeSprite(s);
        case NodeKind::Layer: return Layer::create();
        case NodeKind::ColorLayer: return ColorLayer::create(Color4{s.color.r, s.color.g, s.color.b, s.opacity});
        case NodeKind::Emitter: return makeEmitterNode(s.plist);
        case NodeKind::Include: {
            // Files may include files; a loop of includes stops at this depth.
            static thread_local int depth = 0;
            if (depth >= kMaxIncludeDepth) {
                report(s.file, "included more than " + std::to_string(kMaxIncludeDepth) + " levels deep");
                return Node::create();
            }
            ++depth;
            auto doc = acquire(s.file);
            Node* n = doc ? buildTree(doc->root) : Node::create();
            --depth;
            return n;
        }
        case NodeKind::Progress: {
            ProgressBarDef def;
            if (s.midpoint) def.midpoint = *s.midpoint;
            if (s.changeRate) def.changeRate = *s.changeRate;
            ProgressBar* bar = ProgressBar::create(makeSprite(s), def);
            bar->setPercentage(s.percent);
            return bar;
        }
    }
    return Node::create();
}

// Depth is bounded by the parser, so plain recursion is safe here.
Node* build(const NodeDef& s) {
    Node* n = make(s);
    if (!n) n = Node::create();
    n->setName(s.name);
    n->setTag(s.tag);
    // Anchor and size stay as the node type made them unless the file says otherwise.
    if (s.anchor) n->setAnchor(*s.anchor);
    if (s.size) n->setContentSize(*s.size);
    n->setPosition(s.position);
    n->setScale(s.scaleX, s.scaleY);
    n->setRotation(s.rotation);
    n->setOpacity(s.opacity);
    n->setVisible(s.visible);
    n->setColor(s.color);
    n->setGlobalZOrder(s.globalZ);
    for (const NodeDef& c : s.children) n->addChild(build(c), c.z);
    return n;
}

TimelineAction* released(std::shared_ptr<const LayoutDoc> doc) {
    auto* t = new TimelineAction(std::move(doc));
    t->releaseAtFrameEnd();
    return t;
}

TimelineAction* timelineOf(std::shared_ptr<const LayoutDoc> doc, const std::string& file) {
    if (!doc) return released(emptyDoc(file));
    if (!doc->timeline.present) {
        COVE_WARN("layout", "%s: no timeline", file.c_str());
        return released(emptyDoc(file));
    }
    return released(std::move(doc));
}

}  // namespace

Node* buildTree(const NodeDef& def) {
    Node* root = build(def);
    root->setLocalZOrder(def.z);
    return root;
}

void notifyPlay(const std::string& file, const std::string& name, bool loop) {
    AnimationObserver observer;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        observer = r.observer;
    }
    if (observer) observer(file, name, loop);
}

}  // namespace layout_detail

using namespace layout_detail;

LayoutResolver setLayoutResolver(LayoutResolver resolver) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::swap(r.resolver, resolver);
    r.cache.clear();
    return resolver;
}

LayoutReader setLayoutReader(LayoutReader reader) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::swap(r.reader, reader);
    r.cache.clear();
    return reader;
}

void clearLayoutCache() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.cache.clear();
}

AnimationObserver setAnimationObserver(AnimationObserver observer) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::swap(r.observer, observer);
    return observer;
}

namespace {
bool named(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The pictures under `n`, into files included: the tree has just been built, so every file it
// includes that could be read is parsed already (one that could not was reported then).
void collectImages(const NodeDef& n, const std::vector<std::string>& leaveOut, std::vector<std::string>& out,
                   int depth = 0) {
    if (!n.image.empty()) out.push_back(n.image);
    if (n.kind == NodeKind::Include && depth < kMaxIncludeDepth)
        if (auto doc = parsed(n.file)) collectImages(doc->root, {}, out, depth + 1);
    for (const NodeDef& c : n.children)
        if (!named(leaveOut, c.name)) collectImages(c, {}, out, depth);
}
}  // namespace

Node* loadLayout(const std::string& file, const std::vector<std::string>& leaveOut) {
    auto doc = acquire(file);
    if (!doc) return Node::create();
    // Building only reads picture sizes; the pixels of every picture that will be shown (keyed
    // ones too) are asked for together, so they decode side by side on the workers.
    Node* root = buildTree(doc->root);
    if (ImageInfo* images = ImageInfo::current()) {
        std::vector<std::string> names;
        collectImages(doc->root, leaveOut, names);
        for (const TrackDef& t : doc->timeline.tracks)
            if (t.path.empty() || !named(leaveOut, t.path.front()))
                for (const ImageValue& v : t.images) names.push_back(v.file);
        images->prefetch(names);
    }
    return root;
}

TimelineAction* loadTimeline(const std::string& file) { return timelineOf(acquire(file), file); }

Node* parseLayout(const std::string& text, const std::string& name) {
    std::string error;
    auto doc = parseDoc(text, name, error);
    if (!doc) {
        report(name, error);
        return Node::create();
    }
    return buildTree(doc->root);
}

TimelineAction* parseTimeline(const std::string& text, const std::string& name) {
    std::string error;
    auto doc = parseDoc(text, name, error);
    if (!doc) report(name, error);
    return timelineOf(std::move(doc), name);
}

}  // namespace cove
