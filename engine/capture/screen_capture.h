#pragma once
// Screenshots of the next drawn frame, written as PNG files off the main thread.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/capture/png_file.h"
#include "engine/core/object.h"

namespace cove {

class Renderer;
class Runtime;
class Texture;

/// What a caller changes for the captured frame alone.
struct CaptureFrameHooks {
    /// Runs right before the captured frame is drawn, after that frame's actions and input.
    std::function<void()> before = {};
    /// Runs right after its pixels are read (also when the capture object is gone by then), so
    /// what it changes is never in the picture.
    std::function<void()> after = {};
};

/// Saves the next frame the runtime draws as a PNG. The main loop only copies the pixels; a
/// worker thread encodes and writes them and the result comes back through the runtime's main
/// queue. The runtime and renderer must outlive it, and the renderer must be the runtime's drawer.
/// From the frame drawn until its completion has run, a capture holds the runtime's clock (see
/// ClockHolds), so a run played by the game clock sees it end at the same game moment every time.
class ScreenCapture {
public:
    /// Called once a capture has ended: whether the file was written, and where.
    using Done = std::function<void(bool ok, const std::string& fullPath)>;
    /// The same for capturePicture(), with the picture written: opaque, the pixels the file decodes
    /// to, at the file's size; null when nothing was written.
    using PictureDone = std::function<void(bool ok, const std::string& fullPath, Ptr<Texture> picture)>;
    /// Told about every capture that ends, before its own callback.
    using Observer = std::function<void(const std::string& fullPath, bool ok)>;

    /// Relative file names go into `writableDir`, a folder path ending with '/'.
    ScreenCapture(Runtime& runtime, Renderer& renderer, std::string writableDir);
    /// Finishes writing what was already handed to the worker; completions not yet run are dropped.
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    /// Captures the next drawn frame into `fileName` (replacing a file there); `done` runs on the main
    /// queue, never from inside this call. `effort` trades the file's size against encoding time.
    void capture(const std::string& fileName, Done done, PngEffort effort = PngEffort::Small,
                 CaptureFrameHooks hooks = {});
    /// The same, and `done` is also handed the picture written, so a caller that shows it next
    /// need not decode the file again (the frame's copy made for the file becomes the picture).
    void capturePicture(const std::string& fileName, PictureDone done, PngEffort effort = PngEffort::Small,
                        CaptureFrameHooks hooks = {});
    /// Installs the observer (empty: none).
    void setObserver(Observer fn);
    /// Runs `fn` with the target path on the worker thread before each file is written (empty:
    /// nothing). A seam for tests that slow a write down.
    void setBeforeWrite(std::function<void(const std::string& path)> fn);
    /// The path `fileName` is written to: inside the writable folder unless it is absolute.
    std::string fullPathFor(const std::string& fileName) const;

private:
    void start(const std::string& fileName, Done done, PictureDone pictureDone, PngEffort effort,
               CaptureFrameHooks hooks);

    struct Core;
    std::shared_ptr<Core> core_;
    std::thread worker_;
};

}  // namespace cove
