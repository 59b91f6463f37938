// The game itself, run headless by the promotion script against a promotion server on
// 127.0.0.1: the feeds and pictures are fetched, the big banner shows the downloaded
// picture and opens its link, the next exit dialog offers two apps cut from the sheet.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/net/local_http_server.h"

// POSIX leaves this declaration to the program. It hands the game the test's own environment.
extern char** environ;

namespace {

// A file that is missing or cannot be opened reads as an empty string, with no error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PromotionRun : ::testing::Test {
    cove::test::LocalHttpServer server;
    std::string dir;

    // mkdtemp writes the folder's real name over the six X's, so it needs a buffer of its own that
    // it may change. The added slash lets the other paths be made by plain appending.
    PromotionRun() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-promo-run-XXXXXX").string();
        dir = std::string(mkdtemp(pattern.data())) + "/";
    }
    // The error_code form reports a failed removal instead of throwing, which a destructor must
    // not do.
    ~PromotionRun() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    int play(const std::vector<std::string>& extra, const std::string& script = VC_PROMOTION_SCRIPT) {
        std::vector<std::string> args = {VC_GAME_EXE,  "--headless",        "--assets",      VC_ASSET_DIR,
                                         "--data-dir", dir + "data",        "--script",      script,
                                         "--trace",    dir + "trace.jsonl", "--max-seconds", "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 2, (dir + "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&io);
        if (spawned != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Trace lines of one event kind.
    std::vector<std::string> events(const std::string& kind) {
        std::vector<std::string> out;
        std::ifstream in(dir + "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            if (line.find("\"ev\":\"" + kind + "\"") != std::string::npos) out.push_back(line);
        return out;
    }
};

// What a promotion server sends: a banner, eleven more apps, and four exit apps with their sheet.
void servePromotion(cove::test::LocalHttpServer& server, const std::string& banner, const std::string& sheet) {
    server.setPage("/banner", "<banner><portrait>" + server.url("/banner.png") + "</portrait><landscape>" +
                                  server.url("/banner-wide.png") +
                                  "</landscape><link>https://example.com/sweet-bakery</link></banner>");
    server.setPage("/banner.png", banner);
    server.setPage("/banner-wide.png", banner);
    std::string more;
    for (int n = 0; n < 11; ++n)
        more += "<name>App " + std::to_string(n) + "</name><link>market://details?id=com.example.app" +
                std::to_string(n) + "</link><image>" + server.url("/icon.png") + "</image>";
    server.setPage("/more", more);
    server.setPage("/icon.png", sheet);
    server.setPage("/exit",
                   "<ids>com.example.bakery,com.example.kitten,com.example.garden,com.example.dance</ids><img>" +
                       server.url("/sheet.png") + "</img>");
    server.setPage("/sheet.png", sheet);
}

// A later launch on the data folder the promotion run left: the back key at the first frame
// opens the promoted dialog, with this launch's feeds answering or without any.
TEST_F(PromotionRun, ASecondLaunchOffersTheStoredAppsFromTheFirstFrame) {
    const std::string sheet = slurp(VC_SAMPLE_DIR "/exit-sheet.png");
    servePromotion(server, slurp(VC_SAMPLE_DIR "/other-app-banner.png"), sheet);
    const std::vector<std::string> feeds = {"--banner-feed",     server.url("/banner"), "--more-apps-feed",
                                            server.url("/more"), "--exit-feed",         server.url("/exit")};
    std::vector<std::string> first = feeds;
    first.insert(first.end(), {"--open", "bigbanner"});
    ASSERT_EQ(play(first), 0) << slurp(dir + "err.txt");
    const std::string script = dir + "second.txt";
    std::ofstream(script) << "key back\nwait 1.1\ntap @promo2\nwait 0.2\ndown @grownup\nwait 3\nup\nwait 2\n";
    for (bool withFeeds : {false, true}) {
        SCOPED_TRACE(withFeeds ? "with the feeds" : "without a feed");
        ASSERT_EQ(play(withFeeds ? feeds : std::vector<std::string>{}, script), 0) << slurp(dir + "err.txt");
        const std::vector<std::string> urls = events("url");
        ASSERT_EQ(urls.size(), 1u) << slurp(dir + "trace.jsonl");
        const bool kitten = urls[0].find("market://details?id=com.example.kitten\"") != std::string::npos;
        const bool dance = urls[0].find("market://details?id=com.example.dance\"") != std::string::npos;
        EXPECT_TRUE(kitten || dance) << urls[0];
    }
}

TEST_F(PromotionRun, FeedsPicturesBannerAndPromotedDialogEndToEnd) {
    const std::string banner = slurp(VC_SAMPLE_DIR "/other-app-banner.png");
    const std::string sheet = slurp(VC_SAMPLE_DIR "/exit-sheet.png");
    ASSERT_FALSE(banner.empty());
    ASSERT_FALSE(sheet.empty());
    // All three feeds answer at once: each picture marks the batch it belongs to, whichever
    // batch started last.
    servePromotion(server, banner, sheet);

    const int status = play({"--banner-feed", server.url("/banner"), "--more-apps-feed", server.url("/more"),
                             "--exit-feed", server.url("/exit"), "--open", "bigbanner"});
    ASSERT_EQ(status, 0) << slurp(dir + "err.txt");

    EXPECT_TRUE(slurp(dir + "data/gameName0.jpg") == banner);
    EXPECT_TRUE(slurp(dir + "data/exitImageSheet.png") == sheet);
    // The run ends once one more-apps picture is in; the eleven paths were stored before.
    int icons = 0;
    for (int n = 0; n < 11; ++n) icons += slurp(dir + "data/moregameName" + std::to_string(n) + ".jpg") == sheet;
    EXPECT_GE(icons, 1);
    bool lastPath = false;
    for (const std::string& set : events("set"))
        lastPath = lastPath || set.find("\"key\":\"ImagePathmoregameName10.jpg\"") != std::string::npos;
    EXPECT_TRUE(lastPath);
    const std::vector<std::string> urls = events("url");
    ASSERT_EQ(urls.size(), 2u) << slurp(dir + "trace.jsonl");
    EXPECT_NE(urls[0].find("\"address\":\"https://example.com/sweet-bakery\""), std::string::npos) << urls[0];
    // The first tile offers app 1 or app 3, as the row fell.
    const bool bakery = urls[1].find("market://details?id=com.example.bakery\"") != std::string::npos;
    const bool garden = urls[1].find("market://details?id=com.example.garden\"") != std::string::npos;
    EXPECT_TRUE(bakery || garden) << urls[1];
    const std::vector<std::string> shots = events("capture");
    EXPECT_EQ(shots.size(), 3u);
    for (const std::string& s : shots) EXPECT_NE(s.find("\"ok\":true"), std::string::npos) << s;
    for (const char* host : {"\"method\":\"hideAd\"", "\"method\":\"showAd\",\"arg\":\"1\""}) {
        bool seen = false;
        for (const std::string& e : events("host")) seen = seen || e.find(host) != std::string::npos;
        EXPECT_TRUE(seen) << host;
    }
}

}  // namespace
