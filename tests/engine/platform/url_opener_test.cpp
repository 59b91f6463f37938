/*
 * Checks two ways of opening an address: an opener that only records what it accepted, and one
 * that starts a real program. For the second, the fixture writes a shell script into a scratch
 * folder, the test passes that script as the opener program, waits for the child, and reads back
 * the file the script left. Refusals show as a false return and one captured log line each.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "engine/platform/address.h"
#include "engine/platform/url_opener.h"
#include "platform_test_support.h"

namespace {

using vctest::LogCapture;
using vctest::ScratchDir;

TEST(platformRecordingUrlOpener, KeepsAcceptedAddressesInOrderAndTellsTheObserver) {
    cove::RecordingUrlOpener opener;
    std::vector<std::string> seen;
    opener.setObserver([&](const std::string& a) { seen.push_back(a); });
    LogCapture log;

    EXPECT_TRUE(opener.open("https://www.brivanta.com/more-games"));
    EXPECT_FALSE(opener.open("javascript:alert(1)"));
    EXPECT_FALSE(opener.open("https://example.com/\nI/fake: log line"));
    EXPECT_TRUE(opener.open("market://details?id=com.brivanta.velvetcove"));

    const std::vector<std::string> expected = {"https://www.brivanta.com/more-games",
                                               "market://details?id=com.brivanta.velvetcove"};
    EXPECT_EQ(opener.opened(), expected);
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(log.lines().size(), 2u);  // one per refusal
    // Index 1 is the second refusal, the address with a newline in it. The ASSERT above ends the
    // test before this could read past the end.
    EXPECT_EQ(log.lines()[1].find('\n'), std::string::npos) << "refused text must not break the log line";
}

// A stand-in opener program that writes down how it was started: its pid,
// its argument count, where its stdout/stderr point, then each argument.
class platformDesktopUrlOpener : public ::testing::Test {
protected:
    void SetUp() override {
        out = tmp.at("argv.txt");
        // The two readlink calls run before the output is redirected, and $$ stays the script's
        // own pid inside $(...), so they report the stdout and stderr the opener handed over. The
        // record is written to a .part file and then renamed, so argv.txt is either absent or
        // complete.
        script =
            tmp.write("fake-opener",
                      "#!/bin/sh\n"
                      "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
                      "{ printf '%s\\n' $$ \"$#\" \"$o\" \"$e\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
                      " > '" +
                          out + ".part' && mv '" + out + ".part' '" + out + "'\n");
        // The script is started by its path, so it needs the execute bit.
        chmod(script.c_str(), 0755);
    }

    // What the fake opener recorded, or nothing if it never ran.
    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        std::istringstream in(vctest::slurp(out));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ScratchDir tmp;
    std::string out, script;
};

TEST_F(platformDesktopUrlOpener, PassesTheAddressAsOneArgumentWithoutAShellAndReapsIt) {
    struct Case {
        std::string address, received;
    };
    const Case cases[] = {
        {"https://example.com/a?b=1&c=$(id);d='x'&e=(1)", "https://example.com/a?b=1&c=$(id);d='x'&e=(1)"},
        {"https://example.com/$HOME/*", "https://example.com/$HOME/*"},
        {"market://details?id=com.brivanta.velvetcove",
         std::string(cove::kStoreWebPagePrefix) + "com.brivanta.velvetcove"},
    };
    cove::DesktopUrlOpener opener(script);
    for (const auto& c : cases) {
        // Drops the record of the case before, so a child that never ran gives an empty list and
        // not old lines.
        std::filesystem::remove(out);
        ASSERT_TRUE(cove::isOpenableAddress(c.address)) << c.address;
        EXPECT_TRUE(opener.open(c.address)) << c.address;
        opener.waitForChildren();
        std::vector<std::string> got = recorded();
        ASSERT_FALSE(got.empty()) << c.address;
        const pid_t pid = static_cast<pid_t>(std::stol(got.front()));
        got.erase(got.begin());
        // The argument count leads: an address split by a shell would give 2 or more here, not
        // just a different last line.
        const std::vector<std::string> expected = {"1", "/dev/null", "/dev/null", c.received};
        EXPECT_EQ(got, expected) << c.address;
        // A zombie still answers kill(pid, 0); a reaped child is gone.
        EXPECT_EQ(kill(pid, 0), -1) << "opener " << pid << " was not reaped";
        // ESRCH means the pid does not exist; EPERM would also make kill return -1, but for a live
        // process.
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST_F(platformDesktopUrlOpener, RefusedAddressOrMissingProgramStartsNothing) {
    LogCapture log;
    cove::DesktopUrlOpener opener(script);
    EXPECT_FALSE(opener.open("https://example.com/`id`"));
    EXPECT_FALSE(opener.open("-https://example.com"));
    // Gives a child started by mistake time to write its record, so the check below cannot pass
    // just by being early.
    opener.waitForChildren();
    EXPECT_FALSE(std::filesystem::exists(out));

    cove::DesktopUrlOpener missing(tmp.at("no-such-opener"));
    EXPECT_FALSE(missing.open("https://example.com/"));
    missing.waitForChildren();  // a failed start must not leave the count stuck
    // Two refused addresses and one program that could not be started.
    EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
