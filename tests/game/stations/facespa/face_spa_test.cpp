#include "game/stations/facespa/face_spa.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "face_spa_layouts.h"
#include "game/promotion/exit_menu.h"
#include "game_fixture.h"

namespace {

using velvet::GamePlaySceneFaceSpa;
using Step = GamePlaySceneFaceSpa::Step;
using namespace facespatest;

/// The contact that finishes `step`, and the contacts between two of its sounds, as its row has them.
int contactsOf(Step step) { return GamePlaySceneFaceSpa::stepRows()[step].count.contacts; }
int paceOf(Step step) { return GamePlaySceneFaceSpa::stepRows()[step].count.pace; }

const std::string kRubbing = "sounds/rubbing.mp3";
const std::string kCompletion = "sounds/completion.mp3";

struct FaceSpa : gametest::GameFixture {
    StationImages images;
    GamePlaySceneFaceSpa* spa = nullptr;

    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
    }
    void enter() {
        h.start(GamePlaySceneFaceSpa::createScene());
        spa = h.layer<GamePlaySceneFaceSpa>();
        ASSERT_NE(spa, nullptr);
    }
    /// Enters and waits for the pimple step to open.
    void enterAndOpen() {
        enter();
        h.seconds(2.1);
        ASSERT_TRUE(spa->steps().stageOn(GamePlaySceneFaceSpa::kPimple));
    }
    int stopAlls() {
        int n = 0;
        for (auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectStopAll;
        return n;
    }
    /// The one step open now: "none" or "several" otherwise.
    std::string openStep() const { return spa->steps().openStep(); }
    bool dragging(Step step) const { return spa->steps().dragging(step); }
    cove::Node* inHand(Step step) const { return spa->steps()[step].inHand; }
    cove::Node* atRest(Step step) const { return spa->steps()[step].button; }
    std::vector<std::string> stationAnimations() const {
        std::vector<std::string> out;
        for (auto& p : played)
            if (p.file == "Level1.csb") out.push_back(p.name);
        return out;
    }
};

void expectAt(const cove::Node* n, cove::Vec2 p) {
    // Stops here on a null node, since the two checks below follow the pointer.
    ASSERT_NE(n, nullptr);
    // Positions are floats reached through timed moves, so a hundredth of a unit is allowed.
    EXPECT_NEAR(n->position().x, p.x, 0.01f) << n->name();
    EXPECT_NEAR(n->position().y, p.y, 0.01f) << n->name();
}

// ---- how far each treatment goes

struct Treatment {
    const char* name;
    Step step;
    /// Opens the step and leaves the face as the step before it does.
    void (*prepare)(GamePlaySceneFaceSpa&);
    cove::Vec2 tool, target;
    const char* sound;
    bool endsStep;  // the pimple row's last contact removes one pimple; the others end their whole step
    bool (*done)(const GamePlaySceneFaceSpa&);
};

void openOnly(GamePlaySceneFaceSpa& s, Step stage) {
    s.steps().setStageOn(GamePlaySceneFaceSpa::kPimple, false);
    s.steps().setStageOn(stage, true);
}
bool putDown(const GamePlaySceneFaceSpa& s, Step step) { return !s.steps().dragging(step); }

const Treatment kTreatments[] = {
    {"pimple", GamePlaySceneFaceSpa::kPimple, [](GamePlaySceneFaceSpa&) {}, kPimpleTool, kPimples[0],
     "sounds/rubbing.mp3", false, [](const GamePlaySceneFaceSpa& s) { return s.pimpleRemoved[0]; }},
    {"soap", GamePlaySceneFaceSpa::kSoap, [](GamePlaySceneFaceSpa& s) { openOnly(s, GamePlaySceneFaceSpa::kSoap); },
     kSoap, kFace, "sounds/soap.mp3", true,
     [](const GamePlaySceneFaceSpa& s) { return putDown(s, GamePlaySceneFaceSpa::kSoap); }},
    {"shower", GamePlaySceneFaceSpa::kShower,
     [](GamePlaySceneFaceSpa& s) {
         openOnly(s, GamePlaySceneFaceSpa::kShower);
         s.girlSoapLayer->setOpacity(255);
     },
     kShower, kFace, "sounds/shower.mp3", true,
     [](const GamePlaySceneFaceSpa& s) { return putDown(s, GamePlaySceneFaceSpa::kShower); }},
    {"towel", GamePlaySceneFaceSpa::kTowel,
     [](GamePlaySceneFaceSpa& s) {
         openOnly(s, GamePlaySceneFaceSpa::kTowel);
         s.girlDropLayer->setOpacity(255);
     },
     kTowel, kFace, "sounds/rubbing.mp3", true,
     [](const GamePlaySceneFaceSpa& s) { return putDown(s, GamePlaySceneFaceSpa::kTowel); }},
    {"massage", GamePlaySceneFaceSpa::kMassage,
     [](GamePlaySceneFaceSpa& s) { openOnly(s, GamePlaySceneFaceSpa::kMassage); }, kHand, kFace, "sounds/rubbing.mp3",
     true, [](const GamePlaySceneFaceSpa& s) { return putDown(s, GamePlaySceneFaceSpa::kMassage); }},
};

// GoogleTest finds this by argument type and prints the row's name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const Treatment& t, std::ostream* os) { *os << t.name; }

// WithParamInterface adds GetParam() to the existing fixture, so the table rows run with the same
// helpers as the plain tests.
struct FaceSpaTreatment : FaceSpa, ::testing::WithParamInterface<Treatment> {};

TEST_P(FaceSpaTreatment, FinishesOnItsExactContactWithItsSoundAtItsPace) {
    const Treatment& t = GetParam();
    enterAndOpen();
    t.prepare(*spa);
    h.down(t.tool);
    rub(t.target, contactsOf(t.step) - 1);
    EXPECT_FALSE(t.done(*spa)) << "one contact short";
    EXPECT_EQ(effects(t.sound), (contactsOf(t.step) - 1) / paceOf(t.step));
    int stops = stopAlls(), completions = effects(kCompletion);

    h.move(t.target);
    EXPECT_TRUE(t.done(*spa));
    EXPECT_GT(stopAlls(), stops) << "the tool's sound is cut";
    EXPECT_EQ(effects(kCompletion), completions + (t.endsStep ? 1 : 0));
    if (t.endsStep) {
        EXPECT_EQ(openStep(), "none") << "no step is open until the tool is back";
    }
}

// The last argument turns each row's name into the test's suffix, such as ".../soap", so a single
// treatment can be run by filter.
INSTANTIATE_TEST_SUITE_P(FaceSpa, FaceSpaTreatment, ::testing::ValuesIn(kTreatments),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pimples

TEST_F(FaceSpa, TwoPimplesUnderTheToolBothFadeAndARemovedOneSilencesTheRubbing) {
    enterAndOpen();
    h.down(kPimpleTool);
    h.move(kPimples1And3);
    EXPECT_EQ(spa->pimples[0]->opacity(), 253);
    EXPECT_EQ(spa->pimples[1]->opacity(), 255);
    EXPECT_EQ(spa->pimples[2]->opacity(), 253);
    EXPECT_EQ(spa->steps().contacts(GamePlaySceneFaceSpa::kPimple), 2);

    rub(kPimples[0], 118);
    ASSERT_TRUE(spa->pimpleRemoved[0]);
    EXPECT_EQ(spa->pimples[0]->opacity(), 0);
    EXPECT_FALSE(spa->pimpleSparkles[0]->isEmitting());
    h.audio().clearCalls();

    // Sixty contacts, and each move's contact with the removed pimple resets the count.
    rub(kPimples1And3, 30);
    EXPECT_EQ(effects(kRubbing), 0);
    EXPECT_EQ(stopAlls(), 30);
    EXPECT_EQ(spa->steps().contacts(GamePlaySceneFaceSpa::kPimple), 1);
    EXPECT_EQ(spa->pimples[2]->opacity(), 253 - 60);
    EXPECT_FALSE(spa->pimpleSparkles[0]->isEmitting());
    EXPECT_TRUE(spa->pimpleSparkles[2]->isEmitting());
}

// ---- release and pick up again

TEST_F(FaceSpa, ReleasingHalfwayKeepsTheFoamAndPickingUpAgainContinues) {
    enterAndOpen();
    openOnly(*spa, GamePlaySceneFaceSpa::kSoap);
    h.down(kSoap);
    expectAt(inHand(GamePlaySceneFaceSpa::kSoap), kSoap);  // the pick-up itself does not move it
    EXPECT_TRUE(inHand(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_FALSE(atRest(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_EQ(spa->setup().layoutTimeline()->currentFrame(), 130);

    rub(kFace, 115);
    rub(kOffFace, 5);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115) << "off the face only the position changes";
    EXPECT_EQ(spa->steps().contacts(GamePlaySceneFaceSpa::kSoap), 115);
    expectAt(inHand(GamePlaySceneFaceSpa::kSoap), kOffFace);

    h.up();
    h.seconds(0.4);
    expectAt(inHand(GamePlaySceneFaceSpa::kSoap), kSoap);
    EXPECT_FALSE(inHand(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_TRUE(atRest(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115);
    EXPECT_EQ(spa->steps().contacts(GamePlaySceneFaceSpa::kSoap), 115);
    EXPECT_EQ(openStep(), "soap");
    EXPECT_EQ(plays("Level1.csb", "soap"), 1);

    // Picked up again before it is back, it stays in the hand.
    h.down(kSoap);
    rub(kFace, 50);
    h.up();
    h.seconds(0.1);
    h.down(kSoap);
    h.seconds(0.4);
    EXPECT_TRUE(inHand(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_FALSE(atRest(GamePlaySceneFaceSpa::kSoap)->isVisible());
    const int oneShort = contactsOf(GamePlaySceneFaceSpa::kSoap) - 1;
    rub(kFace, oneShort - 115 - 50);
    EXPECT_TRUE(dragging(GamePlaySceneFaceSpa::kSoap));
    EXPECT_EQ(spa->girlSoapLayer->opacity(), oneShort);
    h.move(kFace);
    EXPECT_FALSE(dragging(GamePlaySceneFaceSpa::kSoap));
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 255);
    EXPECT_EQ(effects("sounds/soap.mp3"), oneShort / paceOf(GamePlaySceneFaceSpa::kSoap))
        << "the count ran on across the release";
}

// Each tool let go of before its step is done flies home, swaps back to its resting picture,
// plays its step's hint again and keeps its count; only the shower's spray runs on.
TEST_F(FaceSpa, EachToolLetGoOfFliesHomeWithItsStepStillOpen) {
    struct Release {
        Step step;
        cove::Vec2 tool;
        const char* hint;
        bool swaps;  // carried as a twin of the tool at its place
        bool sprayRunsOn;
    };
    const Release releases[] = {{GamePlaySceneFaceSpa::kSoap, kSoap, "soap", true, false},
                                {GamePlaySceneFaceSpa::kShower, kShower, "shower", true, true},
                                {GamePlaySceneFaceSpa::kTowel, kTowel, "towel", true, false},
                                {GamePlaySceneFaceSpa::kMassage, kHand, "handBlink", false, false}};
    enterAndOpen();
    for (const Release& r : releases) {
        SCOPED_TRACE(spa->steps()[r.step].row->name);
        openOnly(*spa, r.step);
        h.down(r.tool);
        ASSERT_TRUE(dragging(r.step));
        rub(kFace, 10);
        cove::Emitter* emitter = spa->steps()[r.step].emitter;
        if (emitter) {
            EXPECT_TRUE(emitter->isEmitting());
        }
        int hints = plays("Level1.csb", r.hint);
        h.up();
        h.seconds(0.4);
        expectAt(inHand(r.step), r.tool);
        EXPECT_EQ(inHand(r.step)->isVisible(), !r.swaps);
        EXPECT_TRUE(atRest(r.step)->isVisible());
        EXPECT_EQ(plays("Level1.csb", r.hint), hints + 1);
        EXPECT_EQ(openStep(), spa->steps()[r.step].row->name);
        EXPECT_EQ(spa->steps().contacts(r.step), 10);
        if (emitter) {
            EXPECT_EQ(emitter->isEmitting(), r.sprayRunsOn);
        }
        spa->steps().setStageOn(r.step, false);
    }
}

TEST_F(FaceSpa, TheCreamJarStartsItsSequenceOnceAndOpensTheMassageAfterThreePointTwoSeconds) {
    enterAndOpen();
    openOnly(*spa, GamePlaySceneFaceSpa::kCream);
    double tapped = h.now() + vctest::Harness::kStep;
    h.tap(kJar);
    h.tap(kJar);
    EXPECT_EQ(openStep(), "none");
    until(tapped + 0.25);
    EXPECT_EQ(plays("Level1.csb", "hand2"), 1);
    until(tapped + 3.1);
    EXPECT_FALSE(spa->steps().stageOn(GamePlaySceneFaceSpa::kMassage));
    EXPECT_FALSE(spa->setup().emitter("p4")->isEmitting());
    until(tapped + 3.3);
    EXPECT_EQ(openStep(), "massage");
    EXPECT_TRUE(spa->setup().emitter("p4")->isEmitting()) << "p4";
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().name, "handBlink");
    EXPECT_TRUE(played.back().loop);
    h.tap(kJar);
    h.seconds(3.5);
    EXPECT_EQ(plays("Level1.csb", "hand2"), 1);
}

// ---- the girl

struct GirlCase {
    // Empty means the setting is not written at all, which differs from a stored 0: the expected
    // bucket is 3 for the first and 0 for the second.
    std::optional<int> stored;
    // Serves as the node's name in the layout and, with ".csb" added, as the name of her animation
    // file.
    const char* child;
    // What the scene is expected to store under SelectBucket: the choice as it was read, even when
    // it names no girl. A stored 9 shows char5 and writes back 9.
    int bucket;
};

void PrintTo(const GirlCase& g, std::ostream* os) {
    *os << (g.stored ? "selecChar " + std::to_string(*g.stored) : std::string("no selecChar"));
}

struct FaceSpaGirl : FaceSpa, ::testing::WithParamInterface<GirlCase> {};

TEST_P(FaceSpaGirl, TheStoredChoiceShowsItsGirlAndIsWrittenBack) {
    const GirlCase& g = GetParam();
    if (g.stored) h.settings().setInt("selecChar", *g.stored);
    enter();
    ASSERT_NE(spa->setup().girlNode(), nullptr);
    EXPECT_EQ(spa->setup().girlNode()->name(), g.child);
    EXPECT_EQ(spa->setup().girlTimeline()->file(), std::string(g.child) + ".csb");
    EXPECT_EQ(h.settings().getInt("SelectBucket", -1), g.bucket);
    for (int n = 1; n <= 5; ++n) {
        std::string name = "char" + std::to_string(n);
        EXPECT_EQ(spa->setup().layoutRoot()->child(name)->isVisible(), name == g.child)
            << name << " stays as the layout has it";
    }
    EXPECT_EQ(plays(std::string(g.child) + ".csb", "Breathing"), 1);
    ASSERT_NE(spa->girlSoapLayer, nullptr);
    ASSERT_NE(spa->girlDropLayer, nullptr);
    EXPECT_EQ(spa->girlSoapLayer->parent()->parent()->parent()->parent(), spa->setup().girlNode());
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 0);
    EXPECT_EQ(spa->girlDropLayer->opacity(), 0);
}

// The choices do not follow the child numbers: 1 shows char2, 2 shows char1 and 5 shows char3. No
// choice, 0 and 9 all fall to char5.
INSTANTIATE_TEST_SUITE_P(FaceSpa, FaceSpaGirl,
                         ::testing::Values(GirlCase{std::nullopt, "char5", 3}, GirlCase{1, "char2", 1},
                                           GirlCase{2, "char1", 2}, GirlCase{4, "char4", 4}, GirlCase{5, "char3", 5},
                                           GirlCase{0, "char5", 0}, GirlCase{9, "char5", 9}),
                         [](const auto& info) {
                             return info.param.stored ? "stored" + std::to_string(*info.param.stored)
                                                      : std::string("absent");
                         });

// ---- timed entry

TEST_F(FaceSpa, ThePimpleStepOpensAfterTwoSecondsAndTheLensPlaysAtTwoThenEverySix) {
    enter();
    until(1.9);
    h.tap(kPimpleTool);
    EXPECT_FALSE(dragging(GamePlaySceneFaceSpa::kPimple)) << "nothing can be picked up before the first step opens";
    EXPECT_EQ(openStep(), "none");
    EXPECT_EQ(plays("char5.csb", "lens"), 0);
    until(2.1);
    EXPECT_EQ(openStep(), "pimple");
    EXPECT_EQ(plays("Level1.csb", "pimple"), 1);
    for (auto [at, times] : {std::pair{2.1, 1}, {7.9, 1}, {8.1, 2}, {13.9, 2}, {14.1, 3}}) {
        until(at);
        EXPECT_EQ(plays("char5.csb", "lens"), times) << "at " << at << " s";
        EXPECT_TRUE(spa->setup().girlTimeline()->isPlaying()) << "she breathes on through her looks, at " << at << " s";
    }
    EXPECT_EQ(plays("char5.csb", "Breathing"), 1);
}

// ---- the whole station

TEST_F(FaceSpa, PlayedThroughFromEntryToTheNextButton) {
    enter();
    h.seconds(2.1);
    EXPECT_EQ(openStep(), "pimple");
    h.down(kPimpleTool);
    for (cove::Vec2 pimple : kPimples) rub(pimple, contactsOf(GamePlaySceneFaceSpa::kPimple));
    EXPECT_EQ(openStep(), "none");
    EXPECT_TRUE(spa->setup().emitter("star")->isEmitting());
    h.up();
    h.seconds(2.0);
    EXPECT_EQ(openStep(), "none") << "the soap opens 2.4 s after the last pimple";
    h.seconds(0.5);

    struct Rubbed {
        const char* step;
        cove::Vec2 tool;
        int frame;
        Step contacts;
        const char* burst;
    };
    const Rubbed steps[] = {{"soap", kSoap, 130, GamePlaySceneFaceSpa::kSoap, "n2"},
                            {"shower", kShower, 210, GamePlaySceneFaceSpa::kShower, "n1"},
                            {"towel", kTowel, 210, GamePlaySceneFaceSpa::kTowel, "p5"}};
    for (const Rubbed& r : steps) {
        EXPECT_EQ(openStep(), r.step);
        h.down(r.tool);
        EXPECT_EQ(spa->setup().layoutTimeline()->currentFrame(), r.frame) << r.step;
        rub(kFace, contactsOf(r.contacts));
        EXPECT_EQ(openStep(), "none") << r.step;
        EXPECT_TRUE(spa->setup().emitter(r.burst)->isEmitting()) << r.step;
        h.up();
        h.seconds(2.1);
    }
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 0);
    EXPECT_EQ(spa->girlDropLayer->opacity(), 0);

    EXPECT_EQ(openStep(), "cream");
    h.tap(kJar);
    h.seconds(3.3);
    EXPECT_EQ(openStep(), "massage");
    h.down(kHand);
    EXPECT_EQ(spa->setup().layoutTimeline()->currentFrame(), 840);
    rub(kFace, contactsOf(GamePlaySceneFaceSpa::kMassage));
    h.up();
    h.seconds(0.7);
    EXPECT_EQ(openStep(), "none");
    expectAt(inHand(GamePlaySceneFaceSpa::kMassage), {-504.03f, -304.95f});
    EXPECT_TRUE(spa->setup().emitter("p3")->isEmitting()) << "p3";
    EXPECT_TRUE(spa->steps()[GamePlaySceneFaceSpa::kMassage].emitter->isEmitting()) << "the cream keeps sparkling";
    EXPECT_EQ(spa->setup().nextButton()->runningActionCount(), 1u) << "the next button pulses";

    EXPECT_EQ(stationAnimations(),
              (std::vector<std::string>{"pimple", "hand", "soap", "shower", "towel", "careem", "hand2", "handBlink"}));
    std::vector<std::string> milestones;
    for (auto& c : h.audio().calls()) {
        if (c.kind != cove::AudioEventKind::EffectPlay) continue;
        if (c.file.rfind("sounds/dressUp/speaking/", 0) == 0) milestones.push_back("voice");
        if (c.file == kCompletion) milestones.push_back("completion");
        if (c.file == "sounds/towel.mp3") milestones.push_back("towel");
    }
    EXPECT_EQ(milestones, (std::vector<std::string>{"completion",                    // pimples
                                                    "completion", "towel", "voice",  // soap
                                                    "completion", "towel", "voice",  // shower
                                                    "completion", "towel", "voice",  // towel
                                                    "completion", "completion"}));   // massage, hand away

    h.tap(kNextButton);
    h.seconds(0.6);
    EXPECT_EQ(sceneLayer(), "GamePlaySceneHairStyle");
}

// ---- entry and leaving

TEST_F(FaceSpa, EntryStartsTheAdOverlayAndMakesTheExitDialog) {
    enter();
    EXPECT_TRUE(h.settings().getBool("isOnLoading", false));
    EXPECT_NE(spa->adCover, nullptr);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"loadAd:2"});
    h.frames(4);
    EXPECT_EQ(spa->adCover, nullptr);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"loadAd:2", "showAd:2"}));

    for (cove::Node* held : {inHand(GamePlaySceneFaceSpa::kSoap), inHand(GamePlaySceneFaceSpa::kShower),
                             inHand(GamePlaySceneFaceSpa::kTowel)})
        EXPECT_FALSE(held->isVisible()) << held->name() << " waits hidden until its tool is picked up";

    ASSERT_NE(spa->setup().exitDialog(), nullptr);
    EXPECT_EQ(spa->setup().exitDialog()->parent(), spa);
    EXPECT_EQ(spa->setup().exitDialog()->localZOrder(), 30);
    EXPECT_EQ(spa->setup().exitDialog()->globalZOrder(), 10.0f);

    h.tapNode("sound");
    EXPECT_FALSE(h.settings().getBool("soundState", true));

    // With the dialog open the gate is shut and the station takes no touch.
    h.key(cove::KeyCode::Back);
    EXPECT_TRUE(h.settings().getBool("exitVisible", false));
    h.seconds(2.1);
    h.tap(kPimpleTool);
    h.tapNode("home");
    h.seconds(0.6);
    EXPECT_FALSE(dragging(GamePlaySceneFaceSpa::kPimple));
    EXPECT_EQ(sceneLayer(), "GamePlaySceneFaceSpa");
}

// ---- the exit dialog over a held tool, and leaving while a step winds down

TEST_F(FaceSpa, TheBackKeyOverAHeldToolSendsItHomeAndFreezesTheStepUntilNo) {
    enterAndOpen();
    openOnly(*spa, GamePlaySceneFaceSpa::kSoap);
    h.down(kSoap);
    rub(kFace, 115);
    int soapSounds = effects("sounds/soap.mp3");
    h.key(cove::KeyCode::Back);
    ASSERT_TRUE(spa->setup().exitDialog()->isOpen);
    EXPECT_FALSE(dragging(GamePlaySceneFaceSpa::kSoap)) << "the held touch was cancelled";

    rub(kFace, 60);  // the same finger goes on rubbing behind the dialog
    h.up();
    h.seconds(0.4);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115);
    EXPECT_EQ(spa->steps().contacts(GamePlaySceneFaceSpa::kSoap), 115);
    EXPECT_EQ(effects("sounds/soap.mp3"), soapSounds);
    EXPECT_TRUE(atRest(GamePlaySceneFaceSpa::kSoap)->isVisible()) << "the soap is back at its place";
    EXPECT_FALSE(inHand(GamePlaySceneFaceSpa::kSoap)->isVisible());
    EXPECT_EQ(openStep(), "soap");

    h.tap(gametest::kNo);
    h.seconds(1.5);
    h.down(kSoap);
    const int oneShort = contactsOf(GamePlaySceneFaceSpa::kSoap) - 1;
    rub(kFace, oneShort - 115);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), oneShort);
    h.move(kFace);
    EXPECT_FALSE(dragging(GamePlaySceneFaceSpa::kSoap))
        << "the step ends on its last contact, counted across the dialog";
    EXPECT_EQ(effects(kCompletion), 1);
}

struct LeavingLate {
    const char* button;
    double after;  // seconds after the soap's last contact
};

void PrintTo(const LeavingLate& l, std::ostream* os) { *os << l.button << " " << l.after << " s after"; }

struct FaceSpaLeavingLate : FaceSpa, ::testing::WithParamInterface<LeavingLate> {};

TEST_P(FaceSpaLeavingLate, NothingOfTheStationPlaysAfterTheSwitchStarts) {
    enterAndOpen();
    openOnly(*spa, GamePlaySceneFaceSpa::kSoap);
    h.down(kSoap);
    rub(kFace, contactsOf(GamePlaySceneFaceSpa::kSoap));
    ASSERT_FALSE(dragging(GamePlaySceneFaceSpa::kSoap));
    h.up();
    until(h.now() + GetParam().after);
    int hints = plays("Level1.csb", "shower");
    cove::Weak<GamePlaySceneFaceSpa> station(spa);
    h.audio().clearCalls();
    h.tapNode(GetParam().button);
    h.seconds(2.5);  // past the fade and past the end of the soap's wind-down
    EXPECT_TRUE(station.expired());
    std::vector<std::string> played;
    for (auto& c : h.audio().calls())
        if (c.kind == cove::AudioEventKind::EffectPlay) played.push_back(c.file);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), "sounds/selection.mp3");
    for (const std::string& f : played) {
        EXPECT_NE(f, "sounds/towel.mp3");
        EXPECT_NE(f.rfind("sounds/dressUp/speaking/", 0), 0u) << f;
    }
    EXPECT_EQ(plays("Level1.csb", "shower"), hints);
}

// One case leaves right on the last contact, the other 0.6 s into the wind-down.
INSTANTIATE_TEST_SUITE_P(FaceSpa, FaceSpaLeavingLate,
                         ::testing::Values(LeavingLate{"next", 0.0}, LeavingLate{"home", 0.6}),
                         [](const auto& info) { return std::string(info.param.button); });

// The real files are still being drawn: a station without them must carry on and let the
// player leave, not crash on the children it cannot find.
struct FaceSpaWithoutLayouts : FaceSpa {
    // Does not call the base SetUp, which would add the station's files; the shell's stay.
    void SetUp() override { gametest::addShellLayouts(*this); }
};

TEST_F(FaceSpaWithoutLayouts, StillRunsAndLeaves) {
    enter();
    // Lets the timed entry and the girl's first two looks come due with nothing to act on.
    h.seconds(9);
    for (cove::Vec2 p : {kPimpleTool, kSoap, kShower, kTowel, kJar, kHand}) {
        h.down(p);
        rub(kFace, 3);
        h.up();
    }
    h.tapNode("next");
    h.seconds(0.6);
    EXPECT_EQ(sceneLayer(), "GamePlaySceneHairStyle");
}

struct Leaving {
    const char* button;
    const char* layer;
};

void PrintTo(const Leaving& l, std::ostream* os) { *os << l.button; }

struct FaceSpaLeaving : FaceSpa, ::testing::WithParamInterface<Leaving> {};

TEST_P(FaceSpaLeaving, AButtonLeavesInTheMiddleOfAStep) {
    enterAndOpen();
    h.down(kPimpleTool);
    rub(kPimples[0], 10);
    h.up();
    // Makes the first recorded call the first one caused by the button.
    h.audio().clearCalls();
    h.tapNode(GetParam().button);
    const auto& calls = h.audio().calls();
    ASSERT_GE(calls.size(), 2u);
    // The order matters: stopping all effects after the click would cut the click off too.
    EXPECT_EQ(calls[0].kind, cove::AudioEventKind::EffectStopAll);
    EXPECT_EQ(calls[1].file, "sounds/selection.mp3");
    h.seconds(0.6);
    EXPECT_EQ(sceneLayer(), GetParam().layer);
}

INSTANTIATE_TEST_SUITE_P(FaceSpa, FaceSpaLeaving,
                         ::testing::Values(Leaving{"home", "MainMenu"}, Leaving{"next", "GamePlaySceneHairStyle"}),
                         [](const auto& info) { return std::string(info.param.button); });

}  // namespace
