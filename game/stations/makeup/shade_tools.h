#pragma once
// The makeup table's rubbing tools (the cheek brush and the applicator) as one component, driven
// by the station's rows: a pick in a tool's tray category brings it out, waiting at rest; a
// touch on it takes it; each move over its target while held is a contact that raises the
// shade's opacity by one, and the row's finishing contact ends it; a tool let go of glides home
// while the tray is locked and waits again, its count kept. The station feeds it its touch
// phases and a category press (park).

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"
#include "game/stations/makeup/item_tray.h"
#include "game/stations/station_setup.h"

namespace velvet {

/// One rubbing tool, as a row. A pick in its tray `category` shows the `tool` (a layout child)
/// with the picture `images` + n + ".png" for item n, pulsing at `rest`, and starts the shade
/// from transparent (`closesGrid`: the pick slides the grid out). Held, it shows the hint hand
/// at `hintAt` (null: where the hand last stood); each move that meets `target` is a contact (a
/// rubbing sound every `pace`th) and raises the shade's opacity by one, and the `contacts`th
/// finishes it: the shade at `finalOpacity`, the tool hidden and flown home in `homeFlight`, the
/// set-up's emitter `burst` restarted, the girl's `dance` played once.
struct ShadeTool {
    const char* name;  // as tests and the log name it
    int category;
    const char *tool, *target, *images;
    cove::Vec2 rest;
    int contacts, pace;
    std::uint8_t finalOpacity;
    float homeFlight;
    const char *burst, *dance;
    const cove::Vec2* hintAt;
    bool closesGrid;
};

/// A rubbing tool's nodes and what it is doing now: waiting at rest, where it may be taken
/// (stageOn), on the finger (dragging), and the contacts counted towards its finish.
struct ShadeStep {
    const ShadeTool* row = nullptr;
    cove::Node* tool = nullptr;
    const cove::Node* target = nullptr;
    cove::Sprite* shade = nullptr;  // the girl's part it rubs in: the tray's part of its category
    bool stageOn = false, dragging = false;
    int contacts = 0;
};

class ShadeTools {
public:
    /// Finds each row's tool and target under `root`; the shades are `tray`'s parts. `layer`
    /// carries the release locks, `station` plays the sounds, `setup` has the hint hand, the
    /// bursts and the girl.
    void bind(const std::vector<ShadeTool>& rows, cove::Node* root, ItemTray& tray, const StationSetup& setup,
              Music& station, cove::Node& layer);

    const ShadeStep& operator[](int k) const { return steps_[k]; }

    /// A category was pressed: every tool hidden, closed and put at rest.
    void park();
    /// An item was picked: its category's tool comes out, its shade from transparent.
    void prepare();
    /// A touch began at `p`: a waiting tool under it is taken. Whether one was.
    bool take(cove::Vec2 p);
    /// The finger moved to `p`: every held tool follows it and counts its contact.
    void moved(cove::Vec2 p);
    /// The finger went up: every held tool glides home and waits again.
    void ended();

private:
    void rub(ShadeStep& s);

    std::vector<ShadeStep> steps_;
    ItemTray* tray_ = nullptr;
    const StationSetup* setup_ = nullptr;
    Music* station_ = nullptr;
    cove::Node* layer_ = nullptr;
};

}  // namespace velvet
