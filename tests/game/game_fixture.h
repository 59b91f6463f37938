#pragma once
// What the game's scene tests share: a headless harness, the game's layout files served
// from memory (only the children and animations the code looks up), a quiet particle
// file, a fresh desktop host, the game's road, and a record of every timeline animation played.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "game/app/host_desktop.h"
#include "game/app/shell_hooks.h"
#include "harness/harness.h"

namespace gametest {

/// A play request seen by the animation observer.
struct Played {
    std::string file, name;
    bool loop;
};

class GameFixture : public ::testing::Test {
public:
    GameFixture();
    ~GameFixture() override;

    /// Serves `text` as the layout file `name`.
    void layout(const std::string& name, const std::string& text) { layouts_[name] = text; }
    /// How often `name` of `file` was asked to play.
    int plays(const std::string& file, const std::string& name) const;
    /// The host calls made so far, as "method:arg".
    std::vector<std::string> hostCalls() const;
    /// Every settings write so far, as "key=value".
    const std::vector<std::string>& writes() const { return writes_; }
    /// Values written under `key`, in order.
    std::vector<std::string> writesOf(const std::string& key) const;
    /// How often the effect `file` was played.
    int effects(const std::string& file);
    /// The layer class of the running scene ("" when none).
    std::string sceneLayer();
    /// Advances to game time `t`.
    void until(double t) { h.seconds(t - h.now()); }
    /// Moves the finger to `at`, `n` times.
    void rub(cove::Vec2 at, int n) {
        for (int i = 0; i < n; ++i) h.move(at);
    }

    vctest::Harness h;
    velvet::DesktopHost host;
    std::vector<Played> played;

private:
    std::map<std::string, std::string> layouts_;
    std::vector<std::string> writes_;
    velvet::ShellHooks hooks_;
};

/// The layouts of the main menu, the selection, the exit dialog and the dimmer, as small
/// in-memory files with the names the game looks up. Button boxes (design units, centred):
/// play (320, 300) 200 x 100; rateus (560, 880) 100 x 100; rateus1 (80, 880) 100 x 100;
/// next (560, 100) 100 x 100; back (80, 100) 100 x 100; girls 120 x 300 at x 100, 220, 340,
/// 460, 580, y 500 (european, asian, american, russian, african), with "asian" and "american"
/// overlapping at x 270..290 when `overlap` is set; the dialog's "no" at (220, 430) and "yes"
/// at (420, 430), 120 x 80, with a wide "both" case when `bothButtons` is set.
void addShellLayouts(GameFixture& f, bool overlap = false, bool bothButtons = false);

/// Centre points of the boxes above.
inline constexpr cove::Vec2 kPlay{320, 300}, kRate{560, 880}, kNext{560, 100}, kBack{80, 100}, kNo{220, 430},
    kYes{420, 430}, kHome{338, 67};

}  // namespace gametest
