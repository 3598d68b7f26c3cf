// The rules fenmo-render writes audio files by: the quantiser shared by every integer format, how
// rates read in messages, and the container a long WAV becomes.

#include "fenmo-render/AudioIo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tamp::render;

TEST (AudioFileRulesTest, QuantiserRoundsToTheNearestStepAndClips)
{
    struct Case
    {
        float sample;
        int bits;
        juce::int64 steps; // expected value at the depth, before left-justifying
    };
    const double step24 = std::ldexp (1.0, -23);
    const Case cases[] = {
        { 0.5f, 24, 1 << 22 },
        { 0.5f, 16, 1 << 14 },
        { static_cast<float> (1.4 * step24), 24, 1 },
        { static_cast<float> (1.6 * step24), 24, 2 },
        { static_cast<float> (-1.6 * step24), 24, -2 },
        { 1.0f, 24, (1 << 23) - 1 }, // full scale clips to the largest step
        { 2.0f, 16, 32767 },
        { -1.0f, 16, -32768 },
        { -3.0f, 24, -(1 << 23) },
        { 0.25f, 32, juce::int64 (1) << 29 },
        { 1.0f, 32, 2147483647 },
        { std::nanf (""), 24, 0 },
    };
    for (const auto& c : cases)
    {
        const auto expected = static_cast<int> (static_cast<juce::uint32> (c.steps) << (32 - c.bits));
        EXPECT_EQ (quantiseSample (c.sample, c.bits), expected) << c.sample << " at " << c.bits << " bits";
    }
}

TEST (AudioFileRulesTest, RatesReadAsPlainNumbers)
{
    EXPECT_EQ (formatHz (2130706432.0), "2130706432 Hz");
    EXPECT_EQ (formatHz (44100.0), "44100 Hz");
    EXPECT_EQ (formatHz (22050.5), "22050.5 Hz");
}

// A WAV that would pass 4 GB is written as RF64, and says so.
TEST (AudioFileRulesTest, ALongWavIsWrittenAndNamedAsRf64)
{
    const auto folder = juce::File::createTempFile ("rf64");
    ASSERT_TRUE (folder.createDirectory());
    struct Case
    {
        juce::int64 expectedSamples;
        const char* container;
    };
    for (const auto& c : { Case { 48000, "WAV" }, Case { juce::int64 (600000000), "RF64" } })
    {
        if (juce::String (c.container) == "RF64" && audioBackendName() == "JUCE")
            continue; // JUCE's writer decides on RF64 itself when it finishes
        const auto target = folder.getChildFile (juce::String (c.container) + ".wav");
        std::unique_ptr<AudioFileWriter> writer;
        ASSERT_TRUE (
            createAudioWriter (target, "wav", 48000.0, 2, SampleDepth::float32, c.expectedSamples, writer).wasOk());
        EXPECT_EQ (writer->formatName, c.container);
        const float silence[16] = {};
        const float* channels[2] = { silence, silence };
        EXPECT_TRUE (writer->write (channels, 16));
        EXPECT_TRUE (writer->close());
        juce::MemoryBlock data;
        ASSERT_TRUE (target.loadFileAsData (data));
        const auto magic = juce::String::createStringFromData (data.getData(), 4);
        EXPECT_EQ (magic, juce::String (c.container) == "RF64" ? "RF64" : "RIFF");
    }
    folder.deleteRecursively();
}
} // namespace
