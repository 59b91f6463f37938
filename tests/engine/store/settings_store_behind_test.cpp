// Sets written behind by the store's writer thread: reads see them at once, the file gets them in
// the order they were made, flush() and the destructor wait for all of them, and a kill loses at
// most the last ones, never one before a set that was kept.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/store/settings_store.h"
#include "store_test_support.h"

namespace {

namespace fs = std::filesystem;
using cove::SettingsStore;
using store_test::TempDir;
using Type = SettingsStore::Type;
constexpr auto kBehind = SettingsStore::Writes::Behind;

TEST(store_Behind, ReadsSeeEachSetAtOnceAndTheFileHasAllOfThemOnceFlushed) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    SettingsStore store(path, kBehind);
    ASSERT_TRUE(store.writesBehind());
    std::vector<std::string> heard;
    store.setWriteObserver(
        [&](const std::string& key, Type, const std::string& text) { heard.push_back(key + "=" + text); });
    store.setString("retyped", "a string first");
    store.setBool("on", true);
    store.setInt("coins", -7);
    store.setString("name", "Mia");
    store.setInt("retyped", 5);
    for (int i = 0; i < 20; ++i) store.setInt("count", i);  // the latest of many queued sets wins

    // Seen at once, whatever the writer has done so far.
    EXPECT_TRUE(store.getBool("on", false));
    EXPECT_EQ(store.getInt("coins", 0), -7);
    EXPECT_EQ(store.getString("name", ""), "Mia");
    EXPECT_EQ(store.getInt("retyped", 0), 5);
    EXPECT_EQ(store.getString("retyped", "<not a string>"), "<not a string>");
    EXPECT_EQ(store.getInt("count", -1), 19);
    EXPECT_EQ(store.entries(), (std::vector<SettingsStore::Entry>{{"coins", Type::Int, "-7"},
                                                                  {"count", Type::Int, "19"},
                                                                  {"name", Type::String, "Mia"},
                                                                  {"on", Type::Bool, "true"},
                                                                  {"retyped", Type::Int, "5"}}));
    ASSERT_EQ(heard.size(), 25u) << "each set is told as it is made";
    EXPECT_EQ(heard[1], "on=true");

    store.flush();
    SettingsStore other(path);  // another connection reads only what is in the file
    EXPECT_EQ(other.entries(), store.entries());
    store.setString("name", "Ana");
    EXPECT_EQ(store.getString("name", ""), "Ana");
    store.flush();
    EXPECT_EQ(other.getString("name", ""), "Ana");
}

TEST(store_Behind, TheDestructorWritesWhatIsStillQueued) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    {
        SettingsStore store(path, kBehind);
        for (int i = 0; i < 200; ++i) store.setInt("k" + std::to_string(i), i);
    }
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.entries().size(), 200u);
    EXPECT_EQ(reopened.getInt("k199", -1), 199);
}

TEST(store_Behind, AGroupIsOneCommitMadeAfterItsEnd) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    SettingsStore store(path, kBehind);
    SettingsStore other(path);
    std::vector<std::string> heard;
    store.setWriteObserver([&](const std::string& key, Type, const std::string&) { heard.push_back(key); });
    store.setString("before", "x");
    {
        SettingsStore::Batch outer(store);
        store.setString("feed", "<link>a</link>");
        {
            SettingsStore::Batch inner(store);
            store.setInt("count", 3);
        }
        EXPECT_EQ(store.getInt("count", 0), 3) << "reads see the group's values";
        EXPECT_EQ(heard, std::vector<std::string>{"before"}) << "nothing is told before the group ends";
        store.flush();
        EXPECT_EQ(other.getString("before", ""), "x");
        EXPECT_EQ(other.getInt("count", 0), 0) << "nothing of the group before its end";
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"before", "feed", "count"}));
    store.flush();
    EXPECT_EQ(other.getString("feed", ""), "<link>a</link>");
    EXPECT_EQ(other.getInt("count", 0), 3);
}

// Where sets cannot be written behind, the store writes each at once, as before.
TEST(store_Behind, OnlyAWritableFileWritesBehind) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        std::string path;
        bool behind;
    };
    const std::vector<Case> cases = {
        {"a file", dir.file("settings.db"), true},
        {"a folder in the file's place: memory", dir.file("folder"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore store(c.path, kBehind);
        EXPECT_EQ(store.writesBehind(), c.behind);
        store.setInt("n", 4);
        store.flush();
        EXPECT_EQ(store.getInt("n", 0), 4);
    }
}

// The full disk of the immediate writes' test, met by the writer thread: the set is seen until it
// fails, then the value before it is back, one error line is logged and later sets go through.
TEST(store_Behind, AFailedWriteIsLoggedAndLeavesTheEarlierValue) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            std::string problems;
            auto check = [&](bool ok, const char* what) {
                if (!ok) problems += std::string(what) + "; ";
            };
            store_test::LogCapture logs;
            SettingsStore store(path, kBehind);
            store.setString("player.name", "Mia");
            store.flush();
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit tight = old;
            tight.rlim_cur = static_cast<rlim_t>(fs::file_size(path + "-wal"));
            setrlimit(RLIMIT_FSIZE, &tight);
            store.setString("player.name", std::string(256 * 1024, 'b'));
            store.setString("player.bio", std::string(300 * 1024, 'c'));
            store.flush();
            check(logs.errors().size() == 1, "one error line per failing streak");
            check(store.getString("player.bio", "none") == "none", "failed value not visible once it failed");
            check(store.getString("player.name", "") == "Mia", "earlier value back");
            setrlimit(RLIMIT_FSIZE, &old);
            store.setInt("after", 1);
            store.flush();
            check(store.getInt("after", 0) == 1, "later sets go through");
            std::fprintf(stderr, "%s\n", problems.empty() ? "all good" : problems.c_str());
            _exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "all good");
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getString("player.name", ""), "Mia");
    EXPECT_EQ(reopened.getInt("after", 0), 1);
    EXPECT_EQ(store_test::integrityVerdict(path), "ok");
}

// A child sets k<i> = i and then "latest" = i, over and over, writing behind; after every few sets
// it flushes and reports the last index. It is SIGKILLed at a random moment. Whatever was flushed
// must be in the file, the file must be healthy, and what it holds must be the sets in the order
// they were made, up to some point: no k after a missing one, "latest" no further than the k's.
TEST(store_Behind, ASigkillLosesNothingFlushedAndKeepsTheOrderOfTheRest) {
    constexpr int kKills = 60;
    constexpr int kFlushEvery = 7;
    TempDir dir;
    std::mt19937 rng(0xbe41d);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    long long flushed = 0;
    for (int run = 0; run < kKills; ++run) {
        const std::string path = dir.file("settings-" + std::to_string(run) + ".db");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SettingsStore store(path, kBehind);
            if (!store.writesBehind()) _exit(3);
            for (int i = 0;; ++i) {
                store.setInt("k" + std::to_string(i), i);
                store.setInt("latest", i);
                if (i % kFlushEvery == 0) {
                    store.flush();
                    if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
                }
            }
        }
        close(fds[1]);
        usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(child, SIGKILL);
        int last = -1, value = 0;
        while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) last = value;
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own";

        SettingsStore store(path);
        ASSERT_TRUE(store.isPersistent() && !store.setAsidePath()) << path;
        int kept = 0;  // k0 .. k<kept-1> are there
        while (store.getInt("k" + std::to_string(kept), -1) == kept) ++kept;
        const int latest = store.getInt("latest", -1);
        const std::size_t rows = store.entries().size();
        EXPECT_GT(kept, last) << "a flushed set is lost in run " << run;
        EXPECT_EQ(rows, static_cast<std::size_t>(kept) + (latest >= 0 ? 1 : 0)) << "a later set kept after a lost one";
        EXPECT_TRUE(latest == kept - 1 || latest == kept - 2) << "latest " << latest << " with " << kept << " k's";
        EXPECT_EQ(store_test::integrityVerdict(path), "ok");
        flushed += last + 1;
        if (HasFailure()) break;
    }
    EXPECT_GT(flushed, 0);
}

}  // namespace
