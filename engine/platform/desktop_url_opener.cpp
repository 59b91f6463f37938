#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/address.h"
#include "engine/platform/printable.h"
#include "engine/platform/url_opener.h"

extern char** environ;

namespace cove {
namespace {
constexpr const char* kTag = "url";
}

// Openers still running, shared with the reaper threads so an opener object
// can go away while a browser launch is still in progress.
struct DesktopUrlOpener::Children {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

DesktopUrlOpener::DesktopUrlOpener(std::string program)
    : program_(std::move(program)), children_(std::make_shared<Children>()) {}

DesktopUrlOpener::~DesktopUrlOpener() = default;

void DesktopUrlOpener::waitForChildren() {
    std::unique_lock lock(children_->mutex);
    children_->idle.wait(lock, [&] { return children_->running == 0; });
}

bool DesktopUrlOpener::launch(const std::string& address) {
    std::string target = address;
    if (std::string web = marketToWebUrl(address); !web.empty()) target = std::move(web);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    // The opener and the browser it starts chatter on stdout/stderr and
    // must not read the game's stdin; keep all three away from ours.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // A browser can outlive us by hours; it has no business holding our save
    // database or sockets open.
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
#endif
    // Undo what the game changed for itself (ignored SIGPIPE and SIGXFSZ, blocked
    // signals), and give the child its own process group so Ctrl+C on the
    // game does not also close the page the player just opened.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // The address is exactly one argv entry and no shell ever sees it, so
    // '&', ';', '$(' and friends in a query string stay plain characters.
    char* argv[] = {program_.data(), target.data(), nullptr};
    pid_t pid = -1;
    {
        // Counted before the spawn so waitForChildren cannot slip between
        // the child starting and its reaper being set up.
        std::lock_guard lock(children_->mutex);
        ++children_->running;
    }
    const int err = posix_spawnp(&pid, program_.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);

    auto finished = [children = children_] {
        std::lock_guard lock(children->mutex);
        if (--children->running == 0) children->idle.notify_all();
    };
    if (err != 0) {
        finished();
        COVE_ERROR(kTag, "cannot start %s: %s", printableExcerpt(program_).c_str(), std::strerror(err));
        return false;
    }

    // Reap on a side thread: waiting here could block the frame for as long
    // as the opener likes, and never waiting would leave a zombie behind.
    try {
        std::thread([pid, finished] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            finished();
        }).detach();
    } catch (const std::system_error& e) {
        finished();
        COVE_WARN(kTag, "opener started but cannot be reaped (%s); it will linger as a zombie", e.what());
    }
    return true;
}

}  // namespace cove
