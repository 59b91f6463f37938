#include "game/stations/facespa/face_spa.h"

#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "game/app/services.h"

namespace velvet {

namespace {
// Short enough for the log sink's tag string to stay off the heap: the soap writes its
// markers on every finger move.
constexpr const char* kTag = "FaceSpa";

// The face the tools meet, and the unseen meter the massage counts down on, share a picture.
constexpr const char* kFaceImage = "dummyN.png";

constexpr int kDefaultGirl = 3;

// A pimple fades by this much at each contact until its last.
constexpr int kPimpleFade = 2;
// Where the glove goes once the massage is done, and how long it waits and flies.
const cove::Vec2 kHandAway{-504.03f, -304.95f};
constexpr float kHandAwayFlight = 0.3f;

const cove::Vec2 kMeterPlace{-300, 0};
constexpr float kFaceScale = 0.9f;
constexpr int kFaceZ = 5;

}  // namespace

// The treatments in their order. A tool waits at its place ("soap") and is carried as its
// in-hand twin ("soap1"); a contact is a move that meets the face (the pimples: a pimple).
// Each step's finishing contact is its `contacts`.
const std::vector<ToolStep<GamePlaySceneFaceSpa>>& GamePlaySceneFaceSpa::stepRows() {
    using S = GamePlaySceneFaceSpa;
    static const std::vector<ToolStep<S>> rows = {
        // Each pimple goes on its own `contacts`th contact; the step ends when all three have.
        {.name = "pimple",
         .nodes = {.button = "pimple"},
         .look = {.hint = "pimple"},
         .count = {.contacts = 119, .sound = &sounds::kRubbing, .burst = "star"},
         .home = {.rest = {479, 185}, .flight = 0.4f, .wait = 0.2f},
         .taken = [](S& s) { s.setup_.layoutTimeline()->play("hand", true); },
         .rub = [](S& s, cove::Vec2 p) { s.rubPimples(p); },
         .released = [](S& s) { s.sparkle(-1); }},
        // Lathers the face ("girlSoap" up); its moves write the log's marker lines.
        {.name = "soap",
         .nodes = {.button = "soap", .inHand = "soap1", .emitter = "shampoPart"},
         .look = {.hint = "soap", .heldFrame = 130},
         .count = {.contacts = 251, .sound = &sounds::kSoap, .burst = "n2"},
         .home = {.rest = {222.91f, 191.26f}},
         .fades = {{&S::girlSoapLayer, +1, 255}},
         .moving = [](S& s, cove::Vec2 p) { s.soapMoving(p); },
         .touched = [](S& s) { s.soapTouched(); },
         .contact = [](S&) { COVE_LOG(kTag, "errorCheck9"); }},
        // Rinses the foam off ("girlSoap" down, "girlDrop" up); the spray runs on when let go.
        {.name = "shower",
         .nodes = {.button = "shower", .inHand = "shower1", .emitter = "shower1/showerParticles"},
         .look = {.hint = "shower", .heldFrame = 210},
         .count = {.contacts = 236, .sound = &sounds::kShower, .burst = "n1"},
         .home = {.rest = {83.1f, 204.09f}},
         .fades = {{&S::girlSoapLayer, -1, 0}, {&S::girlDropLayer, +1, 255}},
         .emitterStopsOnRelease = false},
        // Dries the drops ("girlDrop" down).
        {.name = "towel",
         .nodes = {.button = "towel", .inHand = "towel1"},
         .look = {.hint = "towel", .heldFrame = 210},
         .count = {.contacts = 236, .sound = &sounds::kRubbing, .burst = "p5"},
         .home = {.rest = {363.4f, 183}},
         .fades = {{&S::girlDropLayer, -1, 0}}},
        // One tap: the glove takes the cream and then waits for the massage.
        {.name = "cream",
         .nodes = {.button = "careem"},
         .look = {.hint = "careem"},
         .tapped = [](S& s) { s.takeCream(); }},
        // Rubs the cream in (an unseen meter counts down); the sparkles stay on, the glove leaves.
        {.name = "massage",
         .nodes = {.button = "hand", .emitter = "careemStars"},
         .look = {.hint = "handBlink", .heldFrame = 840},
         .count = {.contacts = 236, .sound = &sounds::kRubbing, .pace = 40, .burst = "p5"},
         .home = {.rest = {540.66f, 216.36f}},
         .trail = TrailOnMove::Kept,
         .emitterStopsOnFinish = false,
         .contact = [](S& s) { stepOpacity(s.massageMeter, -1); },
         .ownFinish = [](S& s) { s.massaged(); }},
    };
    return rows;
}

bool GamePlaySceneFaceSpa::init() {
    if (!cove::Layer::init()) return false;
    // The choice the girl was made with, kept for the later stations.
    settings().setInt("SelectBucket", settings().getInt("selecChar", kDefaultGirl));
    setup_.build(
        *this,
        {.layout = "Level1.csb",
         .layoutZ = 1,
         .layoutOnEntry = true,
         .entered = joinPieces(
             {{SetupPiece::button("home.png", "home", {45, 830}), SetupPiece::button("next.png", "next", {45, 745}),
               SetupPiece::soundButton({45, 650}), idleTrail(),
               SetupPiece::emitter("star", "particles/shineStar.plist", {280, 38}),
               SetupPiece::emitter("n1", "particles/expN1.plist"), SetupPiece::emitter("n2", "particles/expN2.plist")},
              layoutBursts()}),
         .entry = {{.after = 1}, {.after = 1, .then = [this] { steps_.open(kPimple); }}}});
    cove::Node* layoutRoot = setup_.layoutRoot();

    backgroundNode = layoutChild(layoutRoot, "bg");
    backgroundTimeline = cove::loadTimeline("level1Back.csb");
    if (backgroundNode) {
        backgroundNode->runAction(backgroundTimeline);
        backgroundTimeline->play("ani1", true);
    }

    const char* pimpleNames[] = {"pimp1", "pimp2", "pimp3"};
    const char* sparkleNames[] = {"Part1", "Part2", "Part3"};
    for (int k = 0; k < 3; ++k) {
        pimples[k] = layoutChild(layoutRoot, pimpleNames[k]);
        setNodeOpacity(pimples[k], 255);
        pimpleSparkles[k] = layoutEmitter(layoutRoot, sparkleNames[k]);
        stopEmitter(pimpleSparkles[k]);
    }

    cove::Node* hairBone = boneChain(setup_.girlNode(), {"centerBone", "faceBone", "hairBone"});
    if (!hairBone) COVE_WARN(kTag, "%s has no centerBone/faceBone/hairBone", setup_.girl().child.c_str());
    girlDropLayer = boneChain(hairBone, {"girlDrop"});
    girlSoapLayer = boneChain(hairBone, {"girlSoap"});
    setNodeOpacity(girlDropLayer, 0);
    setNodeOpacity(girlSoapLayer, 0);

    cove::Node* dummy = layoutChild(layoutRoot, "dummy");
    setNodeOpacity(dummy, 255);
    auto face = [this](cove::Vec2 at, std::uint8_t opacity) {
        cove::Sprite* s = cove::Sprite::create(kFaceImage);
        s->setScale(kFaceScale);
        s->setPosition(at);
        s->setOpacity(opacity);
        addChild(s, kFaceZ);
        return s;
    };
    faceTarget = face(dummy->position(), 0);
    massageMeter = face(kMeterPlace, 255);

    steps_.bind(*this, setup_, stepRows(), faceTarget);
    return true;
}

bool GamePlaySceneFaceSpa::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    if (leftByButtons(*this, *this, setup_, p, RoadStop::mainMenu, RoadStop::hairSalon)) return false;
    steps_.began(p);
    return true;
}

cove::Node* GamePlaySceneFaceSpa::nextUseful() const {
    for (int k = 0; k < steps_.size(); ++k)
        if (steps_.dragging(k)) return nullptr;
    for (int k = 0; k < steps_.size(); ++k)
        if (steps_.stageOn(k)) return steps_[k].button;
    return massageMeter && massageMeter->opacity() == 0 ? setup_.nextButton() : nullptr;
}

void GamePlaySceneFaceSpa::soapMoving(cove::Vec2 p) {
    cove::Emitter* foam = steps_[kSoap].emitter;
    COVE_LOG(kTag, "errorCheck1");
    COVE_LOG(kTag, "errorCheck2");
    COVE_LOG(kTag, "errorCheck3");
    if (foam) foam->setPosition(p);
    COVE_LOG(kTag, "errorCheck4");
    foaming_ = foam && foam->isEmitting();
}

void GamePlaySceneFaceSpa::soapTouched() {
    COVE_LOG(kTag, "errorCheck5");
    COVE_LOG(kTag, "errorCheck6");
    if (steps_.contacts(kSoap) % steps_[kSoap].row->count.pace == 0) COVE_LOG(kTag, "errorCheck7");
    if (!foaming_) COVE_LOG(kTag, "errorCheck8");
}

void GamePlaySceneFaceSpa::sparkle(int k) {
    for (int other = 0; other < 3; ++other)
        if (other != k) stopEmitter(pimpleSparkles[other]);
}

void GamePlaySceneFaceSpa::takeCream() {
    playEffect(sounds::kSelection, false);
    steps_.close(kCream);
    using namespace cove::act;
    steps_[kCream].button->runAction(
        sequence({wait(0.2f), call([this] { setup_.layoutTimeline()->play("hand2", false); }), wait(3), call([this] {
                      startEmitter(setup_.emitter("p4"));
                      steps_.open(kMassage);
                  })}));
}

void GamePlaySceneFaceSpa::rubPimples(cove::Vec2 p) {
    cove::Node* tweezers = steps_[kPimple].inHand;
    const StepCount& count = steps_[kPimple].row->count;
    if (tweezers) tweezers->setPosition(p);
    for (int k = 0; k < 3; ++k) {
        cove::Node* pimple = pimples[k];
        if (!toolsMeet(tweezers, pimple)) continue;
        setup_.layoutTimeline()->gotoFrameAndPause(0);
        countContact(*this, count.sound, count.pace, steps_[kPimple].contacts);
        if (!(pimpleSparkles[k] && pimpleSparkles[k]->isEmitting())) {
            startEmitter(pimpleSparkles[k]);
            sparkle(k);
        }
        // A removed pimple goes through this again on every contact: it silences the rubbing.
        if (++pimpleContacts[k] >= count.contacts) {
            stopAllEffect();
            stopEmitter(pimpleSparkles[k]);
            pimple->setOpacity(0);
            steps_[kPimple].contacts = 0;
            pimpleRemoved[k] = true;
        } else {
            pimple->setOpacity(static_cast<std::uint8_t>(pimple->opacity() - kPimpleFade));
        }
    }
    if (!(pimpleRemoved[0] && pimpleRemoved[1] && pimpleRemoved[2])) return;

    playEffect(sounds::kCompletion, false);
    startEmitter(setup_.emitter(count.burst));
    steps_.close(kPimple);
    using namespace cove::act;
    const StepHome& home = steps_[kPimple].row->home;
    flyBack(tweezers, home.rest, home.flight, {wait(0.5f), wait(1.5f), call([this] { steps_.open(kSoap); })});
}

void GamePlaySceneFaceSpa::massaged() {
    steps_.finish(kMassage);
    massageMeter->setOpacity(0);
    using namespace cove::act;
    if (cove::Node* glove = steps_[kMassage].inHand)
        glove->runAction(sequence({wait(kHandAwayFlight), moveTo(kHandAwayFlight, kHandAway), call([this] {
                                       playEffect(sounds::kCompletion, false);
                                       startEmitter(setup_.emitter("p3"));
                                   }),
                                   call([this] { scaleUpDown(setup_.nextButton(), 0.3f, 1.1f, 1); })}));
}

}  // namespace velvet
