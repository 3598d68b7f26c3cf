// Fenmo.lv2's description as LV2 hosts read it through lilv: valid Turtle throughout, a
// compressor by Corvane, its sidechain inputs marked, the parameters with units, scales, choices
// and automation as the VST3 shows them, and the factory presets listed with the plug-in's state.

#include "host/Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#if JUCE_PLUGINHOST_LV2

namespace
{
using namespace tamp::testing;

TEST (Lv2Description, EveryTtlFileIsValidTurtle)
{
    const auto files = tamp::host::builtLv2Bundle().findChildFiles (juce::File::findFiles, true, "*.ttl");
    EXPECT_GE (files.size(), 3 + 10) << "manifest, dsp, ui and the factory presets";
    for (const auto& file : files)
    {
        const auto document = readTurtleFile (file);
        EXPECT_TRUE (document.errors.isEmpty()) << file.getFileName() << ": " << document.errors.joinIntoString ("; ");
        EXPECT_FALSE (document.statements.empty()) << file.getFileName();
    }
}

TEST (Lv2Description, ACompressorByCorvaneWithTheCompanysHomepage)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    EXPECT_TRUE (lv2.ask (lilv_plugin_get_uri (lv2.plugin), ns::rdf + "type", ns::lv2 + "CompressorPlugin"));

    OwnedNode name (lilv_plugin_get_author_name (lv2.plugin));
    OwnedNode homepage (lilv_plugin_get_author_homepage (lv2.plugin));
    OwnedNode email (lilv_plugin_get_author_email (lv2.plugin));
    ASSERT_TRUE (name != nullptr && homepage != nullptr);
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Corvane");
    EXPECT_STREQ (lilv_node_as_uri (homepage.get()), "https://corvane.com/");
    // JUCE writes an empty address, which resolves to the bundle's own file.
    const juce::String address = email != nullptr ? lilv_node_as_uri (email.get()) : "";
    EXPECT_FALSE (address.startsWith ("file:")) << address;
}

TEST (Lv2Description, SidechainInputsAreMarkedAndNamedAfterTheVst3Bus)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    auto vst3 = loadBuiltVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    const auto busName = vst3->getBus (true, 1)->getName();

    const auto audio = lv2.uri (ns::lv2 + "AudioPort"), input = lv2.uri (ns::lv2 + "InputPort"),
               sidechain = lv2.uri (ns::lv2 + "isSideChain");
    std::vector<uint32_t> mainInputs, sidechainInputs;
    std::set<juce::String> sidechainNames;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (lv2.plugin, i);
        const bool isSidechain = lilv_port_has_property (lv2.plugin, port, sidechain.get());
        if (! lilv_port_is_a (lv2.plugin, port, audio.get()) || ! lilv_port_is_a (lv2.plugin, port, input.get()))
        {
            EXPECT_FALSE (isSidechain) << "port " << i;
            continue;
        }
        (isSidechain ? sidechainInputs : mainInputs).push_back (i);
        OwnedNode name (lilv_port_get_name (lv2.plugin, port));
        if (isSidechain)
        {
            sidechainNames.insert (lilv_node_as_string (name.get()));
            EXPECT_TRUE (juce::String (lilv_node_as_string (name.get())).startsWith (busName)) << busName;
        }
    }
    EXPECT_EQ (mainInputs, (std::vector<uint32_t> { 0, 1 }));
    EXPECT_EQ (sidechainInputs, (std::vector<uint32_t> { 2, 3 }));
    EXPECT_EQ (sidechainNames.size(), 2u) << "each channel has its own name";
}

/** Where a host puts a parameter's default on its control's travel (0 .. 1): on a logarithmic
    scale when the parameter declares one, else linearly. */
double lv2DefaultPosition (const Lv2BundleWorld& lv2, const LilvNode* parameter)
{
    const double low = lv2.get (parameter, ns::lv2 + "minimum").getDoubleValue();
    const double high = lv2.get (parameter, ns::lv2 + "maximum").getDoubleValue();
    const double value = lv2.get (parameter, ns::lv2 + "default").getDoubleValue();
    if (lv2.ask (parameter, ns::lv2 + "portProperty", ns::pprop + "logarithmic"))
        return std::log (value / low) / std::log (high / low);
    return (value - low) / (high - low);
}

TEST (Lv2Description, ContinuousParametersHaveUnitsAndTheVst3sDefaultPositions)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    // The units of the values the parameters take; the ratio has its own (":1").
    const std::map<juce::String, juce::String> units {
        { "Threshold", "db" },     { "Ratio", ":1" },       { "Attack", "ms" }, { "Release", "ms" },
        { "Knee", "db" },          { "Makeup", "db" },      { "Mix", "pc" },    { "Colour", "pc" },
        { "Sidechain HPF", "hz" }, { "Hold", "ms" },        { "Range", "db" },  { "Lookahead", "ms" },
        { "Duck Depth", "pc" },    { "Duck Length", "pc" },
    };
    auto vst3 = loadBuiltVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    int continuous = 0;
    for (auto* p : vst3->getParameters())
    {
        if (p->isDiscrete())
            continue;
        ++continuous;
        const auto name = p->getName (256);
        const auto parameter = lv2.parameter (name);
        ASSERT_NE (parameter, nullptr) << name;

        const auto unit = lv2.all (parameter.get(), ns::units + "unit");
        ASSERT_EQ (unit.size(), 1u) << name;
        const juce::String unitUri = lilv_node_as_string (unit[0].get());
        const auto expected = units.at (name);
        if (lilv_node_is_blank (unit[0].get()))
            EXPECT_EQ (lv2.get (unit[0].get(), ns::units + "symbol"), expected) << name;
        else
            EXPECT_EQ (unitUri, ns::units + expected) << name;

        // Ratio's skew puts 4:1 at 40 %, the nearest a logarithmic scale gets is 30 %.
        EXPECT_NEAR (lv2DefaultPosition (lv2, parameter.get()), p->getDefaultValue(), 0.12) << name;
    }
    EXPECT_EQ (continuous, static_cast<int> (units.size()));
}

TEST (Lv2Description, SteppedParametersOfferTheVst3sChoicesWithoutTheReservedSteps)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    auto vst3 = loadBuiltVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    int stepped = 0;
    for (auto* p : vst3->getParameters())
    {
        if (! p->isDiscrete())
            continue;
        const auto name = p->getName (256);
        const auto parameter = lv2.parameter (name);
        ASSERT_NE (parameter, nullptr) << name;

        std::map<int, juce::String> expected, offered;
        const int steps = p->getNumSteps();
        for (int k = 0; k < steps; ++k)
            if (const auto text = p->getText (static_cast<float> (k) / static_cast<float> (steps - 1), 256);
                ! text.contains ("(reserved)"))
                expected[k] = text;
        const double low = lv2.get (parameter.get(), ns::lv2 + "minimum").getDoubleValue();
        for (const auto& point : lv2.all (parameter.get(), ns::lv2 + "scalePoint"))
        {
            const double value = lv2.get (point.get(), ns::rdf + "value").getDoubleValue();
            offered[juce::roundToInt (value - low)] = lv2.get (point.get(), ns::rdfs + "label");
        }
        EXPECT_EQ (offered, expected) << name;
        stepped += expected.size() < static_cast<size_t> (steps);
    }
    EXPECT_EQ (stepped, 4) << "Mode, Quality, Duck Rate and Duck Shape have reserved steps";
}

TEST (Lv2Description, TheLatencySettingsAreNotAutomatableAsInTheVst3)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    auto vst3 = loadBuiltVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    int notAutomatable = 0;
    for (auto* p : vst3->getParameters())
    {
        const auto name = p->getName (256);
        const auto parameter = lv2.parameter (name);
        ASSERT_NE (parameter, nullptr) << name;
        const bool declared = lv2.ask (parameter.get(), ns::lv2 + "portProperty", ns::pprop + "notAutomatic");
        EXPECT_EQ (declared, ! p->isAutomatable()) << name;
        notAutomatable += declared;
    }
    EXPECT_EQ (notAutomatable, 2) << "Lookahead and Quality";
}

TEST (Lv2Description, ListsTheFactoryPresetsWithThePluginsState)
{
    Lv2BundleWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    std::set<juce::String> expected { "Default" };
    for (const auto& list :
         juce::File (FENMO_PRESET_LISTS_DIR).findChildFiles (juce::File::findFiles, false, "*.preset"))
        expected.insert (list.getFileNameWithoutExtension());
    ASSERT_EQ (expected.size(), 11u);

    std::set<juce::String> listed;
    auto* presets = lilv_plugin_get_related (lv2.plugin, lv2.uri (ns::pset + "Preset").get());
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (lv2.world, preset);
        const auto label = lv2.get (preset, ns::rdfs + "label");
        listed.insert (label);
        const auto state = lv2.all (preset, ns::state + "state");
        ASSERT_EQ (state.size(), 1u) << label;
        juce::MemoryBlock stored;
        ASSERT_TRUE (stored.fromBase64Encoding (lv2.get (state[0].get(), tamp::host::builtLv2Uri() + ":StateString")))
            << label;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (stored.getData(), static_cast<int> (stored.getSize()));
        ASSERT_NE (xml, nullptr) << label;
        EXPECT_TRUE (xml->hasTagName ("STATE")) << label;
    }
    lilv_nodes_free (presets);
    EXPECT_EQ (listed, expected);
}
} // namespace

#endif
