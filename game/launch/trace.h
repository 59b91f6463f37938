#pragma once
// The trace log of a run: one JSON object a line, in the order things happen,
// so tests and tools can check what a scripted play did. The format is documented
// in docs/scripts-and-trace.md; tools read it, so keep it stable.

#include <cstdio>
#include <mutex>
#include <string>

namespace cove {
class Runtime;
class SettingsStore;
class AudioEngine;
class RecordingUrlOpener;
}  // namespace cove

namespace velvet {

/// Writes trace events to a file, each line flushed as soon as it is written.
class TraceWriter {
public:
    /// Which music call a "music" event records.
    enum class MusicOp { Play, Stop, Volume };

    /// Creates or truncates the file at `path`; check isOpen().
    explicit TraceWriter(const std::string& path);
    /// Detaches from whatever attach() hooked and closes the file.
    ~TraceWriter();
    /// Not copyable: the hooks point at this one writer.
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    /// True when the file could be created; events are dropped otherwise.
    bool isOpen() const { return file_ != nullptr; }
    /// Why a line could not be written (a full disk, say), or "" while every line went out.
    std::string writeError() const;

    /// Takes time and frame from `runtime` and hooks its scene observer and the observers of its
    /// audio, settings and (recording) address opener, replacing any already installed there.
    /// The runtime and its services must outlive the writer.
    void attach(cove::Runtime& runtime);
    /// Removes the hooks attach() installed.
    void detach();

    /// A scene whose layer class is `name` started running.
    void sceneStarted(const std::string& name);
    /// An effect started.
    void effect(const std::string& file, bool loop);
    /// A music call: Play carries `file`, Volume carries `volume`, Stop neither.
    void music(MusicOp op, const std::string& file = {}, float volume = 0);
    /// A call to the phone host (loadAd, showAd, hideAd, getUniqueID) with its argument.
    void host(const std::string& method, const std::string& arg);
    /// A settings write; `type` is "bool", "int" or "string" and `valueText` the store's text form.
    void set(const std::string& key, const std::string& type, const std::string& valueText);
    /// A layout animation started.
    void anim(const std::string& file, const std::string& name, bool loop);
    /// An address was opened.
    void url(const std::string& address);
    /// A grown-up check for `address` ended: `outcome` is "passed" or "cancelled".
    void grownup(const std::string& outcome, const std::string& address);
    /// A screen capture ended.
    void capture(const std::string& path, bool ok);
    /// The game asked to end with `status`.
    void quit(int status);

private:
    void write(const char* ev, const std::string& fields);

    std::FILE* file_ = nullptr;
    mutable std::mutex mutex_;  // settings writes may come from another thread
    std::string writeError_;
    cove::Runtime* runtime_ = nullptr;
    cove::AudioEngine* audio_ = nullptr;
    cove::SettingsStore* settings_ = nullptr;
    cove::RecordingUrlOpener* urls_ = nullptr;
};

/// `text` as a JSON string literal, quotes included; bad UTF-8 becomes U+FFFD so the line stays valid.
std::string jsonString(const std::string& text);

}  // namespace velvet
