/*
 * Formats each message that passes the threshold before taking the lock, then delivers it under
 * one mutex to the installed sink or to stderr, so lines logged from several threads go out one at
 * a time.
 */
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace cove {
namespace {
std::mutex g_mutex;
LogSink g_sink;
LogLevel g_threshold = LogLevel::Debug;
}  // namespace

const char* logLevelLetter(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "D";
        case LogLevel::Info: return "I";
        case LogLevel::Warn: return "W";
        case LogLevel::Error: return "E";
    }
    return "?";
}

void logLine(LogLevel level, const char* tag, const char* fmt, ...) {
    if (level < g_threshold) return;
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up the argument list it is given, so the writing pass needs one of
    // its own.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string message;
    if (n > 0) {
        message.resize(static_cast<size_t>(n));
        std::vsnprintf(message.data(), message.size() + 1, fmt, args);
    }
    va_end(args);

    // Held while the sink runs, and not recursive: a sink must not log or call setLogSink itself.
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(level, tag ? tag : "", message);
    } else {
        std::fprintf(stderr, "%s/%s: %s\n", logLevelLetter(level), tag ? tag : "", message.c_str());
    }
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(g_mutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void setLogThreshold(LogLevel level) { g_threshold = level; }

}  // namespace cove
