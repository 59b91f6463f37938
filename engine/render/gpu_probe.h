#pragma once
// Whether a window gets SDL's accelerated renderer, found out without an OpenGL context in the
// game's own process: a context, once made, leaves the whole GL stack (a software rasterizer's
// compiler included) mapped for good, whatever is drawn afterwards. The device nodes a GPU driver
// makes say "no" at once; where there are some, a child process makes the renderer and reports.

#include <optional>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

namespace cove {

/// What the probe's child found: SDL's accelerated renderer and, for one on OpenGL, what GL draws with.
struct GpuAnswer {
    /// SDL's name of the renderer ("opengl", "opengles2", "software", ...).
    std::string renderer;
    /// The OpenGL renderer string; empty when the renderer is not on OpenGL or GL would not say.
    std::string glRenderer;
};

/// The machine's side of the choice; tests give a fake one.
class GpuProbe {
public:
    virtual ~GpuProbe() = default;
    /// True when a GPU driver's device node is there (/dev/dri/renderD*, /dev/dri/card*, /dev/nvidia*).
    virtual bool hasGpuDevice() = 0;
    /// The accelerated renderer a window on this display would get; nothing when none could be made
    /// or the probe failed.
    virtual std::optional<GpuAnswer> probe() = 0;
};

/// Whether `answer` is a renderer on a real GPU: neither SDL's software one nor a GL rasterizer
/// that runs on the CPU (an OpenGL renderer that does not name its rasterizer counts as one).
bool runsOnGpu(const GpuAnswer& answer);

/// Whether `choice` gives SDL's accelerated renderer: always for Gpu, never for Software; for Auto
/// only when `probe` finds a GPU device node and its child reports a renderer on a real GPU.
bool chooseGpu(BackendChoice choice, GpuProbe& probe);

/// The probe of this machine: device nodes under a folder, and a child process run from a command.
class SystemGpuProbe final : public GpuProbe {
public:
    /// Looks under `deviceRoot` and runs `command` (program and arguments; by default this program
    /// as the child answerGpuProbe() makes it), giving it `timeoutMs` to answer before it is killed.
    explicit SystemGpuProbe(std::vector<std::string> command = {}, std::string deviceRoot = "/dev",
                            int timeoutMs = 5000);
    bool hasGpuDevice() override;
    std::optional<GpuAnswer> probe() override;

private:
    std::vector<std::string> command_;
    std::string deviceRoot_;
    int timeoutMs_;
};

/// Call first thing in main(). When the arguments make this process the probe's child, does the
/// child's work (a hidden window and SDL's accelerated renderer on it; "renderer NAME" and
/// "gl GL_RENDERER" lines on standard output) and gives its exit status. Otherwise gives nothing and
/// notes that this program can be its own probe's child: a program that never calls it probes
/// nothing, and Auto draws its windows in software.
std::optional<int> answerGpuProbe(int argc, char** argv);
/// Parses what a child wrote; nothing when it names no renderer.
std::optional<GpuAnswer> parseGpuAnswer(const std::string& text);

}  // namespace cove
