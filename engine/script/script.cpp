/*
 * Turns script text into a list of commands and stops at the first bad line. Loading reads a file
 * whole and hands it to the parser, which cuts the text into lines, drops comments and blank
 * lines, and gives each remaining line to a per-line parser. That one picks a branch by the first
 * word and pulls the arguments through a reader that moves along the words and keeps the first
 * failure message. Words are views into the text being parsed, while finished commands own copies
 * of their strings, so a script can outlive its text.
 */
#include "engine/script/script.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cove {
namespace {

// The newline is absent because parsing has already split on it. Counting '\r' as blank lets files
// with CRLF line ends read the same as LF ones.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Runs of blanks give no empty words, so "tap  3 4" yields three, and callers may take the first
// character of a word unchecked. The views are good only while the text behind `s` lives.
std::vector<std::string_view> splitWords(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// from_chars rather than strtod: a script must read the same under every locale.
bool readNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    // Reaching the end of the word rejects "3x", which from_chars would read as 3. The finite
    // check rejects "inf" and "nan", which from_chars accepts and which would slip through later
    // range comparisons.
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Whole numbers above 0 only: "2.5" stops at the dot, "0" and "-3" fail the last test, and a
// number too big for an int fails with a range error.
bool readCount(std::string_view word, int& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end && out > 0;
}

std::string formatNumber(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Reads one line's words after the command word; every failure leaves a message behind.
class LineReader {
public:
    LineReader(std::string_view command, std::vector<std::string_view> words)
        : command_(command), words_(std::move(words)) {}

    bool atEnd() const { return next_ >= words_.size(); }
    const std::string& problem() const { return problem_; }

    // Keeps the first message, the one nearest the cause. The constant false lets callers write
    // `return fail(...)` or chain it with ||.
    bool fail(std::string why) {
        if (problem_.empty()) problem_ = std::move(why);
        return false;
    }

    // A point is @NAME or two numbers; `missing` is the message when the line has none.
    bool point(ScriptPoint& out, const std::string& missing) {
        if (atEnd()) return fail(missing);
        std::string_view w = words_[next_];
        if (w.front() == '@') {
            if (w.size() == 1) return fail("@ needs a node name right after it");
            // Only the name is stored; whether such a node exists is settled when the command is
            // played, since the scene changes as the script runs.
            out.node = std::string(w.substr(1));
            ++next_;
            return true;
        }
        double x = 0, y = 0;
        // Checked before the second coordinate is read, so "tap 5" gets the message instead of an
        // index past the end.
        if (next_ + 1 >= words_.size()) return fail(missing);
        if (!readNumber(w, x) || !readNumber(words_[next_ + 1], y)) return fail(missing);
        // Swapped or mistyped coordinates land off screen; catching them here beats a silent miss.
        if (x < 0 || y < 0 || x > kDesignWidth || y > kDesignHeight)
            return fail("point " + formatNumber(x) + " " + formatNumber(y) + " is off the 640 x 960 screen");
        out.at = Vec2(static_cast<float>(x), static_cast<float>(y));
        next_ += 2;
        return true;
    }

    // `out` may be overwritten even on failure, so it means something only after true. A value of
    // exactly 86400 still passes.
    bool seconds(double& out, bool zeroAllowed, const std::string& bad) {
        if (atEnd() || !readNumber(words_[next_], out) || out < 0 || (out == 0 && !zeroAllowed)) return fail(bad);
        if (out > Script::kMaxSeconds)
            return fail(std::string(command_) + " of " + std::string(words_[next_]) + " s is more than a day (" +
                        formatNumber(Script::kMaxSeconds) + " s)");
        ++next_;
        return true;
    }

    bool count(int& out, const std::string& bad) {
        if (atEnd()) return fail(bad);
        std::string_view w = words_[next_];
        if (!readCount(w, out)) {
            // Too big for an int is still a count, only far too many.
            bool digits = !w.empty() && w.find_first_not_of("0123456789") == std::string_view::npos;
            // "000" also fails readCount, but for being zero rather than too big, so it gets the
            // ordinary message, as do "-5" and "2.5".
            if (!digits || w.find_first_not_of('0') == std::string_view::npos) return fail(bad);
            // One above the limit makes the next check fail, so "99999999999" is reported as too
            // many moves, quoting the word as written.
            out = Script::kMaxMoves + 1;
        }
        if (out > Script::kMaxMoves)
            return fail(std::string(command_) + " of " + std::string(w) + " moves is more than " +
                        std::to_string(Script::kMaxMoves));
        ++next_;
        return true;
    }

    bool word(std::string& out, const std::string& missing) {
        if (atEnd()) return fail(missing);
        out = std::string(words_[next_++]);
        return true;
    }

    // Goes last in a chain: leftover words are an error, so "tap 1 2 3" fails instead of silently
    // losing the 3.
    bool done() {
        if (atEnd()) return true;
        return fail("unexpected '" + std::string(words_[next_]) + "' after " + std::string(command_));
    }

private:
    static constexpr double kDesignWidth = 640;
    static constexpr double kDesignHeight = 960;

    std::string_view command_;
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
    std::string problem_;
};

// Used only in messages; keep it in step with the table in scriptKeyNamed.
const char* const kKeyList = "back, backspace, enter, space, menu, left, right, up, down";

// Fills `cmd` from one non-empty, comment-free line; false with `why` set on a bad line.
bool parseLine(std::string_view content, ScriptCommand& cmd, std::string& why) {
    std::vector<std::string_view> words = splitWords(content);
    std::string_view name = words.front();
    // `name` stays valid after the erase because it points into `content`, not into the vector.
    words.erase(words.begin());
    LineReader r(name, words);
    using Op = ScriptCommand::Op;
    bool ok = false;

    if (name == "wait") {
        cmd.op = Op::Wait;
        ok = r.seconds(cmd.seconds, true, "wait needs a number of seconds (0 or more)") && r.done();
    } else if (name == "tap" || name == "down" || name == "move") {
        cmd.op = name == "tap" ? Op::Tap : (name == "down" ? Op::Down : Op::Move);
        ok = r.point(cmd.from, std::string(name) + " needs a point (X Y or @NAME)") && r.done();
    } else if (name == "up") {
        cmd.op = Op::Up;
        ok = r.done();
    } else if (name == "drag") {
        cmd.op = Op::Drag;
        // Set before reading so it stands when the line ends after the points: "drag 1 2 3 4"
        // makes 10 moves, "drag 1 2 3 4 25" makes 25.
        cmd.count = Script::kDefaultDragMoves;
        const std::string need = "drag needs two points";
        ok = r.point(cmd.from, need) && r.point(cmd.to, need) &&
             (r.atEnd() || r.count(cmd.count, "drag moves must be a whole number above 0")) && r.done();
    } else if (name == "rub") {
        cmd.op = Op::Rub;
        ok = r.point(cmd.from, "rub needs a point and a number of moves") &&
             r.count(cmd.count, "rub needs a number of moves, a whole number above 0") && r.done();
    } else if (name == "key") {
        cmd.op = Op::Key;
        std::string k;
        ok = r.word(k, std::string("key needs a key name (") + kKeyList + ")") && r.done();
        if (ok) {
            cmd.key = scriptKeyNamed(k);
            if (cmd.key == KeyCode::Unknown) ok = r.fail("unknown key '" + k + "' (" + kKeyList + ")");
        }
    } else if (name == "shot") {
        cmd.op = Op::Shot;
        // The file name is the rest of the line, so it may hold spaces.
        cmd.text = std::string(trim(trim(content).substr(name.size())));
        // The reader's words are left unread here, so there is no closing done() call; it would
        // reject every shot line.
        ok = !cmd.text.empty() || r.fail("shot needs a file name");
    } else if (name == "until-scene") {
        cmd.op = Op::UntilScene;
        cmd.seconds = Script::kDefaultSceneWait;
        ok = r.word(cmd.text, "until-scene needs a layer class name") &&
             (r.atEnd() || r.seconds(cmd.seconds, false, "until-scene bound must be seconds above 0")) && r.done();
    } else if (name == "until-stored") {
        cmd.op = Op::UntilStored;
        cmd.seconds = Script::kDefaultStoredWait;
        const std::string need = "until-stored needs a key and a value";
        ok = r.word(cmd.text, need) && r.word(cmd.value, need) &&
             (r.atEnd() || r.seconds(cmd.seconds, false, "until-stored bound must be seconds above 0")) && r.done();
    } else {
        why = "unknown command '" + std::string(name) + "'";
        return false;
    }
    if (!ok) why = r.problem();
    return ok;
}

}  // namespace

// The match is exact and case-sensitive, so "Back" gives Unknown.
KeyCode scriptKeyNamed(std::string_view name) {
    static const std::pair<std::string_view, KeyCode> kKeys[] = {
        {"back", KeyCode::Back},   {"backspace", KeyCode::Backspace},
        {"enter", KeyCode::Enter}, {"space", KeyCode::Space},
        {"menu", KeyCode::Menu},   {"left", KeyCode::Left},
        {"right", KeyCode::Right}, {"up", KeyCode::Up},
        {"down", KeyCode::Down},
    };
    for (auto& [word, key] : kKeys)
        if (word == name) return key;
    return KeyCode::Unknown;
}

std::optional<Script> Script::parse(std::string_view text, const std::string& source, std::string& error) {
    Script script;
    script.source_ = source;
    int lineNo = 0;
    std::size_t pos = 0;
    // With <=, text ending in a newline gives one last empty line, which is skipped. Empty text
    // parses to a script with no commands.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;

        // A '#' cuts the line wherever it stands, even inside a word, so names and values cannot
        // contain one.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (trim(line).empty()) continue;

        ScriptCommand cmd;
        // Skipped lines are counted too, so the number matches what an editor shows.
        cmd.line = lineNo;
        std::string why;
        if (!parseLine(line, cmd, why)) {
            error = source + ":" + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        }
        script.commands_.push_back(std::move(cmd));
    }
    return script;
}

std::optional<Script> Script::load(const std::string& path, std::string& error) {
    // A folder opens like a file here and then reads as empty: an empty script that "passes".
    std::error_code ec;
    // The error_code overload does not throw; a missing path gives false here and is reported when
    // the open fails.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a script";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the script";
        return std::nullopt;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot read the script";
        return std::nullopt;
    }
    return parse(buf.str(), path, error);
}

}  // namespace cove
