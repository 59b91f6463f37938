// The built asset tree holds every picture the manifest promises, at its size and with
// something drawn in it, plus every checked-in file, and the names the game loads resolve.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/platform/file_locator.h"
#include "engine/widgets/document.h"
#include "tools/rasterize/artkit.h"
#include "tools/rasterize/raster.h"

namespace fs = std::filesystem;

namespace {

// The tests compare two directory trees whose paths the build passes in as macros. What to expect
// comes from the source tree (the manifest, the art and the checked-in files) or from lists of
// names written out in the tests, and what was produced is read from the built tree. Nothing is
// written to either one, so the tests share no changing state and can run in any order, but the
// built tree has to exist first.
const fs::path kBuilt = VC_TEST_ASSET_DIR;
const fs::path kSource = VC_TEST_ASSET_SOURCE_DIR;

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one. A failed read or parse is therefore recorded while the caller still
// gets whatever entries there are, so callers check for themselves that they had something to work
// on.
std::vector<vcart::Entry> manifestEntries() {
    std::string text, error;
    std::vector<vcart::Entry> entries;
    EXPECT_TRUE(vcart::readFile(kSource / "art/manifest", text));
    EXPECT_TRUE(vcart::parseManifest(text, entries, error)) << error;
    return entries;
}

// SDL_image recognises most formats by content, so a JPEG named .png would still load; the
// signature is what proves the format. A missing file or one shorter than 8 bytes fails on gcount.
bool startsWithPngSignature(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char sig[8] = {};
    in.read(reinterpret_cast<char*>(sig), 8);
    const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return in.gcount() == 8 && std::equal(sig, sig + 8, png);
}

// Share of pixels with alpha of at least 32 (of 255).
double coveredShare(SDL_Surface* s) {
    // RGBA32 names a byte order in memory, the same on little and big endian machines, so alpha is
    // at offset 3 of each pixel. If the conversion fails the share is 0, which the caller's lower
    // bound reports.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return 0;
    long covered = 0;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by pitch, since a surface may pad them beyond w * 4 bytes.
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) covered += row[x * 4 + 3] >= 32;
    }
    SDL_UnlockSurface(rgba);
    double share = static_cast<double>(covered) / (static_cast<double>(rgba->w) * rgba->h);
    SDL_FreeSurface(rgba);
    return share;
}

TEST(AssetTree, EveryManifestPictureIsAPngOfItsSizeWithSomethingDrawn) {
    auto entries = manifestEntries();
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.path + " (manifest line " + std::to_string(e.line) + ")");
        const fs::path file = kBuilt / e.path;
        // An ASSERT inside the loop ends the whole test at the first missing picture, while the
        // EXPECTs below let the remaining pictures be checked.
        ASSERT_TRUE(fs::is_regular_file(file)) << "not built: " << file;
        EXPECT_TRUE(startsWithPngSignature(file));
        SDL_Surface* s = IMG_Load(file.c_str());
        ASSERT_NE(s, nullptr) << IMG_GetError();
        EXPECT_EQ(s->w, e.width);
        EXPECT_EQ(s->h, e.height);
        // Checked on the loaded format, because converting a picture without alpha generally
        // yields opaque pixels, and coveredShare would then count a blank one as fully drawn.
        EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(s->format->format)) << "no alpha channel";
        // Tiny glints may cover little of their box, but a picture drawn off its canvas covers nothing.
        EXPECT_GT(coveredShare(s), 0.02);
        SDL_FreeSurface(s);
    }
}

// Reads a surface as RGBA32 bytes, row after row.
std::vector<Uint8> rgbaBytes(SDL_Surface* s) {
    // Row padding is dropped, so pixel (x, y) starts at (y * w + x) * 4 whatever the pitch was,
    // and two surfaces can be compared by index. A null surface or a failed conversion gives an
    // empty vector.
    std::vector<Uint8> out;
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (!rgba) return out;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        out.insert(out.end(), row, row + rgba->w * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

TEST(AssetTree, EveryWardrobeThumbnailFillsItsCard) {
    // The item is what differs from the same card drawn with no item on it. Its longer side
    // spans most of the card (92 x 118 at (4, 3)), as a dress's does, and nothing of it
    // hangs over the card's edge.
    vcart::Expander expander(kSource / "art");
    int checked = 0;
    for (const auto& e : manifestEntries()) {
        // rfind with position 0 is a prefix test. DressUp/3/Small/5.png goes on; DressUp/3/5.png,
        // the garment itself, is skipped.
        if (e.path.rfind("DressUp/", 0) != 0 || e.path.find("/Small/") == std::string::npos) continue;
        SCOPED_TRACE(e.path);
        // The substitution is added to a copy, so the entry's own path and size stay as the
        // manifest gives them.
        vcart::Entry bare = e;
        bare.subs.push_back("icon=");
        std::string svg, error;
        ASSERT_TRUE(expander.expandEntry(bare, svg, error)) << error;
        // The bare card is drawn in memory at the entry's size, so it lines up pixel for pixel
        // with the built thumbnail and the card's own artwork cancels out.
        SDL_Surface* card = vcart::rasterizeSvg(svg, e.width, e.height, error);
        ASSERT_NE(card, nullptr) << error;
        SDL_Surface* thumb = IMG_Load((kBuilt / e.path).c_str());
        ASSERT_NE(thumb, nullptr) << IMG_GetError();
        const std::vector<Uint8> a = rgbaBytes(card), b = rgbaBytes(thumb);
        SDL_FreeSurface(card);
        SDL_FreeSurface(thumb);
        // The loop below reads both vectors at the same offset, so a difference in length has to
        // stop the test here.
        ASSERT_EQ(a.size(), b.size());
        // The box starts inside out, so the first differing pixel sets all four sides. If x1 is
        // still -1 afterwards, no pixel differed.
        int x0 = e.width, y0 = e.height, x1 = -1, y1 = -1;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * e.width + x) * 4;
                int d = 0;
                // The largest difference over the four channels decides. (200, 180, 90, 255)
                // against (205, 160, 90, 255) gives 20 and is ignored; from 25 on the pixel
                // belongs to the item.
                for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
                if (d <= 24) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, 0) << "no item drawn on the card";
        // Both ends are inclusive, hence the + 1: columns 10 to 89 make a width of 80, which just
        // passes.
        EXPECT_GE(std::max(x1 - x0 + 1, y1 - y0 + 1), 80) << "item " << x1 - x0 + 1 << " x " << y1 - y0 + 1;
        // The limits are the card's box: 4 + 92 = 96 and 3 + 118 = 121, both exclusive.
        EXPECT_TRUE(x0 >= 4 && x1 < 96 && y0 >= 3 && y1 < 121)
            << "item at " << x0 << ".." << x1 << ", " << y0 << ".." << y1 << " leaves the card";
        ++checked;
    }
    // Without this count the test would pass if the path filter matched no entry at all.
    EXPECT_GT(checked, 0);
}

TEST(AssetTree, CheckedInFilesAreCopiedAsTheyAre) {
    int seen = 0;
    for (const auto& item : fs::recursive_directory_iterator(kSource)) {
        if (!item.is_regular_file()) continue;
        // generic_string uses forward slashes on every platform, which the "art/" prefix test
        // relies on.
        const std::string rel = fs::relative(item.path(), kSource).generic_string();
        // Only the CMakeLists.txt at the top is exempt, while .md files are skipped at any depth.
        // Any other new file outside art/ must turn up in the built tree.
        if (rel.rfind("art/", 0) == 0 || rel == "CMakeLists.txt" || item.path().extension() == ".md") continue;
        SCOPED_TRACE(rel);
        const fs::path copy = kBuilt / rel;
        ASSERT_TRUE(fs::is_regular_file(copy)) << "missing from the built tree";
        EXPECT_EQ(fs::file_size(copy), fs::file_size(item.path()));
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

// What the scenes load by name, looked up the way the game does: its search folders inside the one root.
TEST(AssetTree, NamesTheGameLoadsResolveInTheBuiltTree) {
    cove::FileLocator files;
    files.addRoot(kBuilt.string());
    // The popup test below and the BuiltAssets fixture register the same folders in the same
    // order; a change here belongs there too.
    for (const char* folder : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"})
        files.addSearchPath(folder);

    std::vector<std::string> names = {
        "home.png",
        "next.png",
        "soundOn.png",
        "soundOff.png",
        "black.png",
        "dummyN.png",
        "promotion/Adloading/bg.png",
        "promotion/Adloading/strip.png",
        "promotion/Adloading/bar.png",
        "promotion/BigBannerPotrate.csb",
        "scenes/exit/exit_promo_card.png",
        "bg.mp3",
        "sounds/welcome.mp3",
        "sounds/selection.mp3",
        "sounds/choose_girl.mp3",
        "sounds/rubbing.mp3",
        "sounds/soap.mp3",
        "sounds/shower.mp3",
        "sounds/towel.mp3",
        "sounds/completion.mp3",
        "hand-XS.png",
        "capture.png",
        "sounds/dryer.mp3",
        "sounds/comb.mp3",
        "sounds/scessor.mp3",
        "sounds/camera.mp3",
        "sounds/save.mp3",
        "particles/expN3.plist",
    };
    // These clips count from 0, unlike the pictures below, which count from 1.
    for (int i = 0; i < 7; ++i) names.push_back("sounds/dressUp/speaking/" + std::to_string(i) + ".mp3");
    // The wardrobe: its sounds, the cap's burst, and every garment with its thumbnail by number.
    for (const char* n : {"sounds/Fab.mp3", "sounds/perfect.mp3", "sounds/like.mp3", "sounds/owsam.mp3",
                          "sounds/Camera.mp3", "sounds/dressUpstart.mp3", "sounds/selection1.mp3",
                          "particles/expN2.plist", "particles/DressUpEnd.plist", "particles/moveParticle.plist"})
        names.push_back(n);
    // Five folders of six garments, each with its thumbnail, make 60 names.
    for (int c = 1; c <= 5; ++c)
        for (int k = 1; k <= 6; ++k) {
            std::string folder = "DressUp/" + std::to_string(c) + "/";
            names.push_back(folder + std::to_string(k) + ".png");
            names.push_back(folder + "Small/" + std::to_string(k) + ".png");
        }
    // The hair salon puts the hairdos on the girl by name: style/S.png and hairsChange/S/J.png.
    for (int s = 1; s <= 6; ++s) {
        names.push_back("style/" + std::to_string(s) + ".png");
        for (int j = 1; j <= 6; ++j)
            names.push_back("hairsChange/" + std::to_string(s) + "/" + std::to_string(j) + ".png");
    }

    // The makeup table: its sounds, bursts and layouts, and every item, thumbnail and tool by number.
    for (const char* name : {"sounds/dressUpstart.mp3", "sounds/selection1.mp3", "particles/DressUpEnd.plist",
                             "particles/moveParticle.plist", "MakeUp.csb", "MakeUpButtonBg.csb", "char1_MakeUp.csb",
                             "char2_MakeUp.csb", "char3_MakeUp.csb", "char4_MakeUp.csb", "Char5_MakeUp.csb"})
        names.push_back(name);
    for (int i = 0; i < 5; ++i) names.push_back("sounds/dressUp/" + std::to_string(i) + ".mp3");
    // Each n adds 2 + 5 * 2 = 12 names, 72 in all.
    for (int n = 1; n <= 6; ++n) {
        std::string file = std::to_string(n) + ".png";
        names.push_back("MakeUp/lipstickes/" + file);
        names.push_back("MakeUp/brush/" + file);
        for (int c = 1; c <= 5; ++c) {
            names.push_back("MakeUp/" + std::to_string(c) + "/" + file);
            names.push_back("MakeUp/" + std::to_string(c) + "/Small/" + file);
        }
    }

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string path = files.fullPath(name);
        ASSERT_FALSE(path.empty()) << "not found through the search folders";
        if (fs::path(name).extension() == ".mp3") {
            // An MP3 starts with an ID3 tag or a frame sync.
            std::ifstream in(path, std::ios::binary);
            // Zeroed first, so a file too short to fill it matches neither pattern.
            unsigned char head[3] = {};
            in.read(reinterpret_cast<char*>(head), 3);
            bool id3 = head[0] == 'I' && head[1] == 'D' && head[2] == '3';
            // A frame sync is eleven set bits: the whole first byte and the top three of the
            // second. 0xFF 0xFB passes, as 0xFB & 0xE0 is 0xE0.
            bool sync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
            EXPECT_TRUE(id3 || sync) << path << " does not look like an MP3";
            EXPECT_GT(fs::file_size(path), 1000u) << path << " is too small to hold a sound";
        }
    }
}

TEST(AssetTree, ThePopupsAndTheSplashFindWhatTheyLoad) {
    cove::FileLocator files;
    files.addRoot(kBuilt.string());
    for (const char* folder : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"})
        files.addSearchPath(folder);
    std::vector<std::string> names = {"splash.png",
                                      "particles/onPodium.plist",
                                      "particles/candy_0.plist",
                                      "privecypolicy/backPenal.png",
                                      "privecypolicy/white.png",
                                      "privecypolicy/cross.png",
                                      "privecypolicy/notice.xhtml",
                                      "levelUpMenu.csb",
                                      "congratulation.mp3"};
    for (int n = 1; n <= 20; ++n) names.push_back("levelupNumebrs/" + std::to_string(n) + ".png");
    // EXPECT, so one run lists every name that does not resolve.
    for (const auto& name : names) EXPECT_FALSE(files.fullPath(name).empty()) << name;

    std::string error;
    auto notice = cove::parseDocument(files.readText("privecypolicy/notice.xhtml"), "notice.xhtml", error);
    ASSERT_TRUE(notice) << error;
    EXPECT_GT(notice->blocks.size(), 5u);

    cove::Ptr<cove::Node> root(cove::parseLayout(files.readText("levelUpMenu.csb"), "levelUpMenu.csb"));
    cove::Node* bg = root->child("bg");
    // The loop below calls through bg, so a missing one must end the test here.
    ASSERT_NE(bg, nullptr);
    for (const char* child : {"home", "next", "refresh", "levelNo", "particleStar1", "particleStar2", "particleStar3"})
        EXPECT_NE(bg->child(child), nullptr) << child;
    // The same file is parsed a second time, because the node tree and its animations come from
    // separate parsers.
    cove::Ptr<cove::TimelineAction> timeline(cove::parseTimeline(files.readText("levelUpMenu.csb"), "levelUpMenu.csb"));
    for (const char* anim : {"enter", "star1", "star2"}) EXPECT_TRUE(timeline->hasAnimation(anim)) << anim;
}

}  // namespace
