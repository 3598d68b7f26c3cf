// Fenmo.lv2 driven as an LV2 host drives it, through JUCE's LV2 hosting: the plug-in's own
// Bypass and the host's bypass (the lv2:enabled port) both give back the dry signal, delayed by
// the reported latency; a host that automates the latency settings anyway gets the VST3's
// latency and no click; each listed preset gives the VST3 preset's parameter values.

#include "fenmo-render/ParameterVocabulary.h"
#include "host/Lv2TestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

#if JUCE_PLUGINHOST_LV2

namespace
{
using namespace tamp::testing;

constexpr double rate = 48000.0;
constexpr int block = 512;

void prepareWithSidechain (juce::AudioPluginInstance& plugin)
{
    EXPECT_TRUE (tamp::testing::prepareWithSidechain (plugin, rate, block));
}

void setText (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    auto* parameter = pluginParameter (plugin, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
}

/** Feeds host blocks of a stereo signal (silence past its end) with the sidechain silent, each
    followed by 10 ms of message loop, so the plug-in's latency timer runs as in real time. */
struct BlockFeeder
{
    explicit BlockFeeder (juce::AudioPluginInstance& p)
        : plugin (p), buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block)
    {
    }

    /** Runs one block of left/right from sample start and appends the left output to out. */
    void run (const std::vector<float>& left, const std::vector<float>& right, int start, std::vector<float>& out)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto n = static_cast<size_t> (start + i);
            buffer.setSample (0, i, n < left.size() ? left[n] : 0.0f);
            buffer.setSample (1, i, n < right.size() ? right[n] : 0.0f);
        }
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        tamp::host::pumpMessages (10);
    }

    void runSilence (int blocks)
    {
        std::vector<float> unused;
        for (int b = 0; b < blocks; ++b)
            run ({}, {}, 0, unused);
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** The largest difference between the output and the input delayed by latency samples. */
double largestDifferenceFromDry (const std::vector<float>& output, const std::vector<float>& input, int latency)
{
    double largest = 0.0;
    for (size_t n = 0; n + static_cast<size_t> (latency) < output.size() && n < input.size(); ++n)
        largest =
            std::max (largest, static_cast<double> (std::abs (output[n + static_cast<size_t> (latency)] - input[n])));
    return largest;
}

TEST (Lv2Hosting, PluginBypassAndHostBypassBothGiveBackTheDrySignal)
{
    struct Case
    {
        const char* what;
        bool pluginBypass, hostBypass;
    };
    const Case cases[] = {
        { "the plug-in's Bypass", true, false },
        { "the host's bypass (lv2:enabled)", false, true },
        { "both", true, true },
        { "neither", false, false },
    };
    constexpr int length = 40 * block;
    const auto left = sine (220.0, 0.5, rate, length);
    const auto right = noise (0.25, length, 7u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lv2 = loadBuiltLv2 (rate, block);
        ASSERT_NE (lv2, nullptr);
        prepareWithSidechain (*lv2);
        ASSERT_NE (lv2->getBypassParameter(), nullptr) << "the host's switch for lv2:enabled";
        setText (*lv2, "Threshold", "-40");
        setText (*lv2, "Colour", "80");
        setText (*lv2, "Lookahead", "5");
        setText (*lv2, "Bypass", c.pluginBypass ? "On" : "Off");
        lv2->getBypassParameter()->setValueNotifyingHost (c.hostBypass ? 1.0f : 0.0f);

        BlockFeeder feeder (*lv2);
        feeder.runSilence (40);
        std::vector<float> out;
        for (int start = 0; start < length; start += block)
            feeder.run (left, right, start, out);
        const int latency = lv2->getLatencySamples();
        EXPECT_EQ (latency, 3 + 240) << "High Quality and 5 ms of lookahead at 48 kHz";

        const double largest = largestDifferenceFromDry (out, left, latency);
        if (c.pluginBypass || c.hostBypass)
            EXPECT_LE (largest, 1.0e-6) << "does not null against the dry signal";
        else
            EXPECT_GT (largest, 0.01) << "the settings change nothing";

        // The project stores the plug-in's Bypass; the host's switch is the host's own.
        juce::MemoryBlock saved;
        lv2->getStateInformation (saved);
        const auto state = pluginStateInLv2State (saved.toString());
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (storedParameterValue (*state, "bypass"), c.pluginBypass ? 1.0 : 0.0);

        auto reopened = loadBuiltLv2 (rate, block);
        ASSERT_NE (reopened, nullptr);
        prepareWithSidechain (*reopened);
        reopened->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        BlockFeeder (*reopened).runSilence (2);
        EXPECT_EQ (pluginParameter (*reopened, "Bypass")->getValue() > 0.5f, c.pluginBypass);
    }
}

struct Stage
{
    const char* name;
    const char* text;
};

/** Runs a steady sine through the plug-in while stages of settings follow each other (one
    every 30 blocks, as automation would set them) and returns the output; latencies gets the
    reported latency at the end of each stage. */
std::vector<float> runStages (juce::AudioPluginInstance& plugin, const std::vector<Stage>& stages,
                              const std::vector<float>& signal, std::vector<int>& latencies)
{
    constexpr int blocksPerStage = 30;
    prepareWithSidechain (plugin);
    setText (plugin, "Ratio", "1");
    setText (plugin, "Colour", "0");
    setText (plugin, "Quality", "Performance");
    BlockFeeder feeder (plugin);
    feeder.runSilence (20);
    std::vector<float> out;
    int start = 0;
    for (const auto& stage : stages)
    {
        setText (plugin, stage.name, stage.text);
        for (int b = 0; b < blocksPerStage; ++b, start += block)
            feeder.run (signal, signal, start, out);
        latencies.push_back (plugin.getLatencySamples());
    }
    return out;
}

TEST (Lv2Hosting, AutomatingTheLatencySettingsAnywayMovesTheLatencyAsTheVst3DoesWithoutAClick)
{
    const std::vector<Stage> stages {
        { "Quality", "Performance" },
        { "Quality", "High Quality" },
        { "Lookahead", "5" },
        { "Quality", "High Quality 4x" },
    };
    constexpr double amplitude = 0.25, frequency = 1100.0;
    const auto signal = sine (frequency, amplitude, rate, static_cast<int> (stages.size()) * 30 * block);

    auto vst3 = loadBuiltVst3 (rate, block);
    auto lv2 = loadBuiltLv2 (rate, block);
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);
    std::vector<int> vst3Latencies, lv2Latencies;
    runStages (*vst3, stages, signal, vst3Latencies);
    const auto out = runStages (*lv2, stages, signal, lv2Latencies);
    EXPECT_EQ (lv2Latencies, vst3Latencies);
    EXPECT_EQ (lv2Latencies, (std::vector<int> { 0, 3, 243, 244 }));

    // A sine's second difference never exceeds amplitude × ω² (0.02 × amplitude here); the 1 ms
    // fades around a switch and the settling of the cleared filters inside them stay below a fifth
    // of the amplitude, while switching the delay at once steps by up to the amplitude itself
    // (the 240-sample jump is half a cycle of 1100 Hz).
    const double omega = twoPi * frequency / rate;
    double largestCurvature = 0.0;
    for (size_t n = 1; n + 1 < out.size(); ++n)
        largestCurvature =
            std::max (largestCurvature, std::abs (static_cast<double> (out[n + 1]) - 2.0 * out[n] + out[n - 1]));
    EXPECT_LE (largestCurvature, 0.2 * amplitude) << "a click";
    EXPECT_GT (largestCurvature, 0.9 * amplitude * omega * omega) << "no signal";

    double energy = 0.0;
    const size_t tail = 10 * block;
    for (size_t n = out.size() - tail; n < out.size(); ++n)
        energy += static_cast<double> (out[n]) * out[n];
    EXPECT_NEAR (std::sqrt (energy / static_cast<double> (tail)), amplitude / std::sqrt (2.0), 0.02 * amplitude)
        << "the signal has not come back";
}

TEST (Lv2Hosting, EachListedPresetGivesTheVst3PresetsValues)
{
    auto lv2 = loadBuiltLv2 (rate, block);
    ASSERT_NE (lv2, nullptr);
    prepareWithSidechain (*lv2);
    ASSERT_EQ (lv2->getNumPrograms(), 11);
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
    {
        const auto name = lv2->getProgramName (i);
        SCOPED_TRACE (name.toStdString());
        // Applied one after another, so each must set every parameter.
        lv2->setCurrentProgram (i);
        BlockFeeder (*lv2).runSilence (2);

        auto vst3 = loadBuiltVst3 (rate, block);
        ASSERT_NE (vst3, nullptr);
        if (name != "Default")
        {
            juce::MemoryBlock preset;
            ASSERT_TRUE (
                juce::File (FENMO_BUILT_PRESETS_DIR).getChildFile (name + ".vstpreset").loadFileAsData (preset));
            ASSERT_TRUE (tamp::host::loadPresetData (*vst3, preset));
        }
        for (const auto& entry : tamp::render::parameterEntries())
        {
            auto* expected = tamp::render::findHostedParameter (*vst3, entry);
            auto* actual = pluginParameter (*lv2, entry.hostName);
            ASSERT_TRUE (expected != nullptr && actual != nullptr) << entry.id;
            // The LV2 host knows the value in the parameter's units (or a choice's label); the
            // VST3 reads that text back through the plug-in's parser.
            const auto lv2Text = actual->getText (actual->getValue(), 256);
            EXPECT_NEAR (expected->getValueForText (lv2Text), expected->getValue(), 1.0e-4)
                << entry.id << ": LV2 " << lv2Text << ", VST3 " << expected->getText (expected->getValue(), 256);
        }
    }
}
} // namespace

#endif
