/*
 * Turns what happens in a run into lines of JSON. attach() hooks the runtime's scene observer and
 * the observers of its services, and their callbacks call the public event methods, which can also
 * be called directly. Each event method prepares its extra fields as finished JSON text and passes
 * them to write(), which adds time, frame and event name and flushes the line, under the mutex.
 * The hooks capture this writer, so detach() has to run while both it and the hooked objects still
 * live.
 */
#include "game/launch/trace.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/audio/audio_engine.h"
#include "engine/platform/printable.h"
#include "engine/platform/url_opener.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/app/grown_up_check.h"

namespace velvet {
namespace {

// Decides whether a text can stand unquoted as a JSON number: "0" and "-5" can, while "", "-",
// "+5" and "007" cannot.
bool isInteger(const std::string& s) {
    std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    // Only the empty text ends here; a lone "-" keeps i at 0 and fails the digit test below.
    if (i == s.size()) return false;
    if (s[i] == '0' && i + 1 < s.size()) return false;  // JSON has no leading zeros
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Fixed at three decimals, so 1.5 becomes "1.500" and 12.3456 becomes "12.346".
std::string number3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// The leading comma lets fields be strung together after the fixed ones. The value goes in as it
// is, so text must have passed through jsonString() first.
std::string field(const char* name, const std::string& jsonValue) {
    return std::string(",\"") + name + "\":" + jsonValue;
}

// Takes the scene's first child for its layer. With no scene or no children the name is "", and
// the scene event is still written.
std::string layerClassOf(const cove::Scene* scene) {
    if (!scene || scene->children().empty()) return "";
    return scene->children().front()->typeName();
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A length of 0 means no valid sequence starts at this byte. Only that byte is
            // replaced and reading goes on at the next, so a bad byte cannot swallow good text
            // after it.
            std::size_t len = cove::utf8SequenceLength(text, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

// The "e" in the mode sets close-on-exec, so a program started from the game does not inherit the
// trace file.
TraceWriter::TraceWriter(const std::string& path) : file_(std::fopen(path.c_str(), "we")) {}

TraceWriter::~TraceWriter() {
    detach();
    if (file_) std::fclose(file_);
}

void TraceWriter::attach(cove::Runtime& runtime) {
    // Attaching to a second runtime must not leave hooks behind in the first.
    detach();
    runtime_ = &runtime;
    runtime.setSceneObserver([this](cove::Scene* s) { sceneStarted(layerClassOf(s)); });

    cove::Services& sv = runtime.services();
    // A missing service leaves its pointer null; its hook is not installed and detach() skips it.
    if ((audio_ = sv.audio)) {
        audio_->setObserver([this](const cove::AudioEvent& e) {
            using K = cove::AudioEventKind;
            switch (e.kind) {
                case K::EffectPlay: effect(e.file, e.loop); break;
                case K::MusicPlay: music(MusicOp::Play, e.file); break;
                case K::MusicStop: music(MusicOp::Stop); break;
                case K::MusicVolume: music(MusicOp::Volume, {}, e.volume); break;
                default: break;  // stops, pauses and resumes of effects are not part of the trace
            }
        });
    }
    if ((settings_ = sv.settings)) {
        settings_->setWriteObserver(
            [this](const std::string& key, cove::SettingsStore::Type type, const std::string& value) {
                set(key, cove::SettingsStore::typeName(type), value);
            });
    }
    // Only the recording opener reports; a desktop run reports its addresses itself.
    // Behind the grown-up check, the opener that really opens is the one that reports.
    cove::UrlOpener* opener = sv.urls;
    if (auto* gate = dynamic_cast<GrownUpGate*>(opener)) opener = &gate->next();
    if ((urls_ = dynamic_cast<cove::RecordingUrlOpener*>(opener)))
        urls_->setObserver([this](const std::string& address) { url(address); });
}

// Clearing the pointers makes a second call do nothing, as when the destructor follows an explicit
// detach(). Lines written afterwards carry time 0 and frame 0.
void TraceWriter::detach() {
    if (runtime_) runtime_->setSceneObserver(nullptr);
    if (audio_) audio_->setObserver({});
    if (settings_) settings_->setWriteObserver({});
    if (urls_) urls_->setObserver({});
    runtime_ = nullptr;
    audio_ = nullptr;
    settings_ = nullptr;
    urls_ = nullptr;
}

// `fields` is either empty or starts with a comma, as field() makes it. A finished line looks like
// {"t":1.500,"frame":90,"ev":"quit","status":0}.
void TraceWriter::write(const char* ev, const std::string& fields) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    double t = runtime_ ? runtime_->time() : 0.0;
    unsigned long long frame = runtime_ ? runtime_->frameCount() : 0;
    std::string line =
        "{\"t\":" + number3(t) + ",\"frame\":" + std::to_string(frame) + ",\"ev\":\"" + ev + "\"" + fields + "}\n";
    // Flushed at once: a crash must not take the last lines with it. A failure is kept, not
    // retried: a trace with a hole in it would mislead whoever reads it.
    errno = 0;
    // errno was cleared just before, so an old value cannot pass for the cause of this failure;
    // one that sets no errno is recorded as EIO. The first message stays.
    if ((std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) && writeError_.empty())
        writeError_ = std::strerror(errno ? errno : EIO);
}

std::string TraceWriter::writeError() const {
    std::lock_guard lock(mutex_);
    return writeError_;
}

void TraceWriter::sceneStarted(const std::string& name) { write("scene", field("name", jsonString(name))); }

void TraceWriter::effect(const std::string& file, bool loop) {
    write("effect", field("file", jsonString(file)) + field("loop", loop ? "true" : "false"));
}

void TraceWriter::music(MusicOp op, const std::string& file, float volume) {
    switch (op) {
        case MusicOp::Play: write("music", field("op", "\"play\"") + field("file", jsonString(file))); break;
        case MusicOp::Stop: write("music", field("op", "\"stop\"")); break;
        case MusicOp::Volume: write("music", field("op", "\"volume\"") + field("volume", number3(volume))); break;
    }
}

void TraceWriter::host(const std::string& method, const std::string& arg) {
    write("host", field("method", jsonString(method)) + field("arg", jsonString(arg)));
}

// The value goes unquoted only if its text fits its type. Type "int" with "12" gives the number
// 12, but with "007" it gives the string "007", so the line remains valid JSON.
void TraceWriter::set(const std::string& key, const std::string& type, const std::string& valueText) {
    std::string value;
    if (type == "bool" && (valueText == "true" || valueText == "false"))
        value = valueText;
    else if (type == "int" && isInteger(valueText))
        value = valueText;
    else
        value = jsonString(valueText);
    write("set", field("key", jsonString(key)) + field("type", jsonString(type)) + field("value", value));
}

void TraceWriter::anim(const std::string& file, const std::string& name, bool loop) {
    write("anim",
          field("file", jsonString(file)) + field("name", jsonString(name)) + field("loop", loop ? "true" : "false"));
}

void TraceWriter::url(const std::string& address) { write("url", field("address", jsonString(address))); }

void TraceWriter::grownup(const std::string& outcome, const std::string& address) {
    write("grownup", field("outcome", jsonString(outcome)) + field("address", jsonString(address)));
}

void TraceWriter::capture(const std::string& path, bool ok) {
    write("capture", field("file", jsonString(path)) + field("ok", ok ? "true" : "false"));
}

void TraceWriter::quit(int status) { write("quit", field("status", std::to_string(status))); }

}  // namespace velvet
