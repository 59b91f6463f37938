#pragma once
// A text file of where each frame's wall-clock time went, one line a frame, for finding slow frames
// in a real window (docs/scripts-and-trace.md describes the lines).

#include <cstdio>
#include <memory>
#include <string>

#include "engine/runtime/runtime.h"

namespace cove {

/// Writes one line per frame: its number, the running scene, the update, draw and present
/// milliseconds, and the wall-clock time at the frame's end.
class FrameTimesFile {
public:
    /// Creates (or empties) `path` and writes the header line; null with `error` set when it cannot.
    static std::unique_ptr<FrameTimesFile> open(const std::string& path, std::string& error);
    /// Writes what is still buffered and closes the file.
    ~FrameTimesFile();
    FrameTimesFile(const FrameTimesFile&) = delete;
    FrameTimesFile& operator=(const FrameTimesFile&) = delete;

    /// Adds the line of one frame (buffered: a frame costs no system call).
    void add(const FrameTimes& t);
    /// Installs add() as `runtime`'s frame timer.
    void attach(Runtime& runtime);
    /// False once a line could not be written.
    bool ok() const { return ok_; }

private:
    explicit FrameTimesFile(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    bool ok_ = true;
};

}  // namespace cove
