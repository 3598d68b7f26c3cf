// Fenmo.lv2 as Linux hosts load it through lilv: the system's lv2info lists the bundle, and the
// plug-in loaded through JUCE's LV2 hosting shows the VST3's parameters and renders what the
// VST3 renders (within 1e-9), with the sidechain arriving on the second pair of inputs.

#include "host/HostLoader.h"
#include "host/Lv2InfoPorts.h"
#include "host/Lv2TestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#if JUCE_PLUGINHOST_LV2

namespace
{
using namespace tamp::host;

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int block)
{
    juce::String error;
    auto plugin = loadLv2Plugin (builtLv2Bundle().getParentDirectory(), builtLv2Uri(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int block)
{
    juce::String error;
    auto plugin = loadPlugin (builtPluginBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

TEST (Lv2Bundle, Lv2InfoListsItWithLatencyStateAndSixAudioPorts)
{
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray {
        "env", "LV2_PATH=" + builtLv2Bundle().getParentDirectory().getFullPathName(), "lv2info", builtLv2Uri() }));
    const auto out = lv2info.readAllProcessOutput();
    EXPECT_EQ (lv2info.getExitCode(), 0u) << out;

    // The plug-in's own fields come before the first port.
    juce::StringArray lines;
    lines.addLines (out);
    auto field = [&lines] (const juce::String& name)
    {
        for (const auto& line : lines)
        {
            if (tamp::testing::isLv2InfoPortHeading (line))
                break;
            if (line.trim().startsWith (name))
                return line.fromFirstOccurrenceOf (name, false, false).trim();
        }
        return juce::String();
    };
    EXPECT_EQ (field ("Name:"), "Fenmo");
    EXPECT_EQ (field ("Author:"), "Corvane");
    EXPECT_TRUE (out.contains ("http://lv2plug.in/ns/ext/state#interface")) << out;

    const auto counts = tamp::testing::countLv2Ports (tamp::testing::parseLv2InfoPorts (out));
    EXPECT_EQ (counts.audioIn, 4) << "main input and sidechain, stereo each\n" << out;
    EXPECT_EQ (counts.audioOut, 2) << out;
    EXPECT_EQ (counts.latency, 1) << out;

    // The port groups as a host sees them (lilv, through JUCE's LV2 hosting): the second pair of
    // inputs is the group named "Sidechain", optional (JUCE's hosting leaves it off until the
    // host enables it) and stereo.
    auto plugin = loadLv2 (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_TRUE (tamp::testing::prepareWithSidechain (*plugin, 48000.0, 512));
    EXPECT_EQ (plugin->getBus (true, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (true, 1)->getNumberOfChannels(), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getNumberOfChannels(), 2);
}

/** Whatever order lv2info gives a port's classes and lines, each port is read as a whole. */
TEST (Lv2Bundle, PortListingIsReadWhateverTheOrderOfClassesAndPorts)
{
    const juce::String listing =
        "https://example.com/p\n\n\tName:  P\n"
        "\tPort 1:\n"
        "\t\tType:        http://lv2plug.in/ns/lv2core#InputPort\n"
        "\t\t             http://lv2plug.in/ns/lv2core#AudioPort\n"
        "\t\tGroup:       https://example.com/p:sidechain\n"
        "  Port 0:\n"
        "    Type: http://lv2plug.in/ns/lv2core#AudioPort http://lv2plug.in/ns/lv2core#InputPort\n"
        "\tPort 2:\n"
        "\t\tSymbol: out\n"
        "\t\tType:   http://lv2plug.in/ns/lv2core#OutputPort\n"
        "\t\t       http://lv2plug.in/ns/lv2core#AudioPort\n"
        "\tPort 3:\n"
        "\t\tDesignation: http://lv2plug.in/ns/lv2core#latency\n"
        "\t\tType:        http://lv2plug.in/ns/lv2core#OutputPort\n"
        "\t\t             http://lv2plug.in/ns/lv2core#ControlPort\n"
        "\tPort 4:\n"
        "\t\tType:        http://lv2plug.in/ns/lv2core#ControlPort\n"
        "\t\t             http://lv2plug.in/ns/lv2core#InputPort\n";
    const auto ports = tamp::testing::parseLv2InfoPorts (listing);
    ASSERT_EQ (ports.size(), 5u);
    EXPECT_EQ (ports[0].index, 1);
    EXPECT_TRUE (ports[0].has ("https://example.com/p:sidechain"));
    EXPECT_EQ (ports[1].index, 0);

    const auto counts = tamp::testing::countLv2Ports (ports);
    EXPECT_EQ (counts.audioIn, 2);
    EXPECT_EQ (counts.audioOut, 1);
    EXPECT_EQ (counts.latency, 1);
}

TEST (Lv2Bundle, SameParameterNamesAsTheVst3)
{
    auto vst3 = loadVst3 (48000.0, 512);
    auto lv2 = loadLv2 (48000.0, 512);
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);

    int matched = 0;
    for (auto* p : vst3->getParameters())
    {
        auto* q = findParameter (*lv2, p->getName (256));
        EXPECT_NE (q, nullptr) << p->getName (256);
        matched += q != nullptr;
    }
    EXPECT_EQ (matched, 24);
}

struct RenderCase
{
    const char* what;
    // Host name -> text: a number in the parameter's own units, or one of a stepped parameter's
    // labels, which is what an LV2 host offers (LV2 carries no text parsers).
    std::vector<std::pair<const char*, const char*>> settings;
    bool keyed;
};

/** Renders a stereo signal (and a kick-like key on the sidechain inputs) through the plug-in in
    host blocks of 512 and returns the left output. */
std::vector<float> render (juce::AudioPluginInstance& plugin, const RenderCase& c, int& latency)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, length = 94 * block;
    // Set once prepared: JUCE's LV2 hosting makes a new instance in prepareToPlay and gives it
    // the control ports' values of the old one, which take a value only with a block.
    EXPECT_TRUE (tamp::testing::prepareWithSidechain (plugin, rate, block));
    for (const auto& [name, text] : c.settings)
        EXPECT_TRUE (setParameterText (plugin, name, text)) << name;

    const auto left = tamp::testing::sine (220.0, 0.5, rate, length);
    const auto right = tamp::testing::noise (0.25, length, 7u);
    std::vector<float> key (static_cast<size_t> (length), 0.0f);
    for (int beat = 0; beat < length; beat += 12000)
        for (int i = 0; i < 2400 && beat + i < length; ++i)
            key[static_cast<size_t> (beat + i)] =
                static_cast<float> (0.9 * std::exp (-i / 400.0) * std::sin (i * 0.02));

    juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     block);
    EXPECT_GE (plugin.getTotalNumInputChannels(), 4);
    juce::MidiBuffer midi;
    // An LV2 host sends parameter values with the first block, not before prepareToPlay as a
    // VST3 host does, and the plug-in applies a new quality on its own timer (in the LV2 case on
    // a message thread of its own), so a second of silence, paced to let that timer run, lets
    // both settle (quality, threshold glide, mode fade).
    for (int start = 0; start < 94 * block; start += block)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        if (start < 30 * block)
            pumpMessages (10);
    }
    const int latencyBefore = plugin.getLatencySamples();
    std::vector<float> out;
    for (int start = 0; start < length; start += block)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto n = static_cast<size_t> (start + i);
            buffer.setSample (0, i, left[n]);
            buffer.setSample (1, i, right[n]);
            buffer.setSample (2, i, key[n]);
            buffer.setSample (3, i, key[n]);
        }
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    // Both formats report a latency change from the audio thread, so it is read after the audio;
    // it must not have changed while the signal ran.
    latency = settleLatency (plugin);
    EXPECT_EQ (latency, latencyBefore);
    plugin.releaseResources();
    return out;
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, static_cast<double> (std::abs (a[i] - b[i])));
    return largest;
}

TEST (Lv2Bundle, RendersLikeTheVst3)
{
    const std::vector<RenderCase> cases {
        { "defaults", {}, false },
        { "FET on the external key",
          { { "Mode", "FET" }, { "Threshold", "-36" }, { "Ratio", "10" }, { "External Sidechain", "On" } },
          true },
        { "OPTO at 4x with colour and mix",
          { { "Mode", "OPTO" },
            { "Quality", "High Quality 4x" },
            { "Colour", "80" },
            { "Mix", "70" },
            { "Attack", "0.5" } },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto vst3 = loadVst3 (48000.0, 512);
        auto lv2 = loadLv2 (48000.0, 512);
        ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);

        int vst3Latency = 0, lv2Latency = 0;
        const auto expected = render (*vst3, c, vst3Latency);
        const auto actual = render (*lv2, c, lv2Latency);
        EXPECT_EQ (lv2Latency, vst3Latency);
        ASSERT_EQ (actual.size(), expected.size());

        const double largest = largestDifference (actual, expected);
        const double level = tamp::testing::peak (expected);
        // Bit for bit at the defaults; with settings, the traces of their later arrival in the
        // LV2 instance's silent pre-roll stay far below any audible or 24-bit level.
        EXPECT_LE (largest, 1.0e-9) << "largest difference " << tamp::testing::toDb (largest) << " dB";
        EXPECT_GT (level, 0.01) << "the render is silent";
    }
}

/** The external key must change the render: the sidechain inputs reach the key. */
TEST (Lv2Bundle, TheSidechainInputsReachTheKey)
{
    const RenderCase keyed { "keyed", { { "Threshold", "-40" }, { "External Sidechain", "On" } }, true };
    const RenderCase unkeyed { "unkeyed", { { "Threshold", "-40" } }, false };
    int latency = 0;
    auto a = loadLv2 (48000.0, 512);
    auto b = loadLv2 (48000.0, 512);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    EXPECT_NE (render (*a, keyed, latency), render (*b, unkeyed, latency));
}

/** The state an LV2 host stores (through the plug-in's state interface) brings the settings back
    in a new instance. */
TEST (Lv2Bundle, StoredStateBringsBackTheSettings)
{
    const RenderCase changed { "changed",
                               { { "Mode", "VARI-MU" }, { "Threshold", "-30" }, { "Colour", "80" }, { "Mix", "60" } },
                               false };
    const RenderCase asStored { "as stored", {}, false };
    int latency = 0;
    auto original = loadLv2 (48000.0, 512);
    auto restored = loadLv2 (48000.0, 512);
    auto fresh = loadLv2 (48000.0, 512);
    ASSERT_TRUE (original != nullptr && restored != nullptr && fresh != nullptr);

    const auto expected = render (*original, changed, latency);
    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_LE (largestDifference (render (*restored, asStored, latency), expected), 1.0e-9);
    EXPECT_GT (largestDifference (render (*fresh, asStored, latency), expected), 0.01) << "the settings change nothing";
}
} // namespace

#endif
