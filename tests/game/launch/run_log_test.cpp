// The run's log file: every line, whatever the terminal shows; one run kept before it; a cap
// that stops a chatty run from filling the disk.
#include "game/launch/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("run_log_test_" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Three launches in a row, because the third is the first that has a log to throw away: run 1's
// text goes, run 2's moves to the previous file, and run 3 has the current file to itself. The
// exact comparison would fail if a launch appended to the old text.
TEST(RunLog, FileGetsEveryLevelAndKeepsOneRunBefore) {
    TempDir dir;
    for (int run = 1; run <= 3; ++run) {
        velvet::RunLog log(false);
        ASSERT_TRUE(log.openFile(dir.path.string()));
        COVE_DEBUG("t", "debug of run %d", run);
        COVE_LOG("t", "marker of run %d", run);
        COVE_WARN("t", "warning of run %d", run);
    }
    EXPECT_EQ(readFile(dir.path / velvet::kLogFile),
              "D/t: debug of run 3\nI/t: marker of run 3\nW/t: warning of run 3\n");
    EXPECT_NE(readFile(dir.path / velvet::kPreviousLogFile).find("marker of run 2"), std::string::npos);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) files += e.path().extension() == ".log";
    EXPECT_EQ(files, 2);
}

TEST(RunLog, StopsAtItsCapWithALineSayingSo) {
    TempDir dir;
    {
        velvet::RunLog log(false);
        ASSERT_TRUE(log.openFile(dir.path.string()));
        std::string chunk(1000, 'x');
        // A line takes 1006 bytes ("D/t: ", 1000 x's, a newline), so the loop offers about 3 MB;
        // the cap must lie below that for the test to reach it.
        for (int i = 0; i < 3000; ++i) COVE_DEBUG("t", "%s", chunk.c_str());
    }
    std::string text = readFile(dir.path / velvet::kLogFile);
    // The 100 bytes leave room for the closing line, and the 2000 below for nearly two chunks, so
    // the log may not stop much too early either.
    EXPECT_LE(static_cast<long>(text.size()), velvet::kLogFileCap + 100);
    EXPECT_GT(static_cast<long>(text.size()), velvet::kLogFileCap - 2000);
    EXPECT_NE(text.find("size limit"), std::string::npos);
}

TEST(RunLog, AFolderItCannotWriteIsSaidAndTheGameGoesOn) {
    velvet::RunLog log(false);
    EXPECT_FALSE(log.openFile("/nonexistent/folder/for/the/log"));
    COVE_LOG("t", "still fine");
}

}  // namespace
