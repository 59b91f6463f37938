#include "engine/platform/printable.h"

namespace cove {

std::string printableExcerpt(const std::string& text, std::size_t maxLength) {
    // Names and addresses can come from layout files or a promotion feed; a
    // stray newline or escape sequence in them must not forge or garble log lines.
    std::string out;
    const std::size_t n = text.size() < maxLength ? text.size() : maxLength;
    out.reserve(n + 3);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    if (n < text.size()) out += "...";
    return out;
}

}  // namespace cove
