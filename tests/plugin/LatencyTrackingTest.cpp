/*
 * Checks how updateLatency turns the lookahead and oversampling parameters into the latency
 * reported to the host. The tests call it directly, so each call stands for one run of the timer
 * and no message loop is needed. With false, a changed lookahead has to stay still for several
 * runs before it counts; with true it is applied at once. Oversampling changes do not wait.
 */
#include "plugin/TampProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Takes the value in the parameter's own unit, such as 10 for 10 ms, because setValueNotifyingHost
// itself expects the normalised form.
void set (TampProcessor& p, const char* paramId, float value)
{
    auto* param = p.valueTreeState.getParameter (paramId);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct LatencyTracking : ::testing::Test
{
    void SetUp() override
    {
        // Comes before prepareToPlay because the default choice would add 3 samples at 48 kHz. The
        // tests then start from a latency of 0.
        set (processor, "oversampling", 0.0f);
        processor.prepareToPlay (48000.0, 256);
        processor.updateLatency (false);
    }
    TampProcessor processor;
};

TEST_F (LatencyTracking, LookaheadWaitsForSixQuietRunsAndRestartsOnAnotherChange)
{
    ASSERT_EQ (processor.getLatencySamples(), 0);
    set (processor, "lookahead", 10.0f);
    for (int run = 0; run < 6; ++run) // the noticing run and the five after it
    {
        processor.updateLatency (false);
        EXPECT_EQ (processor.getLatencySamples(), 0) << run;
        EXPECT_FLOAT_EQ (processor.getPublishedLookaheadMs(), 0.0f) << run;
    }
    // The seventh run applies it: 10 ms x 48 samples per millisecond = 480.
    processor.updateLatency (false);
    EXPECT_EQ (processor.getLatencySamples(), 480);
    EXPECT_FLOAT_EQ (processor.getPublishedLookaheadMs(), 10.0f);

    set (processor, "lookahead", 5.0f);
    processor.updateLatency (false);
    processor.updateLatency (false);
    set (processor, "lookahead", 20.0f); // moved again while waiting: the count starts over
    // If the two runs spent on 5 ms still counted, 960 would show up inside this loop. The 240
    // samples of the abandoned 5 ms are not reported at any point.
    for (int run = 0; run < 6; ++run)
    {
        processor.updateLatency (false);
        EXPECT_EQ (processor.getLatencySamples(), 480) << run;
    }
    processor.updateLatency (false);
    EXPECT_EQ (processor.getLatencySamples(), 960);
}

TEST_F (LatencyTracking, OversamplingAppliesAtTheNextRunWithTheOversamplerLatency)
{
    struct Case
    {
        float choice;
        int factor, latency;
    };
    // Choice 3 acts like choice 2. The last row returns to 0, so the added latency also has to go
    // away again.
    const Case cases[] = { { 1, 2, 3 }, { 2, 4, 4 }, { 3, 4, 4 }, { 0, 1, 0 } };
    for (const auto& c : cases)
    {
        set (processor, "oversampling", c.choice);
        processor.updateLatency (false);
        EXPECT_EQ (processor.getPublishedOversamplingFactor(), c.factor) << c.choice;
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.choice;
    }
}

TEST_F (LatencyTracking, HighRatesUseTheShorterHalfBandStage)
{
    set (processor, "oversampling", 1.0f);
    processor.prepareToPlay (96000.0, 256);
    processor.updateLatency (true);
    // 2x costs 2 samples here against 3 at 48 kHz, and 4x below costs 3 against 4.
    EXPECT_EQ (processor.getLatencySamples(), 2);
    set (processor, "oversampling", 2.0f);
    processor.updateLatency (false);
    EXPECT_EQ (processor.getLatencySamples(), 3);
}

TEST_F (LatencyTracking, ForcedRunAndFullLookahead)
{
    set (processor, "lookahead", 20.0f);
    processor.updateLatency (true);
    EXPECT_EQ (processor.getLatencySamples(), 960);
    EXPECT_FLOAT_EQ (processor.getPublishedLookaheadMs(), 20.0f);
}

TEST_F (LatencyTracking, BypassNeverChangesTheLatency)
{
    set (processor, "lookahead", 5.0f);
    processor.updateLatency (true);
    const int before = processor.getLatencySamples();
    set (processor, "bypass", 1.0f);
    // Eight runs are one more than a lookahead change needs, so a delayed effect of bypass would
    // show.
    for (int run = 0; run < 8; ++run)
        processor.updateLatency (false);
    EXPECT_EQ (processor.getLatencySamples(), before);
}
TEST_F (LatencyTracking, AnUnusableSampleRateIsReplacedAlikeForEngineAndTimer)
{
    // The engine runs at 44100 Hz for such a rate, so 10 ms of lookahead are 441 samples, at
    // prepare and in every timer run after it.
    set (processor, "lookahead", 10.0f);
    for (double rate : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        processor.prepareToPlay (rate, 256);
        // Read before the forced run too, so that this run cannot hide a wrong result of
        // prepareToPlay.
        EXPECT_EQ (processor.getLatencySamples(), 441) << rate;
        processor.updateLatency (true);
        EXPECT_EQ (processor.getLatencySamples(), 441) << rate;
    }
}
} // namespace
