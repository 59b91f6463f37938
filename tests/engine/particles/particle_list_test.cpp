/*
 * Feeds property-list text to the particle parser and checks the resulting definition, the error
 * message or the logged warning. The plist() helper wraps bare entries into a document, so most
 * cases hold only the keys they are about. The first tests call the parser directly under a fixed
 * file name, which the messages must repeat. The later ones create emitters by name, first through
 * an installed in-memory reader and then with no reader, when the name is opened as a path on
 * disk. A failed load still yields an emitter, but one that stays empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "harness/harness.h"
#include "particles_test_support.h"

using namespace cove;
using vctest::plist;

namespace {

// The name is not opened; it labels messages, and the tests below look for exactly this text in
// errors and warnings.
bool parse(const std::string& text, ParticleDef& out, std::string& error) {
    return parseParticleList(text, "fx/test.plist", out, error);
}

// Besides setting each field, the text mixes accepted spellings: whole numbers as integer or real,
// colours as a dict or as one key per channel. Unknown keys are skipped along with their values,
// even when a nested dict holds a known key such as speed with a value of the wrong type.
TEST(ParticleList, FullDefinitionRoundTripsIntoEveryField) {
    const std::string text = plist(R"(
        <key>birthRate</key><real>42.5</real>
        <key>life</key><real>2.25</real>
        <key>lifeVariance</key><real>0.5</real>
        <key>speed</key><integer>120</integer>
        <key>speedVariance</key><real>10</real>
        <key>angle</key><real>45</real>
        <key>angleSpread</key><real>15</real>
        <key>gravityX</key><real>-3</real>
        <key>gravityY</key><real>-98.5</real>
        <key>birthAreaX</key><real>20</real>
        <key>birthAreaY</key><real>4</real>
        <key>startSize</key><real>24</real>
        <key>startSizeVariance</key><real>2</real>
        <key>endSize</key><real>-1</real>
        <key>endSizeVariance</key><real>1.5</real>
        <key>startSpin</key><real>10</real>
        <key>startSpinVariance</key><real>5</real>
        <key>endSpin</key><real>-180</real>
        <key>endSpinVariance</key><real>30</real>
        <!-- colours as a dict (a partial one keeps the other channels) or one key a channel -->
        <key>startColor</key><dict><key>r</key><real>1</real><key>g</key><real>0.5</real>
                                   <key>b</key><real>0.25</real><key>a</key><integer>1</integer></dict>
        <key>startColorVariance</key><dict><key>a</key><real>0.125</real><key>note</key><string>x</string></dict>
        <key>endColorR</key><real>0</real>
        <key>endColorG</key><real>0.75</real>
        <key>endColorB</key><real>0.5</real>
        <key>endColorA</key><real>0.25</real>
        <key>endColorVarianceB</key><real>0.0625</real>
        <key>texture</key><string>particles/star.png</string>
        <key>duration</key><real>0.75</real>
        <key>maxParticles</key><integer>250</integer>
        <key>additive</key><true/>
        <key>space</key><string>relative</string>
        <key>editorNote</key><string>ignored</string>
        <key>editorLayers</key><array><dict><key>speed</key><string>not ours</string></dict></array>)");

    // Starts from the defaults, so comparing whole definitions also catches a key that wrote to
    // the wrong field.
    ParticleDef want;
    want.birthRate = 42.5f;
    want.life = 2.25f, want.lifeVar = 0.5f;
    want.speed = 120, want.speedVar = 10;
    want.angle = 45, want.angleVar = 15;
    want.gravity = {-3, -98.5f};
    want.originVar = {20, 4};
    want.startSize = 24, want.startSizeVar = 2, want.endSize = -1, want.endSizeVar = 1.5f;
    want.startSpin = 10, want.startSpinVar = 5, want.endSpin = -180, want.endSpinVar = 30;
    want.startColor = {1, 0.5f, 0.25f, 1};
    want.startColorVar = {0, 0, 0, 0.125f};
    want.endColor = {0, 0.75f, 0.5f, 0.25f};
    want.endColorVar = {0, 0, 0.0625f, 0};
    want.texture = "particles/star.png";
    want.duration = 0.75f;
    want.maxParticles = 250;
    want.additive = true;
    want.space = ParticleSpace::Relative;

    ParticleDef got;
    // Filled beforehand to show that a successful parse clears the message.
    std::string error = "stale";
    ASSERT_TRUE(parse(text, got, error)) << error;
    EXPECT_EQ(got, want);
    EXPECT_EQ(error, "");

    // Nothing given, nothing changed: an empty dict (with a comment and no XML declaration) is the default puff.
    ASSERT_TRUE(parse("<plist><!-- empty --><dict/></plist>", got, error)) << error;
    // The target still held the full definition from above, so this passes only if parsing resets
    // every field before applying the keys.
    EXPECT_EQ(got, ParticleDef{});
}

// Each broken text must be refused with a message that starts with the file name, names the
// problem and fits on one line, leaving the output at its defaults.
TEST(ParticleList, RefusesBrokenFilesWithOneLineNamingFileAndProblem) {
    struct Case {
        const char* what;
        std::string text;
        const char* problem;
    };
    // The number cases separate three failures: text with trailing characters such as 1.5s, a
    // fraction inside an integer element, and values that are not finite. 1e999 exceeds a double,
    // while 1e300 fits a double but not the float it is stored in; both get the same message.
    const Case cases[] = {
        {"empty file", "", "not XML"},
        {"not XML", "birthRate = 30", "not XML"},
        {"cut short", plist("<key>speed</key><real>3</real>").substr(0, 70), "not XML"},
        {"wrong root", "<dict><key>speed</key><real>1</real></dict>", "root element must be <plist>"},
        {"plist of an array", "<plist><array/></plist>", "exactly one <dict>"},
        {"two dicts", "<plist><dict/><dict/></plist>", "exactly one <dict>"},
        {"string for a number", plist("<key>speed</key><string>fast</string>"), "'speed' must be a number"},
        {"text that is no number", plist("<key>life</key><real>1.5s</real>"), "'life' is not a number"},
        {"fraction as an integer", plist("<key>life</key><integer>1.5</integer>"), "'life' is not a number"},
        {"nan", plist("<key>life</key><real>nan</real>"), "'life' is not a finite number"},
        {"infinity", plist("<key>gravityY</key><real>-inf</real>"), "'gravityY' is not a finite number"},
        {"beyond double", plist("<key>speed</key><real>1e999</real>"), "'speed' is not a finite number"},
        {"beyond float", plist("<key>birthRate</key><real>1e300</real>"), "'birthRate' is not a finite number"},
        {"non-finite colour channel", plist("<key>endColorA</key><real>NaN</real>"), "'endColorA' is not a finite"},
        {"key without a value", plist("<key>speed</key>"), "'speed' has no value"},
        {"two keys in a row", plist("<key>speed</key><key>life</key><real>1</real>"), "'speed' has no value"},
        {"value without a key", plist("<real>3</real>"), "<real> without a key"},
        {"stray text", plist("speed 3"), "stray text"},
        {"number for a flag", plist("<key>additive</key><integer>1</integer>"),
         "'additive' must be <true/> or <false/>"},
        {"unknown space", plist("<key>space</key><string>world</string>"), "'space' must be \"free\" or \"relative\""},
        {"number for a texture", plist("<key>texture</key><integer>3</integer>"), "'texture' must be a string"},
        {"colour that is no dict", plist("<key>endColor</key><real>1</real>"), "'endColor' must be a dict"},
        {"bad channel in a colour dict", plist("<key>startColor</key><dict><key>g</key><string>x</string></dict>"),
         "'startColor.g' must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleDef out;
        // Given values that differ from the defaults, so the final comparison shows that a refused
        // file leaves neither old nor half-read values behind.
        out.birthRate = 999;
        out.texture = "left over";
        std::string error;
        EXPECT_FALSE(parse(c.text, out, error));
        // A reverse search limited to position 0 finds the text only at the very start, so this is
        // a "starts with" check.
        EXPECT_EQ(error.rfind("fx/test.plist: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(out, ParticleDef{});
    }
}

// Values that are readable but out of range are corrected instead of refused. Counts and sizes
// changed by clamping log one warning each; colour channels are brought into 0 to 1 silently, and
// so is a fractional count cut to a whole one.
TEST(ParticleList, ClampsParticleCountAndColourChannels) {
    struct Case {
        const char* entries;
        int maxParticles;
        float startRed;
        bool warned;
        // The default a definition has when the text gives no size, so cases about other keys also
        // check that the size is untouched.
        float startSize = 16;
    };
    // The 26-digit count must clamp to the limit rather than wrap or be refused. 12.9 becomes 12
    // without a warning, and 5000 passes unchanged. Red at -0.5 becomes 0 and at 7 becomes 1.
    // Sizes of 3e38 still fit a float but are pulled back to the limit with their sign kept.
    const Case cases[] = {
        {"<key>maxParticles</key><integer>1000000</integer>", kMaxParticleLimit, 1, true},
        {"<key>maxParticles</key><integer>99999999999999999999999999</integer>", kMaxParticleLimit, 1, true},
        {"<key>maxParticles</key><integer>0</integer>", 1, 1, true},
        {"<key>maxParticles</key><integer>-3</integer>", 1, 1, true},
        {"<key>maxParticles</key><real>12.9</real>", 12, 1, false},
        {"<key>maxParticles</key><integer>5000</integer><key>startColorR</key><real>-0.5</real>", 5000, 0, false},
        {"<key>startColor</key><dict><key>r</key><real>7</real></dict>", 100, 1, false},
        // Finite but huge: the sum with its variance would overflow to infinity in flight.
        {"<key>startSize</key><real>3e38</real>", 100, 1, true, kParticleValueLimit},
        {"<key>startSize</key><real>-3e38</real>", 100, 1, true, -kParticleValueLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Created anew for each case, so the number of lines belongs to that case alone.
        vctest::LogCapture log;
        ParticleDef out;
        std::string error;
        ASSERT_TRUE(parse(plist(c.entries), out, error)) << error;
        EXPECT_EQ(out.maxParticles, c.maxParticles);
        EXPECT_EQ(out.startColor.r, c.startRed);
        EXPECT_EQ(out.startSize, c.startSize);
        // Asserted rather than expected, because the next check indexes the first line.
        ASSERT_EQ(log.lines.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(log.lines[0].find("fx/test.plist"), std::string::npos) << log.lines[0];
        }
    }
}

// Loading by name goes through the reader the runtime installs; a bad file must not cost a frame loop.
struct ParticleFile : ::testing::Test {
    // Declared before the harness, so it is constructed first and destroyed after it; the files
    // remain available for as long as the harness exists.
    vctest::MemoryParticleFiles files;
    vctest::Harness h;
    Scene* scene = nullptr;
    void SetUp() override {
        scene = Scene::create();
        h.start(scene);
    }
};

// Goes the whole way from name to live particles: 30/s for 0.5 s should give about 15. The log
// must stay empty, since a valid file has nothing to report.
TEST_F(ParticleFile, LoadsThroughTheInstalledReader) {
    files.files["fx/sparkle.plist"] = plist(
        "<key>birthRate</key><integer>30</integer><key>texture</key>"
        "<string>star.png</string><key>speed</key><real>0</real>");
    vctest::LogCapture log;
    Emitter* e = Emitter::create("fx/sparkle.plist");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sourceFile(), "fx/sparkle.plist");
    EXPECT_EQ(e->definition().birthRate, 30);
    EXPECT_EQ(e->definition().texture, "star.png");
    scene->addChild(e);
    h.seconds(0.5);
    EXPECT_NEAR(static_cast<double>(e->particles().size()), 15.0, 1.0);
    EXPECT_TRUE(log.lines.empty());
}

// Covers a name the reader does not have, a value of the wrong type and a text cut off in the
// middle. All three give a usable emitter that remembers its name, so callers need no null check.
TEST_F(ParticleFile, FailedLoadLogsOneLineAndEmitsNothing) {
    files.files["fx/broken.plist"] = plist("<key>speed</key><string>fast</string>");
    files.files["fx/cut.plist"] = "<plist><dict><key>life</key>";
    for (const char* name : {"fx/missing.plist", "fx/broken.plist", "fx/cut.plist"}) {
        SCOPED_TRACE(name);
        vctest::LogCapture log;
        Emitter* e = Emitter::create(name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sourceFile(), name);
        scene->addChild(e);
        h.seconds(0.5);
        // start() revives a finished burst, so it is tried here too: a failed load must stay
        // inactive even then.
        e->start();  // even asked to, it has nothing to give
        h.seconds(0.5);
        EXPECT_TRUE(e->particles().empty());
        EXPECT_FALSE(e->isActive());
        // The capture spans creation and a full second of frames, so a message repeated per frame
        // or again on start() would show up as extra lines.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(name), std::string::npos) << log.lines[0];
    }
}

TEST(ParticleFileWithoutReader, NamesArePlainPaths) {
    // Installing an empty reader returns the previous one, which is kept so that it can be put
    // back at the end.
    ParticleFileReader saved = setParticleFileReader({});
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const auto path =
        std::filesystem::temp_directory_path() / ("vc_particles_" + std::to_string(::getpid()) + ".plist");
    { std::ofstream(path) << plist("<key>life</key><real>3</real>"); }
    // The temporary stream above is destroyed at the end of its statement, which flushes and
    // closes the file before it is read here.
    Emitter* found = Emitter::create(path.string());
    EXPECT_EQ(found->definition().life, 3);
    std::filesystem::remove(path);

    // Starts after the successful load, so the single line counted below comes from the missing
    // file.
    vctest::LogCapture log;
    Emitter* missing = Emitter::create(path.string());
    EXPECT_FALSE(missing->isEmitting());
    EXPECT_EQ(log.lines.size(), 1u);
    // The reader is shared by everything in the process, so tests that run later would otherwise
    // find none. The checks above are EXPECTs, which do not leave the test when they fail, so this
    // line is still reached.
    setParticleFileReader(std::move(saved));
    // This test has no harness to run frames, so the pool is drained by hand.
    FramePool::current().drain();
}

}  // namespace
