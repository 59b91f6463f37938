/*
 * Drives rubbing tools from a table of rows, keeping one ShadeStep of live state per row. `bind`
 * comes first and needs a built tray, whose parts it copies; `prepare` then opens a tool's stage,
 * `take` puts it on the finger, `moved` counts contacts through `rub`, and `ended` sends it home.
 * `park` closes every stage again. The tray's lock is switched on here during the glide home, but
 * testing it is left to the caller.
 */
#include "game/stations/makeup/shade_tools.h"

#include <string>

#include "engine/actions/action.h"
#include "game/app/layout_lookup.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_sounds.h"
#include "game/stations/station_tool.h"

namespace velvet {

namespace {
// A let-go tool glides home while the tray is locked.
constexpr float kReleaseLock = 0.3f;

std::string numbered(const char* folder, int n) { return folder + std::to_string(n) + ".png"; }
}  // namespace

void ShadeTools::bind(const std::vector<ShadeTool>& rows, cove::Node* root, ItemTray& tray, const StationSetup& setup,
                      Music& station, cove::Node& layer) {
    tray_ = &tray;
    setup_ = &setup;
    station_ = &station;
    layer_ = &layer;
    // Lets `bind` run again without doubling the tools. The steps keep pointers into `rows`, so
    // that vector must outlive them and must not be resized.
    steps_.clear();
    for (const ShadeTool& row : rows)
        steps_.push_back({.row = &row,
                          .tool = layoutChild(root, row.tool),
                          .target = layoutChild(root, row.target),
                          .shade = tray.categoryTargets[row.category]});
}

void ShadeTools::park() {
    for (ShadeStep& s : steps_) {
        showNode(s.tool, false);
        s.stageOn = false;
        s.tool->setPosition(s.row->rest);
    }
}

void ShadeTools::prepare() {
    for (ShadeStep& s : steps_) {
        // Rows of other categories are skipped, so a pick without a rubbing tool changes nothing.
        if (s.row->category != tray_->currentCategory) continue;
        int n = tray_->selectedItem + 1;
        if (s.row->closesGrid) tray_->gridFunOut();
        s.contacts = 0;
        if (auto* picture = dynamic_cast<cove::Sprite*>(s.tool)) picture->setImage(numbered(s.row->images, n));
        s.tool->setVisible(true);
        if (s.shade) {
            s.shade->setOpacity(0);
            s.shade->setImage(numbered(tray_->categoryFolders[tray_->currentCategory].c_str(), n));
        }
        station_->scaleUpDown(s.tool, 0.3f, 1.1f, 1);
        s.stageOn = true;
    }
}

// Rows are tested in order and the first hit wins, so one touch takes a single tool even where two
// overlap.
bool ShadeTools::take(cove::Vec2 p) {
    for (ShadeStep& s : steps_) {
        if (!s.stageOn || !toolHit(s.tool, p)) continue;
        // Ends the pulse begun by `prepare` or `ended`, which would otherwise go on scaling the
        // tool on the finger.
        s.tool->stopAllActions();
        station_->reSetNode(s.tool);
        if (s.row->hintAt) setup_->hintHand()->setPosition(*s.row->hintAt);
        setup_->hintHand()->setVisible(true);
        s.dragging = true;
        return true;
    }
    return false;
}

void ShadeTools::moved(cove::Vec2 p) {
    // Every move with the tool over its target counts, however short.
    for (ShadeStep& s : steps_)
        if (s.dragging &&
            carryTool(*station_, {.tool = s.tool, .target = s.target, .sound = &sounds::kRubbing, .pace = s.row->pace},
                      p, s.contacts))
            rub(s);
}

// With `contacts` at 3, the first two contacts bring the opacity to 1 and 2, and the third goes
// straight to finalOpacity.
void ShadeTools::rub(ShadeStep& s) {
    setup_->hintHand()->setVisible(false);
    if (s.contacts < s.row->contacts) {
        stepOpacity(s.shade, +1);
        return;
    }
    finishTool(*station_, nullptr, s.contacts, s.stageOn, s.dragging);
    if (s.shade) s.shade->setOpacity(s.row->finalOpacity);
    s.tool->setVisible(false);
    playPickSound(*station_);
    flyBack(s.tool, s.row->rest, s.row->homeFlight);
    restartEmitter(setup_->emitter(s.row->burst));
    setup_->girlTimeline()->play(s.row->dance, false);
}

// stageOn and the count are left alone, so a tool released after 50 contacts can be taken again
// and goes on with the 51st.
void ShadeTools::ended() {
    using namespace cove::act;
    for (ShadeStep& s : steps_) {
        if (!s.dragging) continue;
        cove::Node* tool = s.tool;
        setup_->hintHand()->setVisible(false);
        tray_->trayLocked = true;
        s.dragging = false;
        flyBack(tool, s.row->rest, kReleaseLock);
        // Runs on the layer because `take` stops all actions of the tool; an unlock waiting there
        // could be lost and leave the tray locked.
        layer_->runAction(sequence({wait(kReleaseLock), call([this, tool] {
                                        tray_->trayLocked = false;
                                        station_->scaleUpDown(tool, 0.3f, 1.1f, 1);
                                    })}));
    }
}

}  // namespace velvet
