/*
 * Checks how the command line is read and how the settings listing is printed. Argument lists go
 * through one helper into the game's parser, and the tests then read the options it filled, or the
 * one-line reason it gives when an argument is refused. The help tests compare the usage and help
 * texts with the words and open targets they must mention. The settings test writes a real store
 * in a temporary folder and compares the printed text exactly, so its wording, order and escapes
 * are all fixed here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/settings_store.h"
#include "game/app/cli.h"
#include "game/app/open_on_start.h"

using velvet::CommandLine;
using Mode = CommandLine::Mode;

namespace {

// Builds the argument array a main function would receive: the program name first, then the
// arguments, then a null that the count leaves out. The name has to be inserted before the
// pointers are gathered, because inserting moves the strings and would leave earlier pointers
// stale.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "velvetcove");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return velvet::parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(Cli, GoodArgumentListsFillTheirOptions) {
    // With no arguments the game plays in a window, and the scale and time limit stay unset rather
    // than holding a default number.
    CommandLine none = parse({});
    EXPECT_EQ(none.mode, Mode::Play);
    EXPECT_TRUE(none.error.empty());
    EXPECT_FALSE(none.headless);
    EXPECT_FALSE(none.windowScale);
    EXPECT_FALSE(none.maxSeconds);

    // Mixes the two spellings of a value, "--name value" and "--name=value", in one list, so both
    // must work side by side. The scale 0.5 has an exact binary form, which is why plain equality
    // is enough for it below.
    CommandLine all = parse({"--headless", "--data-dir", "/tmp/d", "--assets", "assets", "--script", "road.txt",
                             "--trace=out/run.jsonl", "--window-scale", "0.5", "--max-seconds=90"});
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.mode, Mode::Play);
    EXPECT_TRUE(all.headless);
    EXPECT_EQ(all.dataDir, "/tmp/d");
    EXPECT_EQ(all.assetsDir, "assets");
    EXPECT_EQ(all.scriptFile, "road.txt");
    EXPECT_EQ(all.traceFile, "out/run.jsonl");
    EXPECT_EQ(all.windowScale, 0.5f);
    EXPECT_EQ(all.maxSeconds, 90.0);

    CommandLine windowed = parse({"--script", "road.txt"});  // a script may drive the window too
    EXPECT_EQ(windowed.error, "");
    EXPECT_FALSE(windowed.headless);

    CommandLine settings = parse({"settings", "--data-dir", "/tmp/d"});
    EXPECT_EQ(settings.error, "");
    EXPECT_EQ(settings.mode, Mode::Settings);
    EXPECT_EQ(settings.dataDir, "/tmp/d");
    EXPECT_EQ(parse({"settings"}).mode, Mode::Settings);

    // Asking for help wins wherever it stands: after "settings", and even after an unknown option,
    // which on its own would be refused. The error must stay empty in each case.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--headless", "--help"}, {"settings", "--help"}, {"--bogus", "--help"}}) {
        CommandLine help = parse(args);
        EXPECT_EQ(help.mode, Mode::Help) << args[0];
        EXPECT_EQ(help.error, "") << args[0];
    }
}

TEST(Cli, BadArgumentsGiveAOneLineReason) {
    // Each reason is compared whole, so a change of wording must be made here too. The rows also
    // fix how values are taken: "--script --headless" counts as a missing file, while
    // "--window-scale -1" takes "-1" as the value and refuses it as a number. The word "settings"
    // is a mode when it comes first, and an unexpected argument after "--headless".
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
        {{"--trace", "a", "--trace", "b"}, "--trace given twice"},
        {{"settings", "--headless"}, "settings takes only --data-dir, not --headless"},
        {{"settings", "--script", "road.txt"}, "settings takes only --data-dir, not --script"},
        {{"settings", "--data-dir", "/d", "extra"}, "unexpected argument 'extra'"},
    };
    for (auto& [args, why] : cases) {
        CommandLine cl = parse(args);
        EXPECT_EQ(cl.error, why) << args[0];
    }
}

TEST(Cli, OpenTakesThePopupsAndTheSplashAndALevelFrom1To20) {
    // The target is kept as typed, with its level still attached, so "levelup:7" comes back as
    // that same text. Levels 1 and 20 are the two ends of the accepted range.
    for (const char* arg : {"splash", "privacy", "levelup:1", "levelup:7", "levelup:20"}) {
        CommandLine cl = parse({"--headless", std::string("--open=") + arg});
        EXPECT_EQ(cl.error, "") << arg;
        EXPECT_EQ(cl.openTarget, arg);
    }
    // Refusals cover a level on a target that takes none, a bare colon, a missing level, and 0 and
    // 21 just outside the range. "levelup:007" is refused as well, although it reads as 7, so
    // leading zeros don't pass.
    for (const char* arg : {"splash:2", "privacy:", "levelup", "levelup:", "levelup:0", "levelup:21", "levelup:7x",
                            "levelup:-3", "levelup:007"})
        EXPECT_NE(parse({"--open", arg}).error.find("not '" + std::string(arg) + "'"), std::string::npos) << arg;
    const velvet::OpenTarget* splash = velvet::findOpenTarget("splash");
    // A null result ends the test here, before the next line reads through the pointer.
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->firstScene, nullptr) << "the splash runs in place of the main menu";
    EXPECT_EQ(velvet::findOpenTarget("privacy")->firstScene, nullptr) << "the popups lie over it";
}

TEST(Cli, HelpDocumentsEveryOptionAndScriptCommand) {
    std::string usage = velvet::usageText();
    std::string help = velvet::helpText();
    // Finding the usage text at position 0 means the full help begins with it, so words checked in
    // the usage below are in the help too.
    EXPECT_EQ(help.rfind(usage, 0), 0u);
    for (const char* word : {"--headless", "--data-dir", "--assets", "--script", "--trace", "--window-scale",
                             "--max-seconds", "--help", "settings"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    // The script commands are looked for in the long help, not in the usage text, which is asked
    // for the options and the settings mode.
    for (const char* word : {"wait S", "tap P", "down P", "move P", "up", "drag P Q [N]", "rub P N", "key K",
                             "backspace", "shot FILE", "until-scene NAME [S]", "@NAME", "#"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

TEST(Cli, SettingsPrintOneSortedLineAKey) {
    // The process number in the folder name keeps test runs going on at the same time out of each
    // other's store.
    auto dir = std::filesystem::temp_directory_path() / ("vc-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the store before the folder that holds its file is removed.
        cove::SettingsStore store((dir / "settings.db").string());
        std::ostringstream empty;
        EXPECT_EQ(velvet::printSettings(store, empty), 0);
        EXPECT_EQ(empty.str(), "");

        // The keys go in out of alphabetical order, so the sorted listing can't come from the
        // order of writing.
        store.setString("name", "Mia");
        store.setBool("sound", true);
        store.setInt("coins", -40);
        store.setBool("music", false);
        // A tab separates the columns and a newline ends a row, so a value holding either must be
        // printed escaped. The backslash is doubled, which keeps a real backslash followed by "n"
        // distinct from an escaped newline.
        store.setString("note", "two\tparts\nand a C:\\path");
        std::ostringstream out;
        EXPECT_EQ(velvet::printSettings(store, out), 0);
        EXPECT_EQ(out.str(),
                  "coins\tint\t-40\n"
                  "music\tbool\tfalse\n"
                  "name\tstring\tMia\n"
                  "note\tstring\ttwo\\tparts\\nand a C:\\\\path\n"
                  "sound\tbool\ttrue\n");

        std::ostringstream broken;
        // A stream already marked bad drops what is written to it, and the listing must report
        // that with a nonzero result instead of 0.
        broken.setstate(std::ios::badbit);
        EXPECT_NE(velvet::printSettings(store, broken), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(Cli, FeedAddressesAndOpenTargetsAreCheckedWhenRead) {
    // Addresses must come through unchanged, including a port and a query with its own equals
    // sign.
    CommandLine feeds = parse({"--banner-feed", "http://127.0.0.1:8080/banner", "--more-apps-feed=https://example.com/m",
                               "--exit-feed", "https://example.com/exit?x=1", "--open", "bigbanner"});
    EXPECT_EQ(feeds.error, "");
    EXPECT_EQ(feeds.bannerFeed, "http://127.0.0.1:8080/banner");
    EXPECT_EQ(feeds.moreAppsFeed, "https://example.com/m");
    EXPECT_EQ(feeds.exitFeed, "https://example.com/exit?x=1");
    EXPECT_EQ(feeds.openTarget, "bigbanner");

    // The reason each refusal starts with (the --open list grows as pieces are added).
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--banner-feed", "ftp://example.com/f"}, "--banner-feed needs an http or https address, not 'ftp://example.com/f'"},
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
    for (auto& [args, why] : refused) {
        CommandLine cl = parse(args);
        // Comparing the first characters, as many as the expected reason has, lets the rest of the
        // message vary. An error shorter than that is compared as it is and fails.
        EXPECT_EQ(cl.error.substr(0, why.size()), why) << args[1];
    }
    // The refused name comes after the list of targets in the message, beyond the part compared
    // above, so it is searched for separately.
    EXPECT_NE(parse({"--open", "nothing"}).error.find("not 'nothing'"), std::string::npos);
}

TEST(Cli, HelpListsTheFeedOptionsAndEveryOpenTarget) {
    const std::string help = velvet::helpText();
    for (const char* word : {"--banner-feed URL", "--more-apps-feed URL", "--exit-feed URL", "--open NAME"})
        EXPECT_NE(velvet::usageText().find(word), std::string::npos) << word;
    // Walks the program's own table of targets, so a newly added one must appear in the help
    // without any change to this test.
    for (const velvet::OpenTarget& t : velvet::openTargets()) EXPECT_NE(help.find(t.synopsis), std::string::npos);
}

}  // namespace
