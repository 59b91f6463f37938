// Signals the game sets aside for itself: a file-size limit fails a write instead of ending the
// game, and programs the game starts get the defaults back.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/process_signals.h"
#include "engine/platform/temp_file.h"
#include "engine/platform/url_opener.h"
#include "platform_test_support.h"

namespace {

namespace fs = std::filesystem;

// Under a file-size limit (ulimit -f) the write that crosses it fails as on a full disk; the
// game goes on.
TEST(platformProcessSignalsDeathTest, AWriteOverTheFileSizeLimitFailsInsteadOfEndingTheGame) {
    vctest::ScratchDir tmp;
    const std::string path = tmp.at("big.png");
    EXPECT_EXIT(
        {
            cove::ignoreFileSizeSignal();
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const std::vector<char> bytes(10000, 'x');
            const bool wrote = cove::writeAll(fd, bytes.data(), bytes.size());
            const int err = errno;
            std::fprintf(stderr, "wrote %s, %s\n", wrote ? "all" : "not all", std::strerror(err));
            _exit(!wrote && err == EFBIG ? 0 : 1);
        },
        testing::ExitedWithCode(0), "not all");
    EXPECT_EQ(fs::file_size(path), 4096u);
}

// What the game sets aside for itself is not handed on to a program it starts.
TEST(platformProcessSignalsDeathTest, AProgramTheGameStartsGetsTheDefaultSignalsBack) {
    vctest::ScratchDir tmp;
    const std::string out = tmp.at("ignored.txt");
    const std::string script = tmp.write("fake-opener", "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > '" + out +
                                                            ".part' && mv '" + out + ".part' '" + out + "'\n");
    chmod(script.c_str(), 0755);
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_IGN);
            cove::ignoreFileSizeSignal();
            cove::DesktopUrlOpener opener(script);
            const bool opened = opener.open("https://example.com/");
            opener.waitForChildren();
            _exit(opened ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // SigIgn is a hex mask with bit (n - 1) for signal n.
    const std::string line = vctest::slurp(out);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

}  // namespace
