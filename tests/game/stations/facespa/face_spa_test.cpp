/*
 * Drives the face spa scene with simulated touches and checks what it does to its flags, node
 * opacities, sounds and animations. The fixture hands in made-up layouts, starts the scene and
 * keeps a pointer to its layer, which the tests then read and sometimes write. Most tests wait for
 * the first step to open by itself; those about a later step then switch to it by setting stage
 * flags directly. One test plays every step in order without that shortcut, so it also covers the
 * hand-over from step to step. Times, contact counts and sound counts are checked just before and
 * just after the point where something should change.
 */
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
using namespace facespatest;

const std::string kRubbing = "sounds/rubbing.mp3";
const std::string kCompletion = "sounds/completion.mp3";

// The spa pointer is borrowed from the running scene: it is null until enter() and must not be
// followed once a scene switch has finished.
struct FaceSpa : gametest::GameFixture {
    StationImages images;
    GamePlaySceneFaceSpa* spa = nullptr;

    // The layouts have to be in place before enter(), because the scene looks its files up when it
    // is created.
    void SetUp() override {
        gametest::addShellLayouts(*this);
        for (auto& [name, text] : stationLayouts()) layout(name, text);
    }
    // A failed ASSERT leaves just the function it stands in, which must return void, so this
    // helper stores the layer in a field instead of returning it.
    void enter() {
        h.start(GamePlaySceneFaceSpa::createScene());
        spa = h.layer<GamePlaySceneFaceSpa>();
        ASSERT_NE(spa, nullptr);
    }
    /// Enters and waits for the pimple step to open.
    void enterAndOpen() {
        enter();
        // The step opens two seconds after entry; the extra 0.1 s keeps the check clear of the
        // exact frame.
        h.seconds(2.1);
        ASSERT_TRUE(spa->pimpleStageOn);
    }
    // Counts since the last clearCalls(), so callers either clear the record first or compare with
    // a count taken earlier.
    int stopAlls() {
        int n = 0;
        for (auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectStopAll;
        return n;
    }
    /// The one step open now: "none" or "several" otherwise.
    std::string openStep() const {
        std::vector<std::string> open;
        // The flags are copied at the moment of the call, so each call reports the station as it
        // is now.
        const std::pair<bool, const char*> steps[] = {{spa->pimpleStageOn, "pimple"}, {spa->soapStageOn, "soap"},
                                                      {spa->showerStageOn, "shower"}, {spa->towelStageOn, "towel"},
                                                      {spa->creamStageOn, "cream"},   {spa->massageStageOn, "massage"}};
        for (auto [on, name] : steps)
            if (on) open.push_back(name);
        // Because two open flags give "several", a test that expects one name also proves the
        // other five steps closed.
        return open.empty() ? "none" : open.size() > 1 ? "several" : open.front();
    }
    // Keeps the playing order and drops the girl's own file, whose breathing and looks run on
    // their own clock and would mix into the list.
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
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // made of letters, digits or underscores.
    const char* name;
    /// Opens the step and leaves the face as the step before it does.
    void (*prepare)(GamePlaySceneFaceSpa&);
    // The finger goes down at tool to pick it up, then moves at target; each move there counts as
    // one contact.
    cove::Vec2 tool, target;
    // Counted from 1: the test rubs one contact fewer, checks that nothing has ended, then makes
    // this one by itself.
    int finishingContact;
    const char* sound;
    // Contacts per sound: 20 gives a sound on the 20th, 40th and so on.
    int pace;
    bool endsStep;  // the 119th contact removes one pimple; the others end their whole step
    // Reads the state that flips on the finishing contact: a removed pimple, or a tool that is no
    // longer held.
    bool (*done)(const GamePlaySceneFaceSpa&);
};

// Meant for use after enterAndOpen(), when the pimple step is the one open. It clears that flag
// alone, so any other open step would stay open beside the chosen one. It writes flags and nothing
// else: no hint animation plays and no layer changes.
void openOnly(GamePlaySceneFaceSpa& s, bool GamePlaySceneFaceSpa::*stage) {
    s.pimpleStageOn = false;
    s.*stage = true;
}

// Pimples lose two units of opacity per contact: 255 is down to 19 after 118, and the 119th
// removes the pimple. The foam gains one per contact, stands at 250 after 250, and the 251st
// completes it.
const Treatment kTreatments[] = {
    {"pimple", [](GamePlaySceneFaceSpa&) {}, kPimpleTool, kPimples[0], 119, "sounds/rubbing.mp3", 20, false,
     [](const GamePlaySceneFaceSpa& s) { return s.pimpleRemoved[0]; }},
    {"soap", [](GamePlaySceneFaceSpa& s) { openOnly(s, &GamePlaySceneFaceSpa::soapStageOn); }, kSoap, kFace, 251,
     "sounds/soap.mp3", 20, true, [](const GamePlaySceneFaceSpa& s) { return !s.soapDragging; }},
    {"shower",
     [](GamePlaySceneFaceSpa& s) {
         openOnly(s, &GamePlaySceneFaceSpa::showerStageOn);
         // The foam is at 0 on entry. The soap step would have left it full, and that is the state
         // the shower has to start from.
         s.girlSoapLayer->setOpacity(255);
     },
     kShower, kFace, 236, "sounds/shower.mp3", 20, true,
     [](const GamePlaySceneFaceSpa& s) { return !s.showerDragging; }},
    {"towel",
     [](GamePlaySceneFaceSpa& s) {
         openOnly(s, &GamePlaySceneFaceSpa::towelStageOn);
         // The drops also start at 0, so the towel would have nothing to wipe without this.
         s.girlDropLayer->setOpacity(255);
     },
     kTowel, kFace, 236, "sounds/rubbing.mp3", 20, true,
     [](const GamePlaySceneFaceSpa& s) { return !s.towelDragging; }},
    {"massage", [](GamePlaySceneFaceSpa& s) { openOnly(s, &GamePlaySceneFaceSpa::massageStageOn); }, kHand, kFace, 236,
     "sounds/rubbing.mp3", 40, true, [](const GamePlaySceneFaceSpa& s) { return !s.massageDragging; }},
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
    // Stops one short, so that the single move further down is the finishing contact.
    rub(t.target, t.finishingContact - 1);
    EXPECT_FALSE(t.done(*spa)) << "one contact short";
    // Whole-number division gives the sounds due so far: 118 / 20 = 5 for a pimple, 250 / 20 = 12
    // for the soap, 235 / 40 = 5 for the massage.
    EXPECT_EQ(effects(t.sound), (t.finishingContact - 1) / t.pace);
    // Taken right before the last contact, so the checks after it see what that one contact added.
    int stops = stopAlls(), completions = effects(kCompletion);

    h.move(t.target);
    EXPECT_TRUE(t.done(*spa));
    EXPECT_GT(stopAlls(), stops) << "the tool's sound is cut";
    // Removing one pimple plays no completion sound, since other pimples remain; the other four
    // treatments add exactly one.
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
    // This point lies on the first and third pimples at once, so one move makes two contacts and
    // each of the two drops from 255 to 253.
    h.move(kPimples1And3);
    EXPECT_EQ(spa->pimples[0]->opacity(), 253);
    EXPECT_EQ(spa->pimples[1]->opacity(), 255);
    EXPECT_EQ(spa->pimples[2]->opacity(), 253);
    EXPECT_EQ(spa->contactCount, 2);

    // With the contact from the move above, the first pimple reaches its 119. The third is out of
    // reach at this point and stays at 253.
    rub(kPimples[0], 118);
    ASSERT_TRUE(spa->pimpleRemoved[0]);
    EXPECT_EQ(spa->pimples[0]->opacity(), 0);
    EXPECT_FALSE(spa->pimpleSparkles[0]->isEmitting());
    // Drops the sounds made so far, so the counts below belong to the next thirty moves.
    h.audio().clearCalls();

    // Sixty contacts, and each move's contact with the removed pimple resets the count.
    rub(kPimples1And3, 30);
    EXPECT_EQ(effects(kRubbing), 0);
    // One stop per move, from the touch on the pimple that is already gone.
    EXPECT_EQ(stopAlls(), 30);
    // In each move the removed pimple sets the count to 0 and the third raises it to 1. It
    // therefore stays far from 20, which is why no rubbing sound was heard.
    EXPECT_EQ(spa->contactCount, 1);
    // Thirty moves at two units each: 253 falls to 193.
    EXPECT_EQ(spa->pimples[2]->opacity(), 253 - 60);
    EXPECT_FALSE(spa->pimpleSparkles[0]->isEmitting());
    EXPECT_TRUE(spa->pimpleSparkles[2]->isEmitting());
}

// ---- release and pick up again

TEST_F(FaceSpa, ReleasingHalfwayKeepsTheFoamAndPickingUpAgainContinues) {
    enterAndOpen();
    openOnly(*spa, &GamePlaySceneFaceSpa::soapStageOn);
    h.down(kSoap);
    expectAt(spa->soapInHand, kSoap);  // the pick-up itself does not move it
    EXPECT_TRUE(spa->soapInHand->isVisible());
    EXPECT_FALSE(spa->soapTool->isVisible());
    // The pick-up jumps the layout to a still frame, which also ends the hint animation's hold on
    // the scene.
    EXPECT_EQ(spa->layoutTimeline->currentFrame(), 130);

    rub(kFace, 115);
    // These moves carry the soap along but add neither foam nor contacts, so both stay at 115.
    rub(kOffFace, 5);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115) << "off the face only the position changes";
    EXPECT_EQ(spa->contactCount, 115);
    expectAt(spa->soapInHand, kOffFace);

    h.up();
    // Long enough for the soap to fly home and for the resting soap to replace the one in the
    // hand.
    h.seconds(0.4);
    expectAt(spa->soapInHand, kSoap);
    EXPECT_FALSE(spa->soapInHand->isVisible());
    EXPECT_TRUE(spa->soapTool->isVisible());
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115);
    EXPECT_EQ(spa->contactCount, 115);
    EXPECT_EQ(openStep(), "soap");
    // The step was opened by its flag, which plays nothing, so this one hint comes from the soap
    // being taken and let go.
    EXPECT_EQ(plays("Level1.csb", "soap"), 1);

    // Picked up again before it is back, it stays in the hand.
    h.down(kSoap);
    rub(kFace, 50);
    h.up();
    // Short of the flight's end: the soap is still on its way home when the finger takes it again.
    h.seconds(0.1);
    h.down(kSoap);
    // Waits past the moment the interrupted flight would have ended. Had it not been dropped, it
    // would now hide the soap in the hand.
    h.seconds(0.4);
    EXPECT_TRUE(spa->soapInHand->isVisible());
    EXPECT_FALSE(spa->soapTool->isVisible());
    // 115 + 50 + 85 = 250, one contact short of the end.
    rub(kFace, 85);
    EXPECT_TRUE(spa->soapDragging);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 250);
    h.move(kFace);
    EXPECT_FALSE(spa->soapDragging);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 255);
    // A running count gives 12 sounds. Starting again at each pick-up would give 5 + 2 + 4 = 11.
    EXPECT_EQ(effects("sounds/soap.mp3"), 250 / 20) << "the count ran on across the release";
}

TEST_F(FaceSpa, TheCreamJarStartsItsSequenceOnceAndOpensTheMassageAfterThreePointTwoSeconds) {
    enterAndOpen();
    openOnly(*spa, &GamePlaySceneFaceSpa::creamStageOn);
    // The sequence is timed from the first tap, taken as one harness step after the current time.
    double tapped = h.now() + vctest::Harness::kStep;
    h.tap(kJar);
    // The first tap closes the cream step at once, so this one finds no open step and must not
    // start a second sequence.
    h.tap(kJar);
    EXPECT_EQ(openStep(), "none");
    until(tapped + 0.25);
    EXPECT_EQ(plays("Level1.csb", "hand2"), 1);
    // Together with the check at 3.3 s this brackets the opening at 3.2 s.
    until(tapped + 3.1);
    EXPECT_FALSE(spa->massageStageOn);
    EXPECT_FALSE(spa->layoutBursts[2]->isEmitting());
    until(tapped + 3.3);
    EXPECT_EQ(openStep(), "massage");
    EXPECT_TRUE(spa->layoutBursts[2]->isEmitting()) << "p4";
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().name, "handBlink");
    EXPECT_TRUE(played.back().loop);
    h.tap(kJar);
    // Longer than the 3.2 s sequence, so a second run started by the late tap would show up in the
    // count.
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
    // Has to happen before enter(), as the scene picks the girl while it is being set up.
    if (g.stored) h.settings().setInt("selecChar", *g.stored);
    enter();
    ASSERT_NE(spa->girlNode, nullptr);
    EXPECT_EQ(spa->girlNode->name(), g.child);
    EXPECT_EQ(spa->girlTimeline->file(), std::string(g.child) + ".csb");
    // The fallback of -1 matches no row, so a bucket that was not written fails here.
    EXPECT_EQ(h.settings().getInt("SelectBucket", -1), g.bucket);
    // Goes through all five girls, so a second one left visible is caught as well.
    for (int n = 1; n <= 5; ++n) {
        std::string name = "char" + std::to_string(n);
        EXPECT_EQ(spa->layoutRoot->child(name)->isVisible(), name == g.child) << name << " stays as the layout has it";
    }
    EXPECT_EQ(plays(std::string(g.child) + ".csb", "Breathing"), 1);
    ASSERT_NE(spa->girlSoapLayer, nullptr);
    ASSERT_NE(spa->girlDropLayer, nullptr);
    // Four levels up from the layer must be the chosen girl. This shows that the layer was looked
    // up inside her and not in one of the four hidden girls.
    EXPECT_EQ(spa->girlSoapLayer->parent()->parent()->parent()->parent(), spa->girlNode);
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
    EXPECT_FALSE(spa->pimpleDragging) << "nothing can be picked up before the first step opens";
    EXPECT_EQ(openStep(), "none");
    EXPECT_EQ(plays("char5.csb", "lens"), 0);
    until(2.1);
    EXPECT_EQ(openStep(), "pimple");
    EXPECT_EQ(plays("Level1.csb", "pimple"), 1);
    // Each look is checked 0.1 s before and after it is due, at 2, 8 and 14 s. The first pair
    // spells out its type so the bare braces after it can take the same one.
    for (auto [at, times] : {std::pair{2.1, 1}, {7.9, 1}, {8.1, 2}, {13.9, 2}, {14.1, 3}}) {
        until(at);
        EXPECT_EQ(plays("char5.csb", "lens"), times) << "at " << at << " s";
        EXPECT_TRUE(spa->girlTimeline->isPlaying()) << "she breathes on through her looks, at " << at << " s";
    }
    // One start in over 14 s: the looks play over the breathing and do not restart it.
    EXPECT_EQ(plays("char5.csb", "Breathing"), 1);
}

// ---- the whole station

TEST_F(FaceSpa, PlayedThroughFromEntryToTheNextButton) {
    enter();
    h.seconds(2.1);
    EXPECT_EQ(openStep(), "pimple");
    h.down(kPimpleTool);
    // Each pimple gets its full 119 contacts within one held touch; the step closes with the last
    // one.
    for (cove::Vec2 pimple : kPimples) rub(pimple, 119);
    EXPECT_EQ(openStep(), "none");
    EXPECT_TRUE(spa->starBurst->isEmitting());
    h.up();
    h.seconds(2.0);
    EXPECT_EQ(openStep(), "none") << "the soap opens 2.4 s after the last pimple";
    // Brings the wait to 2.5 s, just past the opening of the soap.
    h.seconds(0.5);

    struct Rubbed {
        const char* step;
        cove::Vec2 tool;
        // The still frame the layout jumps to when this tool is picked up.
        int frame;
        int contacts;
        // Null for the towel, whose burst is an element of the layoutBursts array, which a pointer
        // to member cannot name.
        cove::Emitter* GamePlaySceneFaceSpa::*burst;
    };
    // The order matters: each row relies on the one before it to open its step.
    const Rubbed steps[] = {{"soap", kSoap, 130, 251, &GamePlaySceneFaceSpa::burstN2},
                            {"shower", kShower, 210, 236, &GamePlaySceneFaceSpa::burstN1},
                            {"towel", kTowel, 210, 236, nullptr}};
    for (const Rubbed& r : steps) {
        EXPECT_EQ(openStep(), r.step);
        h.down(r.tool);
        EXPECT_EQ(spa->layoutTimeline->currentFrame(), r.frame) << r.step;
        rub(kFace, r.contacts);
        EXPECT_EQ(openStep(), "none") << r.step;
        EXPECT_TRUE(r.burst ? (spa->*r.burst)->isEmitting() : spa->layoutBursts[3]->isEmitting()) << r.step;
        h.up();
        // Gives the tool time to go home and the next step time to open before the loop checks it.
        h.seconds(2.1);
    }
    // The shower has washed off the foam and the towel has wiped off the drops, so both layers are
    // back where they were on entry.
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 0);
    EXPECT_EQ(spa->girlDropLayer->opacity(), 0);

    EXPECT_EQ(openStep(), "cream");
    h.tap(kJar);
    h.seconds(3.3);
    EXPECT_EQ(openStep(), "massage");
    h.down(kHand);
    EXPECT_EQ(spa->layoutTimeline->currentFrame(), 840);
    rub(kFace, 236);
    h.up();
    // Covers the hand's trip to its resting place, which brings the second completion sound
    // expected below.
    h.seconds(0.7);
    EXPECT_EQ(openStep(), "none");
    expectAt(spa->massageHand, {-504.03f, -304.95f});
    EXPECT_TRUE(spa->layoutBursts[1]->isEmitting()) << "p3";
    EXPECT_TRUE(spa->creamSparkles->isEmitting()) << "the cream keeps sparkling";
    EXPECT_EQ(spa->nextButton->runningActionCount(), 1u) << "the next button pulses";

    // Each animation appears once, because every tool here is used to the end and no step is
    // opened through its flag.
    EXPECT_EQ(stationAnimations(),
              (std::vector<std::string>{"pimple", "hand", "soap", "shower", "towel", "careem", "hand2", "handBlink"}));
    std::vector<std::string> milestones;
    for (auto& c : h.audio().calls()) {
        if (c.kind != cove::AudioEventKind::EffectPlay) continue;
        // rfind with position 0 is a prefix test, so any voice line counts, whichever file was
        // picked.
        if (c.file.rfind("sounds/dressUp/speaking/", 0) == 0) milestones.push_back("voice");
        if (c.file == kCompletion) milestones.push_back("completion");
        if (c.file == "sounds/towel.mp3") milestones.push_back("towel");
    }
    // The cream has no entry, as its tap adds none of these three sounds.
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
    // Four frames are enough for the cover to go and for the ad to be shown after it was loaded.
    h.frames(4);
    EXPECT_EQ(spa->adCover, nullptr);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"loadAd:2", "showAd:2"}));

    for (cove::Node* held : {spa->soapInHand, spa->showerInHand, spa->towelInHand})
        EXPECT_FALSE(held->isVisible()) << held->name() << " waits hidden until its tool is picked up";

    ASSERT_NE(spa->exitDialog, nullptr);
    EXPECT_EQ(spa->exitDialog->parent(), spa);
    EXPECT_EQ(spa->exitDialog->localZOrder(), 30);
    EXPECT_EQ(spa->exitDialog->globalZOrder(), 10.0f);

    h.tapNode("sound");
    // The fallback is true, so the check passes only if the button really stored false.
    EXPECT_FALSE(h.settings().getBool("soundState", true));

    // With the dialog open the gate is shut and the station takes no touch.
    h.key(cove::KeyCode::Back);
    EXPECT_TRUE(h.settings().getBool("exitVisible", false));
    // Past the time the pimple step is due, so a refused tap cannot be put down to coming too
    // early.
    h.seconds(2.1);
    h.tap(kPimpleTool);
    h.tapNode("home");
    h.seconds(0.6);
    EXPECT_FALSE(spa->pimpleDragging);
    EXPECT_EQ(sceneLayer(), "GamePlaySceneFaceSpa");
}

// ---- the exit dialog over a held tool, and leaving while a step winds down

TEST_F(FaceSpa, TheBackKeyOverAHeldToolSendsItHomeAndFreezesTheStepUntilNo) {
    enterAndOpen();
    openOnly(*spa, &GamePlaySceneFaceSpa::soapStageOn);
    h.down(kSoap);
    rub(kFace, 115);
    // 115 contacts have made five sounds; the number must not grow while the dialog is open.
    int soapSounds = effects("sounds/soap.mp3");
    h.key(cove::KeyCode::Back);
    ASSERT_TRUE(spa->exitDialog->isOpen);
    EXPECT_FALSE(spa->soapDragging) << "the held touch was cancelled";

    rub(kFace, 60);  // the same finger goes on rubbing behind the dialog
    h.up();
    h.seconds(0.4);
    // None of the sixty moves behind the dialog reached the face.
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 115);
    EXPECT_EQ(spa->contactCount, 115);
    EXPECT_EQ(effects("sounds/soap.mp3"), soapSounds);
    EXPECT_TRUE(spa->soapTool->isVisible()) << "the soap is back at its place";
    EXPECT_FALSE(spa->soapInHand->isVisible());
    EXPECT_EQ(openStep(), "soap");

    h.tap(gametest::kNo);
    h.seconds(1.5);
    h.down(kSoap);
    // 115 from before the dialog and 135 now make 250.
    rub(kFace, 135);
    EXPECT_EQ(spa->girlSoapLayer->opacity(), 250);
    h.move(kFace);
    EXPECT_FALSE(spa->soapDragging) << "the step ends on its 251st contact, counted across the dialog";
    EXPECT_EQ(effects(kCompletion), 1);
}

struct LeavingLate {
    const char* button;
    double after;  // seconds after the soap's last contact
};

void PrintTo(const LeavingLate& l, std::ostream* os) { *os << l.button << " " << l.after << " s after"; }

struct FaceSpaLeavingLate : FaceSpa, ::testing::WithParamInterface<LeavingLate> {};

// The soap's wind-down normally brings the towel sound, a voice line and the shower hint. Leaving
// during it must drop all three, so the wait runs beyond the time they would have come.
TEST_P(FaceSpaLeavingLate, NothingOfTheStationPlaysAfterTheSwitchStarts) {
    enterAndOpen();
    openOnly(*spa, &GamePlaySceneFaceSpa::soapStageOn);
    h.down(kSoap);
    rub(kFace, 251);
    ASSERT_FALSE(spa->soapDragging);
    h.up();
    until(h.now() + GetParam().after);
    int hints = plays("Level1.csb", "shower");
    // A weak pointer does not keep the scene alive and tells whether it has been destroyed, which
    // the raw spa pointer cannot.
    cove::Weak<GamePlaySceneFaceSpa> station(spa);
    h.audio().clearCalls();
    h.tapNode(GetParam().button);
    h.seconds(2.5);  // past the fade and past the end of the soap's wind-down
    EXPECT_TRUE(station.expired());
    // Hides the fixture's list of animations inside this test; plays() below still reads the
    // fixture's own.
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
