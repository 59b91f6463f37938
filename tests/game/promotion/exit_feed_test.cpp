// The exit feed's reader on its own: what it takes from the feed, and that its work grows in
// line with the feed whatever the feed is padded with.

#include <gtest/gtest.h>

#include <string>

#include "game/promotion/promotion.h"

namespace {

using velvet::readExitFeed;

std::string repeat(const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

TEST(ExitFeedReader, TakesTheIdsTheSheetAndTheFirstNinePieces) {
    const velvet::ExitFeed feed = readExitFeed("<ids>A,B,C,D</ids><img>http://u/s.png</img>,5,6,7,8,9,10");
    EXPECT_EQ(feed.appIds, (std::array<std::string, 4>{"A", "B", "C", "D"}));
    EXPECT_EQ(feed.imageUrl, "http://u/s.png");
    EXPECT_EQ(feed.fields[0], "<ids>A");
    EXPECT_EQ(feed.fields[3], "http://u/s.png</img>") << "piece 3 keeps what follows the image mark";
    EXPECT_EQ(feed.fields[8], "9") << "the ninth piece, not the rest";
}

struct Padding {
    const char* what;
    std::string (*feed)(std::size_t bytes);
};

class ExitFeedWork : public ::testing::TestWithParam<Padding> {};

// A feed padded to a quarter and to the whole of the feed cap: the characters looked at stay
// within a few times the feed's length (cutting by erasing from the front moves what is left
// once for every separator, ~n^2 / 12 characters for a 1 MiB feed of "</img>" marks).
TEST_P(ExitFeedWork, IsLinearInTheFeedsLength) {
    for (std::size_t bytes : {velvet::kMaxFeedBytes / 4, velvet::kMaxFeedBytes}) {
        const std::string feed = GetParam().feed(bytes);
        std::size_t examined = 0;
        readExitFeed(feed, &examined);
        EXPECT_LE(examined, 6 * feed.size()) << GetParam().what << ", " << feed.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, ExitFeedWork,
    ::testing::Values(Padding{"commas", [](std::size_t n) { return std::string(n, ','); }},
                      Padding{"ids marks", [](std::size_t n) { return repeat("<ids>", n) + ",B,C,D</ids>"; }},
                      Padding{"ids closing marks", [](std::size_t n) { return "<ids>A,B,C," + repeat("</ids>", n); }},
                      Padding{"image marks", [](std::size_t n) { return "<ids>A,B,C,D</ids>" + repeat("<img>", n); }},
                      Padding{"image closing marks",
                              [](std::size_t n) { return "<ids>A,B,C,D</ids><img>" + repeat("u</img>", n); }}));

}  // namespace
