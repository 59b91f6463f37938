// vc_rasterize: draws the game's pictures from the SVG sources listed in the art manifest.
//
//   vc_rasterize --art DIR --out DIR [--depfile FILE] --entry PATH SOURCE WxH [SUBST...]
//       one picture, as the build runs it (one manifest line on the command line)
//   vc_rasterize --art DIR --out DIR --manifest FILE [--only PATH]...
//       every picture of the manifest (or the named ones)
//   vc_rasterize --art DIR --expand --entry PATH SOURCE WxH [SUBST...]
//       print the expanded SVG of one entry, for looking into a template
//   vc_rasterize --out DIR --manifest FILE --sheet OUT.png [--cell N] [--cols N]
//       contact sheet of the built pictures
//   vc_rasterize --out DIR --compose OUT.png WxH [--scale S] FILE@X,Y[,K]...
//       a preview of pictures placed in design units (centre X,Y, origin bottom-left)

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/rasterize/artkit.h"
#include "tools/rasterize/raster.h"

namespace {

// Hands back exit code 1 so that main can report and leave in one statement, as in "return
// fail(error)". A missing option value exits with 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "vc_rasterize: %s\n", message.c_str());
    return 1;
}

std::string escapeDep(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Writes one rule: the target, a colon, then each dependency on its own continued line. The set
// holds no duplicates and iterates in sorted order, so the same inputs give the same text.
bool writeDepfile(const std::string& depfile, const std::string& target, const std::set<std::filesystem::path>& deps,
                  std::string& error) {
    std::ofstream out(depfile, std::ios::trunc);
    if (!out) {
        error = "cannot write " + depfile;
        return false;
    }
    out << escapeDep(target) << ":";
    for (const auto& d : deps) out << " \\\n  " << escapeDep(d.string());
    out << "\n";
    return static_cast<bool>(out);
}

// Takes one entry from template to PNG: expand, rasterise, save, then write the optional
// dependency file. It stops at the first step that fails, leaving the reason in error. The
// expander is created anew for each picture, so filesRead() covers the files of this entry alone.
bool buildOne(const vcart::Entry& entry, const std::string& artDir, const std::string& outDir,
              const std::string& depfile, std::string& error) {
    vcart::Expander expander(artDir);
    std::string svg;
    if (!expander.expandEntry(entry, svg, error)) return false;
    SDL_Surface* surface = vcart::rasterizeSvg(svg, entry.width, entry.height, error);
    if (!surface) {
        error = entry.path + " (from " + entry.source + "): " + error;
        return false;
    }
    std::string target = (std::filesystem::path(outDir) / entry.path).string();
    bool ok = vcart::savePng(surface, target, error);
    // The surface belongs to this function once rasterizeSvg returns it, so it is freed whether or
    // not the save worked.
    SDL_FreeSurface(surface);
    // The rule comes last and only after a successful save, so a failed picture gets no fresh
    // dependency file. Its target is the same string the PNG was saved under.
    if (ok && !depfile.empty()) ok = writeDepfile(depfile, target, expander.filesRead(), error);
    return ok;
}

// Splits FILE@X,Y[,K] and resolves FILE against outDir. With "misc/home.png@640,360,0.5" the
// centre is (640, 360) and the scale 0.5; without the last number the scale is 1.
bool parsePlacement(const std::string& arg, const std::string& outDir, vcart::Placement& p) {
    // Searching from the right lets the file name itself contain "@".
    std::size_t at = arg.rfind('@');
    if (at == std::string::npos) return false;
    p.file = (std::filesystem::path(outDir) / arg.substr(0, at)).string();
    float k = 1;
    int n = std::sscanf(arg.c_str() + at + 1, "%f,%f,%f", &p.x, &p.y, &k);
    if (n < 2) return false;
    p.scale = n == 3 ? k : 1.0f;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string artDir, outDir, manifest, depfile, sheet, compose, composeSize;
    std::vector<std::string> only, entryTokens, placements;
    bool expandOnly = false;
    int cell = 128, cols = 8;
    float scale = 0.5f;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. Running out of
        // arguments ends the program at once.
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vc_rasterize: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--art")
            artDir = next("--art");
        else if (a == "--out")
            outDir = next("--out");
        else if (a == "--manifest")
            manifest = next("--manifest");
        else if (a == "--depfile")
            depfile = next("--depfile");
        else if (a == "--only")
            only.push_back(next("--only"));
        else if (a == "--expand")
            expandOnly = true;
        else if (a == "--sheet")
            sheet = next("--sheet");
        else if (a == "--cell")
            cell = std::atoi(next("--cell").c_str());
        else if (a == "--cols")
            cols = std::atoi(next("--cols").c_str());
        else if (a == "--scale")
            scale = static_cast<float>(std::atof(next("--scale").c_str()));
        else if (a == "--compose") {
            compose = next("--compose");
            composeSize = next("--compose");
        } else if (a == "--entry") {
            // Everything after --entry belongs to the entry, including substitutions that look
            // like options, so all other options must come before it.
            entryTokens.assign(argv + i + 1, argv + argc);
            break;
        } else if (!compose.empty() && a.find('@') != std::string::npos) {
            // A bare FILE@... argument counts as a placement only once --compose has been seen, so
            // the order on the command line matters.
            placements.push_back(a);
        } else {
            return fail("unknown argument '" + a + "' (see the comment at the top of main.cpp)");
        }
    }

    std::string error;
    // The modes are tried in a fixed order: --compose, then --entry, then the manifest. Composing
    // works on pictures already built, so it needs neither --art nor a manifest.
    if (!compose.empty()) {
        int w = 0, h = 0;
        if (std::sscanf(composeSize.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
            return fail("--compose needs OUT.png WxH");
        std::vector<vcart::Placement> items;
        for (const auto& p : placements) {
            vcart::Placement pl;
            if (!parsePlacement(p, outDir, pl)) return fail("bad placement '" + p + "' (FILE@X,Y[,K])");
            items.push_back(pl);
        }
        return vcart::composePreview(items, w, h, scale, compose, error) ? 0 : fail(error);
    }

    if (!entryTokens.empty()) {
        auto entry = vcart::parseEntry(entryTokens, error);
        if (!entry) return fail(error);
        if (artDir.empty()) return fail("--art is needed");
        if (expandOnly) {
            vcart::Expander expander(artDir);
            std::string svg;
            if (!expander.expandEntry(*entry, svg, error)) return fail(error);
            // Writes the exact bytes with nothing added, so the output can be redirected straight
            // into an .svg file.
            std::fwrite(svg.data(), 1, svg.size(), stdout);
            return 0;
        }
        if (outDir.empty()) return fail("--out is needed");
        return buildOne(*entry, artDir, outDir, depfile, error) ? 0 : fail(error);
    }

    if (manifest.empty()) return fail("give --entry, --manifest or --compose");
    std::string text;
    if (!vcart::readFile(manifest, text)) return fail("cannot read " + manifest);
    std::vector<vcart::Entry> entries;
    if (!vcart::parseManifest(text, entries, error)) return fail(manifest + ": " + error);
    if (outDir.empty()) return fail("--out is needed");

    // The sheet reads finished PNGs from outDir in manifest order, which is why --art is not asked
    // for until after this branch.
    if (!sheet.empty()) {
        std::vector<std::string> files;
        for (const auto& e : entries) {
            if (only.empty() || std::find(only.begin(), only.end(), e.path) != only.end())
                files.push_back((std::filesystem::path(outDir) / e.path).string());
        }
        // contactSheet relies on these limits: it takes 6 pixels of padding from each side, so a
        // cell of 16 leaves 4 for the picture, and it divides by cols.
        if (cell < 16 || cols < 1) return fail("--cell must be at least 16 and --cols at least 1");
        return vcart::contactSheet(files, cell, cols, sheet, error) ? 0 : fail(error);
    }

    if (artDir.empty()) return fail("--art is needed");
    int failures = 0, built = 0;
    for (const auto& e : entries) {
        // --only compares the whole output path as written in the manifest, not a prefix or a
        // pattern.
        if (!only.empty() && std::find(only.begin(), only.end(), e.path) == only.end()) continue;
        // One bad entry doesn't stop the rest: it is reported with its manifest line, and the exit
        // code turns to 1 at the end. The empty depfile argument means no dependency file is
        // written here.
        if (!buildOne(e, artDir, outDir, "", error)) {
            std::fprintf(stderr, "vc_rasterize: manifest line %d: %s\n", e.line, error.c_str());
            ++failures;
        } else {
            ++built;
        }
    }
    std::printf("vc_rasterize: %d pictures written to %s\n", built, outDir.c_str());
    return failures == 0 ? 0 : 1;
}
