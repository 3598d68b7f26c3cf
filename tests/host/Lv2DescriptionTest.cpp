// Fenmo.lv2's description as LV2 hosts read it through lilv: valid Turtle throughout, a
// compressor by Corvane, its sidechain inputs marked, the parameters with units, scales, choices
// and automation as the VST3 shows them, the factory presets listed with the plug-in's state,
// and a UI that is told of each parameter's control port, which it keeps true.

#include "host/Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#if JUCE_PLUGINHOST_LV2

namespace
{
using namespace tamp::testing;

/** The built Fenmo.lv2 as lilv reads it, beside the built Fenmo.vst3 as a VST3 host sees it. */
struct Lv2Description : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here keeps googletest from running the test body, so the tests use
        // lv2.plugin and vst3 without checking them again. The LV2 side was already built with the
        // fixture; only the VST3 has to be loaded.
        ASSERT_NE (lv2.plugin, nullptr);
        vst3 = loadBuiltVst3 (48000.0, 512);
        ASSERT_NE (vst3, nullptr);
    }

    // One parameter seen from both formats, matched by its display name.
    struct ParameterPair
    {
        // Borrowed from the fixture's vst3 instance, so a pair must not outlive the fixture; the
        // LV2 node beside it is held by the pair itself.
        juce::AudioProcessorParameter* vst3;
        OwnedNode lv2;
        juce::String name;
    };

    /** Each VST3 parameter with the LV2 parameter of its name; a failure for any without one. */
    std::vector<ParameterPair> parameterPairs() const
    {
        // The pairs come in the VST3's parameter order. A missing partner is a non-fatal failure,
        // so the calling test still checks the parameters that did match.
        std::vector<ParameterPair> pairs;
        for (auto* p : vst3->getParameters())
        {
            const auto name = p->getName (256);
            if (auto parameter = lv2.parameter (name))
                pairs.push_back ({ p, std::move (parameter), name });
            else
                ADD_FAILURE() << "no LV2 parameter " << name;
        }
        return pairs;
    }

    Lv2BundleWorld lv2;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
};

TEST_F (Lv2Description, EveryTtlFileIsValidTurtle)
{
    const auto files = tamp::host::builtLv2Bundle().findChildFiles (juce::File::findFiles, true, "*.ttl");
    // The lower bound also keeps the loop from passing with nothing checked when the search finds
    // no files.
    EXPECT_GE (files.size(), 3 + 10) << "manifest, dsp, ui and the factory presets";
    for (const auto& file : files)
    {
        const auto document = readTurtleFile (file);
        EXPECT_TRUE (document.errors.isEmpty()) << file.getFileName() << ": " << document.errors.joinIntoString ("; ");
        // An empty file has no syntax errors either, so having at least one statement is checked
        // separately.
        EXPECT_FALSE (document.statements.empty()) << file.getFileName();
    }
}

TEST_F (Lv2Description, ACompressorByCorvaneWithTheCompanysHomepage)
{
    EXPECT_TRUE (lv2.ask (lilv_plugin_get_uri (lv2.plugin), ns::rdf + "type", ns::lv2 + "CompressorPlugin"));

    // lilv hands these three nodes over to the caller, who must free them, hence the owning
    // wrappers. The URI from lilv_plugin_get_uri stays the plug-in's and is passed on bare.
    OwnedNode name (lilv_plugin_get_author_name (lv2.plugin));
    OwnedNode homepage (lilv_plugin_get_author_homepage (lv2.plugin));
    OwnedNode email (lilv_plugin_get_author_email (lv2.plugin));
    ASSERT_TRUE (name != nullptr && homepage != nullptr);
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Corvane");
    EXPECT_STREQ (lilv_node_as_uri (homepage.get()), "https://corvane.com/");
    // JUCE writes an empty address, which resolves to the bundle's own file.
    const juce::String address = email != nullptr ? lilv_node_as_uri (email.get()) : "";
    // A plug-in without any address gives an empty string here and passes; what must not appear is
    // a link to a file in the bundle.
    EXPECT_FALSE (address.startsWith ("file:")) << address;
}

// Sorts the audio inputs by their isSideChain mark and compares the port indices, so both the
// marking and the port order are fixed: the main pair first, then the sidechain pair. The VST3's
// second input bus supplies the name the sidechain ports must begin with.
TEST_F (Lv2Description, SidechainInputsAreMarkedAndNamedAfterTheVst3Bus)
{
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
            // Outputs and control ports must not carry the mark, and they take no part in the two
            // index lists.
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
    // The set merges equal names, so two entries for two ports mean that the names differ.
    EXPECT_EQ (sidechainNames.size(), 2u) << "each channel has its own name";
}

/** Where a host puts a parameter's default on its control's travel (0 .. 1): on a logarithmic
    scale when the parameter declares one, else linearly. */
double lv2DefaultPosition (const Lv2BundleWorld& lv2, const LilvNode* parameter)
{
    const double low = lv2.get (parameter, ns::lv2 + "minimum").getDoubleValue();
    const double high = lv2.get (parameter, ns::lv2 + "maximum").getDoubleValue();
    const double value = lv2.get (parameter, ns::lv2 + "default").getDoubleValue();
    // With a range of 1 to 100 and a default of 10 this gives log 10 / log 100 = 0.5, where the
    // linear formula would give 9 / 99, about 0.09. The logarithm needs a minimum and a default
    // above zero, and both formulas need a maximum that differs from the minimum.
    if (lv2.ask (parameter, ns::lv2 + "portProperty", ns::pprop + "logarithmic"))
        return std::log (value / low) / std::log (high / low);
    return (value - low) / (high - low);
}

TEST_F (Lv2Description, ContinuousParametersHaveUnitsAndTheVst3sDefaultPositions)
{
    // The units of the values the parameters take; the ratio has its own (":1").
    const std::map<juce::String, juce::String> units {
        { "Threshold", "db" },     { "Ratio", ":1" },       { "Attack", "ms" }, { "Release", "ms" },
        { "Knee", "db" },          { "Makeup", "db" },      { "Mix", "pc" },    { "Colour", "pc" },
        { "Sidechain HPF", "hz" }, { "Hold", "ms" },        { "Range", "db" },  { "Lookahead", "ms" },
        { "Duck Depth", "pc" },    { "Duck Length", "pc" },
    };
    int continuous = 0;
    for (const auto& [p, parameter, name] : parameterPairs())
    {
        if (p->isDiscrete())
            continue;
        ++continuous;

        const auto unit = lv2.all (parameter.get(), ns::units + "unit");
        ASSERT_EQ (unit.size(), 1u) << name;
        const juce::String unitUri = lilv_node_as_string (unit[0].get());
        // A continuous parameter missing from the table makes at() throw, which fails the test: a
        // new parameter needs its unit added above.
        const auto expected = units.at (name);
        // A unit from the LV2 units vocabulary is a URI ending in the table's text, such as "db".
        // A unit defined by the plug-in itself is a blank node, compared by its symbol instead, as
        // for the ratio's ":1".
        if (lilv_node_is_blank (unit[0].get()))
            EXPECT_EQ (lv2.get (unit[0].get(), ns::units + "symbol"), expected) << name;
        else
            EXPECT_EQ (unitUri, ns::units + expected) << name;

        // Ratio's skew puts 4:1 at 40 %, the nearest a logarithmic scale gets is 30 %.
        EXPECT_NEAR (lv2DefaultPosition (lv2, parameter.get()), p->getDefaultValue(), 0.12) << name;
    }
    // Catches the opposite case to at(): a table entry whose parameter is gone or no longer
    // continuous.
    EXPECT_EQ (continuous, static_cast<int> (units.size()));
}

TEST_F (Lv2Description, SteppedParametersOfferTheVst3sChoicesWithoutTheReservedSteps)
{
    int stepped = 0;
    for (const auto& [p, parameter, name] : parameterPairs())
    {
        if (! p->isDiscrete())
            continue;

        // Both maps go from step index to label. Reserved steps are left out without renumbering
        // the rest, so a choice offered under the wrong index fails even if its label is right.
        std::map<int, juce::String> expected, offered;
        const int steps = p->getNumSteps();
        // The VST3 takes normalised values, so step k of n is at k / (n - 1): with 5 steps, step 2
        // is at 0.5.
        for (int k = 0; k < steps; ++k)
            if (const auto text = p->getText (static_cast<float> (k) / static_cast<float> (steps - 1), 256);
                ! text.contains ("(reserved)"))
                expected[k] = text;
        const double low = lv2.get (parameter.get(), ns::lv2 + "minimum").getDoubleValue();
        for (const auto& point : lv2.all (parameter.get(), ns::lv2 + "scalePoint"))
        {
            const double value = lv2.get (point.get(), ns::rdf + "value").getDoubleValue();
            // Scale points hold the parameter's own values, one apart per step, so subtracting the
            // minimum gives the index: with a minimum of 1, the value 3 is step 2.
            offered[juce::roundToInt (value - low)] = lv2.get (point.get(), ns::rdfs + "label");
        }
        EXPECT_EQ (offered, expected) << name;
        // Adds one for a parameter with at least one reserved step, however many it has.
        stepped += expected.size() < static_cast<size_t> (steps);
    }
    EXPECT_EQ (stepped, 4) << "Mode, Quality, Duck Rate and Duck Shape have reserved steps";
}

TEST_F (Lv2Description, TheLatencySettingsAreNotAutomatableAsInTheVst3)
{
    int notAutomatable = 0;
    for (const auto& [p, parameter, name] : parameterPairs())
    {
        const bool declared = lv2.ask (parameter.get(), ns::lv2 + "portProperty", ns::pprop + "notAutomatic");
        EXPECT_EQ (declared, ! p->isAutomatable()) << name;
        notAutomatable += declared;
    }
    // The comparison in the loop would also pass if both formats lost the restriction; the count
    // would not.
    EXPECT_EQ (notAutomatable, 2) << "Lookahead and Quality";
}

TEST_F (Lv2Description, TheUiIsToldOfEachParametersControlPortAndKeepsWhatTheFrameworkDeclares)
{
    const juce::String ui = "http://lv2plug.in/ns/extensions/ui#";
    auto* uis = lilv_plugin_get_uis (lv2.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* uiUri = lilv_ui_get_uri (lilv_uis_get (uis, lilv_uis_begin (uis)));
    // Loads the data files linked to the UI into the world, since the queries below see only what
    // has been loaded.
    lilv_world_load_resource (lv2.world, uiUri);

    // A parameter's port carries the parameter's symbol, the last part of its URI.
    std::set<juce::String> parameterSymbols;
    for (const auto& parameter : lv2.all (lilv_plugin_get_uri (lv2.plugin), ns::patch + "writable"))
        parameterSymbols.insert (
            juce::String (lilv_node_as_uri (parameter.get())).fromLastOccurrenceOf (":", false, false));
    // Fixing the count keeps the set comparison below from passing with both sets empty or equally
    // short.
    EXPECT_EQ (parameterSymbols.size(), 24u);

    std::set<juce::String> notified;
    for (const auto& notification : lv2.all (uiUri, ui + "portNotification"))
    {
        const auto symbol = lv2.get (notification.get(), ns::lv2 + "symbol");
        EXPECT_EQ (lv2.get (notification.get(), ui + "plugin"), tamp::host::builtLv2Uri()) << symbol;
        EXPECT_EQ (lv2.get (notification.get(), ui + "protocol"), ui + "floatProtocol") << symbol;
        const auto symbolNode = OwnedNode (lilv_new_string (lv2.world, symbol.toRawUTF8()));
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, symbolNode.get());
        // Fatal, because the port checks that follow need a port.
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2.plugin, port, lv2.uri (ns::lv2 + "InputPort").get())) << symbol;
        EXPECT_TRUE (lilv_port_is_a (lv2.plugin, port, lv2.uri (ns::lv2 + "ControlPort").get())) << symbol;
        // The set alone would hide a repeated notification, so the result of each insertion is
        // checked.
        EXPECT_TRUE (notified.insert (symbol).second) << symbol << " twice";
    }
    // Equality works both ways: a parameter without a notification fails, and so does a
    // notification for a port that is no parameter, such as the latency output.
    EXPECT_EQ (notified, parameterSymbols);

    EXPECT_TRUE (lv2.ask (uiUri, ns::lv2 + "extensionData", ui + "idleInterface"));
    EXPECT_TRUE (lv2.ask (uiUri, ns::lv2 + "requiredFeature", "http://lv2plug.in/ns/ext/instance-access"));
    EXPECT_TRUE (lv2.ask (uiUri, ns::lv2 + "requiredFeature", ui + "parent"));
    // uiUri belongs to this collection, so it is freed only after the last query that uses it.
    lilv_uis_free (uis);
}

TEST_F (Lv2Description, ListsTheFactoryPresetsWithThePluginsState)
{
    // The expected labels come from the names of the preset lists, so adding a list changes what
    // the bundle must offer, and the count below with it. "Default" has no list of its own and is
    // added by hand.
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
        // A preset's label and state can be in a file of its own, which has to be loaded before
        // they are queried.
        lilv_world_load_resource (lv2.world, preset);
        const auto label = lv2.get (preset, ns::rdfs + "label");
        listed.insert (label);
        const auto state = lv2.all (preset, ns::state + "state");
        ASSERT_EQ (state.size(), 1u) << label;
        juce::MemoryBlock stored;
        // The state is the plug-in's binary state in base64, under a property named after the
        // plug-in's URI. It is decoded in two stages, base64 and then JUCE's binary XML, and each
        // has its own check, so a failure shows which stage broke.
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
