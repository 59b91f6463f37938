#include "engine/platform/address.h"

#include <cctype>
#include <optional>

namespace cove {
namespace {

constexpr std::string_view kMarketDetails = "market://details?id=";

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URL may carry unescaped. Quotes, angle brackets, braces,
// backslash, caret, backtick and '|' are left out: no address we publish
// needs them, and they are the usual ingredients of injection tricks in
// whatever ends up interpreting the address.
bool isUrlChar(char c) {
    if (isAlnum(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case '%': return true;
        default: return false;
    }
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

bool isPort(std::string_view p) {
    if (p.empty() || p.size() > 5) return false;
    unsigned value = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

bool isHostName(std::string_view h) {
    if (h.empty() || h.size() > 253 || !isAlnum(h.front())) return false;
    for (char c : h) {
        if (!isAlnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool isIpv6Literal(std::string_view h) {
    if (h.empty()) return false;
    for (char c : h) {
        if (!isHex(c) && c != ':' && c != '.') return false;
    }
    return true;
}

// Host with an optional port. Credentials ("user@host") are refused: the
// game never needs them, and "https://good.example@bad.example" is a
// classic way to make an address look like it goes somewhere it doesn't.
bool isAuthority(std::string_view a) {
    if (a.find('@') != std::string_view::npos) return false;
    std::string_view host = a;
    std::string_view rest;
    if (!a.empty() && a.front() == '[') {
        const std::size_t close = a.find(']');
        if (close == std::string_view::npos || !isIpv6Literal(a.substr(1, close - 1))) return false;
        rest = a.substr(close + 1);
    } else {
        const std::size_t colon = a.find(':');
        host = a.substr(0, colon);
        if (!isHostName(host)) return false;
        if (colon != std::string_view::npos) rest = a.substr(colon);
    }
    return rest.empty() || (rest.front() == ':' && isPort(rest.substr(1)));
}

std::optional<std::string_view> marketPackageId(std::string_view a) {
    if (!startsWithNoCase(a, "market://") || a.substr(9, kMarketDetails.size() - 9) != kMarketDetails.substr(9)) {
        return std::nullopt;
    }
    std::string_view id = a.substr(kMarketDetails.size());
    if (id.empty() || id.size() > kMaxPackageIdLength) return std::nullopt;
    for (char c : id) {
        if (!isAlnum(c) && c != '_' && c != '.') return std::nullopt;
    }
    return id;
}

}  // namespace

bool isOpenableAddress(const std::string& address) {
    const std::string_view a = address;
    // A leading '-' would read as an option to whatever program gets the
    // address; the scheme checks below rule it out too, but this one must
    // hold even if the scheme list grows.
    if (a.empty() || a.size() > kMaxAddressLength || a.front() == '-') return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!isUrlChar(a[i])) return false;
        if (a[i] == '%' && (i + 2 >= a.size() || !isHex(a[i + 1]) || !isHex(a[i + 2]))) return false;
    }
    if (startsWithNoCase(a, "market:")) return marketPackageId(a).has_value();

    std::size_t afterScheme = 0;
    if (startsWithNoCase(a, "http://")) {
        afterScheme = 7;
    } else if (startsWithNoCase(a, "https://")) {
        afterScheme = 8;
    } else {
        return false;
    }
    const std::size_t end = a.find_first_of("/?#", afterScheme);
    return isAuthority(
        a.substr(afterScheme, end == std::string_view::npos ? std::string_view::npos : end - afterScheme));
}

std::string marketToWebUrl(const std::string& address) {
    if (!isOpenableAddress(address)) return {};
    auto id = marketPackageId(address);
    if (!id) return {};
    std::string url(kStoreWebPagePrefix);
    url += *id;
    return url;
}

bool isFetchableAddress(const std::string& address) {
    return isOpenableAddress(address) && (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0);
}

}  // namespace cove
