#pragma once
// The game executable's command line: play (windowed or headless, optionally
// scripted and traced), or print the stored settings.

#include <iosfwd>
#include <optional>
#include <string>

namespace velvet {

/// What the command line asked for; `error` is non-empty (one line) when it could not be read.
struct CommandLine {
    /// Play the game, print the settings, or show the help.
    enum class Mode { Play, Settings, Help };
    /// The chosen mode (Play when nothing else was asked for).
    Mode mode = Mode::Play;
    /// Run without a window or sound device.
    bool headless = false;
    /// Where settings and photos live ("" for the default writable folder).
    std::string dataDir;
    /// The asset root ("" for the default).
    std::string assetsDir;
    /// Script to play ("" for none).
    std::string scriptFile;
    /// Trace log to write ("" for none).
    std::string traceFile;
    /// Where each frame's wall-clock times go ("" for nowhere).
    std::string frameTimesFile;
    /// Open the window over the whole screen.
    bool fullScreen = false;
    /// Window size factor, when given (always above 0).
    std::optional<float> windowScale;
    /// Game seconds after which the run ends, when given (always above 0).
    std::optional<double> maxSeconds;
    /// Promotion feed addresses given for this run (http or https; "" for the build's own).
    std::string bannerFeed;
    std::string moreAppsFeed;
    std::string exitFeed;
    /// What to show over the first scene ("" for nothing), as "name" or "name:arg".
    std::string openTarget;
    /// The random generator's seed, when given.
    std::optional<unsigned> seed;
    /// Who draws a window: "auto", "gpu" or "software".
    std::string renderer = "auto";
    /// Every log line on the terminal, not only warnings and errors.
    bool verbose = false;
    /// Opens addresses at once, without the grown-up check (this run only).
    bool noGrownUpCheck = false;
    /// Why the arguments were refused; empty when they were fine.
    std::string error;
};

/// Reads `argv[1..argc-1]`; --help anywhere gives Help mode.
CommandLine parseCommandLine(int argc, char** argv);
/// The seed the C library's generator starts from: the one given; else 1 (what an unseeded
/// generator gives) for a headless or scripted run, so its trace is the same on every run; else
/// `clockSeed`, so normal play draws its random choices differently at every launch.
unsigned startSeed(const CommandLine& cl, unsigned clockSeed);
/// The synopsis, each line ending with a newline.
std::string usageText();
/// The synopsis plus every option and the script language.
std::string helpText();
/// Prints every key stored in the settings file at `filePath` as "key<TAB>type<TAB>value", sorted by
/// key, control characters escaped, and a fourth column on values the game would not read. Reads only:
/// a file it cannot read is reported on `err` and left as it is. Returns the exit status.
int printSettings(const std::string& filePath, std::ostream& out, std::ostream& err);

}  // namespace velvet
