/*
 * Turns text into something that can be printed, in two ways. The excerpt is lossy and bounded: it
 * works byte by byte, so a two-byte character becomes two question marks. The escaper keeps
 * readable UTF-8 and spells out the rest, asking the sequence check at each non-ASCII byte how far
 * it may step.
 */
#include "engine/platform/printable.h"

#include <cstdio>

namespace cove {

std::string printableExcerpt(const std::string& text, std::size_t maxLength) {
    // Names and addresses can come from layout files or a promotion feed; a
    // stray newline or escape sequence in them must not forge or garble log lines.
    std::string out;
    // The limit counts input bytes, not the dots: "ab\ncd" with a limit of 3 gives "ab?...", six
    // characters.
    const std::size_t n = text.size() < maxLength ? text.size() : maxLength;
    out.reserve(n + 3);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    if (n < text.size()) out += "...";
    return out;
}

std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    // Reads past the end give 0, which fails every range test below, so a sequence cut off by the
    // end of the string returns 0.
    auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    auto cont = [](unsigned c) { return (c & 0xC0u) == 0x80u; };
    unsigned c = at(i);
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else
        return 0;
    // Every lo..hi range lies within 0x80..0xBF, so this also proves the second byte a
    // continuation and the loop can start at the third.
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (!cont(at(k + i))) return 0;
    return len;
}

std::string escapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](const char* format, unsigned value) {
        char buf[8];
        std::snprintf(buf, sizeof buf, format, value);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t len = utf8SequenceLength(text, i);
            if (len == 0) {
                // Only the one bad byte is consumed, so reading resumes at the next: E2 28 becomes
                // "\xe2(".
                hex("\\x%02x", c);
                ++i;
            } else if (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                hex("\\u%04x", static_cast<unsigned char>(text[i + 1]));  // a C1 control such as CSI
                i += 2;
            } else {
                out.append(text, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    hex("\\x%02x", c);
                else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace cove
