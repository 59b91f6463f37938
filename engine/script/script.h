#pragma once
// Scripted play: a plain-text list of finger, key, wait and screenshot commands
// that drives a headless game the way a tester would.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"

namespace cove {

/// Where a command puts the finger: fixed design coordinates, or the centre of a named node.
struct ScriptPoint {
    /// Node name when the point was written as @NAME, empty for a fixed point.
    std::string node;
    /// The fixed point in design units (unused for a named point).
    Vec2 at;
    /// Field-by-field equality.
    bool operator==(const ScriptPoint&) const = default;
};

/// One line of a script after parsing.
struct ScriptCommand {
    /// What the line asks for.
    enum class Op { Wait, Tap, Down, Move, Up, Drag, Rub, Key, Shot, UntilScene, UntilStored };
    /// The command word.
    Op op = Op::Wait;
    /// 1-based line in the source text.
    int line = 0;
    /// First point (tap, down, move, drag start, rub centre).
    ScriptPoint from;
    /// Second point (drag end).
    ScriptPoint to;
    /// Moves of a drag or rub.
    int count = 0;
    /// Seconds to wait, or the bound of until-scene or until-stored.
    double seconds = 0;
    /// Key of a key command.
    KeyCode key = KeyCode::Unknown;
    /// File of a shot, the layer class until-scene waits for, or the key until-stored watches.
    std::string text;
    /// The value until-stored waits for, as the settings command prints it.
    std::string value;
    /// Field-by-field equality.
    bool operator==(const ScriptCommand&) const = default;
};

/// A parsed script: its commands in order and the name its messages start with.
class Script {
public:
    /// Moves a drag makes when the line gives no count.
    static constexpr int kDefaultDragMoves = 10;
    /// Seconds until-scene waits when the line gives no bound.
    static constexpr double kDefaultSceneWait = 10;
    /// Most moves one drag or rub may make.
    static constexpr int kMaxMoves = 1'000'000;
    /// Longest wait or until-scene bound a line may give: a day of game time.
    static constexpr double kMaxSeconds = 24 * 60 * 60;
    /// Real seconds until-stored waits when the line gives no bound.
    static constexpr double kDefaultStoredWait = 10;

    /// Parses `text`; on a bad line returns nothing and sets `error` to "source:line: why".
    static std::optional<Script> parse(std::string_view text, const std::string& source, std::string& error);
    /// Reads and parses the file at `path` (messages name it as given).
    static std::optional<Script> load(const std::string& path, std::string& error);

    /// The commands, in source order.
    const std::vector<ScriptCommand>& commands() const { return commands_; }
    /// The name used in messages (usually the file path).
    const std::string& source() const { return source_; }

private:
    std::string source_;
    std::vector<ScriptCommand> commands_;
};

/// The lower-case key names a script accepts, and what they press; Unknown for any other word.
KeyCode scriptKeyNamed(std::string_view name);

}  // namespace cove
