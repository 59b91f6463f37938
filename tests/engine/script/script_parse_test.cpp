/*
 * Checks how script text becomes a list of commands, and what message comes back when it does not.
 * Script::parse takes the text and the name to use in messages; it returns a script, or nothing
 * with the reason placed in the caller's error string. Good lines are compared with whole expected
 * commands, and bad ones with the complete message, so the wording and the file:line prefix are
 * part of what is fixed here. Script::load adds reading from disk, and is checked with real files
 * in a temporary folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/script/script.h"

using namespace cove;
using Op = ScriptCommand::Op;

namespace {

// A point given by coordinates has an empty name, while one given by name leaves the coordinates
// at their default.
ScriptPoint at(float x, float y) { return {"", Vec2(x, y)}; }
ScriptPoint named(const std::string& n) { return {n, {}}; }

// Fields not set here keep their defaults, so an expected command has to spell out just what its
// line changes.
ScriptCommand cmd(Op op, int line) {
    ScriptCommand c;
    c.op = op;
    c.line = line;
    return c;
}

struct GoodLine {
    const char* text;
    ScriptCommand expected;
};

// Takes the command by value and returns the filled copy, which lets a table row build its
// expected command in a single expression.
ScriptCommand with(ScriptCommand c, auto&& fill) {
    fill(c);
    return c;
}

TEST(ScriptParse, EveryCommandReadsIntoItsFields) {
    // Rows also cover the less plain readings. A wait of 0 is valid, and so is y = 960, the very
    // edge of the screen. shot takes the rest of the line as one file name, inner spaces included,
    // but drops the comment and the blanks before it. In the last row, tabs, leading blanks and a
    // closing carriage return make no difference.
    const GoodLine cases[] = {
        {"wait 1.5", with(cmd(Op::Wait, 1), [](auto& c) { c.seconds = 1.5; })},
        {"wait 0", cmd(Op::Wait, 1)},
        {"tap 320 480", with(cmd(Op::Tap, 1), [](auto& c) { c.from = at(320, 480); })},
        {"tap @next", with(cmd(Op::Tap, 1), [](auto& c) { c.from = named("next"); })},
        {"down 0 960", with(cmd(Op::Down, 1), [](auto& c) { c.from = at(0, 960); })},
        {"move @girl.face", with(cmd(Op::Move, 1), [](auto& c) { c.from = named("girl.face"); })},
        {"up", cmd(Op::Up, 1)},
        {"drag 100 200 300 400.5", with(cmd(Op::Drag, 1),
                                        [](auto& c) {
                                            c.from = at(100, 200);
                                            c.to = at(300, 400.5f);
                                            // With no count on the line, a drag gets 10 moves.
                                            c.count = 10;
                                        })},
        {"drag @a 300 400 5", with(cmd(Op::Drag, 1),
                                   [](auto& c) {
                                       // A name takes up one word and a pair of coordinates two,
                                       // so the words after the first point shift: here 300 400 is
                                       // the target and 5 the count.
                                       c.from = named("a");
                                       c.to = at(300, 400);
                                       c.count = 5;
                                   })},
        {"drag 1 2 @b", with(cmd(Op::Drag, 1),
                             [](auto& c) {
                                 c.from = at(1, 2);
                                 c.to = named("b");
                                 c.count = 10;
                             })},
        {"rub @cheek 6", with(cmd(Op::Rub, 1),
                              [](auto& c) {
                                  c.from = named("cheek");
                                  c.count = 6;
                              })},
        {"key back", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Back; })},
        {"key backspace", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Backspace; })},
        {"key enter", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Enter; })},
        {"key space", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Space; })},
        {"key menu", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Menu; })},
        {"key left", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Left; })},
        {"key right", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Right; })},
        {"key up", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Up; })},
        {"key down", with(cmd(Op::Key, 1), [](auto& c) { c.key = KeyCode::Down; })},
        {"shot photos/final one.png  # the framed photo",
         with(cmd(Op::Shot, 1), [](auto& c) { c.text = "photos/final one.png"; })},
        {"until-scene MainMenu", with(cmd(Op::UntilScene, 1),
                                      [](auto& c) {
                                          c.text = "MainMenu";
                                          // The bound may be left out, and is then 10 seconds;
                                          // until-stored below has the same default.
                                          c.seconds = 10;
                                      })},
        {"until-scene DressUp 2.5", with(cmd(Op::UntilScene, 1),
                                         [](auto& c) {
                                             c.text = "DressUp";
                                             c.seconds = 2.5;
                                         })},
        {"until-stored downloadBigBanner true", with(cmd(Op::UntilStored, 1),
                                                     [](auto& c) {
                                                         c.text = "downloadBigBanner";
                                                         c.value = "true";
                                                         c.seconds = 10;
                                                     })},
        {"until-stored exitImagePath NULL 3", with(cmd(Op::UntilStored, 1),
                                                   [](auto& c) {
                                                       c.text = "exitImagePath";
                                                       // The value is kept as the text that was written, so
                                                       // NULL and true are ordinary strings at this stage.
                                                       c.value = "NULL";
                                                       c.seconds = 3;
                                                   })},
        {"\t  tap\t1 2   # trailing comment\r", with(cmd(Op::Tap, 1), [](auto& c) { c.from = at(1, 2); })},
    };
    for (const GoodLine& g : cases) {
        std::string error;
        auto s = Script::parse(g.text, "t.txt", error);
        // Stops at the first line that does not parse, as there would be no script to look into.
        ASSERT_TRUE(s) << g.text << ": " << error;
        ASSERT_EQ(s->commands().size(), 1u) << g.text;
        EXPECT_EQ(s->commands()[0], g.expected) << g.text;
    }
}

TEST(ScriptParse, CommentsAndBlankLinesKeepTheLineNumbersOfTheRest) {
    std::string error;
    auto s = Script::parse("# road to the salon\n\n   \ntap 1 2\n#wait 9\nwait 1 # settle\n\r\nup", "road.txt", error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->commands().size(), 3u);
    EXPECT_EQ(s->commands()[0].line, 4);
    EXPECT_EQ(s->commands()[1].line, 6);
    EXPECT_EQ(s->commands()[2].line, 8);
    EXPECT_EQ(s->source(), "road.txt");

    // A script holding nothing but comments is valid and empty, which is different from the
    // missing result of a failed parse.
    auto empty = Script::parse("# nothing to do\n", "e.txt", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->commands().empty());
}

TEST(ScriptParse, BadLinesNameTheFileTheLineAndWhy) {
    // Command names are case-sensitive, and one bad line refuses the whole text, even when good
    // lines come before it. The messages tell apart how far reading got: a bare rub lacks both its
    // parts, while "rub 5 5" has its point and lacks the count. In "drag 1 2 3 4 5 6" the 5 is
    // taken as the count, so it is the 6 that is left over.
    const std::pair<const char*, const char*> cases[] = {
        {"jump 1 2", "t.txt:1: unknown command 'jump'"},
        {"Tap 1 2", "t.txt:1: unknown command 'Tap'"},
        {"tap 1 2\n\n# x\ndrag 1 2 3", "t.txt:4: drag needs two points"},
        {"drag @a", "t.txt:1: drag needs two points"},
        {"drag 1 2 3 4 0", "t.txt:1: drag moves must be a whole number above 0"},
        {"drag 1 2 3 4 2.5", "t.txt:1: drag moves must be a whole number above 0"},
        {"drag 1 2 3 4 5 6", "t.txt:1: unexpected '6' after drag"},
        {"tap", "t.txt:1: tap needs a point (X Y or @NAME)"},
        {"tap 1", "t.txt:1: tap needs a point (X Y or @NAME)"},
        {"move 1 y", "t.txt:1: move needs a point (X Y or @NAME)"},
        {"tap 1 2 3", "t.txt:1: unexpected '3' after tap"},
        {"tap @", "t.txt:1: @ needs a node name right after it"},
        {"tap 900 300", "t.txt:1: point 900 300 is off the 640 x 960 screen"},
        {"down -1 5", "t.txt:1: point -1 5 is off the 640 x 960 screen"},
        {"up 1 2", "t.txt:1: unexpected '1' after up"},
        {"wait", "t.txt:1: wait needs a number of seconds (0 or more)"},
        {"wait -1", "t.txt:1: wait needs a number of seconds (0 or more)"},
        {"wait soon", "t.txt:1: wait needs a number of seconds (0 or more)"},
        {"wait nan", "t.txt:1: wait needs a number of seconds (0 or more)"},
        {"wait 1 2", "t.txt:1: unexpected '2' after wait"},
        {"rub 5 5", "t.txt:1: rub needs a number of moves, a whole number above 0"},
        {"rub", "t.txt:1: rub needs a point and a number of moves"},
        {"key", "t.txt:1: key needs a key name (back, backspace, enter, space, menu, left, right, up, down)"},
        {"key esc", "t.txt:1: unknown key 'esc' (back, backspace, enter, space, menu, left, right, up, down)"},
        {"key back now", "t.txt:1: unexpected 'now' after key"},
        {"shot", "t.txt:1: shot needs a file name"},
        {"shot   # only a comment", "t.txt:1: shot needs a file name"},
        {"until-scene", "t.txt:1: until-scene needs a layer class name"},
        {"until-scene Menu 0", "t.txt:1: until-scene bound must be seconds above 0"},
        {"until-scene Menu later", "t.txt:1: until-scene bound must be seconds above 0"},
        {"until-stored", "t.txt:1: until-stored needs a key and a value"},
        {"until-stored sound", "t.txt:1: until-stored needs a key and a value"},
        {"until-stored sound true -1", "t.txt:1: until-stored bound must be seconds above 0"},
        {"until-stored sound true 2 3", "t.txt:1: unexpected '3' after until-stored"},
    };
    for (auto& [text, expected] : cases) {
        std::string error;
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_FALSE(Script::parse(text, "t.txt", error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
}

// A script is read before anything runs: a line asking for more than a run can hold (moves by
// the billion, waits of centuries) is refused there, not played until memory or patience runs out.
TEST(ScriptParse, CountsAndDurationsBeyondTheBoundsAreRefusedWhenRead) {
    // The limits are 1000000 moves and 86400 seconds. The messages quote the number as it was
    // typed: twenty nines do not fit in 64 bits, yet they must come back unchanged, and 1e300 must
    // not be written out in full.
    const std::pair<const char*, const char*> refused[] = {
        {"rub 300 300 1000001", "t.txt:1: rub of 1000001 moves is more than 1000000"},
        {"rub 300 300 2147483647", "t.txt:1: rub of 2147483647 moves is more than 1000000"},
        {"rub 300 300 99999999999999999999", "t.txt:1: rub of 99999999999999999999 moves is more than 1000000"},
        {"drag 1 2 3 4 1000001", "t.txt:1: drag of 1000001 moves is more than 1000000"},
        {"wait 86400.5", "t.txt:1: wait of 86400.5 s is more than a day (86400 s)"},
        {"wait 1e300", "t.txt:1: wait of 1e300 s is more than a day (86400 s)"},
        {"until-scene X 1e9", "t.txt:1: until-scene of 1e9 s is more than a day (86400 s)"},
    };
    for (auto& [text, expected] : refused) {
        std::string error;
        EXPECT_FALSE(Script::parse(text, "t.txt", error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
    // The limits themselves are still accepted; 86400 passes where 86400.5 above does not.
    for (const char* text : {"rub 300 300 1000000", "drag 1 2 3 4 1000000", "wait 86400", "until-scene X 86400"}) {
        std::string error;
        EXPECT_TRUE(Script::parse(text, "t.txt", error)) << text << ": " << error;
    }
}

TEST(ScriptParse, LoadReadsAFileAndNamesItInMessages) {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    auto dir = std::filesystem::temp_directory_path() / ("vc-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "road.txt").string();
    // The unnamed stream closes at the end of this statement, so the text is on disk before load
    // opens the file.
    std::ofstream(path) << "tap 1 2\nwait 1\ndrag 1 2\n";

    std::string error;
    EXPECT_FALSE(Script::load(path, error));
    // The path appears in the message as it was passed in, followed by the line of the incomplete
    // drag.
    EXPECT_EQ(error, path + ":3: drag needs two points");

    // Opening the stream again empties the file first, so the bad third line is gone.
    std::ofstream(path) << "tap 1 2\nwait 1\n";
    auto s = Script::load(path, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->commands().size(), 2u);

    EXPECT_FALSE(Script::load((dir / "missing.txt").string(), error));
    // Only the file's name is looked for, which leaves the rest of the wording free.
    EXPECT_NE(error.find("missing.txt"), std::string::npos);

    // A folder opens like a file and reads as nothing; it must not pass as an empty script.
    EXPECT_FALSE(Script::load(dir.string(), error));
    EXPECT_EQ(error, dir.string() + ": is a folder, not a script");
    std::filesystem::remove_all(dir);
}

}  // namespace
