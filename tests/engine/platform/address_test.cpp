/*
 * Tests two functions on plain strings: the check that decides whether an address may be opened,
 * and the conversion of a store address into its web page. Both are driven by tables of input and
 * expected result. The second test also feeds each converted address back into the check, so the
 * two functions have to agree on what is acceptable.
 */
#include <gtest/gtest.h>

#include "engine/platform/address.h"

namespace {

using namespace std::string_literals;

// Fills up with the letter a to an exact length, used to build addresses right at the limit and
// one past it. A base longer than the length would be cut.
std::string padTo(std::string base, std::size_t length) {
    base.resize(length, 'a');
    return base;
}

TEST(platformAddressCheck, AcceptsOnlyWellFormedWebAndStoreAddresses) {
    struct Case {
        std::string address;
        bool ok;
    };
    // The longest store id that is accepted; the last row of the table adds one character and must
    // be refused.
    const std::string id255(255, 'a');
    // Accepted forms come first, then refused ones, with limits tested from both sides. The row
    // with an embedded NUL needs the s suffix: as a plain literal the string would end at the NUL
    // and turn into a valid address.
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/", true},
        {"https://www.brivanta.com/promo?src=game&slot=2;v=3#top", true},
        {"HTTPS://Example.COM/Path", true},
        {"https://example.com:8443/x", true},
        {"https://[::1]:8080/", true},
        {"https://example.com/a%20b", true},
        {"https://example.com/a?b=1&c=$(id)", true},  // harmless once no shell is involved
        {"market://details?id=com.brivanta.velvetcove", true},
        {"market://details?id=" + id255, true},
        {padTo("https://example.com/", cove::kMaxAddressLength), true},

        {"", false},
        {" https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\t", false},
        {"https://example.com/\n", false},
        {"https://example.com/\r", false},
        {"https://example.com/\0x"s, false},
        {"https://example.com/\x7f", false},
        {"https://example.com/caf\xc3\xa9", false},
        {"-https://example.com", false},
        {"--help", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"ftp://example.com", false},
        {"mailto:team@brivanta.com", false},
        {"https:example.com", false},
        {padTo("https://example.com/", cove::kMaxAddressLength + 1), false},
        {"http://", false},
        {"https:///path", false},
        {"http://:80/", false},
        {"https://?q=1", false},
        {"https://-example.com", false},
        {"https://user@example.com", false},
        {"https://good.example@bad.example/", false},
        {"https://example.com:99999/", false},
        {"https://example.com:/", false},
        {"https://[::1/", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://example.com/`id`", false},
        {"https://example.com/a|b", false},
        {"https://example.com/\"x\"", false},
        {"https://example.com/<x>", false},
        {"https://example.com/a\\b", false},
        {"market://details?id=", false},
        {"market://details?id=com.evil;rm", false},
        {"market://details?id=com.evil%20x", false},
        {"market://details?id=com.x&referrer=y", false},
        {"market://search?q=velvet", false},
        {"market://details", false},
        {"market:details?id=com.x", false},
        {"market://details?id=" + id255 + "a", false},
    };
    for (const auto& c : cases) {
        // The address is added to the message because the rows carry no names.
        EXPECT_EQ(cove::isOpenableAddress(c.address), c.ok) << "address: " << c.address;
    }
}

TEST(platformAddressCheck, StoreAddressBecomesItsWebPage) {
    const std::string prefix(cove::kStoreWebPagePrefix);
    struct Case {
        // An empty expected string means the address has no web page, either because it is
        // malformed or because it is not a store address.
        std::string address, expected;
    };
    const std::string id255(255, 'z');
    // The scheme matches in any case, but the id is copied with its case unchanged, as in
    // Com.Brivanta_2. An extra parameter after the id rejects the whole address instead of being
    // dropped.
    const Case cases[] = {
        {"market://details?id=com.brivanta.velvetcove", prefix + "com.brivanta.velvetcove"},
        {"MARKET://details?id=Com.Brivanta_2", prefix + "Com.Brivanta_2"},
        {"market://details?id=" + id255, prefix + id255},
        {"market://details?id=com.x&y=1", ""},
        {"market://details?id=", ""},
        {"https://play.google.com/store/apps/details?id=com.x", ""},
        {"-market://details?id=com.x", ""},
    };
    for (const auto& c : cases) {
        const std::string web = cove::marketToWebUrl(c.address);
        EXPECT_EQ(web, c.expected) << "address: " << c.address;
        // Empty results are skipped, since an empty address fails the check by design.
        if (!web.empty()) {
            EXPECT_TRUE(cove::isOpenableAddress(web)) << "web page must itself pass the check: " << web;
        }
    }
}

}  // namespace
