/*
 * Drives the promotion client against a local HTTP server and checks what it leaves behind. A test
 * publishes pages, puts their addresses in promotionFeeds(), starts a feed and pumps frames until
 * a condition holds; then it compares stored settings, the log of writes, files on disk and the
 * server's request counts. Addresses must be set before the feed is started. Banner and more-apps
 * pictures share one finishedTaskCount, which keeps growing across calls, while the exit sheet is
 * not counted. The last tests use no server and check which picture files are accepted for
 * display.
 */
#include <algorithm>
#include <ostream>

#include "engine/core/log.h"
#include "picture_files.h"

#include "promotion_fixture.h"

namespace {

using velvet::Promotion;
using Strings = std::vector<std::string>;

struct GetDataCase {
    const char* what;
    const char* text;
    const char* tag;
    Strings values;
};

class GetData : public ::testing::TestWithParam<GetDataCase> {};

TEST_P(GetData, TakesTheValuesInOrderUpToTheFirstUnfinishedElement) {
    const GetDataCase& c = GetParam();
    EXPECT_EQ(Promotion::getData(c.text, c.tag), c.values) << c.what;
}

// The first '>' ends the opening mark, so "<name>a>b</name>" gives "a>b". Both marks match by
// prefix: for the tag "link", "<links>a</links><link>b</link>" gives "a" and then "b". Were the
// closing mark matched whole, the first value would run on to the end of the second element. An
// element that never closes ends the scan but keeps the values found before it.
INSTANTIATE_TEST_SUITE_P(
    Feeds, GetData,
    ::testing::Values(
        GetDataCase{"several values", "<link>a</link><link>b</link><link>c</link>", "link", {"a", "b", "c"}},
        GetDataCase{
            "attributes in the opening mark", R"(<portrait size="big">p.png</portrait>)", "portrait", {"p.png"}},
        GetDataCase{"a '>' inside a value is kept", "<name>a>b</name>", "name", {"a>b"}},
        GetDataCase{"a missing closing mark at the end", "<name>a</name><name>b</name><name>c", "name", {"a", "b"}},
        GetDataCase{"other elements around",
                    "x<feed><showAd>1</showAd><name> Nail Art </name><img>q</img></feed>y",
                    "name",
                    {" Nail Art "}},
        GetDataCase{"a longer tag name matches the prefix", "<links>a</links><link>b</link>", "link", {"a", "b"}},
        GetDataCase{"an opening mark without '>'", "<name", "name", {}},
        GetDataCase{"no such element", "<name>a</name>", "image", {}},
        GetDataCase{"values are not trimmed or decoded", "<link>\n &amp; </link>", "link", {"\n &amp; "}}));

// A banner feed that names its two pictures on the test server.
std::string bannerFeed(cove::test::LocalHttpServer& s, const std::string& portrait = "/p.jpg",
                       const std::string& landscape = "/l.jpg") {
    // The second portrait and the second link are there to be passed over: tests expect two
    // portraits to be parsed, but only the first one fetched and only the first link stored. The
    // size attribute makes the parser step over more than a bare tag name.
    return "<banner><portrait size=\"big\">" + s.url(portrait) + "</portrait><portrait>" + s.url("/second.jpg") +
           "</portrait><landscape>" + s.url(landscape) +
           "</landscape><link>https://example.com/app</link><link>https://example.com/other</link>"
           "<showAd>1</showAd></banner>";
}

struct BannerFeed : gametest::PromotionFixture {
    // The delay applies to the two pictures and not to the feed, so a test can look at the state
    // after the feed is handled but before a picture has landed.
    void serveBanner(std::chrono::milliseconds pictureDelay = std::chrono::milliseconds(0)) {
        server.setPage("/banner", bannerFeed(server));
        server.setPage("/p.jpg", "portrait bytes", pictureDelay);
        server.setPage("/l.jpg", "landscape bytes", pictureDelay);
        velvet::promotionFeeds().banner = server.url("/banner");
    }
};

TEST_F(BannerFeed, AGoodFeedStoresItsTextAndLinkWritesThePathsFirstAndFetchesBothPictures) {
    serveBanner(std::chrono::milliseconds(200));
    client().callForLinks();
    // Waiting for the link's write, not for a finished task, stops the pump while both pictures
    // are still held back by their 200 ms delay. The checks up to the missing file depend on that
    // moment.
    ASSERT_TRUE(pump([&] { return !writesOf("BiggBannerlinkget0").empty(); }));

    EXPECT_EQ(stored("rulesloadBiggerBannerResponce"), bannerFeed(server));
    EXPECT_EQ(stored("BiggBannerlinkget0"), "https://example.com/app");
    EXPECT_EQ(client().bannerPortraitUrls.size(), 2u);
    EXPECT_EQ(client().bannerShowAd, Strings{"1"});
    // The paths are in the store while the pictures are still on their way.
    EXPECT_EQ(stored("ImagePathgameName0.png"), h.dataDir() + "gameName0.jpg");
    EXPECT_EQ(stored("ImagePathgameName1.png"), h.dataDir() + "gameName1.jpg");
    EXPECT_EQ(writesOf("downloadBigBanner"), Strings{"false"});
    EXPECT_FALSE(exists(h.dataDir() + "gameName0.jpg"));

    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    // The log shows each write in order: "false" when the feed is handled, then one "true" for
    // each picture that arrives. Reading just the final value would not show that the flag was
    // cleared first.
    EXPECT_EQ(writesOf("downloadBigBanner"), (Strings{"false", "true", "true"}));
    EXPECT_EQ(fileText(h.dataDir() + "gameName0.jpg"), "portrait bytes");
    EXPECT_EQ(fileText(h.dataDir() + "gameName1.jpg"), "landscape bytes");
    EXPECT_EQ(server.requestCount("/second.jpg"), 0) << "only the first portrait is fetched";
    EXPECT_FALSE(client().bannerBusy());
}

TEST_F(BannerFeed, OnceAPictureIsInALaterCallSendsNothing) {
    serveBanner();
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    client().callForLinks();
    // A request that should not happen gives nothing to wait for, so the test lets some time pass
    // and then checks that the count is still 1.
    pumpAWhile();
    EXPECT_EQ(server.requestCount("/banner"), 1);
}

TEST_F(BannerFeed, EachCallBeforeThePicturesArriveSendsItsOwnRequest) {
    serveBanner();
    client().callForLinks();
    client().callForLinks();
    // Two calls with two pictures each make four finished tasks. Nothing merges the second call
    // with the first while the flag is not yet true.
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 4; }));
    EXPECT_EQ(server.requestCount("/banner"), 2);
}

TEST_F(BannerFeed, AFirstTaskThatFailsWritesNullAndFalseUntilTheOtherPictureArrives) {
    server.setPage("/banner", bannerFeed(server, "/missing.jpg", "/l.jpg"));
    // The 300 ms delay fixes the order: the missing portrait fails first and is task 1, the
    // landscape is task 2. Without it the two could finish in either order and the state between
    // them could not be checked.
    server.setPage("/l.jpg", "landscape bytes", std::chrono::milliseconds(300));
    velvet::promotionFeeds().banner = server.url("/banner");
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 1; }));
    // The failure writes the four letters NULL as text. That differs from a key that was never
    // written, which stored() reports as "<unset>".
    EXPECT_EQ(stored("rulesloadBiggerBannerResponce"), "NULL");
    EXPECT_FALSE(flag("downloadBigBanner"));
    EXPECT_EQ(stored("ImagePathgameName0.png"), h.dataDir() + "gameName0.jpg") << "the key stays";
    EXPECT_FALSE(exists(h.dataDir() + "gameName0.jpg")) << "a 404 leaves no file";

    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    EXPECT_TRUE(flag("downloadBigBanner"));
}

TEST_F(BannerFeed, APictureCutOffMidwayLeavesNoFileUnderItsName) {
    server.setPage("/banner", bannerFeed(server, "/cut", "/l.jpg"));
    server.setPage("/l.jpg", "landscape bytes");
    velvet::promotionFeeds().banner = server.url("/banner");
    // A file already under the final name shows whether the broken download touched it. The
    // expected result is that the old bytes survive and no ".part" file stays in the folder.
    gametest::writeFile(h.dataDir() + "gameName0.jpg", "last launch's picture");
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    EXPECT_EQ(fileText(h.dataDir() + "gameName0.jpg"), "last launch's picture") << "the earlier picture stays whole";
    for (const auto& entry : std::filesystem::directory_iterator(h.dataDir()))
        EXPECT_NE(entry.path().extension(), ".part") << "a half-written file was left: " << entry.path();
}

TEST_F(BannerFeed, ASecondFailureResetsTheMoreAppsFeedAndLaterOnesNothing) {
    server.setPage("/banner", bannerFeed(server, "/gone1.jpg", "/gone2.jpg"));
    velvet::promotionFeeds().banner = server.url("/banner");
    // The more-apps keys are filled by hand so that a reset caused by banner failures can be seen.
    // No more-apps request is made in this test.
    h.settings().setString("rulesloadMoreAppResponce", "kept");
    h.settings().setBool("downloadmoreapps", true);
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    EXPECT_EQ(stored("rulesloadMoreAppResponce"), "NULL");
    EXPECT_FALSE(flag("downloadmoreapps"));

    // The key is filled again because the second failure replaced it. The next call brings
    // failures three and four, taking the count from 2 to 4, and the value must survive both: the
    // reset happens at the second failure in the client's life, not at the second of each batch.
    h.settings().setString("rulesloadMoreAppResponce", "kept");
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 4; }));
    EXPECT_EQ(stored("rulesloadMoreAppResponce"), "kept");
}

TEST_F(BannerFeed, AFeedWithoutALandscapeStoresTheTextAndFetchesNothing) {
    const std::string feed = "<portrait>" + server.url("/p.jpg") + "</portrait><link>x</link>";
    server.setPage("/banner", feed);
    velvet::promotionFeeds().banner = server.url("/banner");
    client().callForLinks();
    // No picture is requested here, so finishedTaskCount never moves; the end of the banner's busy
    // state is the signal to wait for. The link is not stored either, although the feed has one,
    // because the feed lacks one of its two pictures.
    ASSERT_TRUE(pump([&] { return !client().bannerBusy(); }));
    EXPECT_EQ(stored("rulesloadBiggerBannerResponce"), feed);
    EXPECT_EQ(stored("BiggBannerlinkget0"), "<unset>");
    EXPECT_EQ(stored("ImagePathgameName0.png"), "<unset>");
    pumpAWhile();
    EXPECT_EQ(server.requestCount("/p.jpg"), 0);
}

// Requests that fail, or answers with nothing in them, change nothing stored.
struct FailedRequest {
    const char* what;
    // A function instead of a fixed string, because the addresses depend on ports known only once
    // the test's servers are running. The lambdas in the table capture nothing, which is what lets
    // them convert to this plain pointer.
    std::string (*address)(cove::test::LocalHttpServer&, int refusedPort);
};

class BannerFeedFailure : public gametest::PromotionFixture, public ::testing::WithParamInterface<FailedRequest> {};

TEST_P(BannerFeedFailure, ChangesNothingStored) {
    cove::test::RefusingPort refused;
    server.setPage("/empty", "");
    // The explicit length is needed: built from the literal alone, the string would end at its
    // leading zero byte and the page would be empty. The 15 bytes are the zero byte, 6 for the
    // opening mark, 1 for the value and 7 for the closing mark.
    server.setPage("/zero", std::string("\0<link>x</link>", 15));
    velvet::promotionFeeds().banner = GetParam().address(server, refused.port());
    h.settings().setBool("downloadBigBanner", false);
    // Counted after the flag is set above, so that write is not included. Comparing the number of
    // writes also catches a write that stores the same value again, which comparing values would
    // miss.
    const std::size_t writesBefore = writes().size();
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return !client().bannerBusy(); })) << GetParam().what;
    EXPECT_EQ(writes().size(), writesBefore) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, BannerFeedFailure,
    ::testing::Values(
        FailedRequest{"empty address", [](cove::test::LocalHttpServer&, int) { return std::string(); }},
        FailedRequest{"404", [](cove::test::LocalHttpServer& s, int) { return s.url("/nothing-here"); }},
        FailedRequest{"refused", [](cove::test::LocalHttpServer&,
                                    int port) { return "http://127.0.0.1:" + std::to_string(port) + "/banner"; }},
        FailedRequest{"empty answer", [](cove::test::LocalHttpServer& s, int) { return s.url("/empty"); }},
        FailedRequest{"text ends at its first zero byte",
                      [](cove::test::LocalHttpServer& s, int) { return s.url("/zero"); }},
        FailedRequest{"over the size cap", [](cove::test::LocalHttpServer& s, int) { return s.url("/bytes/2000000"); }},
        FailedRequest{"not http",
                      [](cove::test::LocalHttpServer&, int) { return std::string("file:///etc/passwd"); }}));

TEST_F(BannerFeed, AServerThatNeverAnswersLeavesTheGameRunning) {
    velvet::promotionFeeds().banner = server.url("/silent");
    client().callForLinks();
    // Makes sure the request has reached the server before time is counted; otherwise the five
    // seconds might pass before anything was hanging.
    ASSERT_TRUE(server.waitForRequests("/silent", 1));
    const std::size_t writesBefore = writes().size();
    h.seconds(5);  // frames go on while the request hangs
    EXPECT_EQ(writes().size(), writesBefore);
    EXPECT_TRUE(client().bannerBusy());
}

TEST_F(BannerFeed, ASlowServerStillDeliversAndWaitersHearOfTheEnd) {
    server.setPage("/banner", bannerFeed(server), std::chrono::milliseconds(400));
    server.setPage("/p.jpg", "portrait bytes", std::chrono::milliseconds(200));
    server.setPage("/l.jpg", "landscape bytes");
    velvet::promotionFeeds().banner = server.url("/banner");
    client().callForLinks();
    int told = 0;
    // Registered while the banner is under way, so the callback is held until both pictures are
    // done: told becomes 1 when finishedTaskCount is 2. Once idle, the second registration runs
    // inside the call itself, which is why it is checked without pumping.
    client().whenBannerDownloadsFinish([&] { ++told; });
    ASSERT_TRUE(pump([&] { return told == 1; }));
    EXPECT_EQ(client().finishedTaskCount, 2);
    EXPECT_TRUE(flag("downloadBigBanner"));
    client().whenBannerDownloadsFinish([&] { ++told; });
    EXPECT_EQ(told, 2) << "with nothing under way the waiter runs at once";
}

// The three counts are independent, so a feed can have more of one element than of another. Each
// value carries its own index, so a value stored under the wrong number shows up in the
// comparison.
std::string moreAppsFeed(cove::test::LocalHttpServer& s, int names, int links, int images) {
    std::string feed = "<apps>";
    for (int n = 0; n < names; ++n) feed += "<name>App " + std::to_string(n) + "</name>";
    for (int n = 0; n < links; ++n) feed += "<link>market://details?id=app." + std::to_string(n) + "</link>";
    for (int n = 0; n < images; ++n) feed += "<image>" + s.url("/i" + std::to_string(n) + ".jpg") + "</image>";
    return feed + "<showAd>0</showAd></apps>";
}

struct MoreApps : gametest::PromotionFixture {
    void serve(int names, int links, int images) {
        server.setPage("/more", moreAppsFeed(server, names, links, images));
        for (int n = 0; n < images; ++n) server.setPage("/i" + std::to_string(n) + ".jpg", "icon " + std::to_string(n));
        velvet::promotionFeeds().moreApps = server.url("/more");
    }
};

TEST_F(MoreApps, StoresNamesAndLinksByNumberAndFetchesElevenPictures) {
    // Twelve entries are one more than the client takes. Slots run from 0 to 10, so index 10 must
    // be stored and fetched, and index 11 must leave no key and no request.
    serve(12, 12, 12);
    client().callforMoreApps();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 11; }));
    EXPECT_EQ(stored("rulesloadMoreAppResponce"), moreAppsFeed(server, 12, 12, 12));
    EXPECT_EQ(stored("moregameName0"), "App 0");
    EXPECT_EQ(stored("moregameName10"), "App 10");
    EXPECT_EQ(stored("moregamelinkget10"), "market://details?id=app.10");
    EXPECT_EQ(stored("moregameName11"), "<unset>") << "the twelfth app has no picture: the game never uses it";
    EXPECT_EQ(stored("ImagePathmoregameName10.jpg"), h.dataDir() + "moregameName10.jpg");
    EXPECT_EQ(fileText(h.dataDir() + "moregameName10.jpg"), "icon 10");
    EXPECT_EQ(stored("ImagePathmoregameName11.jpg"), "<unset>");
    EXPECT_EQ(server.requestCount("/i11.jpg"), 0);
    EXPECT_TRUE(flag("downloadmoreapps"));
    EXPECT_FALSE(flag("downloadBigBanner"));

    client().callforMoreApps();
    pumpAWhile();
    EXPECT_EQ(server.requestCount("/more"), 1);
}

TEST_F(MoreApps, AShortAnswerTakesWhatIsThereAndSkipsTheMissingSlots) {
    // The lists are read separately, not cut to the shortest: slot 2 gets a name but no link, and
    // slot 3 gets only a picture. The four finished tasks are the four images.
    serve(3, 2, 4);
    client().callforMoreApps();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 4; }));
    EXPECT_EQ(stored("moregameName2"), "App 2");
    EXPECT_EQ(stored("moregamelinkget1"), "market://details?id=app.1");
    EXPECT_EQ(stored("moregamelinkget2"), "<unset>");
    EXPECT_EQ(fileText(h.dataDir() + "moregameName3.jpg"), "icon 3");
    EXPECT_EQ(stored("ImagePathmoregameName4.jpg"), "<unset>");
}

// The downloader keeps one pair of callbacks, which each batch installs again: a banner picture
// that lands after the more-apps batch has started still marks the banner, not the more apps.
TEST_F(MoreApps, EachPictureMarksTheBatchItBelongsToWhicheverBatchStartedLast) {
    server.setPage("/banner", bannerFeed(server));
    server.setPage("/p.jpg", "portrait bytes");
    server.setPage("/l.jpg", "landscape bytes", std::chrono::milliseconds(600));
    server.setPage("/more", moreAppsFeed(server, 1, 1, 1));
    // The delays set the order of the finished tasks: the portrait at once, the landscape after
    // 600 ms and the icon after 1200 ms, counted from their own requests. Counts 1, 2 and 3
    // therefore tell which picture has just landed.
    server.setPage("/i0.jpg", "icon 0", std::chrono::milliseconds(1200));
    velvet::promotionFeeds().banner = server.url("/banner");
    velvet::promotionFeeds().moreApps = server.url("/more");
    client().callForLinks();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 1; }));
    ASSERT_TRUE(flag("downloadBigBanner"));
    // The portrait has already set this flag. Clearing it by hand makes the landscape's own mark
    // visible after the more-apps batch has started.
    h.settings().setBool("downloadBigBanner", false);
    client().callforMoreApps();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 2; }));
    EXPECT_TRUE(flag("downloadBigBanner")) << "the landscape picture marks the banner";
    EXPECT_FALSE(flag("downloadmoreapps")) << "and not the more apps, whose picture is still on its way";
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 3; }));
    EXPECT_TRUE(flag("downloadmoreapps"));
    EXPECT_FALSE(client().bannerBusy());
}

TEST_F(MoreApps, AFeedOfManyEntriesStoresOnlyTheElevenTheGameUses) {
    serve(500, 500, 500);
    client().callforMoreApps();
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 11; }));
    std::size_t names = 0, links = 0;
    for (const std::string& w : writes()) {
        // rfind with position 0 matches only at the start of the entry, and the true or false
        // result is added as 1 or 0. Entries such as "ImagePathmoregameName0.jpg" begin
        // differently and are not counted as names.
        names += w.rfind("moregameName", 0) == 0;
        links += w.rfind("moregamelinkget", 0) == 0;
    }
    EXPECT_EQ(names, 11u);
    EXPECT_EQ(links, 11u);
    EXPECT_EQ(stored("moregameName10"), "App 10");
    EXPECT_EQ(stored("moregamelinkget10"), "market://details?id=app.10");
    EXPECT_EQ(stored("moregameName11"), "<unset>");
    EXPECT_EQ(stored("moregamelinkget11"), "<unset>");
}

// Picture addresses are fetched only when they pass the same check as the feed addresses: http
// or https with a host. The refused ones are not fetched and their paths are not stored.
struct PictureAddressCase {
    const char* what;
    std::string (*address)(cove::test::LocalHttpServer&);
    bool fetched;
};
// Lets the test framework print the case's name in its messages instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const PictureAddressCase& c) { return out << c.what; }

class PictureAddress : public gametest::PromotionFixture, public ::testing::WithParamInterface<PictureAddressCase> {};

TEST_P(PictureAddress, OnlyWebAddressesWithAHostAreFetched) {
    const PictureAddressCase& c = GetParam();
    const std::string address = c.address(server);
    server.setPage("/pic", "picture bytes");
    server.setPage("/banner", "<portrait>" + address + "</portrait><landscape>" + address +
                                  "</landscape><link>https://example.com/app</link>");
    server.setPage(
        "/more", "<name>a</name><link>b</link><image>" + address + "</image><image>" + server.url("/pic") + "</image>");
    server.setPage("/exit", "<ids>a,b,c,d</ids><img>" + address + "</img>");
    velvet::promotionFeeds() = {server.url("/banner"), server.url("/more"), server.url("/exit")};
    velvet::startPromotionFeeds();
    ASSERT_TRUE(pump([&] {
        // A fetched address gives four counted tasks: two banner pictures and two more-apps
        // pictures. A refused one leaves just the second more-apps picture, so one. The exit sheet
        // is not counted, which is why exitBusy() is waited for separately.
        return !client().bannerBusy() && !client().exitBusy() && client().finishedTaskCount >= (c.fetched ? 4 : 1);
    })) << c.what;
    pumpAWhile();
    // When fetched, the same page is asked for five times: portrait, landscape, first more-apps
    // picture, exit sheet, and the second more-apps picture, whose address is fixed. That last one
    // is the 1 in the refused cases and shows that a refused slot does not stop the next.
    EXPECT_EQ(server.requestCount("/pic"), c.fetched ? 5 : 1) << c.what << ": the second more-apps picture is fetched";
    EXPECT_EQ(stored("ImagePathgameName0.png") != "<unset>", c.fetched) << c.what;
    EXPECT_EQ(stored("ImagePathmoregameName0.jpg") != "<unset>", c.fetched) << c.what;
    EXPECT_EQ(stored("ImagePathmoregameName1.jpg"), h.dataDir() + "moregameName1.jpg") << c.what;
    EXPECT_EQ(flag("downloadExitImageComplete"), c.fetched) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PictureAddress,
    ::testing::Values(
        PictureAddressCase{"the local server", [](cove::test::LocalHttpServer& s) { return s.url("/pic"); }, true},
        PictureAddressCase{"no scheme",
                           [](cove::test::LocalHttpServer& s) {
                               const std::string u = s.url("/pic");
                               // Cuts everything up to and including the two slashes, leaving
                               // host, port and path. The server would answer this address if a
                               // scheme were added, so the refusal can only come from the missing
                               // scheme.
                               return u.substr(u.find("//") + 2);
                           },
                           false},
        PictureAddressCase{"a bare number", [](cove::test::LocalHttpServer&) { return std::string("12"); }, false},
        PictureAddressCase{"no host", [](cove::test::LocalHttpServer&) { return std::string("http:///pic"); }, false},
        PictureAddressCase{"a file", [](cove::test::LocalHttpServer&) { return std::string("file:///etc/passwd"); },
                           false},
        PictureAddressCase{"an ftp server",
                           [](cove::test::LocalHttpServer&) { return std::string("ftp://example.com/p"); }, false}));

TEST_F(MoreApps, APictureOverTheDownloadCapIsAFailedTask) {
    server.setPage("/more", "<name>a</name><link>b</link><image>" + server.url("/bytes/17000000") + "</image>");
    velvet::promotionFeeds().moreApps = server.url("/more");
    client().callforMoreApps();
    // A download stopped by the cap still counts as finished, so waiting on the count works for
    // failures as well as successes.
    ASSERT_TRUE(pump([&] { return client().finishedTaskCount == 1; }));
    EXPECT_FALSE(flag("downloadmoreapps"));
    EXPECT_FALSE(exists(h.dataDir() + "moregameName0.jpg"));
}

struct ExitSheet : gametest::PromotionFixture {};

TEST_F(ExitSheet, TheFeedIsStoredWithItsSheetAndTheWaitersAreTold) {
    const std::string feed = "<ids>a,b,c,d</ids><img>" + server.url("/sheet.png") + "</img>";
    server.setPage("/exit", feed);
    server.setPage("/sheet.png", "sheet bytes", std::chrono::milliseconds(100));
    velvet::promotionFeeds().exit = server.url("/exit");
    int told = 0;
    // Registered before any exit request, this waiter is dropped, unlike a banner waiter, which
    // runs at once when idle. Only the one registered after callForExitApps() is told, hence told
    // ends at 1 and not 2.
    client().whenExitImageReady([&] { ++told; });
    EXPECT_FALSE(client().exitBusy());
    client().callForExitApps();
    EXPECT_TRUE(client().exitBusy());
    client().whenExitImageReady([&] { ++told; });
    // Once the sheet has been requested the feed text has been received and read, and the 100 ms
    // delay keeps the sheet away. The text must still be unstored at this point.
    ASSERT_TRUE(pump([&] { return server.requestCount("/sheet.png") == 1; }));
    EXPECT_EQ(stored("rulesExitMetaResponce"), "<unset>") << "the apps wait for their sheet";
    ASSERT_TRUE(pump([&] { return told > 0; }));
    EXPECT_EQ(told, 1) << "a waiter with nothing under way is dropped";
    EXPECT_EQ(stored("rulesExitMetaResponce"), feed);
    EXPECT_EQ(fileText(stored("exitImagePath")), "sheet bytes");
    EXPECT_TRUE(flag("downloadExitImageComplete"));
    // The order of writes is part of the contract: code that sees the flag as true can then read a
    // path that is already in the store.
    EXPECT_EQ(writes().back(), "downloadExitImageComplete=true") << "the flag comes after the path";
    EXPECT_FALSE(client().exitBusy());
}

// Without a feed address (the build's own are empty) nothing is asked for: no request to an
// empty address, nothing stored, and the banner is not waiting on anything.
TEST_F(BannerFeed, WithoutAnAddressNeitherFeedIsAskedFor) {
    client().callForLinks();
    client().callforMoreApps();
    EXPECT_FALSE(client().bannerBusy());
    pumpAWhile();
    EXPECT_TRUE(writes().empty());
}

TEST_F(ExitSheet, WithoutAnAddressNothingIsAskedOrStored) {
    client().callForExitApps();
    pumpAWhile();
    EXPECT_TRUE(writes().empty());
}

TEST_F(ExitSheet, AMissingSheetLeavesTheFlagFalse) {
    server.setPage("/exit", "<ids>a,b,c,d</ids><img>" + server.url("/gone.png") + "</img>");
    velvet::promotionFeeds().exit = server.url("/exit");
    client().callForExitApps();
    ASSERT_TRUE(pump([&] { return server.requestCount("/gone.png") == 1; }));
    ASSERT_TRUE(pump([&] { return !client().exitBusy(); }));
    EXPECT_FALSE(flag("downloadExitImageComplete"));
    EXPECT_EQ(stored("exitImagePath"), "<unset>");
    EXPECT_EQ(stored("rulesExitMetaResponce"), "<unset>") << "apps without their sheet are not stored";
    EXPECT_EQ(client().finishedTaskCount, 0) << "the sheet is not one of the counted tasks";
}

}  // namespace

namespace {

struct Launch : gametest::PromotionFixture {};

TEST_F(Launch, WithoutAddressesNoClientIsMadeAndNothingSent) {
    velvet::startPromotionFeeds();
    EXPECT_EQ(velvet::Promotion::s_instance, nullptr);
}

TEST_F(Launch, OnlyTheFeedsThatHaveAnAddressAreAskedFor) {
    // This feed names no sheet at all, and its text is still stored. A feed whose named sheet
    // fails to arrive is treated differently: its text is not stored.
    server.setPage("/exit", "<ids>a,b,c,d</ids>");
    velvet::promotionFeeds().exit = server.url("/exit");
    velvet::startPromotionFeeds();
    ASSERT_NE(velvet::Promotion::s_instance, nullptr);
    ASSERT_TRUE(pump([&] { return !writesOf("rulesExitMetaResponce").empty(); }));
    EXPECT_FALSE(client().bannerBusy()) << "no banner request went out";
}

}  // namespace

namespace {

// A downloaded picture is shown only when it decodes (as every picture does, through the texture
// cache) at the size it must fill; each refusal says why in one log line.
struct ShowableCase {
    const char* what;
    // Writes the file at `path`.
    void (*write)(const std::string& path);
    // Used for both width and height, and inclusive: the 400 x 400 sheet passes at 400 and is
    // refused at 401. Zero asks for no particular size, but the file must still decode.
    int minSide;
    bool shown;
    const char* said;  // the one log line holds this; null: nothing is logged
};
std::ostream& operator<<(std::ostream& out, const ShowableCase& c) { return out << c.what; }

// Wraps the fixture's function, which returns a result, into the void form the table's pointer
// needs. ASSERT_TRUE also requires a void function, and on failure it leaves only this function,
// so the calling test goes on.
void writeSheet(const std::string& path) { ASSERT_TRUE(gametest::writeSheet(path)); }

const ShowableCase kShowableCases[] = {
    {"a picture the size it fills", writeSheet, 400, true, nullptr},
    {"a picture with nothing to fill", writeSheet, 0, true, nullptr},
    {"a picture too small", writeSheet, 401, false, "is 400 x 400, smaller than the 401 x 401 it must fill"},
    {"no file", [](const std::string&) {}, 0, false, nullptr},
    {"text", [](const std::string& path) { gametest::writeFile(path, "<html>not found</html>"); }, 0, false,
     "not a PNG or JPEG picture"},
    {"a picture cut short after its header",
     [](const std::string& path) {
         writeSheet(path);
         // The first 100 bytes keep enough of the header to pass the check on the file's type, so
         // the refusal comes from the decoding step. The text case above is stopped earlier, with
         // a different message.
         const std::string bytes = gametest::PromotionFixture::fileText(path);
         gametest::writeFile(path, bytes.substr(0, 100));
     },
     0, false, "is not a picture; keeping the layout's own"},
    {"a picture wider than the bound",
     [](const std::string& path) {
         const Uint32 cells[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
         // One pixel over the bound of 4096 in width alone, with a height of 2, so one side is
         // enough for a refusal although the picture is small in area.
         ASSERT_TRUE(gametest::writePicture(path, 4097, 2, cells));
     },
     0, false, "more than 4096 on a side"},
};

class ShowablePicture : public gametest::GameFixture, public ::testing::WithParamInterface<ShowableCase> {};

TEST_P(ShowablePicture, ShowsOnlyWhatDecodesAtItsSizeAndSaysWhyNotOnce) {
    const ShowableCase& c = GetParam();
    const std::string path = h.dataDir() + "download.png";
    c.write(path);
    std::vector<std::string> lines;
    // Installed after the file is written, so only lines logged during the check are collected.
    // The sink refers to the local vector, so the previous sink must be back before the test
    // returns; the restore comes ahead of the assertions because a failing ASSERT returns early.
    cove::LogSink previous =
        cove::setLogSink([&](cove::LogLevel, const std::string&, const std::string& m) { lines.push_back(m); });
    const bool shown = velvet::isShowablePicture(path, c.minSide, c.minSide);
    cove::setLogSink(std::move(previous));
    EXPECT_EQ(shown, c.shown);
    if (!c.said) {
        // The message is evaluated only when the expectation fails, which means there is at least
        // one line, so front() is never called on an empty vector. In the other branch the ASSERT
        // on the size gives the same guarantee.
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines.front().find(c.said), std::string::npos) << lines.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShowablePicture, ::testing::ValuesIn(kShowableCases));

}  // namespace
