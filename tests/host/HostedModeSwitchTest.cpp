// A mode switch made by host automation, through the built Fenmo.vst3: once it has settled, the
// switched instance sounds exactly like one that ran the incoming mode from the start.

#include "host/HostLoader.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace tamp::host;

constexpr double rateHz = 48000.0;
// 10 ms blocks: the switch at 0.5 s falls on a whole number of control periods (32 samples) and
// of "CLEAN" hold windows (2.5 ms, 120 samples), so a fresh "CLEAN" holds its peaks over the
// same spans as the switched one.
constexpr int blockSize = 480;
constexpr int switchBlock = 50;

std::unique_ptr<juce::AudioPluginInstance> preparedWithMode (const juce::String& mode)
{
    juce::String error;
    auto plugin = loadPlugin (builtPluginBundle(), rateHz, blockSize, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    EXPECT_TRUE (setParameterText (*plugin, "Mode", mode));
    flushParameterChanges (*plugin);
    plugin->prepareToPlay (rateHz, blockSize);
    return plugin;
}

/** Tone bursts: 0.1 s at -1 dBFS, 0.3 s at -26 dBFS, compressed and released in every 0.4 s. */
float burst (int i)
{
    const double t = i / rateHz;
    const double level = std::fmod (t, 0.4) < 0.1 ? 0.9 : 0.05;
    return static_cast<float> (level * std::sin (6.283185307179586 * 220.0 * t));
}

TEST (HostedModeSwitch, AutomatedSwitchIntoCleanSettlesOnAFreshClean)
{
    auto switched = preparedWithMode ("BUS");
    auto fresh = preparedWithMode ("CLEAN");
    ASSERT_TRUE (switched != nullptr && fresh != nullptr);
    auto* mode = findParameter (*switched, "Mode");
    ASSERT_NE (mode, nullptr);

    const int blocks = 300; // 3 s
    juce::MidiBuffer midi;
    double largestLate = 0.0, largestEarly = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == switchBlock)
            mode->setValueNotifyingHost (mode->getValueForText ("CLEAN"));
        juce::AudioBuffer<float> a (switched->getTotalNumInputChannels(), blockSize);
        juce::AudioBuffer<float> f (fresh->getTotalNumInputChannels(), blockSize);
        a.clear();
        f.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                a.setSample (c, i, burst (b * blockSize + i));
                f.setSample (c, i, burst (b * blockSize + i));
            }
        switched->processBlock (a, midi);
        fresh->processBlock (f, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const double d = std::abs (static_cast<double> (a.getSample (c, i)) - f.getSample (c, i));
                if (b < switchBlock)
                    largestEarly = std::max (largestEarly, d);
                else if (b >= switchBlock + 100) // 1 s after the switch
                    largestLate = std::max (largestLate, d);
            }
    }
    EXPECT_GT (largestEarly, 1.0e-3); // "BUS" and "CLEAN" do differ before the switch
    EXPECT_LE (largestLate, 1.0e-6) << tamp::testing::toDb (largestLate) << " dBFS";
    switched->releaseResources();
    fresh->releaseResources();
}
} // namespace
