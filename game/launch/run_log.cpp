#include "game/launch/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/platform/temp_file.h"

namespace velvet {
bool verboseFromEnvironment() {
    const char* v = std::getenv("VELVETCOVE_VERBOSE");
    return v && *v && std::strcmp(v, "0") != 0;
}

RunLog::RunLog(bool verbose) : terminalLevel_(verbose ? cove::LogLevel::Debug : cove::LogLevel::Warn) {
    previous_ = cove::setLogSink([this](cove::LogLevel level, const std::string& tag, const std::string& message) {
        write(level, tag, message);
    });
}

RunLog::~RunLog() {
    cove::setLogSink(std::move(previous_));
    if (fd_ >= 0) ::close(fd_);
}

bool RunLog::openFile(const std::string& dir) {
    std::string path = dir + "/" + kLogFile;
    // The run before is kept for a report about it; older runs go.
    std::rename(path.c_str(), (dir + "/" + kPreviousLogFile).c_str());
    // Never through a link planted at the name, and never left to a child process.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        COVE_WARN("log", "cannot write the log file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::lock_guard lock(fileMutex_);  // lines may come from other threads meanwhile
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    written_ = 0;
    return true;
}

void RunLog::write(cove::LogLevel level, const std::string& tag, const std::string& message) {
    std::string line = std::string(cove::logLevelLetter(level)) + "/" + tag + ": " + message + "\n";
    if (level >= terminalLevel_) std::fputs(line.c_str(), stderr);
    std::lock_guard lock(fileMutex_);
    if (fd_ < 0 || written_ >= kLogFileCap) return;
    if (written_ + static_cast<long>(line.size()) > kLogFileCap) {
        static constexpr char kLast[] = "I/log: the log stops here, at its size limit\n";
        cove::writeAll(fd_, kLast, sizeof kLast - 1);
        written_ = kLogFileCap;
        return;
    }
    if (cove::writeAll(fd_, line.data(), line.size()))
        written_ += static_cast<long>(line.size());
    else
        written_ = kLogFileCap;  // a full disk: stop trying, the game goes on
}

}  // namespace velvet
