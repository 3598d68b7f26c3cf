// The plug-in as a DAW sees it: the built Fenmo.vst3 loaded through JUCE's VST3 hosting.

#include "host/HostLoader.h"

#include <gtest/gtest.h>

namespace
{
using namespace tamp::host;

// GoogleTest builds a new fixture for each test, so each starts with a freshly loaded plug-in and
// no parameter changes carry over.
struct HostedFenmo : ::testing::Test
{
    void SetUp() override
    {
        juce::String error;
        plugin = loadPlugin (builtPluginBundle(), 48000.0, 512, error, &description);
        // A fatal failure in SetUp skips the test body, so the tests use plugin without checking
        // it again.
        ASSERT_NE (plugin, nullptr) << error;
    }

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostedFenmo, IdentityAsTheFactoryReportsIt)
{
    EXPECT_EQ (description.name, "Fenmo");
    EXPECT_EQ (description.manufacturerName, "Corvane");
    // Compared as exact text, so it has to change together with the plug-in's version.
    EXPECT_EQ (description.version, "1.0.3");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "Fenmo");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_F (HostedFenmo, ParametersWithTheirTextsStepsAndAutomation)
{
    const auto& params = plugin->getParameters();
    // Stops the test before the loop can index past the end. The count, the table's rows and the
    // loop bound must agree.
    ASSERT_EQ (params.size(), 24);
    struct Expected
    {
        const char* name;
        const char* defaultText;
        bool automatable;
        int steps; // 0: continuous
    };
    // Rows follow the plug-in's parameter order, since they are matched by index. A null text or a
    // step count of 0 means that property is not checked. Lookahead and Quality, the two settings
    // here that change the latency, are the ones not automatable.
    const Expected expected[] = {
        { "Mode", "BUS", true, 8 },
        { "Threshold", "-18.0 dB", true, 0 },
        { "Ratio", "4.0:1", true, 0 },
        { "Attack", "10.0 ms", true, 0 },
        { "Release", "120 ms", true, 0 },
        { "Knee", "6.0 dB", true, 0 },
        { "Makeup", "+0.0 dB", true, 0 },
        { "Mix", "100%", true, 0 },
        { "Colour", "50%", true, 0 },
        { "Sidechain HPF", "Off", true, 0 },
        { "Hold", "Off", true, 0 },
        { "Range", "Off", true, 0 },
        { "Lookahead", "Off", false, 0 },
        { "Auto Makeup", nullptr, true, 2 },
        { "Auto Release", nullptr, true, 2 },
        { "RMS Detector", nullptr, true, 2 },
        { "External Sidechain", nullptr, true, 2 },
        { "Quality", "High Quality", false, 4 },
        { "Bypass", nullptr, true, 2 },
        { "Duck", nullptr, true, 2 },
        { "Duck Rate", "1/4", true, 8 },
        { "Duck Depth", "100%", true, 0 },
        { "Duck Length", "50%", true, 0 },
        { "Duck Shape", "SMOOTH", true, 8 },
    };
    for (int i = 0; i < 24; ++i)
    {
        auto* p = params[i];
        const auto& e = expected[i];
        EXPECT_EQ (p->getName (64), e.name) << i;
        if (e.defaultText != nullptr)
            EXPECT_EQ (p->getText (p->getDefaultValue(), 64), e.defaultText) << e.name;
        EXPECT_EQ (p->isAutomatable(), e.automatable) << e.name;
        if (e.steps > 0)
            EXPECT_EQ (p->getNumSteps(), e.steps) << e.name;
    }

    // Text entry goes through the plug-in's own parsers.
    auto* attack = findParameter (*plugin, "Attack");
    attack->setValueNotifyingHost (attack->getValueForText ("500us"));
    // Below 1 ms the text switches to microseconds. The micro sign is given as its two UTF-8
    // bytes, and CharPointer_UTF8 is needed because a plain char literal is taken as ASCII.
    EXPECT_EQ (attack->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 ("500 \xc2\xb5s")));
    auto* mode = findParameter (*plugin, "Mode");
    // Lower case on purpose: the parser has to find the choice shown as "OPTO".
    mode->setValueNotifyingHost (mode->getValueForText ("opto"));
    EXPECT_EQ (mode->getCurrentValueAsText(), "OPTO");
}

/** Runs the message loop until the host sees `expected` samples of latency, for at most 10 s: the
    value reaches the host through the plug-in's timer and the host's restart handling, which a
    busy machine runs late. */
int waitForLatency (juce::AudioPluginInstance& plugin, int expected)
{
    // Returns at once if the value is already there; otherwise pumps up to 1000 times, 10 ms each.
    // The caller gets the actual latency, so a timeout shows the wrong number in its failure
    // message.
    for (int waited = 0; plugin.getLatencySamples() != expected && waited < 10000; waited += 10)
        pumpMessages (10);
    return plugin.getLatencySamples();
}

TEST_F (HostedFenmo, BypassIsTheHostSwitchAndKeepsTheLatency)
{
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (waitForLatency (*plugin, 3), 3); // "High Quality" at 48 kHz

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    bypass->setValueNotifyingHost (1.0f);
    // A fixed wait, because waitForLatency would return immediately on the 3 already reported and
    // miss a change that bypass caused later.
    pumpMessages (100);
    EXPECT_EQ (plugin->getLatencySamples(), 3);

    // Bypass is still on, so this also shows that the latency follows the setting while bypassed.
    // 10 ms at 48 kHz is 480 samples, on top of the 3 from Quality, giving 483.
    setParameterText (*plugin, "Lookahead", "10");
    // The latency timer waits for the value to settle, then tells the host.
    EXPECT_EQ (waitForLatency (*plugin, 3 + 480), 3 + 480);
    plugin->releaseResources();
}

TEST_F (HostedFenmo, AcceptsExactlyItsLayouts)
{
    using Set = juce::AudioChannelSet;
    // The key is the second input bus, although it is the last argument here.
    auto layout = [] (Set in, Set out, Set key)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (key);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono(), Set::mono())));
    // The sidechain may be narrower than the main bus. The refusals below come from a main input
    // and output that differ, and from a six-channel key.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::create5point1())));
}

TEST_F (HostedFenmo, StateRoundTripThroughTheHost)
{
    // Both values differ from the defaults (-18.0 dB and BUS), so a second instance that ignored
    // the state would fail.
    setParameterText (*plugin, "Threshold", "-33");
    setParameterText (*plugin, "Mode", "FET");
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    juce::String error;
    auto other = loadPlugin (builtPluginBundle(), 48000.0, 512, error);
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    auto* threshold = findParameter (*other, "Threshold");
    // Restored values may reach the host's parameters only through the message loop, so this polls
    // for up to 5 s of pumping. Mode has no wait of its own and relies on having arrived with
    // Threshold.
    for (int waited = 0; threshold->getCurrentValueAsText() != "-33.0 dB" && waited < 5000; waited += 10)
        pumpMessages (10);
    EXPECT_EQ (threshold->getCurrentValueAsText(), "-33.0 dB");
    EXPECT_EQ (findParameter (*other, "Mode")->getCurrentValueAsText(), "FET");
}
} // namespace
