#include "plugin/TampProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
using namespace tamp::testing;

void set (TampProcessor& p, const char* paramId, float value)
{
    auto* param = p.valueTreeState.getParameter (paramId);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }
    bool hasPosition = true;
    PositionInfo info;
};

/** A stereo processor with its stereo key bus, prepared at 48 kHz. */
struct Processor : ::testing::Test
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    void SetUp() override { prepare(); }

    void prepare()
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    /** Runs one block: main = mainLevel sine on both channels, key = keyLevel sine. */
    void run (float mainLevel, float keyLevel, int numSamples = block)
    {
        buffer.setSize (4, numSamples, false, false, true);
        const auto tone = sine (1000.0, 1.0, rate, numSamples, phase);
        phase += twoPi * 1000.0 * numSamples / rate;
        for (int i = 0; i < numSamples; ++i)
        {
            const float s = tone[static_cast<size_t> (i)];
            buffer.setSample (0, i, s * mainLevel);
            buffer.setSample (1, i, s * mainLevel);
            buffer.setSample (2, i, s * keyLevel);
            buffer.setSample (3, i, s * keyLevel);
        }
        processor.processBlock (buffer, midi);
    }

    float takeGainReduction() { return processor.displayFeed.take().gainReductionDb; }

    TampProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
};

TEST_F (Processor, ExternalKeyDrivesTheGainOnlyWhenTheKeyBusDeliversChannels)
{
    set (processor, "extkey", 1.0f);
    for (int i = 0; i < 40; ++i)
        run (1.0f, 0.0f);
    EXPECT_TRUE (processor.sidechainConnected.load());
    EXPECT_LT (takeGainReduction(), 0.01f); // loud main, silent key: nothing to compress

    for (int i = 0; i < 40; ++i)
        run (0.01f, 1.0f);
    EXPECT_GT (takeGainReduction(), 6.0f); // quiet main, loud key

    // The host disables the key bus: the main input becomes the key again.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, block);
    for (int i = 0; i < 40; ++i)
    {
        buffer.setSize (2, block, false, false, true);
        const auto tone = sine (1000.0, 1.0, rate, block);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < block; ++s)
                buffer.setSample (c, s, tone[static_cast<size_t> (s)]);
        processor.processBlock (buffer, midi);
    }
    EXPECT_FALSE (processor.sidechainConnected.load());
    EXPECT_GT (takeGainReduction(), 6.0f);
}

TEST_F (Processor, MetersAreHeldUntilTakenThenRest)
{
    buffer.setSize (4, 64, false, true, true);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    processor.processBlock (buffer, midi);
    const auto first = processor.displayFeed.take();
    EXPECT_NEAR (first.inputPeakDb, 0.0f, 1e-4f);
    EXPECT_NEAR (first.inputPeakLeftDb, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ (first.inputPeakRightDb, -100.0f);
    EXPECT_EQ (first.blockCounter, 1);

    buffer.clear();
    processor.processBlock (buffer, midi);
    const auto second = processor.displayFeed.take();
    EXPECT_FLOAT_EQ (second.inputPeakDb, -100.0f);
    EXPECT_EQ (second.blockCounter, 2);
}

TEST_F (Processor, PlayingTransportLocksTheDuckClock)
{
    FakePlayHead head;
    head.info.setIsPlaying (true);
    head.info.setBpm (120.0);
    head.info.setPpqPosition (0.0);
    head.info.setPpqPositionOfLastBarStart (0.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 });
    processor.setPlayHead (&head);
    set (processor, "duck", 1.0f);
    run (0.1f, 0.0f);
    EXPECT_TRUE (processor.displayFeed.take().duckSynced);

    head.hasPosition = false; // a host that gives no position: the clock runs free
    run (0.1f, 0.0f);
    EXPECT_FALSE (processor.displayFeed.take().duckSynced);

    processor.setPlayHead (nullptr);
    run (0.1f, 0.0f);
    EXPECT_FALSE (processor.displayFeed.take().duckSynced);
}

/** Runs a second of noise through the processor, through processBlockBypassed (a host's own
    bypass) or processBlock, and checks that from its middle on the output is the input delayed
    by latency samples. */
void expectBypassedDelay (TampProcessor& processor, bool throughHostBypass, int latency)
{
    constexpr int block = Processor::block;
    const int total = 48000 / block * block; // whole blocks: the input has no samples past the end
    const auto input = noise (0.5, total, 99);
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += block)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, input[static_cast<size_t> (pos + i)]);
        if (throughHostBypass)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            output.push_back (buffer.getSample (0, i));
    }
    // After the settle time the bypassed signal is a pure delay.
    for (int n = 24000; n < total; ++n)
        ASSERT_NEAR (output[static_cast<size_t> (n)], input[static_cast<size_t> (n - latency)], 1e-6f) << n;
}

TEST_F (Processor, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    set (processor, "bypass", 1.0f);
    set (processor, "lookahead", 2.0f);
    processor.updateLatency (true);
    const int latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 3 + 96);
    expectBypassedDelay (processor, false, latency);

    takeGainReduction();
    for (int i = 0; i < 4; ++i)
        run (1.0f, 0.0f);
    EXPECT_FLOAT_EQ (takeGainReduction(), 0.0f); // the wet share is out: no reduction shown
}

// JUCE 7's LV2 client would write its host's bypass switch into a bypass parameter at every
// block; created for it, the processor names none and takes the host's bypass through
// processBlockBypassed, keeping its own "bypass" for the user.
TEST (ProcessorBypass, AnLv2InstanceTakesTheHostsBypassThroughTheBypassedBlock)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    TampProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    TampProcessor other;
    EXPECT_EQ (lv2.getBypassParameter(), nullptr);
    ASSERT_NE (other.getBypassParameter(), nullptr);
    EXPECT_EQ (other.getBypassParameter(), other.valueTreeState.getParameter ("bypass"));

    lv2.setRateAndBufferSizeDetails (Processor::rate, Processor::block);
    lv2.prepareToPlay (Processor::rate, Processor::block);
    ASSERT_EQ (lv2.getLatencySamples(), 3);
    expectBypassedDelay (lv2, true, 3);
    EXPECT_LT (lv2.valueTreeState.getRawParameterValue ("bypass")->load(), 0.5f) << "the host's switch is its own";
}

// A block whose parameters did not change keeps the engine's settings as they are; a new
// preparation, which hands the engine settings without the host's bypass, must not count as
// "no change".
TEST (ProcessorBypass, TheHostsBypassHoldsAcrossANewPreparation)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    TampProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    set (lv2, "threshold", -40.0f); // the unbypassed noise would be compressed well away from the input
    for (int round = 0; round < 2; ++round)
    {
        lv2.setRateAndBufferSizeDetails (Processor::rate, Processor::block);
        lv2.prepareToPlay (Processor::rate, Processor::block);
        expectBypassedDelay (lv2, true, 3);
    }
}

TEST_F (Processor, OddBlockSizesAndNonFiniteInputStayFiniteAndAllocateNothing)
{
    set (processor, "oversampling", 2.0f);
    set (processor, "lookahead", 5.0f);
    set (processor, "duck", 1.0f);
    processor.updateLatency (true);
    processor.prepareToPlay (rate, 8192);

    juce::AudioBuffer<float> big (4, 8192);
    const auto loud = noise (4.0, 8192, 7);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 8192; ++i)
            big.setSample (c, i, loud[static_cast<size_t> (i)]);
    big.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    big.setSample (1, 200, std::numeric_limits<float>::infinity());
    big.setSample (2, 300, -std::numeric_limits<float>::infinity());

    size_t allocations = 0;
    for (int size : { 0, 1, 7, 8192, 31, 33, 1 })
    {
        juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 4, size);
        ScopedAllocationCount count;
        processor.processBlock (view, midi);
        allocations += count.count();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (view.getSample (c, i))) << size << " " << c << " " << i;
    }
    EXPECT_EQ (allocations, 0u);
}

} // namespace
