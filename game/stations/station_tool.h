#pragma once
// What every salon tool does the same way: taken from its place, carried on the finger, a
// contact each move its box meets the target's (a sound every few contacts, an emitter that
// runs while it touches), finished once the station's measure crosses its threshold, and
// flown back. The stations keep their own flags and counters (their fields) and hand them in;
// what a contact changes and what opens next stays in each station.
//
// Use from a station's touch handlers:
//   begin:  if (stageOn && hits(button, p)) takeTool(*this, tool, dragging);
//   move:   if (dragging && carryTool(*this, {tool, target, &kSound, 20, spray}, p, contactCount)) {
//               if (layer->opacity() < 250) stepOpacity(layer, +1);
//               else { finishTool(*this, burst, contactCount, stageOn, dragging); flyBack(tool, rest, 0.3f, {...}); }
//           }
//   end:    if (dragging) { releaseTool(*this, dragging); flyBack(tool, rest, 0.3f, {...}); }
// Null nodes and emitters are allowed everywhere (a layout may lack them); they are skipped.

#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "game/app/music.h"

namespace velvet {

/// One tool while it is carried: what follows the finger, what it must meet, and what a
/// contact sounds and shows.
struct StationTool {
    /// Follows the finger.
    cove::Node* tool = nullptr;
    /// A move is a contact when `tool`'s bounding box meets this one's.
    const cove::Node* target = nullptr;
    /// Played on every `pace`th contact (null: silent). Kept by the station, so a move builds no string.
    const std::string* sound = nullptr;
    /// Contacts between two sounds.
    int pace = 20;
    /// Started at a contact when it is not running (null: none).
    cove::Emitter* emitter = nullptr;
};

/// Whether the boxes of `a` and `b` (both in the same parent space) meet; false when either is null.
bool toolsMeet(const cove::Node* a, const cove::Node* b);
/// Whether `p` lies in `n`'s bounding box; false when `n` is null.
bool toolHit(const cove::Node* n, cove::Vec2 p);

/// Takes a tool: the selection sound, any return flight still under way stopped (so the tool is
/// not pulled back out of the hand), and its drag flag set.
void takeTool(Music& station, cove::Node* tool, bool& dragging);
/// Puts the tool at `p`. When it meets its target this move is a contact: `contacts` goes up by
/// one, the sound plays when the new count is a multiple of the pace, the emitter starts if idle.
/// Returns whether it was a contact.
bool carryTool(Music& station, const StationTool& t, cove::Vec2 p, int& contacts);
/// Counts one contact without moving anything (for targets the station tests itself).
void countContact(Music& station, const std::string* sound, int pace, int& contacts);
/// Ends a finished step: every effect stopped, the completion sound, `burst` started, the
/// counter back to 0 and both flags cleared.
void finishTool(Music& station, cove::Emitter* burst, int& contacts, bool& stageOn, bool& dragging);
/// Lets go of a held tool: every effect stopped and the drag flag cleared. The stage stays open
/// and the measure keeps its value.
void releaseTool(Music& station, bool& dragging);
/// Flies `tool` to `rest` in `seconds`, then runs `then` in order (waits, calls, ...).
void flyBack(cove::Node* tool, cove::Vec2 rest, float seconds, const std::vector<cove::Action*>& then = {});
/// Moves `layer`'s opacity by `delta`, kept within 0..255 (null: nothing).
void stepOpacity(cove::Node* layer, int delta);
/// `layer`'s opacity, 0 when it is null.
int opacityOf(const cove::Node* layer);

}  // namespace velvet
