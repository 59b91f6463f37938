/*
 * Checks how JSON layout files become node trees and timelines, and what comes back when a file is
 * unusable. Tests write small files, capture the log, load, and compare the nodes field by field
 * or the error lines by their text. A parsed file stays cached until the cache is cleared, while
 * each load builds new nodes from it. For a bad file the loaders log one line with the file, the
 * place and the problem, then return an empty node or timeline in place of null. Draining the
 * frame pool at the end of a test lets go of trees nobody took.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "layout_test_support.h"

using namespace cove;
using layouttest::FakeImages;
using layouttest::LayoutFiles;
using layouttest::LogCapture;
using ::testing::HasSubstr;

namespace {

struct LayoutLoad : ::testing::Test {
    // Gives sprites their image sizes by name: one that uses mirror.png and states no size becomes
    // 100 by 200.
    FakeImages images{{{"mirror.png", {100, 200}}, {"sheet.png", {256, 256}}, {"bar.png", {300, 20}}}};
    LayoutFiles files;
    // TearDown runs before the fixture's members are destroyed, so the trees go while the images
    // and files are still there.
    void TearDown() override { FramePool::current().drain(); }
};

// Nested `levels` deep, the innermost node named "bottom".
std::string nested(int levels) {
    std::string open, close;
    // Starts at 1 because the innermost node is a level itself: three levels mean two wrappers
    // around "bottom", and one level makes "bottom" the root.
    for (int i = 1; i < levels; ++i) {
        open += R"({"name": "n", "children": [)";
        close += "]}";
    }
    return R"({"root": )" + open + R"({"name": "bottom"})" + close + "}";
}

TEST_F(LayoutLoad, BuildsTheTreeWithEveryFieldAndTheDefaults) {
    files.write("salon.csb", R"({
      "version": 3,
      "root": {
        "type": "layer", "name": "salon",
        "children": [
          {"name": "counter", "position": [320, 100], "anchor": [0.5, 0], "size": [400, 120],
           "scale": [2, 0.5], "rotation": 30, "opacity": 128, "visible": false,
           "color": [255, 200, 10], "z": 3, "globalZ": 1.5, "tag": 7, "futureField": {"x": 1},
           "children": [
             {"type": "sprite", "name": "mirror", "image": "mirror.png", "scale": 1.5},
             {"type": "sprite", "name": "lipstick", "image": "sheet.png", "region": [64, 0, 32, 48]},
             {"type": "sprite", "name": "poster", "image": "mirror.png", "size": [10, 20], "anchor": [0, 1]}
           ]},
          {"type": "colorlayer", "name": "shade", "color": [0, 0, 0], "opacity": 100, "z": -1},
          {"type": "progress", "name": "timer", "image": "bar.png", "percent": 40},
          {"type": "emitter", "name": "sparkles", "plist": "sparkle.plist", "position": [5, 6]},
          {"name": "bare"},
          {"type": "sprite", "name": "blank"}
        ]
      }
    })");
    LogCapture log;
    Node* root = loadLayout("salon.csb");
    // The counter carries a "futureField" the loader has no use for; such keys must pass without
    // an error.
    EXPECT_THAT(log.layoutLines(LogLevel::Error), ::testing::IsEmpty());
    ASSERT_NE(root, nullptr);

    EXPECT_STREQ(root->typeName(), "Layer");
    EXPECT_EQ(root->name(), "salon");
    // The file gives the layer no size, so it takes the whole design area.
    EXPECT_EQ(root->contentSize(), kDesignSize);
    EXPECT_EQ(root->anchor(), Vec2(0, 0));
    ASSERT_EQ(root->children().size(), 6u);
    std::vector<std::string> order;
    for (const auto& c : root->children()) order.push_back(c->name());
    // Children stand in file order at this point: the shade has z -1 and still comes second.
    EXPECT_THAT(order, ::testing::ElementsAre("counter", "shade", "timer", "sparkles", "bare", "blank"));

    Node* counter = root->child("counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->position(), Vec2(320, 100));
    EXPECT_EQ(counter->anchor(), Vec2(0.5f, 0));
    EXPECT_EQ(counter->contentSize(), Size(400, 120));
    // A pair scales each axis on its own; the mirror below gives a single number, which goes to
    // both.
    EXPECT_FLOAT_EQ(counter->scaleX(), 2);
    EXPECT_FLOAT_EQ(counter->scaleY(), 0.5f);
    EXPECT_FLOAT_EQ(counter->rotation(), 30);
    EXPECT_EQ(counter->opacity(), 128);
    EXPECT_FALSE(counter->isVisible());
    EXPECT_EQ(counter->color(), (Color3{255, 200, 10}));
    EXPECT_EQ(counter->localZOrder(), 3);
    EXPECT_FLOAT_EQ(counter->globalZOrder(), 1.5f);
    EXPECT_EQ(counter->tag(), 7);
    ASSERT_EQ(counter->children().size(), 3u);

    // The cast doubles as a check of the type, since it gives null for a node that is not a
    // sprite.
    auto* mirror = dynamic_cast<Sprite*>(counter->child("mirror"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->image(), "mirror.png");
    // The content size is the image's own; the scale of 1.5 is kept apart and does not turn it
    // into 150 by 300.
    EXPECT_EQ(mirror->contentSize(), Size(100, 200));
    EXPECT_EQ(mirror->anchor(), Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(mirror->scaleX(), 1.5f);
    EXPECT_FLOAT_EQ(mirror->scaleY(), 1.5f);
    EXPECT_FALSE(mirror->region().has_value());

    auto* lipstick = dynamic_cast<Sprite*>(counter->child("lipstick"));
    ASSERT_NE(lipstick, nullptr);
    EXPECT_EQ(lipstick->image(), "sheet.png");
    EXPECT_EQ(lipstick->region(), std::optional<Rect>(Rect(64, 0, 32, 48)));
    // With a region, the size comes from the region's 32 by 48 and not from the 256 by 256 sheet.
    EXPECT_EQ(lipstick->contentSize(), Size(32, 48));

    Node* poster = counter->child("poster");
    ASSERT_NE(poster, nullptr);
    // A size and an anchor in the file win over the image's 100 by 200 and the sprite's usual
    // centre anchor.
    EXPECT_EQ(poster->contentSize(), Size(10, 20));
    EXPECT_EQ(poster->anchor(), Vec2(0, 1));

    Node* shade = root->child("shade");
    ASSERT_NE(shade, nullptr);
    EXPECT_STREQ(shade->typeName(), "ColorLayer");
    EXPECT_EQ(shade->color(), Color3::black());
    EXPECT_EQ(shade->opacity(), 100);
    EXPECT_EQ(shade->localZOrder(), -1);
    EXPECT_EQ(shade->contentSize(), kDesignSize);

    auto* timer = dynamic_cast<ProgressBar*>(root->child("timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->percentage(), 40);
    // The bar keeps the full size of its image; 40 percent does not shorten it to 120.
    EXPECT_EQ(timer->contentSize(), Size(300, 20));
    ASSERT_NE(timer->sprite(), nullptr);
    EXPECT_EQ(timer->sprite()->image(), "bar.png");

    Node* sparkles = root->child("sparkles");
    ASSERT_NE(sparkles, nullptr);
    EXPECT_EQ(sparkles->position(), Vec2(5, 6));

    // A node with nothing but a name shows the default of each field, so a changed default fails
    // here.
    Node* bare = root->child("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->typeName(), "Node");
    EXPECT_EQ(bare->position(), Vec2(0, 0));
    EXPECT_EQ(bare->anchor(), Vec2(0, 0));
    EXPECT_EQ(bare->contentSize(), Size(0, 0));
    EXPECT_FLOAT_EQ(bare->scaleX(), 1);
    EXPECT_FLOAT_EQ(bare->scaleY(), 1);
    EXPECT_FLOAT_EQ(bare->rotation(), 0);
    EXPECT_EQ(bare->opacity(), 255);
    EXPECT_TRUE(bare->isVisible());
    EXPECT_EQ(bare->color(), Color3::white());
    EXPECT_EQ(bare->localZOrder(), 0);
    EXPECT_FLOAT_EQ(bare->globalZOrder(), 0);
    EXPECT_EQ(bare->tag(), -1);
    EXPECT_TRUE(bare->children().empty());

    auto* blank = dynamic_cast<Sprite*>(root->child("blank"));
    // A sprite without an image is still built as a sprite, with the centre anchor but no size.
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->anchor(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(blank->image(), "");
    EXPECT_EQ(blank->contentSize(), Size(0, 0));
}

TEST_F(LayoutLoad, ParsesOnceAndBuildsAFreshTreeEachTime) {
    files.write("card.csb", R"({"root": {"name": "one", "children": [{"name": "kid"}]}})");
    Node* first = loadLayout("card.csb");
    // The file now says something else, so a second read would show up as the name "two".
    files.write("card.csb", R"({"root": {"name": "two"}})");
    Node* second = loadLayout("card.csb");

    ASSERT_NE(first, second);
    EXPECT_EQ(second->name(), "one") << "the second load must come from the cache";
    ASSERT_NE(second->child("kid"), nullptr);
    EXPECT_NE(second->child("kid"), first->child("kid"));
    // Moving a node in one tree must not show in the other: the cache shares the parsed file, not
    // the nodes.
    first->child("kid")->setPosition(9, 9);
    EXPECT_EQ(second->child("kid")->position(), Vec2(0, 0));

    // Clearing the cache is what makes a changed file visible to the next load.
    clearLayoutCache();
    EXPECT_EQ(loadLayout("card.csb")->name(), "two");
}

// Every way a file can be unusable: one error line naming the file and the problem, and an
// empty node (and an empty timeline) in place of what it would have built.
struct BadFile {
    // Labels the case in failure output and plays no part in the checks.
    const char* what;
    const char* file;
    std::optional<std::string> text;  // nothing: the file is not there
    // A piece the error line must contain, not the whole line: the case nested too deep gives only
    // the end, as its path runs through dozens of children.
    std::string problem;
};

// Each case has a file name of its own. Parsed files are cached, so a name used twice could be
// answered from the earlier case.
std::vector<BadFile> badFiles() {
    return {
        {"missing", "nowhere.csb", std::nullopt, "nowhere.csb: file not found"},
        {"empty", "empty.csb", "  \n", "empty.csb: empty file"},
        {"bad JSON", "broken.csb", "{\"root\": {\"name\": \"a\",\n  }}", "broken.csb: bad JSON at line 2, column 3"},
        {"not an object", "list.csb", "[1, 2]", "list.csb: expected an object with \"root\" at the top"},
        {"no root", "noroot.csb", R"({"timeline": {}})", "noroot.csb: root: missing"},
        {"position type", "pos.csb", R"({"root": {"children": [{}, {}, {"position": "left"}]}})",
         "pos.csb: root.children[2].position: expected [x, y]"},
        {"negative size", "size.csb", R"({"root": {"size": [10, -1]}})",
         "size.csb: root.size: expected [width, height], neither negative"},
        {"opacity range", "alpha.csb", R"({"root": {"children": [{"opacity": 300}]}})",
         "alpha.csb: root.children[0].opacity: expected a number from 0 to 255"},
        {"name type", "name.csb", R"({"root": {"name": 5}})", "name.csb: root.name: expected a string"},
        {"children type", "kids.csb", R"({"root": {"children": {"a": {}}}})",
         "kids.csb: root.children: expected an array of nodes"},
        {"child not an object", "kid.csb", R"({"root": {"children": [3]}})",
         "kid.csb: root.children[0]: expected a node object"},
        {"unknown type", "type.csb", R"({"root": {"children": [{"type": "widget"}]}})",
         "type.csb: root.children[0].type: unknown node type \"widget\""},
        {"too deep", "deep.csb", nested(65), "]: nodes nested deeper than 64 levels"},
        {"unknown property", "prop.csb",
         R"({"root": {}, "timeline": {"tracks": [{"node": "a", "property": "skew", "keys": []}]}})",
         "prop.csb: timeline.tracks[0].property: unknown property \"skew\""},
        {"key value type", "key.csb",
         R"({"root": {}, "timeline": {"tracks": [{"property": "position",
              "keys": [{"frame": 0, "value": [1, 2]}, {"frame": 4, "value": 7}]}]}})",
         "key.csb: timeline.tracks[0].keys[1].value: expected [x, y]"},
        {"animation backwards", "anim.csb",
         R"({"root": {}, "timeline": {"animations": [{"name": "Wave", "start": 9, "end": 3}]}})",
         "anim.csb: timeline.animations[0].end: ends before it starts"},
    };
}

TEST(LayoutErrors, EachBadFileLogsOneLineAndGivesAnEmptyNodeAndTimeline) {
    LayoutFiles files;
    for (const BadFile& c : badFiles()) {
        SCOPED_TRACE(c.what);
        // A case without text writes nothing, which is how the file comes to be missing.
        if (c.text) files.write(c.file, *c.text);
        // A new capture for each case, so the counts of one and two below start from nothing.
        LogCapture log;

        Node* n = loadLayout(c.file);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->typeName(), "Node");
        EXPECT_EQ(n->name(), "");
        EXPECT_TRUE(n->children().empty());
        auto errors = log.layoutLines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.problem));
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the line begins with the file name.
        EXPECT_EQ(errors[0].rfind(std::string(c.file) + ": ", 0), 0u) << errors[0];

        TimelineAction* t = loadTimeline(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->animationNames().empty());
        errors = log.layoutLines(LogLevel::Error);
        // The second loader must report the same fault again, not fall silent because the first
        // one did. It also shows that both loaders check the whole file: a bad track is reported
        // when only the tree is asked for, and a bad node when only the timeline is.
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1], errors[0]);
    }
    FramePool::current().drain();
}

TEST(LayoutErrors, NestingUpToSixtyFourLevelsLoads) {
    LayoutFiles files;
    // The deepest tree accepted; one level more is among the bad files above.
    files.write("deep.csb", nested(64));
    LogCapture log;
    Node* n = loadLayout("deep.csb");
    // Counts the root as the first level, then adds one for each step down, so 63 steps give 64.
    int levels = 1;
    while (!n->children().empty()) {
        n = n->children().front().get();
        ++levels;
    }
    EXPECT_EQ(levels, 64);
    EXPECT_EQ(n->name(), "bottom");
    EXPECT_THAT(log.layoutLines(LogLevel::Error), ::testing::IsEmpty());
    FramePool::current().drain();
}

TEST(LayoutErrors, TextParsedFromMemoryReportsTheGivenName) {
    LogCapture log;
    // No file is involved: the second argument only supplies the name that leads the error line.
    Node* n = parseLayout(R"({"root": {"scale": "big"}})", "inline.csb");
    EXPECT_TRUE(n->children().empty());
    EXPECT_THAT(log.layoutLines(LogLevel::Error),
                ::testing::ElementsAre("inline.csb: root.scale: expected a number or [x, y]"));
    FramePool::current().drain();
}

}  // namespace

TEST(LayoutInclude, ANodeCanBeTheTreeOfAnotherFileAndLoopsStop) {
    layouttest::LayoutFiles files;
    layouttest::LogCapture log;
    files.write("girl.csb", R"({"root": {"name": "girlRoot", "children": [{"name": "centerBone", "children": [
        {"name": "faceBone"}]}]}})");
    files.write("station.csb", R"({"root": {"name": "station", "children": [
        {"type": "include", "file": "girl.csb", "name": "char1", "position": [320, 400], "children": [{"name": "extra"}]},
        {"type": "include", "file": "loop.csb", "name": "loop"}]}})");
    // Includes itself through its child, so nothing in the files ends the nesting and the loader's
    // own limit has to.
    files.write("loop.csb", R"({"root": {"name": "l", "children": [{"type": "include", "file": "loop.csb"}]}})");
    // Held here, so the tree outlives the drain at the end and goes when the holder does. Being
    // declared after the files and the log, the holder is destroyed before them.
    cove::Ptr<cove::Node> station(cove::loadLayout("station.csb"));
    // The included file calls its root "girlRoot", but the node is looked up by the name the
    // including file gives it.
    cove::Node* girl = station->child("char1");
    ASSERT_NE(girl, nullptr) << "the including node's name wins";
    EXPECT_EQ(girl->position(), cove::Vec2(320, 400));
    ASSERT_NE(girl->child("centerBone"), nullptr);
    EXPECT_NE(girl->child("centerBone")->child("faceBone"), nullptr);
    EXPECT_NE(girl->child("extra"), nullptr) << "children of the include are added to the included tree";
    EXPECT_NE(station->child("loop"), nullptr) << "a loop of includes ends, the rest of the tree stands";
    int loopLines = 0;
    // Each comparison adds 0 or 1, so this counts the matching lines. The limit is reached inside
    // many nested includes, and only one of them may report it.
    for (auto& m : log.layoutLines(cove::LogLevel::Error)) loopLines += m.find("levels deep") != std::string::npos;
    EXPECT_EQ(loopLines, 1);
    cove::FramePool::current().drain();
}
