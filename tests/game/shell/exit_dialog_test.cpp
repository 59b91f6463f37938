#include "engine/platform/process_exit.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/placeholder.h"
#include "game_fixture.h"

namespace {

struct ShellExitDialog : gametest::GameFixture {
    velvet::exitMenu* dialog = nullptr;
    void open(bool bothButtons = false) {
        gametest::addShellLayouts(*this, false, bothButtons);
        h.settings().setInt("useCase", 0);  // keep the overlay out of these timings
        h.start(velvet::StationPlaceholder::createScene("face spa"));
        dialog = h.layer<velvet::StationPlaceholder>()->exitDialog;
        ASSERT_NE(dialog, nullptr);
    }
    // The default is true, so a test that expects a shut gate passes only if false was really
    // written.
    bool gate() { return h.settings().getBool("touchState", true); }
    bool visible() { return h.settings().getBool("exitVisible", false); }
    // Posts just the key-up event, then runs one frame so that it is handled before the test looks
    // at the result.
    void release(cove::KeyCode k) {
        h.runtime().postKey(k, false);
        h.frames(1);
    }
};

TEST_F(ShellExitDialog, BackOpensAtOnceAndBackAgainReopensTheGateAfterOneAndAHalfSeconds) {
    open();
    EXPECT_TRUE(gate()) << "the dialog's build opens the gate";
    release(cove::KeyCode::Back);
    EXPECT_TRUE(dialog->isOpen) << "no wait for the touch lock";
    EXPECT_FALSE(gate());
    EXPECT_TRUE(visible());
    EXPECT_TRUE(dialog->dimmer->isVisible());
    EXPECT_EQ(plays("exitMenu.csb", "exitIn"), 1);

    release(cove::KeyCode::Backspace);
    EXPECT_FALSE(dialog->isOpen);
    EXPECT_FALSE(visible()) << "the back key clears the flag at once";
    EXPECT_FALSE(dialog->dimmer->isVisible());
    EXPECT_EQ(plays("exitMenu.csb", "exitOut"), 1);
    h.seconds(1.4);
    EXPECT_FALSE(gate()) << "not before 1.5 s";
    // 1.4 + 0.15 = 1.55 s after the close, just past the 1.5 s delay.
    h.seconds(0.15);
    EXPECT_TRUE(gate());
}

// Whether the last close is by the "no" button (else by the back key).
struct ShellExitDialogReopen : ShellExitDialog, ::testing::WithParamInterface<bool> {};

TEST_P(ShellExitDialogReopen, ReopenedWithinTheDelayTheGateStaysShutAndOpensAfterTheLastClose) {
    open();
    h.seconds(1.1);  // past the touch lock
    release(cove::KeyCode::Back);
    release(cove::KeyCode::Back);
    h.seconds(1.0);
    release(cove::KeyCode::Back);  // open again while the first close's reopen is pending
    h.seconds(1.0);                // that reopen would have come by now
    EXPECT_FALSE(gate());
    h.tap(gametest::kHome);
    h.seconds(0.6);
    ASSERT_STREQ(h.runtime().runningScene()->children().front()->typeName(), "StationPlaceholder")
        << "the station ignored the tap";

    if (GetParam())
        h.tap(gametest::kNo);
    else
        release(cove::KeyCode::Back);
    EXPECT_FALSE(dialog->isOpen);
    h.seconds(1.4);
    EXPECT_FALSE(gate()) << "not before 1.5 s after the last close";
    h.seconds(0.15);
    EXPECT_TRUE(gate());
}

INSTANTIATE_TEST_SUITE_P(ShellExitDialog, ShellExitDialogReopen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "closedByNo" : "closedByBackKey"; });

// What the scene below asks of the gate while the dialog is up (its timers, a photo ending) waits
// for the dialog's own reopening; a closing it asks for meanwhile outlives that reopening.
TEST_F(ShellExitDialog, TheScenesGateRequestsWhileTheDialogIsUpTakeEffectWithItsReopening) {
    struct Case {
        const char* name;
        bool shutBefore;        // the scene had shut the gate before the back key (a photo under way)
        const char* meanwhile;  // what the scene asks while the dialog is up: o = open, c = close
        bool openAfter;         // the gate once the dialog's reopening has come
    };
    const Case cases[] = {
        {"nothing asked", false, "", true},
        {"a timer opens it", true, "o", true},
        {"a photo starts", false, "c", false},
        {"a photo starts and ends", false, "co", true},
        {"a photo under way all along", true, "", false},
        {"opened then shut again", true, "oc", false},
    };
    open();
    auto* station = h.layer<velvet::StationPlaceholder>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.seconds(2);  // any earlier reopening is over
        station->enableSceneTouch();
        if (c.shutBefore) station->disableSceneTouch();
        release(cove::KeyCode::Back);
        ASSERT_TRUE(dialog->isOpen);
        for (const char* m = c.meanwhile; *m; ++m) {
            h.seconds(0.5);
            if (*m == 'o')
                station->enableSceneTouch();
            else
                station->disableSceneTouch();
            EXPECT_FALSE(gate()) << "nothing of the scene below may open the gate under the dialog";
            EXPECT_FALSE(station->isSceneTouchEnable());
        }
        release(cove::KeyCode::Back);
        h.seconds(1.4);
        EXPECT_FALSE(gate()) << "not before the dialog's reopening";
        h.seconds(0.15);
        EXPECT_EQ(gate(), c.openAfter);
    }
}

TEST_F(ShellExitDialog, NoKeepsTheVisibleFlagForATenthOfASecond) {
    open();
    h.seconds(1.1);  // past the touch lock
    release(cove::KeyCode::Back);
    // Unlike the back key, which clears exitVisible at once, this button closes the dialog first
    // and clears the flag 0.1 s later.
    h.tap(gametest::kNo);
    EXPECT_FALSE(dialog->isOpen);
    EXPECT_TRUE(visible());
    h.seconds(0.1);
    EXPECT_FALSE(visible());
    EXPECT_TRUE(h.process().statuses().empty());
}

TEST_F(ShellExitDialog, ATouchInBothNoAndYesClosesThenQuitsWithStatusZero) {
    open(true);
    h.seconds(1.1);
    release(cove::KeyCode::Back);
    h.down(gametest::kYes);
    EXPECT_EQ(plays("exitMenu.csb", "exitOut"), 1) << "the no steps ran first";
    // The harness records the status instead of ending the test process. The whole list is
    // compared, so a second quit would fail too.
    EXPECT_EQ(h.process().statuses(), std::vector<int>{0});
    EXPECT_FALSE(visible());
    EXPECT_TRUE(h.runtime().hasEnded());
}

TEST_F(ShellExitDialog, OtherKeysDoNothingAndTheDialogNeverClaimsATouch) {
    open();
    release(cove::KeyCode::Menu);
    release(cove::KeyCode::Enter);
    EXPECT_FALSE(dialog->isOpen);
    h.seconds(1.1);
    // A touch away from the buttons reaches the station underneath: its home button works.
    h.tap(gametest::kHome);
    h.seconds(0.6);
    EXPECT_STREQ(h.runtime().runningScene()->children().front()->typeName(), "MainMenu");
}

TEST_F(ShellExitDialog, AfterASwitchOnlyTheNewScenesDialogAnswers) {
    open();
    velvet::exitMenu* old = dialog;
    // The weak reference must be taken while the dialog is alive; the switch destroys it, and the
    // raw pointer may not be used after that.
    cove::Weak<velvet::exitMenu> oldWeak(old);
    h.tap(gametest::kHome);  // removes every listener, then switches
    h.seconds(0.6);
    EXPECT_TRUE(oldWeak.expired());
    release(cove::KeyCode::Back);
    EXPECT_TRUE(visible());
    EXPECT_EQ(plays("exitMenu.csb", "exitIn"), 1) << "exactly one dialog opened";
}

}  // namespace
