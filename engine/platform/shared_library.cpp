/*
 * Loads a library and fills the caller's function pointers all or nothing; both kinds of failure
 * meet at one warning before returning.
 */
#include "engine/platform/shared_library.h"

#include <dlfcn.h>

#include "engine/core/log.h"

namespace cove {

LibraryLoad openSharedLibrary(const std::string& soname, std::initializer_list<SymbolSlot> symbols,
                              const char* logTag) {
    // Cleared first because a failed dlopen returns without touching the slots again.
    for (const SymbolSlot& slot : symbols) slot.set(nullptr);
    LibraryLoad result;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        result.error = "cannot load " + soname + ": " + (why ? why : "unknown reason");
    } else {
        for (const SymbolSlot& slot : symbols) {
            dlerror();
            void* address = dlsym(handle, slot.name());
            if (!address) {
                result.error = soname + " has no symbol " + slot.name();
                break;
            }
            slot.set(address);
        }
        if (!result.error.empty()) {
            // Slots filled before the missing symbol could dangle once dlclose unloads the
            // library.
            for (const SymbolSlot& slot : symbols) slot.set(nullptr);
            dlclose(handle);
        }
    }
    if (!result.error.empty()) {
        COVE_WARN(logTag, "%s", result.error.c_str());
        return result;
    }
    result.loaded = true;
    return result;
}

}  // namespace cove
