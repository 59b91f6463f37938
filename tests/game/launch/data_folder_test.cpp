// The game executable given a relative data folder: what it downloads there is found again, by
// this launch and by later ones started from anywhere, because the folder is made absolute at
// start-up. Played against a promotion server on 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/net/local_http_server.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RelativeDataFolder : ::testing::Test {
    cove::test::LocalHttpServer server;
    std::string dir;

    RelativeDataFolder() {
        std::string pattern = (fs::temp_directory_path() / "vc-data-folder-XXXXXX").string();
        // Whole, links resolved: the game's working folder is known to it that way.
        dir = fs::canonical(mkdtemp(pattern.data())).string() + "/";
    }
    ~RelativeDataFolder() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the game from the folder `cwd` with `args`; its output goes to `log`.out and .err.
    // Returns the exit status.
    int play(const std::string& cwd, std::vector<std::string> args, const std::string& log) {
        args.insert(args.begin(), VC_GAME_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        fs::create_directories(cwd);
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen((log + ".out").c_str(), "w", stdout) ||
                !std::freopen((log + ".err").c_str(), "w", stderr) || chdir(cwd.c_str()) != 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The banner over the main menu, once its pictures are in, shot into the data folder.
    int bannerShot(const std::string& cwd, const std::string& dataDir, const std::string& log) {
        std::ofstream(dir + "banner.txt") << "until-stored downloadBigBanner true\nwait 6\nshot banner.png\n";
        return play(cwd,
                    {"--headless", "--assets", VC_ASSET_DIR, "--data-dir", dataDir, "--script", dir + "banner.txt",
                     "--banner-feed", server.url("/banner"), "--open", "bigbanner"},
                    log);
    }
};

TEST_F(RelativeDataFolder, KeepsEveryDownloadedPictureFoundAndStoresWhereItIs) {
    const std::string picture = slurp(VC_SAMPLE_DIR "/other-app-banner.png");
    ASSERT_FALSE(picture.empty());
    server.setPage("/banner", "<banner><portrait>" + server.url("/b.png") + "</portrait><landscape>" +
                                  server.url("/b.png") + "</landscape><link>https://example.com/x</link></banner>");
    server.setPage("/b.png", picture);

    // The reference: the same run with the folder named in full.
    ASSERT_EQ(bannerShot(dir + "elsewhere", dir + "full-data", dir + "full"), 0) << slurp(dir + "full.err");
    ASSERT_EQ(bannerShot(dir + "play", "rel-data", dir + "rel"), 0) << slurp(dir + "rel.err");

    const std::string data = dir + "play/rel-data/";
    EXPECT_TRUE(slurp(data + "gameName0.jpg") == picture);
    EXPECT_EQ(slurp(dir + "rel.err").find("not found"), std::string::npos) << slurp(dir + "rel.err");
    const std::string shown = slurp(data + "banner.png");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown == slurp(dir + "full-data/banner.png")) << "the banner does not show its downloaded picture";

    // The place stored for later launches is the whole path, so a launch from any folder finds it.
    ASSERT_EQ(play(dir, {"settings", "--data-dir", data}, dir + "settings"), 0) << slurp(dir + "settings.err");
    EXPECT_NE(slurp(dir + "settings.out").find("ImagePathgameName0.png\tstring\t" + data + "gameName0.jpg\n"),
              std::string::npos)
        << slurp(dir + "settings.out");
}

}  // namespace
