/*
 * Checks that loading functions from a shared library at run time is all or nothing. Each test
 * hands openSharedLibrary pairs of a symbol name and a function pointer's address, then compares
 * the pointers, the returned LibraryLoad and the captured log, which must agree on the outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/platform/shared_library.h"
#include "platform_test_support.h"

namespace {

using Cosine = double(double);

// Anything but null, so a test can see the loader cleared a slot.
Cosine* const kUntouched = [](double) { return -7.0; };

TEST(platformSharedLibrary, FailureNamesTheLibraryAndWhatIsMissingAndLeavesEverySlotNull) {
    struct Case {
        const char* name;
        const char* soname;
        const char* secondSymbol;
        const char* errorMentions;  // besides the soname
    };
    // The second case opens the real math library, where cos exists, so the failure comes only at
    // the second name, when the first slot may already have been filled.
    const Case cases[] = {
        {"no such library", "libvelvetcove-absent.so.9", "cos", "cannot load"},
        {"missing symbol", "libm.so.6", "velvetcove_absent_function", "velvetcove_absent_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vctest::LogCapture log;
        Cosine* first = kUntouched;
        Cosine* second = kUntouched;
        const cove::LibraryLoad load =
            cove::openSharedLibrary(c.soname, {{"cos", &first}, {c.secondSymbol, &second}}, "test");
        EXPECT_FALSE(load.loaded);
        EXPECT_NE(load.error.find(c.soname), std::string::npos) << load.error;
        EXPECT_NE(load.error.find(c.errorMentions), std::string::npos) << load.error;
        EXPECT_EQ(first, nullptr) << "a symbol found before the failure is not handed out";
        EXPECT_EQ(second, nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "test: " + load.error);
    }
}

TEST(platformSharedLibrary, LoadedFunctionsAreCallable) {
    vctest::LogCapture log;
    Cosine* cosine = kUntouched;
    const cove::LibraryLoad load = cove::openSharedLibrary("libm.so.6", {{"cos", &cosine}}, "test");
    ASSERT_TRUE(load.loaded) << load.error;
    EXPECT_TRUE(load.error.empty());
    // The marker can itself be called and returns -7, so the test stops here if the slot was never
    // written.
    ASSERT_NE(cosine, kUntouched);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
