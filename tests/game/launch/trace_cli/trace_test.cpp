/*
 * Checks the trace of a run, a file with one JSON object a line. A TraceWriter opens its file when
 * built, and attach() ties it to a runtime; sounds, settings, opened addresses and scene changes
 * then reach the file through its hooks, while host, anim, capture and quit lines are written by
 * direct calls. The tests drive a harness, read the lines back and compare them parsed. The writer
 * is declared after the harness, so it is destroyed while the runtime still lives.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/launch/trace.h"
#include "harness/harness.h"

using namespace cove;
using nlohmann::json;

namespace {

// A scene is traced under its layer's typeName(), so this layer lets a test choose the name. Only
// the pointer is kept, so the text must outlive the layer; the string literals used here do.
class NamedLayer : public Layer {
public:
    explicit NamedLayer(const char* cls) : cls_(cls) {}
    const char* typeName() const override { return cls_; }

private:
    const char* cls_;
};

Scene* sceneOf(const char* cls) {
    Scene* s = Scene::create();
    s->addChild(createNode<NamedLayer>(cls));
    return s;
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// True when `line` opens with {"t":<digits>.<3 digits>,"frame":<digits>,"ev":" in that order.
bool hasStableHead(const std::string& line) {
    std::size_t i = 0;
    // Moves `i` on only after a full match, so `i` never passes the end of the line, where
    // compare() would throw.
    auto lit = [&](const char* s) {
        std::string_view v(s);
        if (line.compare(i, v.size(), v) != 0) return false;
        i += v.size();
        return true;
    };
    auto digits = [&] {
        std::size_t start = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        return i - start;
    };
    // Exactly three decimals are enforced by the count together with the comma that must follow:
    // 0.133 passes, 0.1 and 0.1333 do not. back() is reached only after the earlier parts matched,
    // so the line is not empty there.
    return lit("{\"t\":") && digits() > 0 && lit(".") && digits() == 3 && lit(",\"frame\":") && digits() > 0 &&
           lit(",\"ev\":\"") && line.back() == '}';
}

TEST(Trace, ARunIsLoggedAsOneJsonObjectALineInTheOrderThingsHappened) {
    vctest::Harness h;
    std::string path = h.dataDir() + "run.jsonl";
    velvet::TraceWriter trace(path);
    ASSERT_TRUE(trace.isOpen());
    trace.attach(h.runtime());

    h.start(sceneOf("MainMenu"));
    // Three frames bring the clock to 0.1, a thirtieth of a second each; the fourth makes 0.1333,
    // written as 0.133.
    h.frames(3);
    h.audio().playEffect("sounds/tap.mp3", false);
    h.audio().stopAllEffects();  // not traced
    h.audio().playEffect("sounds/brush.mp3", true);
    h.audio().playMusic("bg.mp3", true);
    h.audio().setMusicVolume(0.25f);
    h.audio().stopMusic();
    h.settings().setBool("sound", false);
    h.settings().setInt("coins", -12);
    h.settings().setString("name", "Zo\xC3\xAB \"Q\"\n");
    h.urls().open("https://example.com/privacy?x=1");
    // The change of scene is traced when it happens, not when it is asked for: called at frame 3,
    // it appears with frame 4, after the next step.
    h.runtime().replaceScene(sceneOf("GirlSelect"), 0.5f);
    h.frames(1);
    trace.host("showAd", "banner");
    trace.anim("layouts/intro.json", "wave", true);
    trace.capture(h.dataDir() + "final.png", false);
    trace.quit(0);

    // Read while the writer still lives: each line must already be on disk.
    std::vector<std::string> lines = readLines(path);
    const std::vector<json> expected = {
        {{"t", 0.0}, {"frame", 0}, {"ev", "scene"}, {"name", "MainMenu"}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "effect"}, {"file", "sounds/tap.mp3"}, {"loop", false}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "effect"}, {"file", "sounds/brush.mp3"}, {"loop", true}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "music"}, {"op", "play"}, {"file", "bg.mp3"}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "music"}, {"op", "volume"}, {"volume", 0.25}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "music"}, {"op", "stop"}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "set"}, {"key", "sound"}, {"type", "bool"}, {"value", false}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "set"}, {"key", "coins"}, {"type", "int"}, {"value", -12}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "set"}, {"key", "name"}, {"type", "string"}, {"value", "Zo\xC3\xAB \"Q\"\n"}},
        {{"t", 0.1}, {"frame", 3}, {"ev", "url"}, {"address", "https://example.com/privacy?x=1"}},
        {{"t", 0.133}, {"frame", 4}, {"ev", "scene"}, {"name", "GirlSelect"}},
        {{"t", 0.133}, {"frame", 4}, {"ev", "host"}, {"method", "showAd"}, {"arg", "banner"}},
        {{"t", 0.133}, {"frame", 4}, {"ev", "anim"}, {"file", "layouts/intro.json"}, {"name", "wave"}, {"loop", true}},
        {{"t", 0.133}, {"frame", 4}, {"ev", "capture"}, {"file", h.dataDir() + "final.png"}, {"ok", false}},
        {{"t", 0.133}, {"frame", 4}, {"ev", "quit"}, {"status", 0}},
    };
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    // Tools rely on the leading fields' order and on t having exactly three decimals.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(hasStableHead(lines[i]));
        json got = json::parse(lines[i]);  // throws, failing the test, on a malformed line
        // Checked apart because the JSON library treats 3 and 3.0 as equal, so the comparison
        // below would accept a fraction. That comparison also ignores the order of the fields,
        // which is why hasStableHead reads the raw text.
        EXPECT_TRUE(got["frame"].is_number_integer());
        EXPECT_EQ(got, expected[i]);
    }
}

TEST(Trace, DetachingStopsTheHooksAndTheWriterMayGoBeforeTheRuntime) {
    vctest::Harness h;
    std::string path = h.dataDir() + "run.jsonl";
    {
        velvet::TraceWriter trace(path);
        trace.attach(h.runtime());
        h.settings().setInt("a", 1);
    }
    // The writer is gone; these must reach nothing of it.
    h.settings().setInt("b", 2);
    h.audio().playEffect("x.mp3");
    h.urls().open("https://example.com/");
    h.start(sceneOf("MainMenu"));
    // The one line left is the setting "a", made while the writer was attached. None of the four
    // later events may add to it.
    EXPECT_EQ(readLines(path).size(), 1u);
}

TEST(Trace, StringsAreEscapedIntoValidJson) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \"hi\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"tab\tline\ncr\rbell\x07"
         "esc\x1b",
         "tab\tline\ncr\rbell\x07"
         "esc\x1b"},
        {"caf\xC3\xA9 \xE2\x9C\xA8 \xF0\x9F\x92\x84", "caf\xC3\xA9 \xE2\x9C\xA8 \xF0\x9F\x92\x84"},
        // Broken UTF-8 (stray byte, cut sequence, overlong, surrogate) must not break the line.
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut\xE2\x9C", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // Each byte of a broken sequence becomes its own U+FFFD (EF BF BD): the cut two-byte piece
    // gives two, the three-byte surrogate gives three. The literals are split after \xFF and \x07
    // because a hex escape would otherwise take in the letter that follows.
    for (auto& [in, decoded] : cases) {
        std::string literal = velvet::jsonString(in);
        SCOPED_TRACE(literal);
        EXPECT_EQ(literal.find('\n'), std::string::npos);
        EXPECT_EQ(json::parse(literal).get<std::string>(), decoded);
    }
    // Compares the literal itself, since parsing would hide which escape was used.
    EXPECT_EQ(velvet::jsonString("\x01"), "\"\\u0001\"");
}

}  // namespace
