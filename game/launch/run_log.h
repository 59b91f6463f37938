#pragma once
// Where the game's log lines go: warnings and errors to the terminal (every line with
// verbose on), and every line of the run to a small log file in the data folder, for bug
// reports. The trace is separate and never changes with this.

#include <mutex>
#include <string>

#include "engine/core/log.h"

namespace velvet {

/// The log file's name in the data folder; the run before keeps its lines as kPreviousLogFile.
inline constexpr const char* kLogFile = "velvetcove.log";
inline constexpr const char* kPreviousLogFile = "velvetcove.1.log";
/// A run's log file stops (with a line saying so) at this size.
inline constexpr long kLogFileCap = 1024 * 1024;

/// True when the environment asks for every line on the terminal (VELVETCOVE_VERBOSE set,
/// not empty and not "0").
bool verboseFromEnvironment();

/// Installs itself as the log's sink for its lifetime and puts the previous sink back after.
class RunLog {
public:
    /// Terminal lines from Warn up, or every line when `verbose`.
    explicit RunLog(bool verbose);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    /// Starts writing every line to DIR/velvetcove.log, the previous run's file kept as
    /// velvetcove.1.log. A file that cannot be opened is said once on the terminal and the game
    /// goes on; false then.
    bool openFile(const std::string& dir);

private:
    void write(cove::LogLevel level, const std::string& tag, const std::string& message);

    cove::LogLevel terminalLevel_;
    cove::LogSink previous_;
    std::mutex fileMutex_;
    int fd_ = -1;
    long written_ = 0;
};

}  // namespace velvet
