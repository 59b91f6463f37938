// How a window's renderer is chosen: device nodes first, then a child process's answer; Auto picks
// SDL's accelerated renderer only on a real GPU, and nothing is probed for Gpu or Software.

#include "engine/render/gpu_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using cove::BackendChoice;
using cove::GpuAnswer;

// Gives scripted answers and counts each question, so a test can check what was asked on the way
// to a choice as well as the choice.
struct FakeProbe : cove::GpuProbe {
    bool device = true;
    std::optional<GpuAnswer> answer;
    int devicesAsked = 0, probed = 0;
    bool hasGpuDevice() override {
        ++devicesAsked;
        return device;
    }
    std::optional<GpuAnswer> probe() override {
        ++probed;
        return answer;
    }
};

TEST(GpuChoice, AutoPicksTheGpuOnlyWhereTheProbeFindsARealOne) {
    struct Case {
        const char* name;
        bool device;
        std::optional<GpuAnswer> answer;
        // The expected choice; the field after it is how many times the probe must have been run
        // to reach it.
        bool gpu;
        int probed;
    };
    // The first row hides a real GPU's answer behind a missing device node, so it passes only if
    // the device check comes first and ends the search. An empty GL renderer name counts against
    // "opengl" but not against "vulkan".
    const std::vector<Case> cases = {
        {"no device node: no probe", false, GpuAnswer{"opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, false, 0},
        {"a GPU's OpenGL", true, GpuAnswer{"opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"}, true, 1},
        {"a GPU's OpenGL ES", true, GpuAnswer{"opengles2", "Mali-G78"}, true, 1},
        {"llvmpipe", true, GpuAnswer{"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)"}, false, 1},
        {"softpipe", true, GpuAnswer{"opengles2", "softpipe"}, false, 1},
        {"OpenGL that does not say", true, GpuAnswer{"opengl", ""}, false, 1},
        {"SDL's software renderer", true, GpuAnswer{"software", ""}, false, 1},
        {"not on OpenGL", true, GpuAnswer{"vulkan", ""}, true, 1},
        {"the probe failed", true, std::nullopt, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe;
        probe.device = c.device;
        probe.answer = c.answer;
        EXPECT_EQ(cove::chooseGpu(BackendChoice::Auto, probe), c.gpu);
        EXPECT_EQ(probe.probed, c.probed);
    }
    for (BackendChoice forced : {BackendChoice::Gpu, BackendChoice::Software}) {
        FakeProbe probe;
        // The default FakeProbe has a device but no answer, which under Auto gives false, so a
        // true for Gpu can come only from the forced choice.
        EXPECT_EQ(cove::chooseGpu(forced, probe), forced == BackendChoice::Gpu);
        EXPECT_EQ(probe.devicesAsked + probe.probed, 0) << "a forced choice asks nothing";
    }
}

TEST(GpuChoice, TheChildsAnswerIsReadFromItsLines) {
    // One "key value" pair per line: the value runs to the end of the line, so spaces and brackets
    // in a driver's name are kept.
    const auto answer = cove::parseGpuAnswer("renderer opengl\ngl Mesa Intel(R) UHD Graphics 620 (KBL GT2)\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->renderer, "opengl");
    EXPECT_EQ(answer->glRenderer, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    EXPECT_FALSE(cove::parseGpuAnswer("")) << "no renderer named";
    // A gl line alone is no answer, even though it names a renderer.
    EXPECT_FALSE(cove::parseGpuAnswer("gl llvmpipe\n"));
}

// A scratch /dev with the given entries.
class DeviceFolder {
public:
    explicit DeviceFolder(std::initializer_list<const char*> entries) {
        std::string pattern = testing::TempDir() + "gpu-dev-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer and the pattern
        // holds the real path only afterwards.
        if (mkdtemp(pattern.data())) root_ = pattern;
        for (const char* e : entries) {
            std::filesystem::path p = std::filesystem::path(root_) / e;
            // An ofstream creates no folders, so "dri/card0" needs its dri folder made first.
            std::filesystem::create_directories(p.parent_path());
            // The entries are ordinary one-byte files, so the probe has to go by names and places,
            // not by the type of node.
            std::ofstream(p).put('\n');
        }
    }
    ~DeviceFolder() { std::filesystem::remove_all(root_); }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

TEST(GpuProbe, DeviceNodesOfADriverCount) {
    struct Case {
        const char* name;
        // An initializer_list does not own its elements. The rows are braced in place, so their
        // arrays live as long as the table; a Case copied out of this test would be left dangling.
        std::initializer_list<const char*> entries;
        bool device;
    };
    // The by-path row has a dri folder with something in it, but no card or render node, so the
    // folder's existence is not enough.
    const Case cases[] = {
        {"nothing", {"null", "tty0"}, false},
        {"a render node", {"dri/renderD128"}, true},
        {"a card node alone", {"dri/card0"}, true},
        {"an empty dri folder", {"dri/by-path/x"}, false},
        {"nvidia's own", {"nvidia0", "nvidiactl"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFolder dev(c.entries);
        // The command is only a filler here, since this test never calls probe().
        cove::SystemGpuProbe probe({"/bin/true"}, dev.root());
        EXPECT_EQ(probe.hasGpuDevice(), c.device);
    }
}

// The child is a real process: its answer is read from its output, and one that fails, says
// nothing of use or does not answer in time gives no answer (the last is killed, not waited for).
TEST(GpuProbe, TheChildIsAskedInItsOwnProcess) {
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> renderer;
    };
    // "fails" prints a usable answer and then exits with 3, so the exit status outweighs the
    // output. "never answers" uses exec so that sleep takes over the shell's process and killing
    // the child ends it. "floods" repeats a valid line without end, so neither reading until the
    // output closes nor taking the first good line would pass.
    const Case cases[] = {
        {"answers", "printf 'renderer opengl\\ngl NVIDIA GeForce GTX 1080/PCIe/SSE2\\n'", "opengl"},
        {"fails", "printf 'renderer opengl\\n'; exit 3", std::nullopt},
        {"says nothing of use", "echo hello", std::nullopt},
        {"never answers", "exec sleep 30", std::nullopt},
        {"floods", "yes renderer opengl", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device folder does not exist, yet the first case must still get an answer: probe()
        // does not depend on hasGpuDevice().
        cove::SystemGpuProbe probe({"/bin/sh", "-c", c.script}, "/nonexistent", 300);
        std::optional<GpuAnswer> answer = probe.probe();
        // Two empty optionals compare equal, so a nullopt in the table demands that there is no
        // answer at all.
        EXPECT_EQ(answer ? std::optional<std::string>(answer->renderer) : std::nullopt, c.renderer);
    }
    cove::SystemGpuProbe missing({"/nonexistent/probe"}, "/nonexistent", 300);
    EXPECT_FALSE(missing.probe());
}

}  // namespace
