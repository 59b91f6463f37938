/*
 * Checks the mixer's channel bookkeeping and level arithmetic without a sound device. The table
 * tests assign effect ids to channels by hand, then ask who owns a channel or which one to use
 * next, a lambda standing in for the mixer's busy check. The level tests turn pan and gain into
 * integer levels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/mixer_channels.h"

namespace {

using cove::ChannelTable;

auto allBusy = [](int) { return true; };

TEST(audio_ChannelTable, TakenOverChannelNoLongerAnswersToTheOldId) {
    ChannelTable table(2);
    table.assign(1, 0);
    table.assign(2, 1);
    table.assign(3, 0);  // the mixer reused channel 0 for a later effect

    EXPECT_EQ(table.channelOf(1), -1);
    EXPECT_EQ(table.channelOf(2), 1);
    EXPECT_EQ(table.channelOf(3), 0);

    table.release(1);  // a late stop for the old effect
    EXPECT_EQ(table.channelOf(3), 0) << "a stale id must not free the newer effect's channel";

    table.release(3);
    EXPECT_EQ(table.channelOf(3), -1);
    table.release(99);
    EXPECT_EQ(table.channelOf(2), 1);

    table.clear();
    EXPECT_EQ(table.channelOf(2), -1);
}

TEST(audio_ChannelTable, ChoosesFirstIdleElseTakesOverTheOldest) {
    ChannelTable table(3);
    EXPECT_EQ(table.choose([](int ch) { return ch == 0; }), 1);

    table.assign(10, 2);
    table.assign(11, 0);
    table.assign(12, 1);
    EXPECT_EQ(table.choose(allBusy), 2) << "channel 2 was handed out first";
    table.assign(13, 2);
    // Handing channel 2 to id 13 made it the newest, so the oldest is now 0, and after that 1.
    EXPECT_EQ(table.choose(allBusy), 0);
    table.assign(14, 0);
    EXPECT_EQ(table.choose(allBusy), 1);

    // Ids move when re-assigned, and an id owns one channel at most.
    table.assign(14, 1);
    EXPECT_EQ(table.channelOf(14), 1);
    // Moving 14 onto channel 1 evicted 12, which held it.
    EXPECT_EQ(table.channelOf(12), -1);

    EXPECT_EQ(ChannelTable(0).choose(allBusy), -1);
}

TEST(audio_MixerLevels, PanKeepsTheNearSideFull) {
    struct Case {
        float pan;
        int left, right;
    };
    // A pan of -0.5 keeps the left at 255 and halves the right, 127.5 rounding to 128. Values
    // beyond 1 clamp, and NaN counts as centre.
    const Case cases[] = {{-1.0f, 255, 0}, {-0.5f, 255, 128}, {0.0f, 255, 255}, {0.5f, 128, 255},
                          {1.0f, 0, 255},  {-4.0f, 255, 0},   {4.0f, 0, 255},   {NAN, 255, 255}};
    for (const Case& c : cases) {
        const auto s = cove::stereoLevelsForPan(c.pan);
        EXPECT_EQ(s.left, c.left) << "pan " << c.pan;
        EXPECT_EQ(s.right, c.right) << "pan " << c.pan;
    }
}

TEST(audio_MixerLevels, GainMapsOntoTheMixerScale) {
    struct Case {
        float level;
        int mixer;
    };
    // Full gain is 128, so 0.5 gives 64. NaN gives silence here, unlike a NaN pan.
    const Case cases[] = {{0.0f, 0}, {0.5f, 64}, {1.0f, 128}, {-1.0f, 0}, {2.0f, 128}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(cove::mixerLevel(c.level), c.mixer) << "level " << c.level;
}

}  // namespace
