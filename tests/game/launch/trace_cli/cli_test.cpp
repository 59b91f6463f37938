/*
 * Checks how an argument list becomes a CommandLine, the reason given for a refused list, the seed
 * a run starts from, what the help names, and what the settings command prints. The option tests
 * go through parse() and read the returned fields, where an empty error means the list was
 * accepted. The settings tests fill a scratch file through SettingsStore, raw SQL or plain bytes,
 * then compare the status and the two texts that print() returns. A store has to leave its scope
 * before the file is read or altered by other means.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/settings_store.h"
#include "game/launch/cli.h"
#include "game/launch/open_on_start.h"

using velvet::CommandLine;
using Mode = CommandLine::Mode;

namespace {

// Puts a program name in front, as the first entry of a real argument list is not an option. The
// pointers are taken only after that insert, which may move the strings, and the closing null is
// not counted in the size passed on.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "velvetcove");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return velvet::parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(Cli, GoodArgumentListsFillTheirOptions) {
    CommandLine none = parse({});
    EXPECT_EQ(none.mode, Mode::Play);
    EXPECT_TRUE(none.error.empty());
    EXPECT_FALSE(none.headless);
    EXPECT_FALSE(none.windowScale);
    EXPECT_FALSE(none.maxSeconds);
    EXPECT_EQ(none.renderer, "auto");

    // Mixes both ways of giving a value, `--trace=out/run.jsonl` in one argument and `--data-dir
    // /tmp/d` in two, since each option must accept either.
    CommandLine all = parse({"--headless", "--data-dir", "/tmp/d", "--assets", "assets", "--script", "road.txt",
                             "--trace=out/run.jsonl", "--window-scale", "0.5", "--max-seconds=90", "--frame-times",
                             "out/frames.txt"});
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.mode, Mode::Play);
    EXPECT_TRUE(all.headless);
    EXPECT_EQ(all.dataDir, "/tmp/d");
    EXPECT_EQ(all.assetsDir, "assets");
    EXPECT_EQ(all.scriptFile, "road.txt");
    EXPECT_EQ(all.traceFile, "out/run.jsonl");
    EXPECT_EQ(all.frameTimesFile, "out/frames.txt");
    EXPECT_EQ(all.windowScale, 0.5f);
    EXPECT_EQ(all.maxSeconds, 90.0);

    CommandLine windowed = parse({"--script", "road.txt"});  // a script may drive the window too
    EXPECT_EQ(windowed.error, "");
    EXPECT_FALSE(windowed.headless);
    for (const char* who : {"auto", "gpu", "software"}) {
        CommandLine chosen = parse({"--renderer", who});
        EXPECT_EQ(chosen.error, "") << who;
        EXPECT_EQ(chosen.renderer, who);
    }
    EXPECT_FALSE(none.fullScreen);
    CommandLine full = parse({"--fullscreen", "--window-scale", "0.8"});
    EXPECT_EQ(full.error, "");
    EXPECT_TRUE(full.fullScreen);

    CommandLine settings = parse({"settings", "--data-dir", "/tmp/d"});
    EXPECT_EQ(settings.error, "");
    EXPECT_EQ(settings.mode, Mode::Settings);
    EXPECT_EQ(settings.dataDir, "/tmp/d");
    EXPECT_EQ(parse({"settings"}).mode, Mode::Settings);

    // A request for help wins over the rest of the list, whichever side it stands on: even
    // `--bogus` before it leaves no error.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--headless", "--help"}, {"settings", "--help"}, {"--bogus", "--help"}}) {
        CommandLine help = parse(args);
        EXPECT_EQ(help.mode, Mode::Help) << args[0];
        EXPECT_EQ(help.error, "") << args[0];
    }
}

TEST(Cli, BadArgumentsGiveAOneLineReason) {
    // The whole reason is compared, so rewording a message means changing its row here. An empty
    // value counts as a missing one (`--trace=` and `--assets ""` both say what is needed). A
    // following option is not swallowed as a value, so `--script --headless` lacks its file, yet
    // the -1 after `--window-scale` is read as the value and refused for its range. The word
    // `settings` is a command only in first place; after `--headless` it is an unexpected
    // argument.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--fast"}, "unknown option --fast"},
        {{"-x"}, "unknown option -x"},
        {{"play"}, "unexpected argument 'play'"},
        {{"--headless", "settings"}, "unexpected argument 'settings'"},
        {{"--script"}, "--script needs a file"},
        {{"--script", "--headless"}, "--script needs a file"},
        {{"--trace="}, "--trace needs a file"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--assets", ""}, "--assets needs a folder"},
        {{"--window-scale", "big"}, "--window-scale needs a number above 0, not 'big'"},
        {{"--window-scale", "0"}, "--window-scale needs a number above 0, not '0'"},
        {{"--window-scale", "-1"}, "--window-scale needs a number above 0, not '-1'"},
        {{"--window-scale", "2x"}, "--window-scale needs a number above 0, not '2x'"},
        {{"--max-seconds", "inf"}, "--max-seconds needs a number above 0, not 'inf'"},
        {{"--max-seconds=-5"}, "--max-seconds needs a number above 0, not '-5'"},
        {{"--max-seconds"}, "--max-seconds needs a number"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"settings", "--fullscreen"}, "settings takes only --data-dir, not --fullscreen"},
        {{"--renderer", "fast"}, "--renderer needs auto, gpu or software, not 'fast'"},
        {{"--renderer=GPU"}, "--renderer needs auto, gpu or software, not 'GPU'"},
        {{"--renderer"}, "--renderer needs auto, gpu or software"},
        {{"--trace", "a", "--trace", "b"}, "--trace given twice"},
        {{"--frame-times"}, "--frame-times needs a file"},
        {{"settings", "--headless"}, "settings takes only --data-dir, not --headless"},
        {{"settings", "--script", "road.txt"}, "settings takes only --data-dir, not --script"},
        {{"settings", "--data-dir", "/d", "extra"}, "unexpected argument 'extra'"},
        {{"--seed", "-1"}, "--seed needs a whole number from 0 to 4294967295, not '-1'"},
        {{"--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295, not '4294967296'"},
        {{"--seed=1.5"}, "--seed needs a whole number from 0 to 4294967295, not '1.5'"},
        {{"--seed", "+3"}, "--seed needs a whole number from 0 to 4294967295, not '+3'"},
        {{"settings", "--seed", "3"}, "settings takes only --data-dir, not --seed"},
    };
    // Each row holds one fault, so the expected reason does not depend on which check runs first.
    // The number rows include text that a lenient reader would let through: '2x' starts with a
    // number, 'inf' is one to the C library, and 4294967296 is one more than 32 unsigned bits
    // hold, which could wrap round to 0.
    for (auto& [args, why] : cases) {
        CommandLine cl = parse(args);
        EXPECT_EQ(cl.error, why) << args[0];
    }
}

TEST(Cli, OpenTakesThePopupsAndTheSplashAndALevelFrom1To20) {
    // The target is kept as typed, number included: `levelup:7` stays "levelup:7" and is not split
    // when the command line is read.
    for (const char* arg : {"splash", "privacy", "levelup:1", "levelup:7", "levelup:20"}) {
        CommandLine cl = parse({"--headless", std::string("--open=") + arg});
        EXPECT_EQ(cl.error, "") << arg;
        EXPECT_EQ(cl.openTarget, arg);
    }
    // Three ways to be refused: a colon on a target that takes no number, a missing number on the
    // one that needs it, and a number not written plainly from 1 to 20. 0 and 21 sit just outside
    // the range, and 007 shows that leading zeros are not accepted. Looking for the quoted
    // argument also catches a wrongly accepted one, because its error would be empty.
    for (const char* arg : {"splash:2", "privacy:", "levelup", "levelup:", "levelup:0", "levelup:21", "levelup:7x",
                            "levelup:-3", "levelup:007"})
        EXPECT_NE(parse({"--open", arg}).error.find("not '" + std::string(arg) + "'"), std::string::npos) << arg;
    // firstScene decides how a target is shown: set, the run begins with that scene; null, the
    // main menu comes first and the popup is laid on it.
    const velvet::OpenTarget* splash = velvet::findOpenTarget("splash");
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->firstScene, nullptr) << "the splash runs in place of the main menu";
    EXPECT_EQ(velvet::findOpenTarget("privacy")->firstScene, nullptr) << "the popups lie over it";
}

TEST(Cli, RandomChoicesStartFromTheClockInNormalPlayAndFromASeedInScriptedRuns) {
    struct Case {
        std::vector<std::string> args;
        unsigned seed;  // with 777 from the clock
    };
    const Case cases[] = {
        {{}, 777},                      // a player's launch: new choices every time
        {{"--headless"}, 1},            // what the generator gives unseeded
        {{"--script", "road.txt"}, 1},  // scripted in a window too
        {{"--headless", "--script", "road.txt"}, 1},
        {{"--headless", "--seed", "42"}, 42},
        {{"--seed=0"}, 0},
        {{"--seed", "4294967295"}, 4294967295u},
    };
    // 777 takes the place of the clock, so the unscripted case has a fixed answer too. A seed of 0
    // must come back as 0; code that took zero to mean "not given" would return 1 or 777 instead.
    // The largest seed, 4294967295, must pass without being cut or turned negative.
    for (const Case& c : cases) {
        CommandLine cl = parse(c.args);
        ASSERT_EQ(cl.error, "") << ::testing::PrintToString(c.args);
        EXPECT_EQ(velvet::startSeed(cl, 777), c.seed) << ::testing::PrintToString(c.args);
    }
}

TEST(Cli, HelpDocumentsEveryOptionAndScriptCommand) {
    std::string usage = velvet::usageText();
    std::string help = velvet::helpText();
    // rfind with position 0 can match only at the very start, so this requires the help to begin
    // with the usage text, not merely to contain it.
    EXPECT_EQ(help.rfind(usage, 0), 0u);
    for (const char* word : {"--headless", "--data-dir", "--assets", "--script", "--trace", "--window-scale",
                             "--max-seconds", "--renderer", "--seed", "--frame-times", "--help", "settings"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    // Script commands are looked for in the full help only; the short usage text need not list
    // them.
    for (const char* word : {"wait S", "tap P", "down P", "move P", "up", "drag P Q [N]", "rub P N", "key K",
                             "backspace", "shot FILE", "until-scene NAME [S]", "@NAME", "#"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// A scratch data folder for the settings command, removed afterwards.
struct SettingsDir {
    // The process id keeps test programs running side by side apart, and the test's name does the
    // same for tests within one program. current_test_info() is null outside a running test, so a
    // SettingsDir must be made inside a test body.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vc-cli-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Built from `dir`, which therefore has to stay declared above it. This is only a path: the
    // constructor makes the folder but no file, and one test depends on starting without it.
    std::string file = (dir / "settings.db").string();
    SettingsDir() { std::filesystem::create_directories(dir); }
    ~SettingsDir() { std::filesystem::remove_all(dir); }

    // Runs the command on the file: its status, what it printed, and what it said on stderr.
    std::tuple<int, std::string, std::string> print() const {
        std::ostringstream out, err;
        int status = velvet::printSettings(file, out, err);
        return {status, out.str(), err.str()};
    }
    // Runs one statement straight on the file, bypassing the store.
    void raw(const std::string& sql) const {
        // Going round the store allows rows it would not write itself, such as text under the type
        // 'int'. The function returns void because ASSERT_EQ leaves by a plain return; a failed
        // open ends this call and marks the test failed, but does not stop the caller.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Sorted because a directory is listed in no particular order. Comparing the complete list
    // also catches a file left next to the settings, such as a journal or a renamed copy.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Cli, SettingsPrintOneSortedLineAKey) {
    SettingsDir d;
    // With no file yet, the command succeeds and prints nothing. SQLite creates a missing database
    // when opened the ordinary way, so the next check guards against a mere look leaving an empty
    // file behind.
    EXPECT_EQ(d.print(), std::make_tuple(0, std::string(), std::string()));
    EXPECT_TRUE(d.names().empty()) << "looking created nothing";
    {
        // The keys go in unsorted (name, sound, coins, music, note), so the order printed below
        // has to come from the command. The braces close the store before the file is read.
        cove::SettingsStore store(d.file);
        store.setString("name", "Mia");
        store.setBool("sound", true);
        store.setInt("coins", -40);
        store.setBool("music", false);
        store.setString("note", "two\tparts\nand a C:\\path");
    }
    // Tabs separate the fields and a newline ends the row, so both are escaped inside a value. The
    // backslash is doubled for the same reason: printed as it is, the one in `C:\path` could be
    // taken for the start of an escape.
    EXPECT_EQ(d.print(), std::make_tuple(0,
                                         std::string("coins\tint\t-40\n"
                                                     "music\tbool\tfalse\n"
                                                     "name\tstring\tMia\n"
                                                     "note\tstring\ttwo\\tparts\\nand a C:\\\\path\n"
                                                     "sound\tbool\ttrue\n"),
                                         std::string()));

    // A stream already marked bad stands for output that cannot be written, such as a full disk.
    // The status must then be non-zero, or a script would take cut-off output for the complete
    // settings.
    std::ostringstream broken, err;
    broken.setstate(std::ios::badbit);
    EXPECT_NE(velvet::printSettings(d.file, broken, err), 0);
}

// What another program (or a damaged disk) may have put in the file: every control character is
// escaped so nothing reaches the terminal raw, and values the game would not read are marked.
TEST(Cli, SettingsShowEveryStoredRowSafelyAndMarkWhatTheGameIgnores) {
    SettingsDir d;
    { cove::SettingsStore store(d.file); }
    // The store opened and closed just above is what creates the table these rows go into.
    // char(27), char(7) and char(127) are one-byte controls, while char(155) is U+009B, a control
    // that takes two bytes in UTF-8 and so slips past a filter that looks only at low byte values.
    d.raw(
        "INSERT INTO settings(key, type, value) VALUES"
        "('a.esc', 'string', 'red' || char(27) || '[31m' || char(7) || char(127) || char(155) || ' end'),"
        "('b.big', 'int', 4294967296),"
        "('c.textint', 'int', 'twelve'),"
        "('d.realbool', 'bool', 0.5),"
        "('e.strnum', 'string', 42),"
        "('f.kind', 'colour', 'blue'),"
        "('g.ok', 'int', 2147483647),"
        "('h.bad' || char(10) || 'key', 'string', x'ff41')");
    auto [status, out, err] = d.print();
    // Rows the game ignores are no failure of the command: the status stays 0 and the remarks go
    // on the row itself, as an extra field after the value, not to stderr.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    // 4294967296 is 2 to the 32nd and falls outside the range, while 2147483647, the largest
    // signed 32-bit value, is printed without a remark. In the last row the byte ff is not valid
    // UTF-8 and is shown as an escape, but 41 is a plain 'A'. Keys are escaped like values, so the
    // newline in 'h.bad\nkey' does not split the row.
    EXPECT_EQ(out,
              "a.esc\tstring\tred\\x1b[31m\\x07\\x7f\\u009b end\n"
              "b.big\tint\t4294967296\t(the game ignores this: outside the 32-bit range)\n"
              "c.textint\tint\ttwelve\t(the game ignores this: stored as text, not as int)\n"
              "d.realbool\tbool\t0.5\t(the game ignores this: stored as a fraction, not as bool)\n"
              "e.strnum\tstring\t42\t(the game ignores this: stored as a number, not as string)\n"
              "f.kind\tcolour\tblue\t(the game ignores this: unknown kind 'colour')\n"
              "g.ok\tint\t2147483647\n"
              "h.bad\\nkey\tstring\t\\xffA\t(the game ignores this: stored as bytes, not as string)\n");
}

// Looking must not change what it looks at: a damaged file is reported, not set aside or replaced.
TEST(Cli, SettingsLeaveADamagedFileAsItIs) {
    SettingsDir d;
    {
        cove::SettingsStore store(d.file);
        // Forty values of 300 characters make at least 12,000 bytes, enough to spread over several
        // pages. The size check below confirms that there is something past the first page to
        // damage.
        for (int i = 0; i < 40; ++i) store.setString("filler." + std::to_string(i), std::string(300, 'f'));
    }
    std::string bytes = bytesOf(d.file);
    ASSERT_GT(bytes.size(), 8192u);
    // 4096 is SQLite's default page size. The first page holds the file header, so leaving it
    // whole keeps the file recognisable as a database, and the fault comes up only when the
    // damaged pages are read.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);  // pages after the first
    std::ofstream(d.file, std::ios::binary | std::ios::trunc) << bytes;
    // Taken after the damage and before the look, so a backup, a journal or a renamed file would
    // show up as a difference.
    const std::vector<std::string> before = d.names();

    auto [status, out, err] = d.print();
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("cannot read the settings file " + d.file), std::string::npos) << err;
    EXPECT_NE(err.find("left as it is"), std::string::npos) << err;
    EXPECT_EQ(d.names(), before);
    EXPECT_EQ(bytesOf(d.file), bytes);

    // The second kind of damage: here even the header is wrong. The unnamed stream is closed at
    // the end of this statement, so the text is on disk before print() reads it. The file keeps
    // its name, which is why `before` still serves for comparison.
    std::ofstream(d.file, std::ios::binary | std::ios::trunc) << "not a database at all";
    std::tie(status, out, err) = d.print();
    EXPECT_NE(status, 0);
    EXPECT_EQ(d.names(), before);
    EXPECT_EQ(bytesOf(d.file), "not a database at all");
}

}  // namespace

namespace {

TEST(Cli, FeedAddressesAndOpenTargetsAreCheckedWhenRead) {
    CommandLine feeds =
        parse({"--banner-feed", "http://127.0.0.1:8080/banner", "--more-apps-feed=https://example.com/m", "--exit-feed",
               "https://example.com/exit?x=1", "--open", "bigbanner"});
    // An address is stored as typed, with its port, path and query untouched.
    EXPECT_EQ(feeds.error, "");
    EXPECT_EQ(feeds.bannerFeed, "http://127.0.0.1:8080/banner");
    EXPECT_EQ(feeds.moreAppsFeed, "https://example.com/m");
    EXPECT_EQ(feeds.exitFeed, "https://example.com/exit?x=1");
    EXPECT_EQ(feeds.openTarget, "bigbanner");

    // The reason each refusal starts with (the --open list grows as pieces are added).
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--banner-feed", "ftp://example.com/f"},
         "--banner-feed needs an http or https address, not 'ftp://example.com/f'"},
        {{"--exit-feed", "market://details?id=a.b"}, "--exit-feed needs an http or https address, not 'market:"},
        {{"--more-apps-feed", "file:///etc/passwd"}, "--more-apps-feed needs an http or https address, not 'file:"},
        {{"--banner-feed", "http://a b"}, "--banner-feed needs an http or https address, not 'http://a b'"},
        {{"--banner-feed", "http://"}, "--banner-feed needs an http or https address, not 'http://'"},
        {{"--exit-feed"}, "--exit-feed needs an address"},
        {{"--open", "nothing"}, "--open shows bigbanner"},
        {{"--open", "bigbanner:2"}, "--open shows bigbanner"},
        {{"--open", "bigbanner:"}, "--open shows bigbanner"},
        {{"--open", "bigbanner", "--open", "bigbanner"}, "--open given twice"},
        {{"settings", "--banner-feed", "http://x"}, "settings takes only --data-dir, not --banner-feed"},
    };
    // Only as much of the error as `why` is long gets compared, so a row can stop early: the one
    // ending in 'market: leaves out the rest of the address. An accepted list fails as well, since
    // its empty error cannot match.
    for (auto& [args, why] : refused) {
        CommandLine cl = parse(args);
        EXPECT_EQ(cl.error.substr(0, why.size()), why) << args[1];
    }
    // The table stops before the end of the --open message, so the refused name quoted there is
    // checked separately.
    EXPECT_NE(parse({"--open", "nothing"}).error.find("not 'nothing'"), std::string::npos);
}

TEST(Cli, HelpListsTheFeedOptionsAndEveryOpenTarget) {
    const std::string help = velvet::helpText();
    for (const char* word : {"--banner-feed URL", "--more-apps-feed URL", "--exit-feed URL", "--open NAME"})
        EXPECT_NE(velvet::usageText().find(word), std::string::npos) << word;
    // Walks the program's own table instead of a list kept here, so a target added without its
    // line in the help fails at once.
    for (const velvet::OpenTarget& t : velvet::openTargets()) EXPECT_NE(help.find(t.synopsis), std::string::npos);
}

}  // namespace
