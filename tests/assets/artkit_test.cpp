// The art manifest parser, the template expander and the SVG rasteriser used to draw the game's pictures.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rasterize/artkit.h"
#include "tools/rasterize/raster.h"

namespace fs = std::filesystem;

namespace {

// A throw-away art folder.
class ArtDir {
public:
    // The process id keeps test runs going on side by side apart, and the counter keeps apart
    // several folders made within one run.
    ArtDir() {
        dir_ =
            fs::temp_directory_path() / ("vc_artkit_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(dir_);
    }
    ~ArtDir() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void write(const std::string& name, const std::string& text) const {
        // Names such as "hair/bob.svg" need their subfolder first. The unnamed stream closes at
        // the end of its statement, so the text is on disk before an expander reads it.
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name) << text;
    }
    const fs::path& path() const { return dir_; }

private:
    static inline int counter_ = 0;
    fs::path dir_;
};

// Gives the expanded text, or "<failed>" when the expander refuses. `error` is overwritten either
// way, so one string can serve several calls in a test.
std::string expand(const ArtDir& art, const std::string& text, const std::vector<std::string>& subs,
                   std::string* error = nullptr) {
    vcart::Expander ex(art.path());
    std::string out, why;
    bool ok = ex.expandText(text, subs, out, why);
    if (error) *error = why;
    return ok ? out : "<failed>";
}

TEST(Expander, FillsPlaceholdersLaterSubstitutionsWinning) {
    ArtDir art;
    // The file covers a comment line, spaces around "=" and values that start with "#". Its hair
    // colour loses to the later "hair=#de7c43", while skin, given once, stays.
    art.write("girl.vars", "# a girl\nskin = #f9d9c4\nhair=#34304a\n");
    EXPECT_EQ(expand(art, "<c fill=\"{{skin}}\"/><h fill=\"{{ hair }}\"/>", {"girl.vars", "hair=#de7c43"}),
              "<c fill=\"#f9d9c4\"/><h fill=\"#de7c43\"/>");
}

TEST(Expander, UsesTheFallbackOnlyWhenTheKeyIsMissing) {
    ArtDir art;
    // "extra" is missing and its fallback is empty, so nothing is written; "tilt" is set, so -20
    // stands instead of 0.
    EXPECT_EQ(expand(art, "[{{extra|}}][{{tilt|0}}]", {"tilt=-20"}), "[][-20]");
}

TEST(Expander, AnAtValueIsAFragmentExpandedWithTheSameKeys) {
    ArtDir art;
    art.write("hair/bob.svg", "<path fill=\"{{hair}}\"/>");
    EXPECT_EQ(expand(art, "<g>{{hairBack}}</g>", {"hairBack=@hair/bob.svg", "hair=red"}),
              "<g><path fill=\"red\"/></g>");
}

TEST(Expander, IncludeLayersItsOwnKeysOverTheOuterOnesForItsBodyOnly) {
    ArtDir art;
    art.write("letters.svg", "<g stroke=\"{{top}}\" w=\"{{w}}\"/>");
    art.write("one.vars", "w = 9\n");
    // "$white" takes the outer key's value, #fff, and one.vars makes w 9 inside the include. The
    // {{w}} after it must read 1 again.
    EXPECT_EQ(expand(art, "{{include letters.svg top=$white one.vars}}{{w}}", {"white=#fff", "w=1"}),
              "<g stroke=\"#fff\" w=\"9\"/>1");
}

TEST(Expander, CommentsMayHoldBraces) {
    ArtDir art;
    // No key is given, so {{skin}} would fail the expansion if the comment were not dropped first.
    EXPECT_EQ(expand(art, "<!-- keys: {{skin}} -->a", {}), "a");
}

TEST(Expander, ReportsWhatIsMissingOrLoops) {
    ArtDir art;
    std::string error;
    EXPECT_EQ(expand(art, "{{skin}}", {}, &error), "<failed>");
    EXPECT_NE(error.find("skin"), std::string::npos) << error;

    // A file that includes itself has to end in an error about depth, not run on without end.
    art.write("loop.svg", "{{include loop.svg}}");
    EXPECT_EQ(expand(art, "{{include loop.svg}}", {}, &error), "<failed>");
    EXPECT_NE(error.find("deep"), std::string::npos) << error;

    // The message must speak of the art folder, so merely failing to find the file would not pass.
    EXPECT_EQ(expand(art, "{{part}}", {"part=@../outside.svg"}, &error), "<failed>");
    EXPECT_NE(error.find("inside the art folder"), std::string::npos) << error;
}

TEST(Expander, RecordsEveryFileItReads) {
    ArtDir art;
    art.write("a.svg", "<svg>{{part}}{{include c.svg}}</svg>");
    art.write("b.svg", "b");
    art.write("c.svg", "c");
    art.write("k.vars", "part = @b.svg\n");
    vcart::Expander ex(art.path());
    vcart::Entry entry{"x.png", "a.svg", 4, 4, {"k.vars"}, 1};
    std::string svg, error;
    ASSERT_TRUE(ex.expandEntry(entry, svg, error)) << error;
    EXPECT_EQ(svg, "<svg>bc</svg>");
    std::vector<std::string> names;
    for (const auto& f : ex.filesRead()) names.push_back(f.filename().string());
    // The names are expected in alphabetical order, not reading order: k.vars has to be read
    // before b.svg, since it is what names that file.
    EXPECT_EQ(names, (std::vector<std::string>{"a.svg", "b.svg", "c.svg", "k.vars"}));
}

TEST(Manifest, ParsesLinesAndKeepsColoursThatLookLikeComments) {
    std::vector<vcart::Entry> entries;
    std::string error;
    // A "#" directly after "=" belongs to the colour, while the one after a space starts a
    // comment. The entry's line is 3 because the comment and the blank line above it count too.
    ASSERT_TRUE(vcart::parseManifest(
        "# pictures\n\nmisc/home.png ui/button.svg 100x100 ui/pink.vars rim=#c0577d # pink\n", entries, error))
        << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "misc/home.png");
    EXPECT_EQ(entries[0].width, 100);
    EXPECT_EQ(entries[0].subs, (std::vector<std::string>{"ui/pink.vars", "rim=#c0577d"}));
    EXPECT_EQ(entries[0].line, 3);
}

TEST(Manifest, RefusesBrokenLines) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Each text breaks one rule, paired with a word its message must contain. "0x10" is a width of
    // 0 by a height of 10, and "twice" is about two lines writing the same picture.
    for (const Case& c :
         {Case{"a.png b.svg 100", "size"}, Case{"a.png b.svg 0x10", "range"},
          Case{"a.png b.svg 10x10\na.png c.svg 10x10", "twice"}, Case{"../a.png b.svg 10x10", "relative"},
          Case{"a.png b.svg 10x10 loose", "neither"}, Case{"a.png b.svg", "expected"}}) {
        std::vector<vcart::Entry> entries;
        std::string error;
        EXPECT_FALSE(vcart::parseManifest(c.text, entries, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Rasterizer, DrawsAtExactlyTheAskedSizeOnATransparentGround) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
        "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>";
    std::string error;
    SDL_Surface* s = vcart::rasterizeSvg(svg, 80, 40, error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->w, 80);
    EXPECT_EQ(s->h, 40);
    auto pixel = [&](int x, int y) {
        // `pitch` is the row length in bytes, so a quarter of it steps over whole 32-bit pixels,
        // including any padding. SDL_GetRGBA then reads the channels by the surface's own format,
        // whatever their order.
        Uint32 v = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
        return std::vector<int>{r, g, b, a};
    };
    // At double size the 20-wide square covers x from 0 to 40, so 10 falls inside it and 70 well
    // outside.
    EXPECT_EQ(pixel(10, 20), (std::vector<int>{255, 0, 0, 255}));  // inside the square, scaled 2x
    EXPECT_EQ(pixel(70, 20)[3], 0);                                // the right half stays clear
    // The surface belongs to the caller, who has to free it.
    SDL_FreeSurface(s);
}

TEST(Rasterizer, RefusesADrawingWhoseShapeDoesNotFitTheSize) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
        "<rect width=\"40\" height=\"20\" fill=\"#000\"/></svg>";
    std::string error;
    // A 2:1 drawing asked for at 1:1 gives null and an error rather than a stretched picture.
    EXPECT_EQ(vcart::rasterizeSvg(svg, 40, 40, error), nullptr);
    EXPECT_NE(error.find("shape"), std::string::npos) << error;
}

}  // namespace
