#pragma once
// The art manifest and the SVG template expander shared by the rasteriser and
// the asset tests. No SDL here: this part is plain text processing.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vcart {

/// One output picture: where it goes in the asset tree, what it is drawn from, its size
/// in pixels and the substitutions (key=value tokens and .vars files) applied to the source.
struct Entry {
    std::string path;               ///< output path inside the asset tree, e.g. "misc/home.png"
    std::string source;             ///< template SVG, relative to the art folder
    int width = 0;                  ///< output width in pixels (design units 1:1)
    int height = 0;                 ///< output height in pixels
    std::vector<std::string> subs;  ///< "key=value" or "file.vars", later ones win
    int line = 0;                   ///< manifest line, for messages
};

/// Parses the tokens of one manifest line: PATH SOURCE WxH [SUBST...].
/// Returns nothing and fills error when the line is malformed.
std::optional<Entry> parseEntry(const std::vector<std::string>& tokens, std::string& error);

/// Splits a manifest line into whitespace-separated tokens; a token starting with "#" starts a comment.
std::vector<std::string> tokenizeLine(const std::string& line);

/// Parses a whole manifest. Refuses duplicate output paths. False plus error on the first fault.
bool parseManifest(const std::string& text, std::vector<Entry>& out, std::string& error);

/// Reads a file into a string; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

/// Expands templates: {{key}}, {{key|fallback}}, and {{include FILE SUBST...}}.
/// A value "@file.svg" stands for that file's expanded contents. XML comments are
/// removed from every file read, so they may hold anything.
class Expander {
public:
    explicit Expander(std::filesystem::path artDir);

    /// Expands the entry's source with its substitutions into svg.
    bool expandEntry(const Entry& entry, std::string& svg, std::string& error);
    /// Expands text with the given substitution tokens (used by expandEntry and tests).
    bool expandText(const std::string& text, const std::vector<std::string>& subs, std::string& out,
                    std::string& error);

    /// Every file read so far (sources, fragments, includes, .vars files), absolute.
    const std::set<std::filesystem::path>& filesRead() const { return filesRead_; }

private:
    using Vars = std::map<std::string, std::string>;
    bool applySubs(const std::vector<std::string>& subs, Vars& vars, std::string& error);
    bool loadVarsFile(const std::string& name, Vars& vars, std::string& error);
    bool loadArtFile(const std::string& name, std::string& text, std::string& error);
    bool expand(const std::string& text, const Vars& vars, int depth, std::string& out, std::string& error);

    std::filesystem::path artDir_;
    std::set<std::filesystem::path> filesRead_;
};

/// Removes <!-- ... --> comments.
std::string stripComments(const std::string& text);

}  // namespace vcart
