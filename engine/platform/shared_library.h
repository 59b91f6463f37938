#pragma once
// Opening a shared library by name at run time, so a library the game seldom
// needs costs nothing until the moment it is used.

#include <initializer_list>
#include <string>

namespace cove {

/// One function to look up in a shared library, and the pointer that receives its address.
class SymbolSlot {
public:
    /// Looks up `name` into `*fn`; `*fn` must stay valid while the library is being opened.
    template <class Fn>
    SymbolSlot(const char* name, Fn** fn)
        : name_(name),
          target_(fn),
          assign_([](void* target, void* address) { *static_cast<Fn**>(target) = reinterpret_cast<Fn*>(address); }) {}

    /// The symbol's name.
    const char* name() const { return name_; }
    /// Stores `address` (null to clear) in the caller's pointer.
    void set(void* address) const { assign_(target_, address); }

private:
    const char* name_;
    void* target_;
    void (*assign_)(void* target, void* address);
};

/// How opening a library went.
struct LibraryLoad {
    /// True when the library opened and every symbol was found.
    bool loaded = false;
    /// Why it did not, naming the library and the missing piece; empty when loaded.
    std::string error;
};

/// Opens the library `soname` and fills every slot. On success the library stays loaded for the
/// rest of the process (code from it may still run in other threads' teardown at exit). On failure
/// every slot is left null, nothing stays loaded, and one warning naming the library and the
/// missing symbol (or the loader's reason) is logged under `logTag`.
LibraryLoad openSharedLibrary(const std::string& soname, std::initializer_list<SymbolSlot> symbols, const char* logTag);

}  // namespace cove
