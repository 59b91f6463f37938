#include "engine/audio/system_sound_messages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "engine/core/log.h"

namespace cove {
namespace {

// The system sound library prints its own complaints straight to stderr (a machine with no
// sound card gets a dozen lines before the game can say "no audio device" once). Its messages
// become debug lines of ours instead.
extern "C" void soundLibraryMessage(const char* file, int line, const char*, int, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    COVE_DEBUG("audio", "sound system: %s (%s:%d)", text, file ? file : "?", line);
}

using MessageHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetHandler = int (*)(MessageHandler);

}  // namespace

void routeSystemSoundMessages() {
    static bool done = false;
    if (done) return;
    done = true;
    // Loaded here ahead of the sound device, which would load it anyway; it stays for the process.
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;  // another sound system, or none: nothing prints on its own
    auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
    if (set) set(&soundLibraryMessage);
}

}  // namespace cove
