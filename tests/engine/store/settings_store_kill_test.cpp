// A child process writes settings as fast as it can and is SIGKILLed at a
// random moment, over and over. Whatever the child was told had been saved
// must still be there, in a file SQLite calls healthy.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "engine/store/settings_store.h"
#include "store_test_support.h"

namespace {

using cove::SettingsStore;

constexpr int kKills = 200;
// A fresh file now and then puts some kills inside the very first open, when the file is being created.
constexpr int kKillsPerFile = 25;
constexpr int kMaxDelayUs = 20000;

std::string key(int i) { return "k" + std::to_string(i); }

// Runs in the child: sets k<i> = i from `first` on and reports each index once
// setInt has returned. Never returns into the test framework.
[[noreturn]] void writeUntilKilled(const std::string& path, int first, int ackFd) {
    SettingsStore store(path);
    if (!store.isPersistent() || store.setAsidePath()) _exit(3);
    for (int i = first;; ++i) {
        store.setInt(key(i), i);
        if (write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
    }
}

std::vector<int> readAcks(int fd) {
    std::vector<int> acks;
    int value = 0;
    ssize_t n;
    // Acks are 4-byte writes to a pipe, so each arrives whole.
    while ((n = read(fd, &value, sizeof value)) > 0 || (n < 0 && errno == EINTR)) {
        if (n == static_cast<ssize_t>(sizeof value)) acks.push_back(value);
    }
    return acks;
}

struct Tally {
    int lost = 0;
    int damaged = 0;
    long long checked = 0;
};

// Reopens the way the game would and looks for keys first..last (inclusive).
void verify(const std::string& path, int first, int last, Tally& tally) {
    {
        SettingsStore store(path);
        if (!store.isPersistent() || store.setAsidePath()) {
            ++tally.damaged;
            ADD_FAILURE() << "store at " << path << " did not reopen cleanly";
            return;
        }
        for (int i = first; i <= last; ++i) {
            ++tally.checked;
            int got = store.getInt(key(i), -1);
            if (got != i) {
                ++tally.lost;
                ADD_FAILURE() << "acknowledged " << key(i) << " = " << i << " reads back as " << got;
            }
        }
    }
    std::string verdict = store_test::integrityVerdict(path);
    if (verdict != "ok") {
        ++tally.damaged;
        ADD_FAILURE() << "integrity check of " << path << ": " << verdict;
    }
}

TEST(store_Kill, NoAcknowledgedWriteIsLostAndNoFileIsDamagedBySigkill) {
    store_test::TempDir dir;
    std::mt19937 rng(0x5e771e);
    std::uniform_int_distribution<int> delayUs(0, kMaxDelayUs);
    Tally tally;
    long long acked = 0;
    int kills = 0;
    auto started = std::chrono::steady_clock::now();

    std::string path;
    int next = 0;  // first index the next child writes; all below it were acknowledged
    for (int run = 0; run < kKills; ++run) {
        if (run % kKillsPerFile == 0) {
            if (!path.empty()) verify(path, 0, next - 1, tally);  // nothing from earlier runs faded
            path = dir.file("settings-" + std::to_string(run / kKillsPerFile) + ".db");
            next = 0;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);  // the child must not flush copies of our buffered output
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeUntilKilled(path, next, fds[1]);
        }
        close(fds[1]);
        usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(child, SIGKILL);
        ++kills;
        std::vector<int> acks = readAcks(fds[0]);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "child stopped on its own (exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";

        for (std::size_t j = 0; j < acks.size(); ++j) ASSERT_EQ(acks[j], next + static_cast<int>(j));
        acked += static_cast<long long>(acks.size());
        verify(path, next, next + static_cast<int>(acks.size()) - 1, tally);
        next += static_cast<int>(acks.size());
        if (tally.lost + tally.damaged > 0) break;  // one failure says enough
    }
    verify(path, 0, next - 1, tally);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ kill     ] %d kills, %lld acknowledged writes, %lld checks, %d lost, %d damaged, %.1f s\n", kills,
                acked, tally.checked, tally.lost, tally.damaged, seconds);
    RecordProperty("acknowledged_writes", std::to_string(acked));
    EXPECT_EQ(tally.lost, 0);
    EXPECT_EQ(tally.damaged, 0);
    EXPECT_GT(acked, 0);
}

}  // namespace
