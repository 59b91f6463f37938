/*
 * Turns the program's arguments into a CommandLine, and supplies the texts and small decisions
 * that go with it: usage, help, the starting seed and the settings listing. Parsing is driven by
 * one table of flags, which says whether a flag takes a value and whether the settings mode
 * accepts it; a switch then checks each value and stores it. The first mistake ends parsing with
 * one line in `error`, and a help flag is looked for before any of that. Nothing here starts the
 * game: apart from printSettings, which reads a file and writes to the given streams, the
 * functions only return values.
 */
#include "game/launch/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>
#include <vector>

#include "engine/platform/address.h"
#include "engine/platform/printable.h"
#include "engine/store/settings_store.h"
#include "game/launch/open_on_start.h"

namespace velvet {
namespace {

// Identifies an option apart from its spelling, so --help and -h share one value. The duplicate
// check and the switch in parseCommandLine both work on these values. None has no row in kFlags.
enum class Flag {
    None,
    Headless,
    DataDir,
    Assets,
    Script,
    Trace,
    WindowScale,
    MaxSeconds,
    Help,
    BannerFeed,
    MoreAppsFeed,
    ExitFeed,
    Open,
    Renderer,
    FullScreen,
    Verbose,
    Seed,
    FrameTimes,
    NoGrownUpCheck,
};

// One accepted spelling. `valueWord` also completes the "needs ..." message, so it has to read as
// a noun with its article, as in "--trace needs a file".
struct FlagInfo {
    std::string_view name;
    Flag flag;
    const char* valueWord;  // null: takes no value
    // True makes the parser refuse the flag after `settings`; only --data-dir and the two help
    // spellings are false.
    bool playOnly;
};

// A new option needs a Flag, a row here, a case in parseCommandLine's switch and its lines in
// usageText and helpText. With a row but no case it would be accepted and have no effect.
const FlagInfo kFlags[] = {
    {"--headless", Flag::Headless, nullptr, true},
    {"--data-dir", Flag::DataDir, "a folder", false},
    {"--assets", Flag::Assets, "a folder", true},
    {"--script", Flag::Script, "a file", true},
    {"--trace", Flag::Trace, "a file", true},
    {"--window-scale", Flag::WindowScale, "a number", true},
    {"--max-seconds", Flag::MaxSeconds, "a number", true},
    {"--help", Flag::Help, nullptr, false},
    {"-h", Flag::Help, nullptr, false},
    {"--banner-feed", Flag::BannerFeed, "an address", true},
    {"--more-apps-feed", Flag::MoreAppsFeed, "an address", true},
    {"--exit-feed", Flag::ExitFeed, "an address", true},
    {"--open", Flag::Open, "a name", true},
    {"--renderer", Flag::Renderer, "auto, gpu or software", true},
    {"--fullscreen", Flag::FullScreen, nullptr, true},
    {"--verbose", Flag::Verbose, nullptr, true},
    {"--seed", Flag::Seed, "a whole number", true},
    {"--frame-times", Flag::FrameTimes, "a file", true},
    {"--no-grown-up-check", Flag::NoGrownUpCheck, nullptr, true},
};

// Feeds are fetched, never opened: only web addresses that pass the same check as every link.
bool feedAddress(const std::string& value) { return cove::isFetchableAddress(value); }

// Joins the synopses with a comma and a space for the refusal of a wrong --open name, so that
// message follows the openTargets() table by itself.
std::string openNames() {
    std::string names;
    for (const OpenTarget& t : openTargets()) names += (names.empty() ? "" : ", ") + std::string(t.synopsis);
    return names;
}

// Compares whole names, so a shortened "--head" is unknown. The result points into the static
// table and stays valid; null means no such flag.
const FlagInfo* findFlag(std::string_view name) {
    for (const FlagInfo& f : kFlags)
        if (f.name == name) return &f;
    return nullptr;
}

// Accepts the text only if all of it is one finite number above 0. `out` may already have been
// written when this returns false: "-1" leaves -1 there, so callers must test the result first.
bool positiveNumber(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // std::from_chars stops at the first character it cannot use, so "2x" parses as 2 and only the
    // `p == end` test refuses it. It also reads "inf" and "nan" as numbers, which is why isfinite
    // is needed.
    return ec == std::errc() && p == end && std::isfinite(out) && out > 0;
}

// For an unsigned target std::from_chars takes no minus sign and reports a value that does not fit
// instead of wrapping it, so "-1" and "4294967296" both fail where unsigned has 32 bits. Empty
// text fails too.
bool wholeNumber(const std::string& text, unsigned& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

// Works in two passes: the first looks only for a help flag, the second reads the options from
// left to right and stops at the first mistake. A refused result still carries the fields set
// before the mistake, so callers must look at `error` before using the rest.
CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cl;
    std::vector<std::string> args;
    // A null entry becomes an empty string, since building a std::string from null is undefined.
    // An empty argument standing where an option belongs is then refused as unexpected.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");

    std::size_t i = 0;
    // The word counts only in first place; later on the line it is refused as an unexpected
    // argument. Starting from index 1 keeps both passes from reading it as an option.
    if (!args.empty() && args[0] == "settings") {
        cl.mode = CommandLine::Mode::Settings;
        i = 1;
    }
    // --help wins over everything, even over mistakes elsewhere on the line.
    for (std::size_t k = i; k < args.size(); ++k) {
        // Looks at every argument, even one standing where a value belongs, so `--script --help`
        // shows the help. Only the exact spelling matches: `--help=x` passes by here and is
        // refused below because the flag takes no value.
        const FlagInfo* f = findFlag(args[k]);
        if (f && f->flag == Flag::Help) {
            CommandLine help;
            help.mode = CommandLine::Mode::Help;
            return help;
        }
    }

    // Holds flags, not spellings or values, so `--seed 1 --seed 1` is refused although both agree.
    std::vector<Flag> seen;
    // Records the reason in the outer `cl` and returns a copy of it, so each check below can
    // report and leave in a single statement.
    auto refuse = [&](std::string why) {
        cl.error = std::move(why);
        return cl;
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Catches empty text, a lone "-" and bare words. Something like "-5" gets past this test
        // and is refused below as an unknown option.
        if (arg.size() < 2 || arg[0] != '-') return refuse("unexpected argument '" + arg + "'");

        std::string name = arg, value;
        bool inlineValue = false;
        // Splits at the first '=' only, so `--script=a=b` names the file "a=b". Just the two-dash
        // flags are split: `-h=1` stays whole and is unknown.
        if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const FlagInfo* f = findFlag(name);
        if (!f) return refuse("unknown option " + name);
        // Comes after the lookup, so a misspelt flag is reported as unknown in both modes, and
        // only a real play option gets this message.
        if (cl.mode == CommandLine::Mode::Settings && f->playOnly)
            return refuse("settings takes only --data-dir, not " + name);
        for (Flag s : seen)
            if (s == f->flag) return refuse(name + " given twice");
        seen.push_back(f->flag);

        if (!f->valueWord) {
            // Refuses even an empty value, as in `--headless=`, so `--headless=false` cannot be
            // mistaken for switching the option off.
            if (inlineValue) return refuse(name + " takes no value");
        } else if (!inlineValue) {
            // A following option means the value was forgotten, not that it starts with dashes.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return refuse(name + " needs " + f->valueWord);
            // Stepping `i` on uses the value up, so the loop does not read it again as an
            // argument. A value with a single dash gets this far: `--max-seconds -5` takes "-5",
            // which the number check then refuses. One that begins with two dashes has to be
            // written after '='.
            value = args[++i];
        }
        // Catches both `--data-dir=` and `--data-dir ""`. In CommandLine an empty string stands
        // for "not given", so letting one through would quietly select the default.
        if (f->valueWord && value.empty()) return refuse(name + " needs " + f->valueWord);

        double number = 0;
        // By this point the flag is known, allowed in this mode, not repeated, and has a non-empty
        // value if it takes one. The cases only have to check what that value means.
        switch (f->flag) {
            case Flag::Headless: cl.headless = true; break;
            case Flag::FullScreen: cl.fullScreen = true; break;
            case Flag::DataDir: cl.dataDir = value; break;
            case Flag::Assets: cl.assetsDir = value; break;
            case Flag::Script: cl.scriptFile = value; break;
            case Flag::Trace: cl.traceFile = value; break;
            case Flag::FrameTimes: cl.frameTimesFile = value; break;
            case Flag::WindowScale:
                // Checked again as a float: 1e-50 or 1e50 would turn into 0 or infinity there.
                if (!positiveNumber(value, number) || static_cast<float>(number) <= 0 ||
                    !std::isfinite(static_cast<float>(number)))
                    return refuse(name + " needs a number above 0, not '" + value + "'");
                // The narrowed value has passed its own checks, which keeps the promise in
                // CommandLine that a given scale is above 0.
                cl.windowScale = static_cast<float>(number);
                break;
            case Flag::MaxSeconds:
                // Kept as a double, so unlike the window scale it needs no second check after
                // narrowing.
                if (!positiveNumber(value, number))
                    return refuse(name + " needs a number above 0, not '" + value + "'");
                cl.maxSeconds = number;
                break;
            case Flag::BannerFeed:
            case Flag::MoreAppsFeed:
            case Flag::ExitFeed:
                // One check serves all three feeds; the flag then picks the field that receives
                // the address.
                if (!feedAddress(value)) return refuse(name + " needs an http or https address, not '" + value + "'");
                (f->flag == Flag::BannerFeed     ? cl.bannerFeed
                 : f->flag == Flag::MoreAppsFeed ? cl.moreAppsFeed
                                                 : cl.exitFeed) = value;
                break;
            case Flag::Open:
                // The lookup only tells whether the name is known. What is stored is the text as
                // typed, including any ":arg" part.
                if (!findOpenTarget(value)) return refuse(name + " shows " + openNames() + ", not '" + value + "'");
                cl.openTarget = value;
                break;
            case Flag::Renderer:
                // The match is exact, so "GPU" is refused. `renderer` therefore holds one of these
                // three words, "auto" being its default.
                if (value != "auto" && value != "gpu" && value != "software")
                    return refuse(name + " needs auto, gpu or software, not '" + value + "'");
                cl.renderer = value;
                break;
            case Flag::Verbose: cl.verbose = true; break;
            case Flag::NoGrownUpCheck: cl.noGrownUpCheck = true; break;
            case Flag::Seed: {
                // Parsed into a local first, so `cl.seed` stays unset when the text is refused.
                // The range in the message is that of a 32-bit unsigned.
                unsigned seed = 0;
                if (!wholeNumber(value, seed))
                    return refuse(name + " needs a whole number from 0 to 4294967295, not '" + value + "'");
                cl.seed = seed;
                break;
            }
            // Neither is reached: the first pass has already returned for an exact help flag, one
            // with '=' was refused above, and None has no row in the table. They are listed so
            // that the switch names every Flag.
            case Flag::Help:
            case Flag::None: break;
        }
    }
    return cl;
}

// The order of the tests is the order of precedence: a given seed wins even in a headless or
// scripted run, and the clock is used only for a windowed run without a script.
unsigned startSeed(const CommandLine& cl, unsigned clockSeed) {
    // Tests whether a seed was given, not what it is, so `--seed 0` starts from 0 and does not
    // fall through to the rules below.
    if (cl.seed) return *cl.seed;
    if (cl.headless || !cl.scriptFile.empty()) return 1;
    return clockSeed;
}

// Written by hand, not built from kFlags, so the two have to be kept in step. helpText begins with
// this text, so a change here shows there as well.
std::string usageText() {
    return "usage: velvetcove [--headless] [--data-dir DIR] [--assets DIR] [--script FILE] [--trace FILE]\n"
           "                  [--window-scale F] [--fullscreen] [--max-seconds S] [--banner-feed URL]\n"
           "                  [--more-apps-feed URL] [--exit-feed URL] [--open NAME]\n"
           "                  [--renderer auto|gpu|software] [--verbose] [--seed N]\n"
           "                  [--frame-times FILE] [--no-grown-up-check] [--help]\n"
           "       velvetcove settings [--data-dir DIR]\n";
}

// Builds the --open list first, from the same openTargets() table that the parser's refusal
// message uses, then sets it into the fixed text under the --open entry. The other options, and
// the defaults quoted for them, are plain text that must be updated by hand.
std::string helpText() {
    std::string open;
    for (const OpenTarget& t : openTargets()) {
        std::string line = "                     " + std::string(t.synopsis);
        // Pads to column 35 but always leaves at least two spaces before the description: a line
        // of 30 characters grows to 35, one of 40 to 42. The template argument is spelled out
        // because std::max cannot deduce one type from a size and an int.
        line.resize(std::max<std::size_t>(line.size() + 2, 35), ' ');
        open += line + t.help + "\n";
    }
    // usageText() returns a std::string, which is what lets the literals be added with '+'.
    // Backslashes meant for the reader are doubled in the source: "\\xNN" prints as \xNN.
    return usageText() +
           "\n"
           "Plays Velvet Cove in a window, or headless (no window, no sound device) for\n"
           "scripted runs. 'settings' prints every stored setting and exits.\n"
           "\n"
           "options:\n"
           "  --headless         run without a window or sound device\n"
           "  --data-dir DIR     folder for settings and photos (default: the game's folder in\n"
           "                     $XDG_DATA_HOME, else in ~/.local/share)\n"
           "  --assets DIR       folder the game's images, sounds and layouts are read from\n"
           "  --script FILE      play the commands in FILE (also in a window)\n"
           "  --trace FILE       write what the game does to FILE, one JSON object a line\n"
           "  --frame-times FILE write where each frame's wall-clock time went to FILE, one line\n"
           "                     a frame (number, scene, update, draw and present milliseconds)\n"
           "  --window-scale F   multiply the window's fitted size by F (above 0)\n"
           "  --fullscreen       open over the whole screen; F11 toggles full screen in a window.\n"
           "                     In a window and full screen the picture keeps its 2:3 shape,\n"
           "                     with black bars at the sides or at the top and bottom\n"
           "  --max-seconds S    end the run after S seconds of game time (above 0)\n"
           "  --banner-feed URL  fetch the big banner's feed from URL (http or https)\n"
           "  --more-apps-feed URL  fetch the more-apps feed from URL (http or https)\n"
           "  --exit-feed URL    fetch the exit dialog's promoted apps and their picture from URL\n"
           "                     (http or https); without these three nothing is fetched\n"
           "  --open NAME        show a piece that nothing on the road opens, over the first scene:\n" +
           open +
           "  --renderer R       who draws a window: 'gpu' (SDL's accelerated renderer),\n"
           "                     'software' (the game's own compositor), or 'auto' (default:\n"
           "                     the GPU when there is a real one, software GL counting as none);\n"
           "                     headless, 'gpu' draws through SDL's renderer in software\n"
           "  --verbose          print every log line on the terminal, not only warnings and\n"
           "                     errors (also: VELVETCOVE_VERBOSE=1); every line of a run also\n"
           "                     goes to velvetcove.log in the data folder, the run before's to\n"
           "                     velvetcove.1.log\n"
           "  --seed N           start the random choices (voices, stars, promoted apps) from N\n"
           "                     (0 to 4294967295); headless and scripted runs start from 1,\n"
           "                     so they play the same every time, other runs from the clock\n"
           "  --no-grown-up-check  open store pages and links at once, without asking a grown-up\n"
           "                     to hold the lock button for 3 s first (this run only)\n"
           "  --help, -h         show this text\n"
           "Options take their value as the next argument or after '=' (--trace=run.jsonl).\n"
           "\n"
           "settings prints one line per key, sorted: key<TAB>type<TAB>value, type bool, int or\n"
           "string, bools as true/false; backslash, tab and line breaks in text print as \\\\, \\t,\n"
           "\\n and \\r, other control characters and bytes that are not UTF-8 as \\xNN. A value\n"
           "the game would not read (and so uses its default for) gets a fourth column saying why.\n"
           "It only reads: a damaged file is reported and left as it is.\n"
           "\n"
           "script language: one command a line, '#' starts a comment, blank lines are ignored.\n"
           "Game time runs at a fixed 1/30 s a frame, and stands still while a photo the game\n"
           "takes is being written, so a run plays the same on every machine (feeds and\n"
           "downloads are waited for with until-stored). A point P is 'X Y' in design units\n"
           "(640 x 960, origin bottom-left) or '@NAME', the centre of the first visible node of\n"
           "that name in the running scene (looked up when the line runs).\n"
           "  wait S                 advance S seconds of game time (whole frames, rounded up)\n"
           "  tap P                  finger down at P, up one frame later\n"
           "  down P | move P | up   one touch phase a frame; up lifts where the finger is\n"
           "  drag P Q [N]           down at P, N moves (default 10) evenly to Q, up at Q\n"
           "  rub P N                N moves alternating 2 units left and right of P (finger down)\n"
           "  key K                  press and release K: back, backspace, enter, space, menu,\n"
           "                         left, right, up, down\n"
           "  shot FILE              write the next drawn frame to FILE (PNG; a relative name\n"
           "                         goes into the data folder)\n"
           "  until-scene NAME [S]   run until the scene's layer class is NAME and its fade-in\n"
           "                         is over (fail after S seconds, default 10)\n"
           "  until-stored KEY VALUE [S]  run background work (downloads, feeds) with the game's\n"
           "                         clock standing still until the setting KEY reads VALUE as\n"
           "                         'settings' prints it (fail after S real seconds, default 10)\n"
           "There is one finger: down, tap or drag while it is down, or move, up or rub while it\n"
           "is up, fail. A failing line stops the run with 'file:line: why'.\n"
           "See docs/scripts-and-trace.md for the details and the trace format.\n";
}

// Reads all the rows before writing any, so an unreadable file puts nothing on `out`, only a
// message on `err` and status 1. A readable file without rows prints nothing and is not an error.
int printSettings(const std::string& filePath, std::ostream& out, std::ostream& err) {
    std::string problem;
    auto rows = cove::SettingsStore::readRows(filePath, problem);
    if (!rows) {
        // The path and the reason are escaped as well, so control characters in them cannot break
        // up the message.
        err << "velvetcove: cannot read the settings file " << cove::escapeControls(filePath) << " ("
            << cove::escapeControls(problem) << "); it is left as it is\n";
        return 1;
    }
    using cove::escapeControls;
    // Rows come out in the order readRows gives them. Key, type and value are escaped one by one,
    // so the tabs and line ends written here are the real separators: a tab inside a value shows
    // as \t and cannot look like another column.
    for (const cove::SettingsStore::StoredRow& r : *rows) {
        out << escapeControls(r.key) << '\t' << escapeControls(r.type) << '\t' << escapeControls(r.value);
        // Rows the game does read keep three columns, so the presence of a fourth is itself the
        // sign of an ignored value.
        if (!r.ignored.empty()) out << "\t(the game ignores this: " << r.ignored << ")";
        out << '\n';
    }
    // Flushing first brings out write errors that buffering would hide, such as a full disk.
    // Without it the test below could return 0 for a listing that was never fully written.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace velvet
