// Reads particle definitions from XML property lists. Designers edit these by
// hand, so every refusal names the file and the key that was wrong; anything
// the game does not know is skipped so newer files still load in older builds.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "engine/core/log.h"
#include "engine/particles/emitter.h"

namespace cove {
namespace {

// A real definition is a couple of kilobytes; this only keeps a broken or hostile file from
// costing a lot of memory before we refuse it.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The result is a view into `text`, so the caller's buffer must outlive it. Text made up wholly of
// blanks gives an empty view.
std::string_view trimmed(const char* text) {
    std::string_view s(text);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Locale-independent, whole-text-only number reading; inf and nan are refused later.
bool readNumber(std::string_view s, bool integerOnly, double& out) {
    // std::from_chars does not accept a leading plus sign, so "+2.5" has to lose it first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars reading a double would also take "1.5" or "1e3"; the digit test refuses those for
    // integers. "-12" is tested as "12", and a lone "-" leaves no digits and fails.
    if (integerOnly) {
        std::string_view digits = s.front() == '-' ? s.substr(1) : s;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    const char* end = s.data() + s.size();
    // Parsing stops at the first character that cannot belong to the number, so "12px" yields 12
    // with `ptr` short of `end`. The comparison in the final return is what turns that into a
    // refusal.
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves `out` untouched on this error, so a value must be set here. Returning
        // true lets number() refuse it with the more exact message.
        out = HUGE_VAL;  // reported as "not a finite number"
        return true;
    }
    return ec == std::errc() && ptr == end;
}

// Which of our value kinds a key expects.
enum class Kind { Number, Count, Flag, Text, Space, Colour, Channel };

// The kind decides which member pointers are set. Count, Flag, Text and Space rows leave them null
// because entry() names the target itself.
struct Field {
    std::string_view key;
    Kind kind;
    float ParticleDef::*number = nullptr;   // Number
    ColorF ParticleDef::*colour = nullptr;  // Colour, Channel
    float ColorF::*channel = nullptr;       // Channel
};

// Points into the definition for the few keys that are not plain members.
float* extraNumber(ParticleDef& d, std::string_view key) {
    if (key == "gravityX") return &d.gravity.x;
    if (key == "gravityY") return &d.gravity.y;
    if (key == "birthAreaX") return &d.originVar.x;
    if (key == "birthAreaY") return &d.originVar.y;
    // entry() dereferences the result without a test, so a Number row in findField that has no
    // member pointer must have its key handled above.
    return nullptr;
}

// Looks the key up in the plain table first, then among the colour names. An empty result means
// the key is unknown, which entry() treats as something to skip. For a Channel result, `key` still
// views the caller's string.
std::optional<Field> findField(std::string_view key) {
    using D = ParticleDef;
    // The gravity and birth area rows carry no pointer because a pointer to a ParticleDef member
    // cannot reach a float inside a nested member; extraNumber supplies the address instead.
    static const Field kFields[] = {
        {"birthRate", Kind::Number, &D::birthRate},
        {"life", Kind::Number, &D::life},
        {"lifeVariance", Kind::Number, &D::lifeVar},
        {"speed", Kind::Number, &D::speed},
        {"speedVariance", Kind::Number, &D::speedVar},
        {"angle", Kind::Number, &D::angle},
        {"angleSpread", Kind::Number, &D::angleVar},
        {"gravityX", Kind::Number},
        {"gravityY", Kind::Number},
        {"birthAreaX", Kind::Number},
        {"birthAreaY", Kind::Number},
        {"startSize", Kind::Number, &D::startSize},
        {"startSizeVariance", Kind::Number, &D::startSizeVar},
        {"endSize", Kind::Number, &D::endSize},
        {"endSizeVariance", Kind::Number, &D::endSizeVar},
        {"startSpin", Kind::Number, &D::startSpin},
        {"startSpinVariance", Kind::Number, &D::startSpinVar},
        {"endSpin", Kind::Number, &D::endSpin},
        {"endSpinVariance", Kind::Number, &D::endSpinVar},
        {"duration", Kind::Number, &D::duration},
        {"maxParticles", Kind::Count},
        {"additive", Kind::Flag},
        {"texture", Kind::Text},
        {"space", Kind::Space},
    };
    for (const Field& f : kFields)
        if (f.key == key) return f;

    // Colours come as a dict, or as one key a channel ("startColorR" ... "endColorVarianceA").
    static const std::pair<std::string_view, ColorF D::*> kColours[] = {
        {"startColor", &D::startColor},
        {"startColorVariance", &D::startColorVar},
        {"endColor", &D::endColor},
        {"endColorVariance", &D::endColorVar},
    };
    static const std::pair<char, float ColorF::*> kChannels[] = {
        {'R', &ColorF::r}, {'G', &ColorF::g}, {'B', &ColorF::b}, {'A', &ColorF::a}};
    for (const auto& [name, member] : kColours) {
        if (key == name) return Field{name, Kind::Colour, nullptr, member};
        // The exact length keeps "startColor" from claiming the keys of "startColorVariance". For
        // example, "endColorVarianceA" has 17 characters: "endColor" would need 9, while
        // "endColorVariance" needs 16 + 1 and matches, leaving 'A' to pick the alpha channel.
        if (key.size() == name.size() + 1 && key.substr(0, name.size()) == name) {
            for (const auto& [letter, channel] : kChannels)
                if (key.back() == letter) return Field{key, Kind::Channel, nullptr, member, channel};
        }
    }
    return std::nullopt;
}

// Carries one parse: document() checks the outer structure, forEachEntry() pairs keys with values,
// and entry() converts each value and stores it. A step that returns false has recorded its reason
// through fail(), and callers just pass the false upwards. Values are stored as they are met, so
// after a failure the definition may be half filled. The name and the definition are held by
// reference and must outlive the reader.
class Reader {
public:
    Reader(const std::string& name, ParticleDef& out) : name_(name), out_(out) {}

    bool fail(const std::string& problem) {
        // The first problem wins; a later call cannot replace the message.
        if (error_.empty()) error_ = name_ + ": " + problem;
        return false;
    }
    const std::string& error() const { return error_; }

    // Walks <key>/value pairs; `fn(key, value)` handles one pair.
    template <class Fn>
    bool forEachEntry(const pugi::xml_node& dict, const std::string& where, Fn&& fn) {
        // A key waits here until the next element, which becomes its value. Two keys in a row, a
        // value with no key, or a key at the very end are all refused.
        std::string pendingKey;
        bool havePending = false;
        for (pugi::xml_node n = dict.first_child(); n; n = n.next_sibling()) {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                if (!trimmed(n.value()).empty()) return fail("stray text in " + where);
                continue;
            }
            if (n.type() != pugi::node_element) continue;  // comments, processing instructions
            if (std::strcmp(n.name(), "key") == 0) {
                if (havePending) return fail("key '" + pendingKey + "' has no value");
                // The key is clipped before lookup as well as for messages. That cannot turn an
                // unknown key into a known one: the longest known key has 19 characters, and a cut
                // key still has 40.
                pendingKey = clip(std::string(trimmed(n.child_value())).c_str());
                havePending = true;
                continue;
            }
            if (!havePending) return fail(tag(n) + " without a key in " + where);
            // Cleared before the callback so that a second value straight after this one is
            // refused as having no key.
            havePending = false;
            if (!fn(pendingKey, n)) return false;
        }
        if (havePending) return fail("key '" + pendingKey + "' has no value");
        return true;
    }

    bool number(const std::string& key, const pugi::xml_node& v, double& out) {
        // Both element types are accepted wherever a number is expected, so a count may be written
        // as a real and a size as an integer.
        const bool isReal = std::strcmp(v.name(), "real") == 0;
        const bool isInteger = std::strcmp(v.name(), "integer") == 0;
        if (!isReal && !isInteger) return fail("'" + key + "' must be a number, found " + tag(v));
        if (!readNumber(trimmed(v.child_value()), isInteger, out))
            return fail("'" + key + "' is not a number: \"" + clip(v.child_value()) + "\"");
        // The second test is needed because values are stored as float: 1e39 is finite as a double
        // but beyond the float range. Written-out "inf" and "nan" parse successfully and are
        // stopped here too.
        if (!std::isfinite(out) || !std::isfinite(static_cast<float>(out)))
            return fail("'" + key + "' is not a finite number: \"" + clip(v.child_value()) + "\"");
        return true;
    }

    bool channel(const std::string& key, const pugi::xml_node& v, float& out) {
        double d = 0;
        if (!number(key, v, d)) return false;
        // Channels outside the range are clamped without a warning, so 255 becomes 1 and -0.2
        // becomes 0. number() has already refused NaN, which clamp could not order.
        out = static_cast<float>(std::clamp(d, 0.0, 1.0));
        return true;
    }

    bool text(const std::string& key, const pugi::xml_node& v, std::string& out) {
        if (std::strcmp(v.name(), "string") != 0) return fail("'" + key + "' must be a string, found " + tag(v));
        // Taken as written, without trimming, so blanks around "free" make the space value fail
        // its comparison.
        out = v.child_value();
        return true;
    }

    // Stores one pair in the definition. A key that appears twice is simply stored twice, so the
    // later value stands.
    bool entry(const std::string& key, const pugi::xml_node& v) {
        const std::optional<Field> f = findField(key);
        if (!f) return true;  // not ours: newer keys and editor notes are fine
        double d = 0;
        switch (f->kind) {
            case Kind::Number:
                if (!number(key, v, d)) return false;
                // Sums of huge finite values would overflow to infinity in the simulation.
                if (std::fabs(d) > kParticleValueLimit) {
                    // copysign keeps the direction: a negative value beyond the limit becomes
                    // minus the limit.
                    const double kept = std::copysign(static_cast<double>(kParticleValueLimit), d);
                    COVE_WARN("particles", "%s: '%s' %g is out of range, using %g", name_.c_str(), key.c_str(), d,
                              kept);
                    d = kept;
                }
                if (f->number)
                    out_.*(f->number) = static_cast<float>(d);
                else
                    *extraNumber(out_, key) = static_cast<float>(d);
                return true;
            case Kind::Count: {
                if (!number(key, v, d)) return false;
                // The fraction is dropped before the range check, so 1.7 becomes 1 silently, while
                // 0.9 becomes 0 and is then raised to 1 with a warning. Clamping also comes before
                // the cast to int, which could not hold a huge double.
                double whole = std::trunc(d);
                double kept = std::clamp(whole, 1.0, static_cast<double>(kMaxParticleLimit));
                if (kept != whole)
                    COVE_WARN("particles", "%s: maxParticles %.0f is out of range, using %.0f", name_.c_str(), whole,
                              kept);
                out_.maxParticles = static_cast<int>(kept);
                return true;
            }
            case Kind::Flag:
                // Property lists write booleans as empty elements, so the element's name is the
                // value.
                if (std::strcmp(v.name(), "true") == 0) {
                    out_.additive = true;
                } else if (std::strcmp(v.name(), "false") == 0) {
                    out_.additive = false;
                } else {
                    return fail("'" + key + "' must be <true/> or <false/>, found " + tag(v));
                }
                return true;
            case Kind::Text: return text(key, v, out_.texture);
            case Kind::Space: {
                std::string s;
                if (!text(key, v, s)) return false;
                if (s == "free") {
                    out_.space = ParticleSpace::Free;
                } else if (s == "relative") {
                    out_.space = ParticleSpace::Relative;
                } else {
                    return fail("'space' must be \"free\" or \"relative\", found \"" + clip(s.c_str()) + "\"");
                }
                return true;
            }
            case Kind::Colour: {
                if (std::strcmp(v.name(), "dict") != 0)
                    return fail("'" + key + "' must be a dict of r, g, b, a, found " + tag(v));
                ColorF& c = out_.*(f->colour);
                return forEachEntry(v, "'" + key + "'", [&](const std::string& k, const pugi::xml_node& cv) {
                    // Channels the dict leaves out keep what the definition already had, and other
                    // keys are skipped. Errors name the channel in full, such as "startColor.r".
                    float* ch = k == "r" ? &c.r : k == "g" ? &c.g : k == "b" ? &c.b : k == "a" ? &c.a : nullptr;
                    return ch ? channel(key + "." + k, cv, *ch) : true;
                });
            }
            case Kind::Channel: return channel(key, v, (out_.*(f->colour)).*(f->channel));
        }
        return true;
    }

    bool document(const std::string& text) {
        if (text.size() > kMaxFileBytes) return fail("file is too large (" + std::to_string(text.size()) + " bytes)");
        pugi::xml_document doc;
        // load_buffer parses its own copy, so `text` stays unchanged. The nodes belong to `doc`
        // and end with this call, which is why entry() copies what it keeps.
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
        if (!r) return fail(std::string("not XML (") + r.description() + " at byte " + std::to_string(r.offset) + ")");
        pugi::xml_node root = doc.document_element();
        if (std::strcmp(root.name(), "plist") != 0) return fail("root element must be <plist>, found " + tag(root));
        pugi::xml_node dict;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element) continue;
            // `dict` is already set when a second element turns up, so any further element is
            // refused, whatever its name.
            if (dict || std::strcmp(n.name(), "dict") != 0) return fail("<plist> must hold exactly one <dict>");
            dict = n;
        }
        if (!dict) return fail("<plist> must hold exactly one <dict>");
        return forEachEntry(dict, "the definition",
                            [&](const std::string& k, const pugi::xml_node& v) { return entry(k, v); });
    }

private:
    // Keeps error lines short and on one line whatever the file holds.
    static std::string clip(const char* s) {
        std::string out;
        for (const char* p = s; *p && out.size() < 40; ++p) {
            // Where char is signed, UTF-8 bytes above 0x7f would be negative and look like control
            // characters; the unsigned copy lets them through.
            unsigned char c = static_cast<unsigned char>(*p);
            out += (c < 0x20 || c == 0x7f) ? ' ' : *p;
        }
        return out;
    }
    static std::string tag(const pugi::xml_node& n) { return "<" + clip(n.name()) + ">"; }

    const std::string& name_;
    ParticleDef& out_;
    std::string error_;
};

}  // namespace

bool parseParticleList(const std::string& text, const std::string& name, ParticleDef& out, std::string& error) {
    // Parsing fills a local definition, so the caller never sees a half-read one. On failure `out`
    // is reset to defaults and loses its earlier contents; on success `error` is emptied.
    ParticleDef def;
    Reader reader(name, def);
    if (!reader.document(text)) {
        out = ParticleDef{};
        error = reader.error();
        return false;
    }
    out = std::move(def);
    error.clear();
    return true;
}

}  // namespace cove
