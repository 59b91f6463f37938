/*
 * Logs frame timings as text: open() makes the file and its header, attach() has the runtime call
 * add() after a frame, and the destructor flushes and closes. The object must outlive its use as a
 * timer, which holds a bare pointer to it.
 */
#include "engine/runtime/frame_times_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace cove {

std::unique_ptr<FrameTimesFile> FrameTimesFile::open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<FrameTimesFile> out(new FrameTimesFile(f));
    // A large buffer: a 3-minute window run writes about 5,400 lines of some 60 bytes.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    // setvbuf() has to come before the first write to the stream, so the header follows it.
    std::fputs("# frame scene update_ms draw_ms present_ms end_unix_ms\n", f);
    return out;
}

FrameTimesFile::~FrameTimesFile() {
    if (std::fclose(file_) != 0) ok_ = false;
}

void FrameTimesFile::add(const FrameTimes& t) {
    const double endMs =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string scene = Runtime::sceneName(t.scene);
    // An empty scene name becomes "-" so the line keeps its six space-separated columns.
    if (std::fprintf(file_, "%llu %s %.3f %.3f %.3f %.3f\n", static_cast<unsigned long long>(t.frame),
                     scene.empty() ? "-" : scene.c_str(), t.updateMs, t.drawMs, t.presentMs, endMs) < 0)
        ok_ = false;
}

void FrameTimesFile::attach(Runtime& runtime) {
    runtime.setFrameTimer([this](const FrameTimes& t) { add(t); });
}

}  // namespace cove
