/*
 * Reads a manifest of pictures to make and expands each picture's SVG template into finished text.
 * A manifest line is split into tokens and checked into an Entry; an Expander then loads the
 * entry's source, gathers its variables and replaces the {{...}} marks, calling itself for
 * included files and for values that hold marks of their own. Failures are reported by a false or
 * empty result with a message in `error`, and outer levels put their file name in front of it.
 */
#include "tools/rasterize/artkit.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace vcart {
namespace {

// Includes and substituted values each add a level, so a fragment that includes itself, or a key
// whose value names that same key, ends in an error instead of exhausting the stack. Depth 24 is
// still accepted, 25 is not.
constexpr int kMaxDepth = 24;

// Text of nothing but spaces gives an empty string, as b runs up to e. The casts are needed
// because isspace() is undefined for negative char values.
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool validKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

bool isVarsFileToken(const std::string& token) {
    // The '=' test keeps "a=b.vars" a substitution, and the length must exceed 5 so that a bare
    // ".vars" is not taken for a file.
    return token.find('=') == std::string::npos && token.size() > 5 && token.compare(token.size() - 5, 5, ".vars") == 0;
}

// An art-relative name must stay inside the art folder.
bool safeRelative(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::filesystem::path p(name);
    // Whole path components are compared, so "a/../b.svg" is refused while "a..b.svg" passes.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> tokenizeLine(const std::string& line) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : line) {
        if (c == '#' && cur.empty()) break;  // a comment starts a token; "fill=#fff" keeps its colour
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) tokens.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is collected.
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last token has no space after it to push it inside the loop.
    if (!cur.empty()) tokens.push_back(std::move(cur));
    return tokens;
}

std::optional<Entry> parseEntry(const std::vector<std::string>& tokens, std::string& error) {
    if (tokens.size() < 3) {
        error = "expected PATH SOURCE WIDTHxHEIGHT [SUBST...]";
        return std::nullopt;
    }
    Entry e;
    e.path = tokens[0];
    e.source = tokens[1];
    // At least 5 characters means there is something in front of ".png"; the same holds for ".svg"
    // below.
    if (!safeRelative(e.path) || e.path.size() < 5 || e.path.compare(e.path.size() - 4, 4, ".png") != 0) {
        error = "output '" + e.path + "' must be a relative .png path inside the asset tree";
        return std::nullopt;
    }
    if (!safeRelative(e.source) || e.source.size() < 5 || e.source.compare(e.source.size() - 4, 4, ".svg") != 0) {
        error = "source '" + e.source + "' must be a relative .svg path inside the art folder";
        return std::nullopt;
    }
    const std::string& size = tokens[2];
    std::size_t x = size.find('x');
    try {
        if (x == std::string::npos) throw std::invalid_argument("no x");
        std::size_t used = 0;
        // stoi() stops quietly at the first character that is no digit, so the count it used is
        // compared with the full length. In "26ax520" the x is at 3 but only 2 characters were
        // used, which is refused. An empty or overflowing number throws and lands in the same
        // catch.
        e.width = std::stoi(size.substr(0, x), &used);
        if (used != x) throw std::invalid_argument("junk");
        std::string h = size.substr(x + 1);
        e.height = std::stoi(h, &used);
        if (used != h.size()) throw std::invalid_argument("junk");
    } catch (const std::exception&) {
        error = "size '" + size + "' must look like 260x520";
        return std::nullopt;
    }
    // stoi() accepts a minus sign, so negative sizes are turned away here along with zero.
    if (e.width <= 0 || e.height <= 0 || e.width > 4096 || e.height > 4096) {
        error = "size '" + size + "' is out of range (1 to 4096 each way)";
        return std::nullopt;
    }
    for (std::size_t i = 3; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        std::size_t eq = t.find('=');
        // Only the key is checked; the value may be empty or hold further '=' signs, as the split
        // is at the first one.
        if (eq != std::string::npos) {
            if (!validKey(t.substr(0, eq))) {
                error = "bad substitution key in '" + t + "'";
                return std::nullopt;
            }
        } else if (!isVarsFileToken(t) || !safeRelative(t)) {
            error = "'" + t + "' is neither key=value nor a .vars file";
            return std::nullopt;
        }
        // The order on the line is kept, because later substitutions override earlier ones.
        e.subs.push_back(t);
    }
    return e;
}

// Entries are appended to `out`, and those read before a bad line stay there when this returns
// false.
bool parseManifest(const std::string& text, std::vector<Entry>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the manifest's own
        // lines.
        ++number;
        auto tokens = tokenizeLine(line);
        if (tokens.empty()) continue;
        std::string why;
        auto entry = parseEntry(tokens, why);
        if (!entry) {
            error = "manifest line " + std::to_string(number) + ": " + why;
            return false;
        }
        // Paths are compared as written; two entries with one output would overwrite each other's
        // picture.
        if (!seen.insert(entry->path).second) {
            error = "manifest line " + std::to_string(number) + ": '" + entry->path + "' is listed twice";
            return false;
        }
        entry->line = number;
        out.push_back(std::move(*entry));
    }
    return true;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // For an empty file this sets the fail bit on `ss`, not on `in`, so the result is an empty
    // string and still a success.
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

std::string stripComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find("<!--", pos);
        if (open == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        // The search starts after the four opening characters, so the dashes of "<!--" cannot
        // serve as the end too. "a<!-- x -->b" becomes "ab"; a comment left open drops the rest of
        // the text.
        std::size_t close = text.find("-->", open + 4);
        if (close == std::string::npos) break;
        pos = close + 3;
    }
    return out;
}

// Making the folder absolute keeps later reads independent of a change of working directory.
Expander::Expander(std::filesystem::path artDir) : artDir_(std::filesystem::absolute(std::move(artDir))) {}

bool Expander::loadArtFile(const std::string& name, std::string& text, std::string& error) {
    if (!safeRelative(name)) {
        error = "'" + name + "' is not a relative path inside the art folder";
        return false;
    }
    auto path = (artDir_ / name).lexically_normal();
    if (!readFile(path, text)) {
        error = "cannot read " + path.string();
        return false;
    }
    // Only files that were really read are recorded, under their normalised path, so "a/./b.svg"
    // and "a/b.svg" count as one.
    filesRead_.insert(path);
    // Comments go before expansion, so a {{key}} inside one needs no value.
    text = stripComments(text);
    return true;
}

bool Expander::loadVarsFile(const std::string& name, Vars& vars, std::string& error) {
    std::string text;
    if (!loadArtFile(name, text, error)) return false;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        std::size_t eq = t.find('=');
        // A line without '=' gets an empty key, which validKey() refuses. "ink = #fff" gives the
        // key "ink" and the value "#fff", since a '#' marks a comment only at the start of the
        // line.
        std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
        if (!validKey(key)) {
            error = name + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        vars[key] = trim(t.substr(eq + 1));
    }
    return true;
}

// Works from left to right into one map, so the last value given for a key wins: "a.vars ink=#000"
// overrides the file's ink, while "ink=#000 a.vars" lets the file decide.
bool Expander::applySubs(const std::vector<std::string>& subs, Vars& vars, std::string& error) {
    for (const auto& s : subs) {
        std::size_t eq = s.find('=');
        if (eq != std::string::npos) {
            vars[s.substr(0, eq)] = s.substr(eq + 1);
        } else if (!loadVarsFile(s, vars, error)) {
            return false;
        }
    }
    return true;
}

// Appends to `out` and never clears it, which lets nested calls write straight into the same
// string. After a failure `out` holds whatever was produced up to that point.
bool Expander::expand(const std::string& text, const Vars& vars, int depth, std::string& out, std::string& error) {
    if (depth > kMaxDepth) {
        error = "templates nest too deeply (a fragment that includes itself?)";
        return false;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find("{{", pos);
        if (open == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        std::size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) {
            error = "unclosed {{ in template";
            return false;
        }
        std::string inner = trim(text.substr(open + 2, close - open - 2));
        pos = close + 2;

        if (inner.rfind("include ", 0) == 0) {
            auto tokens = tokenizeLine(inner.substr(8));
            if (tokens.empty()) {
                error = "{{include}} needs a file";
                return false;
            }
            // The include works on a copy, so its substitutions reach the fragment and what that
            // includes, but not the rest of this text.
            Vars scoped = vars;
            std::vector<std::string> subs(tokens.begin() + 1, tokens.end());
            for (auto& s : subs) {
                // Values inside an include may themselves name outer keys: key=$outer.
                std::size_t eq = s.find('=');
                if (eq != std::string::npos && eq + 1 < s.size() && s[eq + 1] == '$') {
                    // The lookup uses the outer `vars`, not `scoped`, so substitutions of one
                    // include do not see each other. With ink=#000 outside, "fill=$ink" becomes
                    // "fill=#000".
                    auto it = vars.find(s.substr(eq + 2));
                    if (it == vars.end()) {
                        error = "{{include " + tokens[0] + "}}: no value for $" + s.substr(eq + 2);
                        return false;
                    }
                    s = s.substr(0, eq + 1) + it->second;
                }
            }
            if (!applySubs(subs, scoped, error)) return false;
            std::string body;
            if (!loadArtFile(tokens[0], body, error)) return false;
            if (!expand(body, scoped, depth + 1, out, error)) {
                error = tokens[0] + ": " + error;
                return false;
            }
            continue;
        }

        std::string key = inner;
        std::optional<std::string> fallback;
        // "{{ink|#000}}" uses #000 only when ink is not set at all; an ink set to an empty value
        // stays empty. "{{ink|}}" turns a missing key into nothing instead of an error.
        if (std::size_t bar = inner.find('|'); bar != std::string::npos) {
            key = trim(inner.substr(0, bar));
            fallback = trim(inner.substr(bar + 1));
        }
        auto it = vars.find(key);
        std::string value;
        if (it != vars.end()) {
            value = it->second;
        } else if (fallback) {
            value = *fallback;
        } else {
            error = "no value for {{" + key + "}}";
            return false;
        }
        // A value "@name" stands for that file's contents, expanded with the variables in force
        // here rather than a copy with additions. Other values are expanded as text, so they may
        // contain {{...}} themselves.
        if (!value.empty() && value.front() == '@') {
            std::string body;
            if (!loadArtFile(value.substr(1), body, error)) return false;
            if (!expand(body, vars, depth + 1, out, error)) {
                error = value.substr(1) + ": " + error;
                return false;
            }
        } else if (!expand(value, vars, depth + 1, out, error)) {
            return false;
        }
    }
    return true;
}

bool Expander::expandText(const std::string& text, const std::vector<std::string>& subs, std::string& out,
                          std::string& error) {
    Vars vars;
    // Substitutions come before the clear, so `out` keeps its old contents when they fail.
    // base.vars is not loaded on this path.
    if (!applySubs(subs, vars, error)) return false;
    out.clear();
    return expand(stripComments(text), vars, 0, out, error);
}

bool Expander::expandEntry(const Entry& entry, std::string& svg, std::string& error) {
    std::string text;
    if (!loadArtFile(entry.source, text, error)) return false;
    Vars vars;
    // base.vars (the palette) applies to every entry, under the entry's own substitutions.
    std::error_code ec;
    // A missing base.vars is no error, but one that exists and cannot be read or parsed fails the
    // entry. It is loaded first so that the entry's own values replace the palette's.
    if (std::filesystem::is_regular_file(artDir_ / "base.vars", ec) && !loadVarsFile("base.vars", vars, error))
        return false;
    if (!applySubs(entry.subs, vars, error)) return false;
    svg.clear();
    if (!expand(text, vars, 0, svg, error)) {
        // Together with the prefixes added inside expand(), the message reads from the outermost
        // file inwards, as in "a.svg: b.svg: no value for {{ink}}".
        error = entry.source + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vcart
