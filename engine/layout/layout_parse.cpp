// Checks a layout file field by field. Nothing here may throw or crash on a bad file: the
// JSON is parsed without exceptions and every value's type and range is looked at before
// it is read, and the first problem becomes the one error line, with the JSON path to it.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/layout/layout_doc.h"

namespace cove::layout_detail {
namespace {

using json = nlohmann::json;

// Only used after a failed parse, to say where the text stops being JSON.
class ErrorSpot final : public nlohmann::json_sax<json> {
public:
    // Byte offset the parser reports with its error; stays 0 if no error is reported.
    std::size_t position = 0;
    // The value callbacks answer true because false would stop the parser there, before it reached
    // the bad byte, and leave `position` unset.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // The message and exception are ignored: badJson() builds its own text from the offset alone.
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception&) override {
        position = pos;
        return false;
    }
};

// Runs the text through the parser a second time, since the failed first parse gives parseDoc() no
// position. Text that is nothing but whitespace gets its own message, as a line and column would
// say little there.
std::string badJson(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "empty file";
    ErrorSpot spot;
    json::sax_parse(text, &spot);
    // The parser counts the offending byte as read.
    std::size_t at = std::min(spot.position > 0 ? spot.position - 1 : 0, text.size());
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "bad JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// File text quoted back in a message: short, and nothing that could garble a log line.
std::string echoed(const std::string& s) {
    std::string out = "\"";
    // The limit is 40 bytes of the input; the quotes and the dots come on top of it.
    for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        out += (c < 0x20 || c >= 0x7f || c == '"') ? '?' : static_cast<char>(c);
    }
    if (s.size() > 40) out += "...";
    return out + "\"";
}

// Where in the document the checker is; turned into text only when something is wrong.
class Path {
public:
    // The view is stored without copying the characters, so `key` must outlive its segment. The
    // callers here pass string literals.
    void push(std::string_view key) { segs_.push_back({key, -1}); }
    void push(int index) { segs_.push_back({{}, index}); }
    void pop() { segs_.pop_back(); }
    // Joins keys with dots and puts indexes straight after them, as in
    // "root.children[2].position".
    std::string text() const {
        std::string s;
        for (const Seg& g : segs_) {
            if (g.index >= 0) {
                s += "[" + std::to_string(g.index) + "]";
            } else {
                if (!s.empty()) s += '.';
                s += g.key;
            }
        }
        // Deep trees make long paths; the start and the end say where.
        if (s.size() > 160) s = s.substr(0, 60) + "..." + s.substr(s.size() - 90);
        // At most 160 characters get here: a longer path has become 60 + 3 + 90 = 153.
        return s;
    }

private:
    struct Seg {
        std::string_view key;
        // -1 marks a key segment; 0 or more is an array index, and `key` is then empty.
        int index;
    };
    std::vector<Seg> segs_;
};

// Holds one path segment for the length of a block. The destructor pops it on every way out, early
// returns included, so pushes and pops stay paired. A return expression is evaluated before the
// destructor runs, which is why `return fail(...)` inside the block still reports the full path.
class Scope {
public:
    Scope(Path& p, std::string_view key) : p_(p) { p_.push(key); }
    Scope(Path& p, std::size_t index) : p_(p) { p_.push(static_cast<int>(index)); }
    ~Scope() { p_.pop(); }
    // A copy would pop the same segment a second time.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Path& p_;
};

// Returns a pointer into the parsed document, valid as long as that document is. A key written
// with the value null counts as present, so it goes on to the type check and is refused there
// instead of being taken as absent.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Leaves `out` alone on failure, which scale2() relies on when it goes on to try a pair.
bool number(const json& v, float& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // Checked while still a double, because converting a value beyond float's range is undefined
    // behaviour. 1e39 is refused here, as FLT_MAX is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
    out = static_cast<float>(d);
    return true;
}

// Whole numbers written as 3.0 are accepted too; tools differ in how they print them.
bool integer(const json& v, double lo, double hi, int& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well. `lo` and `hi` must fit an int, or the cast below would be undefined. 3.0
    // passes; 3.5 fails because its floor is 3.
    if (!(d >= lo && d <= hi) || std::floor(d) != d) return false;
    out = static_cast<int>(d);
    return true;
}

// The range is tested before rounding, so 255.4 is refused although it would round to 255, while
// 127.5 is accepted and becomes 128.
bool channel(const json& v, std::uint8_t& out) {
    float f;
    if (!number(v, f) || f < 0 || f > 255) return false;
    out = static_cast<std::uint8_t>(std::lround(f));
    return true;
}

// The size is checked before the elements are touched, since indexing a const array past its end
// is undefined. If the second number is bad, `out.x` has already been written, so a caller must
// not use `out` after a failure.
bool vec2(const json& v, Vec2& out) {
    return v.is_array() && v.size() == 2 && number(v[0], out.x) && number(v[1], out.y);
}

bool size2(const json& v, Size& out) {
    Vec2 p;
    // Zero is accepted for either side.
    if (!vec2(v, p) || p.x < 0 || p.y < 0) return false;
    out = {p.x, p.y};
    return true;
}

// A single number applies to both axes: 1.5 gives 1.5 and 1.5, the same as [1.5, 1.5].
bool scale2(const json& v, float& sx, float& sy) {
    if (number(v, sx)) {
        sy = sx;
        return true;
    }
    Vec2 p;
    if (!vec2(v, p)) return false;
    sx = p.x;
    sy = p.y;
    return true;
}

bool color3(const json& v, Color3& out) {
    return v.is_array() && v.size() == 3 && channel(v[0], out.r) && channel(v[1], out.g) && channel(v[2], out.b);
}

bool rect4(const json& v, Rect& out) {
    float f[4];
    if (!v.is_array() || v.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (!number(v[i], f[i])) return false;
    // f[2] and f[3] are the width and height. A negative x or y passes.
    if (f[2] < 0 || f[3] < 0) return false;
    out = Rect(f[0], f[1], f[2], f[3]);
    return true;
}

bool text(const json& v, std::string& out) {
    // The type test has to come first: get_ref throws when the value is not a string.
    if (!v.is_string()) return false;
    out = v.get_ref<const std::string&>();
    return true;
}

// The match is exact and case-sensitive, so "Sprite" is unknown. `out` is left unchanged when
// nothing matches.
bool nodeKind(const std::string& s, NodeKind& out) {
    static const std::pair<const char*, NodeKind> kinds[] = {
        {"node", NodeKind::Node},       {"sprite", NodeKind::Sprite},
        {"layer", NodeKind::Layer},     {"colorlayer", NodeKind::ColorLayer},
        {"emitter", NodeKind::Emitter}, {"progress", NodeKind::Progress},
        {"include", NodeKind::Include},
    };
    for (const auto& [name, kind] : kinds) {
        if (s == name) {
            out = kind;
            return true;
        }
    }
    return false;
}

// Exact match like nodeKind(). The result decides how keyValue() reads each key of the track.
bool trackProperty(const std::string& s, TrackProperty& out) {
    static const std::pair<const char*, TrackProperty> props[] = {
        {"position", TrackProperty::Position}, {"scale", TrackProperty::Scale},
        {"rotation", TrackProperty::Rotation}, {"opacity", TrackProperty::Opacity},
        {"visible", TrackProperty::Visible},   {"color", TrackProperty::Color},
        {"image", TrackProperty::Image},
    };
    for (const auto& [name, prop] : props) {
        if (s == name) {
            out = prop;
            return true;
        }
    }
    return false;
}

// Called just for keys that have an "ease"; the others keep the Linear default from TrackKey.
bool keyEase(const std::string& s, KeyEase& out) {
    static const std::pair<const char*, KeyEase> eases[] = {
        {"linear", KeyEase::Linear}, {"step", KeyEase::Step},   {"in", KeyEase::In},
        {"out", KeyEase::Out},       {"inout", KeyEase::InOut},
    };
    for (const auto& [name, ease] : eases) {
        if (s == name) {
            out = ease;
            return true;
        }
    }
    return false;
}

// Empty parts and "." are dropped, so "body//head/" gives body, head, and both "" and "." give an
// empty list, which stands for the timeline's own node. ".." gets no special treatment and is kept
// as a name.
std::vector<std::string> splitPath(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= s.size()) {
        std::size_t to = s.find('/', from);
        if (to == std::string::npos) to = s.size();
        std::string part = s.substr(from, to - from);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        // After the last part `to` is s.size(), so this steps past it and ends the loop.
        from = to + 1;
    }
    return parts;
}

// Walks the JSON and fills the plain structs. Its checks return true to go on and false to stop,
// so they chain with && and the first false unwinds through every caller. A struct may be half
// filled after a failure; parseDoc() then drops the whole document.
class Checker {
public:
    // Empty until something fails.
    std::string error;
    Path path;

    bool fail(const std::string& what) {
        // The first message wins. An inner check can report something precise, such as an unknown
        // property name, and the general `expected` text that optional() or required() passes on
        // the way out is then ignored.
        if (error.empty()) error = path.text() + ": " + what;
        return false;
    }

    // An optional member: absent is fine, present must pass `read`.
    template <class Read>
    bool optional(const json& object, const char* key, const char* expected, Read&& read) {
        const json* v = member(object, key);
        if (!v) return true;
        // Opened before `read` runs, so whatever fails inside it is reported under this key.
        Scope s(path, key);
        return read(*v) || fail(expected);
    }

    // A member that must be there.
    template <class Read>
    bool required(const json& object, const char* key, const char* expected, Read&& read) {
        const json* v = member(object, key);
        // Comes before the null check so that the message names the absent key, as in "root:
        // missing".
        Scope s(path, key);
        if (!v) return fail("missing");
        return read(*v) || fail(expected);
    }

    // Fills `out` from one node object and recurses into its children. Members that are absent
    // leave the NodeDef defaults in place.
    bool node(const json& v, NodeDef& out, int depth) {
        if (!v.is_object()) return fail("expected a node object");
        // The root comes in as depth 1, so level 64 passes and level 65 fails. Stopping here also
        // bounds this function's own recursion.
        if (depth > kMaxDepth) return fail("nodes nested deeper than " + std::to_string(kMaxDepth) + " levels");

        // Read before the rest because the kind decides which further members are looked at.
        // Without a "type" the node stays a plain Node.
        if (const json* t = member(v, "type")) {
            Scope s(path, "type");
            if (!t->is_string()) return fail("expected a string");
            const std::string& kind = t->get_ref<const std::string&>();
            if (!nodeKind(kind, out.kind)) return fail("unknown node type " + echoed(kind));
        }
        // Members that belong to another kind are skipped without a check: a "region" on a layer
        // is ignored, even a malformed one.
        const bool pictured = out.kind == NodeKind::Sprite || out.kind == NodeKind::Progress;
        bool ok =
            optional(v, "name", "expected a string", [&](const json& j) { return text(j, out.name); }) &&
            optional(v, "position", "expected [x, y]", [&](const json& j) { return vec2(j, out.position); }) &&
            optional(v, "anchor", "expected [x, y]",
                     [&](const json& j) {
                         // Read into a local first, so the optional is set only by a complete
                         // pair. The comma expression assigns and then yields true for the &&
                         // chain.
                         Vec2 a;
                         return vec2(j, a) && (out.anchor = a, true);
                     }) &&
            optional(v, "size", "expected [width, height], neither negative",
                     [&](const json& j) {
                         Size s;
                         return size2(j, s) && (out.size = s, true);
                     }) &&
            optional(v, "scale", "expected a number or [x, y]",
                     [&](const json& j) { return scale2(j, out.scaleX, out.scaleY); }) &&
            optional(v, "rotation", "expected a number", [&](const json& j) { return number(j, out.rotation); }) &&
            optional(v, "opacity", "expected a number from 0 to 255",
                     [&](const json& j) { return channel(j, out.opacity); }) &&
            optional(v, "visible", "expected true or false",
                     [&](const json& j) { return j.is_boolean() && (out.visible = j.get<bool>(), true); }) &&
            optional(v, "color", "expected [r, g, b], each 0 to 255",
                     [&](const json& j) { return color3(j, out.color); }) &&
            optional(v, "z", "expected a whole number", [&](const json& j) { return integer(j, -1e9, 1e9, out.z); }) &&
            optional(v, "globalZ", "expected a number", [&](const json& j) { return number(j, out.globalZ); }) &&
            optional(v, "tag", "expected a whole number",
                     [&](const json& j) { return integer(j, -2147483648.0, 2147483647.0, out.tag); });
        if (!ok) return false;

        if (pictured) {
            // Neither member is required, so a sprite without an image passes and keeps an empty
            // `image`.
            ok = optional(v, "image", "expected a string", [&](const json& j) { return text(j, out.image); }) &&
                 optional(v, "region", "expected [x, y, width, height], size not negative", [&](const json& j) {
                     Rect r;
                     return rect4(j, r) && (out.region = r, true);
                 });
            if (!ok) return false;
        }
        if (out.kind == NodeKind::Progress) {
            ok = optional(
                     v, "percent", "expected a number from 0 to 100",
                     [&](const json& j) { return number(j, out.percent) && out.percent >= 0 && out.percent <= 100; }) &&
                 optional(v, "midpoint", "expected [x, y]",
                          [&](const json& j) {
                              Vec2 m;
                              return vec2(j, m) && (out.midpoint = m, true);
                          }) &&
                 optional(v, "changeRate", "expected [x, y]", [&](const json& j) {
                     Vec2 r;
                     return vec2(j, r) && (out.changeRate = r, true);
                 });
            if (!ok) return false;
        }
        if (out.kind == NodeKind::Emitter) {
            if (!optional(v, "plist", "expected a string", [&](const json& j) { return text(j, out.plist); }))
                return false;
            // Catches both an absent "plist" and an empty one. The path in this message ends at
            // the node, because the scope for the key has already closed.
            if (out.plist.empty()) return fail("an emitter needs a \"plist\" file");
        }
        if (out.kind == NodeKind::Include) {
            if (!required(v, "file", "expected a layout file name", [&](const json& j) { return text(j, out.file); }))
                return false;
            // An absent "file" was reported by required(); this is for one that is present but
            // empty. The name is just stored here, and the included file is not opened.
            if (out.file.empty()) return fail("an include needs a \"file\"");
        }

        // Read for every kind, includes and emitters among them.
        if (const json* kids = member(v, "children")) {
            Scope s(path, "children");
            if (!kids->is_array()) return fail("expected an array of nodes");
            // Sized once before the loop, so the references handed to the recursive calls are not
            // invalidated by the vector growing.
            out.children.resize(kids->size());
            for (std::size_t i = 0; i < kids->size(); ++i) {
                Scope si(path, i);
                if (!node((*kids)[i], out.children[i], depth + 1)) return false;
            }
        }
        return true;
    }

    // Reads one key's value in the form its property calls for. Numbers go into `key.v`, while an
    // image is added to `track.images` and the key gets its index. Every false return has gone
    // through fail(), which lets track() pass an empty `expected` text.
    bool keyValue(const json& j, TrackProperty prop, TrackKey& key, TrackDef& track) {
        switch (prop) {
            case TrackProperty::Position: {
                Vec2 p;
                if (!vec2(j, p)) return fail("expected [x, y]");
                key.v[0] = p.x;
                key.v[1] = p.y;
                return true;
            }
            case TrackProperty::Scale: return scale2(j, key.v[0], key.v[1]) || fail("expected a number or [x, y]");
            case TrackProperty::Rotation: return number(j, key.v[0]) || fail("expected a number");
            case TrackProperty::Opacity: {
                std::uint8_t o;
                if (!channel(j, o)) return fail("expected a number from 0 to 255");
                key.v[0] = o;
                return true;
            }
            case TrackProperty::Visible:
                if (!j.is_boolean()) return fail("expected true or false");
                key.v[0] = j.get<bool>() ? 1.0f : 0.0f;
                return true;
            case TrackProperty::Color: {
                Color3 c;
                if (!color3(j, c)) return fail("expected [r, g, b], each 0 to 255");
                key.v[0] = c.r;
                key.v[1] = c.g;
                key.v[2] = c.b;
                return true;
            }
            case TrackProperty::Image: {
                ImageValue img;
                bool ok = text(j, img.file);
                // The long form, for a key that shows one cell of an image. "image" must be there;
                // "region" may be left out, but a bad one fails the key.
                if (!ok && j.is_object()) {
                    const json* f = member(j, "image");
                    const json* r = member(j, "region");
                    Rect rect;
                    ok = f && text(*f, img.file) && (!r || rect4(*r, rect));
                    if (ok && r) img.region = rect;
                }
                if (!ok) return fail("expected an image file or {\"image\": file, \"region\": [x, y, width, height]}");
                // Taken before the push, so it is the index of the entry about to be added. The
                // index travels with the key when track() sorts the keys, while `images` stays in
                // file order. Two keys naming the same file get an entry each.
                key.image = static_cast<int>(track.images.size());
                track.images.push_back(std::move(img));
                return true;
            }
        }
        // Reached only if `prop` holds none of the values listed above.
        return fail("unsupported property");
    }

    // The property must be known before the keys are read, because keyValue() interprets each
    // value by it.
    bool track(const json& v, TrackDef& out) {
        if (!v.is_object()) return fail("expected a track object");
        bool ok = optional(v, "node", "expected a name path like \"body/head\"",
                           [&](const json& j) { return text(j, out.pathText); }) &&
                  required(v, "property", "expected a string", [&](const json& j) {
                      if (!j.is_string()) return false;
                      const std::string& p = j.get_ref<const std::string&>();
                      return trackProperty(p, out.property) || fail("unknown property " + echoed(p));
                  });
        if (!ok) return false;
        // With no "node" member the text is empty, and so is the path: the track drives the
        // timeline's own node.
        out.path = splitPath(out.pathText);

        // The member is required, but an empty array is accepted and gives a track without keys.
        const json* keys = member(v, "keys");
        Scope s(path, "keys");
        if (!keys) return fail("missing");
        if (!keys->is_array()) return fail("expected an array of keys");
        out.keys.resize(keys->size());
        for (std::size_t i = 0; i < keys->size(); ++i) {
            Scope si(path, i);
            const json& k = (*keys)[i];
            TrackKey& key = out.keys[i];
            if (!k.is_object()) return fail("expected a key object");
            ok = required(k, "frame", "expected a frame number from 0 to 1000000",
                          [&](const json& j) { return integer(j, 0, kMaxFrame, key.frame); }) &&
                 required(k, "value", "", [&](const json& j) { return keyValue(j, out.property, key, out); }) &&
                 optional(k, "ease", "expected a string", [&](const json& j) {
                     if (!j.is_string()) return false;
                     const std::string& e = j.get_ref<const std::string&>();
                     return keyEase(e, key.ease) || fail("unknown ease " + echoed(e));
                 });
            if (!ok) return false;
        }
        // Authoring tools write keys in order, hand edits may not; ties keep file order.
        std::stable_sort(out.keys.begin(), out.keys.end(),
                         [](const TrackKey& a, const TrackKey& b) { return a.frame < b.frame; });
        return true;
    }

    bool animation(const json& v, AnimationDef& out) {
        if (!v.is_object()) return fail("expected an animation object");
        bool ok = required(v, "name", "expected a name",
                           [&](const json& j) { return text(j, out.name) && !out.name.empty(); }) &&
                  required(v, "start", "expected a frame number from 0 to 1000000",
                           [&](const json& j) { return integer(j, 0, kMaxFrame, out.start); }) &&
                  required(v, "end", "expected a frame number from 0 to 1000000",
                           [&](const json& j) { return integer(j, 0, kMaxFrame, out.end); });
        if (!ok) return false;
        // An equal start and end is allowed and makes an animation of one frame.
        if (out.end < out.start) {
            // The scope that read "end" has closed, so the key is put back on the path for this
            // message.
            Scope s(path, "end");
            return fail("ends before it starts");
        }
        return true;
    }

    bool timeline(const json& v, TimelineDef& out) {
        if (!v.is_object()) return fail("expected an object");
        // Set even for an empty object, so a file with "timeline": {} has a timeline with the
        // default 60 fps.
        out.present = true;
        // -1 means no duration was given; 0 is a valid duration and could not serve as the mark.
        int duration = -1;
        bool ok = optional(v, "fps", "expected a frame rate above 0, at most 1000",
                           [&](const json& j) { return number(j, out.fps) && out.fps > 0 && out.fps <= 1000; }) &&
                  optional(v, "duration", "expected a frame count from 0 to 1000000",
                           [&](const json& j) { return integer(j, 0, kMaxFrame, duration); });
        if (!ok) return false;

        int last = 0;
        if (const json* tracks = member(v, "tracks")) {
            Scope s(path, "tracks");
            if (!tracks->is_array()) return fail("expected an array of tracks");
            out.tracks.resize(tracks->size());
            for (std::size_t i = 0; i < tracks->size(); ++i) {
                Scope si(path, i);
                if (!track((*tracks)[i], out.tracks[i])) return false;
                // back() is the track's highest frame because track() has sorted the keys. It must
                // not be called on an empty vector, hence the test.
                if (!out.tracks[i].keys.empty()) last = std::max(last, out.tracks[i].keys.back().frame);
            }
        }
        if (const json* anims = member(v, "animations")) {
            Scope s(path, "animations");
            if (!anims->is_array()) return fail("expected an array of animations");
            out.animations.resize(anims->size());
            std::unordered_set<std::string> names;
            for (std::size_t i = 0; i < anims->size(); ++i) {
                Scope si(path, i);
                AnimationDef& a = out.animations[i];
                if (!animation((*anims)[i], a)) return false;
                // insert() reports false for a name already in the set, so the error points at the
                // later of the two animations.
                if (!names.insert(a.name).second) {
                    Scope sn(path, "name");
                    return fail("a second animation named " + echoed(a.name));
                }
                // Applies to a stated duration only; without one, an animation's end extends the
                // timeline instead.
                if (duration >= 0 && a.end > duration) {
                    Scope se(path, "end");
                    return fail("after the timeline's last frame (" + std::to_string(duration) + ")");
                }
                last = std::max(last, a.end);
            }
        }
        // A stated duration wins over the content: with duration 60 and a key at frame 90 this is
        // 60. Without a duration, a last key at 90 and an animation ending at 120 give 120.
        out.lastFrame = duration >= 0 ? duration : last;

        // Which tracks each animation drives is fixed by the file, so it is worked out once here.
        for (AnimationDef& a : out.animations) {
            for (std::size_t t = 0; t < out.tracks.size(); ++t) {
                const auto& keys = out.tracks[t].keys;
                // Finds the first key at or after the start, which works because the keys are
                // sorted. For keys at 0, 30 and 60, the range 10..40 finds 30 and lists the track;
                // the range 10..20 also finds 30, but that is past the end, so the track is left
                // out. A track without keys yields end().
                auto it = std::lower_bound(keys.begin(), keys.end(), a.start,
                                           [](const TrackKey& k, int f) { return k.frame < f; });
                if (it != keys.end() && it->frame <= a.end) a.tracks.push_back(static_cast<int>(t));
            }
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<const LayoutDoc> parseDoc(const std::string& source, const std::string& name, std::string& error) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value to test
    // for.
    json j = json::parse(source, nullptr, false);
    if (j.is_discarded()) {
        error = badJson(source);
        return nullptr;
    }
    if (!j.is_object()) {
        error = "expected an object with \"root\" at the top";
        return nullptr;
    }
    auto doc = std::make_shared<LayoutDoc>();
    doc->file = name;
    Checker c;
    // The `expected` text is empty here and for the timeline because node() and timeline() report
    // their own failures before returning false.
    bool ok = c.required(j, "root", "", [&](const json& r) { return c.node(r, doc->root, 1); });
    if (ok) {
        ok = c.optional(j, "timeline", "", [&](const json& t) { return c.timeline(t, doc->timeline); });
    }
    if (!ok) {
        error = c.error;
        // Lets go of the partly filled document, so a caller gets a fully checked one or none.
        return nullptr;
    }
    return doc;
}

// The defaults do the work: the root is a single plain node without children, and
// `timeline.present` is false.
std::shared_ptr<const LayoutDoc> emptyDoc(const std::string& name) {
    auto doc = std::make_shared<LayoutDoc>();
    doc->file = name;
    return doc;
}

}  // namespace cove::layout_detail
