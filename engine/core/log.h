#pragma once
// Tagged log lines with printf-style formatting.

#include <functional>
#include <string>

namespace cove {

/// Severity of a log line.
enum class LogLevel { Debug, Info, Warn, Error };

/// The one letter a line of `level` starts with: "D", "I", "W" or "E".
const char* logLevelLetter(LogLevel level);

/// Writes one line "LEVEL/tag: message" to the current sink (stderr by default).
void logLine(LogLevel level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

/// Shorthand for an info line.
#define COVE_LOG(tag, ...) ::cove::logLine(::cove::LogLevel::Info, tag, __VA_ARGS__)
/// Shorthand for a debug line.
#define COVE_DEBUG(tag, ...) ::cove::logLine(::cove::LogLevel::Debug, tag, __VA_ARGS__)
/// Shorthand for a warning line.
#define COVE_WARN(tag, ...) ::cove::logLine(::cove::LogLevel::Warn, tag, __VA_ARGS__)
/// Shorthand for an error line.
#define COVE_ERROR(tag, ...) ::cove::logLine(::cove::LogLevel::Error, tag, __VA_ARGS__)

/// Receives every formatted line; replaceable for tests and for quiet runs.
using LogSink = std::function<void(LogLevel, const std::string& tag, const std::string& message)>;

/// Installs a sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

/// Lines below this level are dropped (default: Debug, everything passes).
void setLogThreshold(LogLevel level);

}  // namespace cove
