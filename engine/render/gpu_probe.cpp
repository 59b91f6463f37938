/*
 * Decides whether a window gets SDL's accelerated renderer, asking the cheap questions first: the
 * caller's choice, the device nodes, then a child process. SystemGpuProbe starts this same program
 * with one argument; answerGpuProbe() in that child makes the renderer and prints two lines, which
 * the parent reads through a pipe, parses and judges with runsOnGpu(). answerGpuProbe() has to run
 * before a SystemGpuProbe is constructed, since it sets the flag the constructor reads.
 */
#include "engine/render/gpu_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "engine/core/log.h"
#include "engine/render/canvas.h"

extern char** environ;

namespace cove {
namespace {
constexpr const char* kTag = "render";
constexpr const char* kProbeArgument = "--gpu-probe-child";
constexpr std::size_t kMostAnswerBytes = 4096;
bool g_canBeChild = false;  // this program called answerGpuProbe() and would answer as the child

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads the child's answer until it closes its end, the answer grows too long, or time runs out.
bool readAnswer(int fd, int timeoutMs, std::string& out) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[512];
    for (;;) {
        // The time left is worked out anew on each pass, so a child that dribbles out bytes, or a
        // signal that interrupts poll(), cannot stretch the wait past the one deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe: the child closed its output or exited. A read error ends
        // the answer too, and the exit status and the parse then decide.
        if (n <= 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > kMostAnswerBytes) return false;
    }
}
}  // namespace

bool runsOnGpu(const GpuAnswer& answer) {
    if (answer.renderer.empty() || answer.renderer == "software") return false;
    // Matches "opengles2" as well as "opengl". GL can run on a CPU rasterizer, so its own string
    // decides; other renderers are judged by name alone.
    if (startsWith(answer.renderer, "opengl"))
        return !isSoftwareGl(answer.glRenderer.empty() ? nullptr : answer.glRenderer.c_str());
    return true;
}

bool chooseGpu(BackendChoice choice, GpuProbe& probe) {
    if (choice == BackendChoice::Gpu) return true;
    if (choice == BackendChoice::Software) return false;
    if (!probe.hasGpuDevice()) {
        COVE_LOG(kTag, "no GPU device here");
        return false;
    }
    std::optional<GpuAnswer> answer = probe.probe();
    if (!answer) {
        COVE_LOG(kTag, "no accelerated renderer");
        return false;
    }
    if (startsWith(answer->renderer, "opengl"))
        COVE_LOG(kTag, "OpenGL draws with %s",
                 answer->glRenderer.empty() ? "an unknown rasterizer" : answer->glRenderer.c_str());
    return runsOnGpu(*answer);
}

SystemGpuProbe::SystemGpuProbe(std::vector<std::string> command, std::string deviceRoot, int timeoutMs)
    : command_(std::move(command)), deviceRoot_(std::move(deviceRoot)), timeoutMs_(timeoutMs) {
    // Without the flag the command stays empty and probe() gives nothing: a program that does not
    // answer the argument would otherwise start a second full copy of itself.
    if (command_.empty() && g_canBeChild) command_ = {"/proc/self/exe", kProbeArgument};
}

bool SystemGpuProbe::hasGpuDevice() {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto any = [&](const fs::path& dir, std::initializer_list<const char*> prefixes) {
        // A folder that is missing or cannot be read sets ec, which ends the loop and counts as no
        // match instead of throwing.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            for (const char* p : prefixes)
                if (startsWith(name, p)) return true;
        }
        return false;
    };
    const fs::path root(deviceRoot_);
    return any(root / "dri", {"renderD", "card"}) || any(root, {"nvidia"});
}

std::optional<GpuAnswer> SystemGpuProbe::probe() {
    if (command_.empty()) return std::nullopt;  // this program cannot be its own probe's child
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes on
    // its standard output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // What the GL stack says on its way up is no concern of the game's log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : command_) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before reading: while it is open the pipe never
    // reports its end, and readAnswer() would wait out the whole timeout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        COVE_WARN(kTag, "cannot start the GPU probe %s: %s", argv[0], std::strerror(rc));
        return std::nullopt;
    }
    std::string text;
    const bool whole = readAnswer(fds[0], timeoutMs_, text);
    close(fds[0]);
    if (!whole) {
        COVE_WARN(kTag, "the GPU probe gave no answer in %d ms; drawing in software", timeoutMs_);
        kill(child, SIGKILL);
    }
    int status = 0;
    // Reaps the child after a kill too, or it would stay a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return parseGpuAnswer(text);
}

std::optional<GpuAnswer> parseGpuAnswer(const std::string& text) {
    GpuAnswer answer;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The lengths count the space: "renderer opengl" gives "opengl" from position 9, and a
        // bare "gl " gives an empty string.
        if (startsWith(line, "renderer "))
            answer.renderer = line.substr(9);
        else if (startsWith(line, "gl "))
            answer.glRenderer = line.substr(3);
    }
    if (answer.renderer.empty()) return std::nullopt;
    return answer;
}

namespace {
int runGpuProbeChild() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Window* window =
        SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16, SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    int status = 1;
    if (sdl) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(sdl, &info);
        const char* name = info.name ? info.name : "";
        const char* gl = nullptr;
        if (std::strncmp(name, "opengl", 6) == 0) {
            using GetString = const unsigned char* (*)(unsigned);
            // Looked up at run time, so this code needs no link to a GL library. The call needs a
            // current context, which creating the OpenGL renderer has made.
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            constexpr unsigned kGlRenderer = 0x1F01;
            gl = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
        }
        // Printed before the renderer is destroyed, because the GL string belongs to its context.
        std::printf("renderer %s\ngl %s\n", name, gl ? gl : "");
        status = std::fflush(stdout) == 0 ? 0 : 1;
        SDL_DestroyRenderer(sdl);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
}  // namespace

std::optional<int> answerGpuProbe(int argc, char** argv) {
    if (argc == 2 && argv[1] && std::strcmp(argv[1], kProbeArgument) == 0) return runGpuProbeChild();
    g_canBeChild = true;
    return std::nullopt;
}

}  // namespace cove
