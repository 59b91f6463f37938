/*
 * Ends the process in two ways, by a direct call and through the ProcessControl interface, and
 * checks a recorder that takes the interface's place. The real exits run in a death test's child
 * process, which leaves a file in a scratch folder. The parent reads that file once the child has
 * ended.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/platform/process_exit.h"
#include "platform_test_support.h"

namespace {

// Leaves a line sitting in a stdio buffer, then quits; only a proper exit
// (not an abrupt _exit) gets that line into the file.
void quitWithBufferedLine(const std::string& path, int status, bool throughControl) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    // Aborting ends the child by signal, so a file that could not be opened fails the exit code
    // check.
    if (f == nullptr) std::abort();
    std::fputs("last words before quitting", f);
    if (throughControl) {
        cove::SystemProcessControl control;
        static_cast<cove::ProcessControl&>(control).exit(status);
    }
    cove::endProcess(status);
}

TEST(platformProcessExitDeathTest, EndsWithTheStatusAfterFlushingPendingOutput) {
    vctest::ScratchDir tmp;
    // One file per way of quitting, so neither run can pass on the other's output.
    const std::string direct = tmp.at("direct.txt"), viaControl = tmp.at("control.txt");
    EXPECT_EXIT(quitWithBufferedLine(direct, 3, false), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(quitWithBufferedLine(viaControl, 0, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(vctest::slurp(direct), "last words before quitting");
    EXPECT_EQ(vctest::slurp(viaControl), "last words before quitting");
}

TEST(platformRecordingProcessControl, RecordsRequestsAndLetsTheCallerCarryOn) {
    cove::RecordingProcessControl recorder;
    cove::ProcessControl& control = recorder;
    EXPECT_FALSE(recorder.exitRequested());
    control.exit(0);
    control.exit(2);
    EXPECT_TRUE(recorder.exitRequested());
    // Both requests are kept in call order; the 2 does not replace the earlier 0.
    EXPECT_EQ(recorder.statuses(), (std::vector<int>{0, 2}));
}

}  // namespace
