#pragma once
// The process-wide hooks the game fills for a run: where layout and particle files come from,
// who hears animation plays, the host activity, how document views open addresses and fetch
// pages, and which scene each stop of the road makes. Nothing else in the game installs them: a ShellHooks puts in what
// it is given and puts back what was there before when it goes, so runs (and tests) nest.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/widgets/document_view.h"
#include "game/app/host_bridge.h"
#include "game/app/road_stops.h"

namespace velvet {

/// What a ShellHooks installs. Every hook left empty (null) is left as it is.
struct ShellHookSet {
    /// The host activity every Root call goes to.
    HostBridge* host = nullptr;
    /// Turns a layout file name into a path.
    cove::LayoutResolver layouts = {};
    /// Reads a layout file (tests serve them from memory).
    cove::LayoutReader layoutReader = {};
    /// Gives the text of a particle file.
    cove::ParticleFileReader particles = {};
    /// Hears every request to play a named animation.
    cove::AnimationObserver animations = {};
    /// Opens an address for a document view's link.
    std::function<bool(const std::string&)> openAddress = {};
    /// Fetches the pages document views show.
    cove::DocumentView::PageSource pages = {};
    /// Makes the scene of each stop the scenes switch to.
    const RoadMap* road = nullptr;
};

/// Installs a ShellHookSet for as long as it lives. The hooks go in in the order of the set's
/// fields and come out in the reverse order: the road map first, put back, then the page source
/// and the link opener (they are emptied; nothing installs them but this), then the animation observer, the particle
/// reader, the layout reader and resolver, and the host last, each put back to what it was.
class ShellHooks {
public:
    explicit ShellHooks(ShellHookSet set);
    ~ShellHooks();
    ShellHooks(const ShellHooks&) = delete;
    ShellHooks& operator=(const ShellHooks&) = delete;

private:
    /// One hook: puts `value` in through `set` and holds what was there before, to put it back.
    template <class T>
    struct Slot {
        Slot(T (*install)(T), T value) : set(install), previous(install(std::move(value))) {}
        ~Slot() { set(std::move(previous)); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        T (*set)(T);
        T previous;
    };
    std::optional<Slot<HostBridge*>> host_;
    std::optional<Slot<cove::LayoutResolver>> layouts_;
    std::optional<Slot<cove::LayoutReader>> layoutReader_;
    std::optional<Slot<cove::ParticleFileReader>> particles_;
    std::optional<Slot<cove::AnimationObserver>> animations_;
    bool openAddress_ = false;
    bool pages_ = false;
    std::optional<Slot<const RoadMap*>> road_;
};

}  // namespace velvet
