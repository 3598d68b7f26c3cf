// The manual describes the plug-in the host sees: every parameter name and every choice text
// the built Fenmo.vst3 declares appears in the manual's source.

#include "host/HostLoader.h"

#include <gtest/gtest.h>

#ifdef FENMO_MANUAL_SOURCE
namespace
{
using namespace tamp::host;

TEST (Manual, NamesEveryParameterAndChoiceThePluginDeclares)
{
    const auto manual = juce::File (FENMO_MANUAL_SOURCE).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty()) << FENMO_MANUAL_SOURCE;

    juce::String error;
    auto plugin = loadPlugin (builtPluginBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    int choices = 0;
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (1024);
        EXPECT_TRUE (manual.contains (name)) << "parameter \"" << name << "\"";
        // A stepped parameter: a host sees few steps (the framework's default means continuous).
        const int steps = parameter->getNumSteps();
        if (steps == juce::AudioProcessor::getDefaultNumParameterSteps() || steps > 16)
            continue;
        const bool onOff = steps == 2;
        // Each step's text, as a host lists them (a hosted parameter gives no list of its own).
        for (int step = 0; step < steps; ++step)
        {
            const auto text = parameter->getText ((float) step / (float) (steps - 1), 1024);
            // The manual writes the framework's on/off texts in lower case, in running text.
            EXPECT_TRUE (onOff ? manual.containsIgnoreCase (text) : manual.contains (text))
                << "choice \"" << text << "\" of \"" << name << "\"";
            ++choices;
        }
    }
    EXPECT_GE (plugin->getParameters().size(), 24);
    EXPECT_GT (choices, 20); // the four choice parameters and the switches were all read
}
} // namespace
#endif
