// The parameters' control ports of Fenmo.lv2, as hosts that know only ports use them, beside the
// properties (patch:Set) that other hosts use, the plug-in's stored state and its presets.

#include "lv2/Lv2StateText.h"
#include "lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fenmo::lv2test
{
namespace
{
// Reads the parameters back out of the state the plug-in saves, so a test sees what the plug-in
// holds, not what the host wrote to a port. A state that does not decode fails the test but still
// returns, with an empty map, so callers that look up a value with at() then throw.
std::map<std::string, double> savedValues (Lv2TestHost& host)
{
    const auto xml = xmlOfStateText (host.savedStateText());
    EXPECT_TRUE (xml.has_value()) << "the saved state does not decode";
    return xml ? storedValues (*xml) : std::map<std::string, double> {};
}

// One symbol serves as both the control port's name and the parameter's ID in the saved state,
// which lets the tests write by port and look the result up under the same key.
struct PortValue
{
    const char* symbol;
    float value;
};

// A value for every parameter, none of them its default; the stepped ones at their last real
// choice, which is where an LV2 host's range for them now ends.
const PortValue everyParameter[] = {
    { "mode", 4.0f },      { "threshold", -30.0f },  { "ratio", 8.0f },       { "attack", 1.0f },
    { "release", 300.0f }, { "knee", 3.0f },         { "makeup", 4.0f },      { "mix", 60.0f },
    { "colour", 20.0f },   { "schpf", 150.0f },      { "hold", 40.0f },       { "range", 12.0f },
    { "lookahead", 5.0f }, { "auto", 1.0f },         { "autorelease", 1.0f }, { "rms", 1.0f },
    { "extkey", 1.0f },    { "oversampling", 2.0f }, { "bypass", 1.0f },      { "duck", 1.0f },
    { "duckrate", 3.0f },  { "duckdepth", 50.0f },   { "ducklength", 70.0f }, { "duckshape", 4.0f },
};

// Sets all the ports before one block and then compares the saved state. As no value in the table
// is a default, a port that is ignored shows up as a mismatch.
TEST (Lv2ControlPorts, EachPortSetsItsParameterInTheParametersUnits)
{
    Lv2TestHost host;
    ASSERT_TRUE (host.valid());
    host.connectAll();
    host.activate();
    for (const auto& p : everyParameter)
        host.control (p.symbol) = p.value;
    host.run (256);
    const auto stored = savedValues (host);
    // The state must hold exactly as many parameters as the table, so adding a parameter to the
    // plug-in fails here until everyParameter gets a row for it.
    ASSERT_EQ (stored.size(), std::size (everyParameter));
    for (const auto& p : everyParameter)
    {
        ASSERT_EQ (stored.count (p.symbol), 1u) << p.symbol;
        // The tolerance grows with the value but never falls below 1e-4: release at 300 may be off
        // by 0.03, threshold at -30 by 0.003, and a switch at 1 by 0.0001.
        EXPECT_NEAR (stored.at (p.symbol), p.value, 1.0e-4 * std::max (1.0f, std::abs (p.value))) << p.symbol;
    }
}
// Writes the same sine, starting at phase zero, into both input channels. Hosts filled this way
// get identical input, which the sample-exact comparisons between them rest on.
void fillSignal (Lv2TestHost& host)
{
    for (const char* channel : { "audio_in_1", "audio_in_2" })
    {
        auto& buffer = host.audio (channel);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 220.0 * static_cast<double> (i) / 48000.0));
    }
}

/** A host with every port connected and a steady sine in, prepared for 512-sample blocks. */
std::unique_ptr<Lv2TestHost> rig()
{
    HostSetup setup;
    setup.bufferFrames = 512;
    auto host = std::make_unique<Lv2TestHost> (setup);
    // An ASSERT cannot be used in a function that returns a value, so an invalid host is handed
    // back unprepared. Callers have to assert valid() themselves before running it.
    EXPECT_TRUE (host->valid());
    if (! host->valid())
        return host;
    host->connectAll();
    fillSignal (*host);
    host->activate();
    return host;
}

/** Runs blocks and returns the left output of each, one after another. */
std::vector<float> runBlocks (Lv2TestHost& host, int blocks)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        // The block length has to match the bufferFrames that rig() sets, because the whole output
        // buffer is appended after each run: 10 blocks give 5120 samples.
        host.run (512);
        out.insert (out.end(), host.audio ("audio_out_1").begin(), host.audio ("audio_out_1").end());
    }
    return out;
}

// Compares the half-open range from begin to end sample by sample with no tolerance. Both vectors
// must hold at least end samples, as nothing here checks their length.
bool sameSpan (const std::vector<float>& a, const std::vector<float>& b, std::size_t begin, std::size_t end)
{
    return std::equal (a.begin() + static_cast<long> (begin), a.begin() + static_cast<long> (end),
                       b.begin() + static_cast<long> (begin));
}

// Runs three hosts on the same input: one changed by port, one by property, one left alone. The
// untouched one shows where the change begins, and the other two must then agree with each other.
TEST (Lv2ControlPorts, AMovedPortTakesEffectAtTheNextBlockAsThePropertyDoes)
{
    auto byPort = rig(), byProperty = rig(), unchanged = rig();
    ASSERT_TRUE (byPort->valid() && byProperty->valid() && unchanged->valid());
    // Ten blocks before the change give each host a stretch of output in which all three must
    // still be equal.
    auto a = runBlocks (*byPort, 10), b = runBlocks (*byProperty, 10), c = runBlocks (*unchanged, 10);
    byPort->control ("threshold") = -40.0f;
    byProperty->addPatchSet ("threshold", -40.0f);
    for (auto [host, out] : { std::pair { byPort.get(), &a }, { byProperty.get(), &b }, { unchanged.get(), &c } })
    {
        const auto more = runBlocks (*host, 10);
        out->insert (out->end(), more.begin(), more.end());
    }
    // Sample 5120 is the first one after the change; each vector holds 10240 samples in all.
    const std::size_t change = 10 * 512;
    EXPECT_TRUE (sameSpan (a, c, 0, change)) << "the port changed an earlier block";
    // Without this check the comparison of port and property below would also pass if neither had
    // any effect.
    EXPECT_FALSE (sameSpan (a, c, change, a.size())) << "the moved port changed nothing";
    EXPECT_TRUE (a == b) << "the port and the property differ";
}

// A port counts when its value moves, not by merely holding a value. The ratio port stays at 8
// throughout, while the state and the events change what the plug-in holds.
TEST (Lv2ControlPorts, AnUnmovedPortOverridesNeitherAStateNorAPropertyNorAnEventInTheSameBlock)
{
    auto host = rig();
    ASSERT_TRUE (host->valid());
    // Moves the ratio port away from the 3.0 in the state below, so a port wrongly applied again
    // after the restore would show as 8.
    host->control ("ratio") = 8.0f;
    runBlocks (*host, 2);

    // A restored state: the ports did not move, so the state holds.
    const std::string state =
        "<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-33.0\"/><PARAM id=\"ratio\" value=\"3.0\"/></STATE>";
    ASSERT_EQ (host->restoreStateText (stateTextOfXml (state)), LV2_STATE_SUCCESS);
    // Several blocks run after the restore, so a port value that crept back later than the first
    // block would be caught too.
    runBlocks (*host, 3);
    auto stored = savedValues (*host);
    EXPECT_DOUBLE_EQ (stored.at ("threshold"), -33.0);
    EXPECT_NEAR (stored.at ("ratio"), 3.0, 1.0e-4);

    // A property set by a host's other controls holds as well.
    host->addPatchSet ("knee", 12.0f);
    runBlocks (*host, 3);
    EXPECT_NEAR (savedValues (*host).at ("knee"), 12.0, 1.0e-4);

    // A port moved now applies; in the same block as an event for the same parameter, the event wins.
    host->control ("threshold") = -20.0f;
    // The knee port moves to 3 and an event asks for 9 before the same run, so both reach the
    // plug-in in one block and the result tells which of them won.
    host->control ("knee") = 3.0f;
    host->addPatchSet ("knee", 9.0f);
    runBlocks (*host, 1);
    stored = savedValues (*host);
    EXPECT_DOUBLE_EQ (stored.at ("threshold"), -20.0);
    EXPECT_NEAR (stored.at ("knee"), 9.0, 1.0e-4);
}

TEST (Lv2ControlPorts, AStateSavedWithMovedPortsRestoresInANewInstanceWithTheSamePorts)
{
    // A host saves its port values and the plug-in's state; the user then changed the plug-in
    // by other means (a property), so the ports are older than the state.
    auto original = rig();
    ASSERT_TRUE (original->valid());
    original->control ("threshold") = -30.0f;
    runBlocks (*original, 2);
    original->addPatchSet ("threshold", -24.0f);
    runBlocks (*original, 2);
    // At this point the threshold port still reads -30 while the plug-in holds -24, and the state
    // must carry the -24.
    const auto saved = original->savedState();

    auto reopened = rig();
    ASSERT_TRUE (reopened->valid());
    reopened->control ("threshold") = -30.0f; // the host's stored port value
    // The restore comes after the port is written and before the first block. The port's -30
    // differs from the default of -18, so the first block could take it for a move; the restored
    // -24 must win.
    ASSERT_EQ (reopened->restoreState (saved), LV2_STATE_SUCCESS);
    runBlocks (*reopened, 2);
    EXPECT_DOUBLE_EQ (savedValues (*reopened).at ("threshold"), -24.0) << "the older port overrode the state";
}

// Follows what the plug-in reports on its output after single blocks: all 24 parameters at the
// start, none while nothing changes, and all again after a restore or a request.
TEST (Lv2ControlPorts, TheHostHearsEveryValueAtTheStartAfterARestoreAndWhenItAsks)
{
    auto host = rig();
    ASSERT_TRUE (host->valid());
    host->run (512);
    auto told = host->outputParameterValues();
    EXPECT_EQ (told.size(), 24u) << "at the first block";
    EXPECT_FLOAT_EQ (told["threshold"], -18.0f);
    EXPECT_FLOAT_EQ (told["mode"], 1.0f);

    host->run (512);
    EXPECT_TRUE (host->outputParameterValues().empty()) << "nothing changed";

    const std::string state = "<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-14.0\"/>"
                              "<PARAM id=\"ratio\" value=\"2.0\"/></STATE>";
    ASSERT_EQ (host->restoreStateText (stateTextOfXml (state)), LV2_STATE_SUCCESS);
    host->run (512);
    told = host->outputParameterValues();
    // The state names two parameters, yet all 24 have to be reported, as a restore may change the
    // others as well.
    EXPECT_EQ (told.size(), 24u) << "after a restore";
    EXPECT_FLOAT_EQ (told["threshold"], -14.0f);
    EXPECT_NEAR (told["ratio"], 2.0f, 1.0e-4f);

    host->addPatchGet();
    host->run (512);
    EXPECT_EQ (host->outputParameterValues().size(), 24u) << "after a patch:Get";
}

// Tries both ways to bypass, which have opposite senses: the host's "enabled" port at 0, and the
// plug-in's own "bypass" at 1. Either is set before activation, so it must hold from the very
// first sample.
TEST (Lv2ControlPorts, TheHostsBypassFromTheFirstBlockGivesTheDrySignalExactly)
{
    for (const bool hostBypass : { true, false })
    {
        SCOPED_TRACE (hostBypass ? "enabled off" : "plug-in's Bypass on");
        HostSetup setup;
        setup.bufferFrames = 512;
        Lv2TestHost host (setup);
        ASSERT_TRUE (host.valid());
        host.connectAll();
        // Strong settings, so that any processed signal leaking into the output would differ
        // clearly from the dry one.
        host.control ("threshold") = -40.0f;
        host.control ("colour") = 80.0f;
        host.control ("mode") = 2.0f;
        host.control (hostBypass ? "enabled" : "bypass") = hostBypass ? 0.0f : 1.0f;
        host.activate();
        std::vector<float> in, out;
        for (int b = 0; b < 60; ++b)
        {
            auto& left = host.audio ("audio_in_1");
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                // Counts samples across blocks, so the sines carry on without a phase jump: block
                // 1 starts at n = 512.
                const auto n = static_cast<double> (b * 512) + static_cast<double> (i);
                left[i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 220.0 * n / 48000.0)
                                              + 0.3 * std::sin (2.0 * M_PI * 3100.0 * n / 48000.0));
            }
            in.insert (in.end(), left.begin(), left.end());
            host.run (512);
            out.insert (out.end(), host.audio ("audio_out_1").begin(), host.audio ("audio_out_1").end());
        }
        const auto latency = static_cast<std::size_t> (host.control ("latency"));
        EXPECT_EQ (latency, 3u) << "High Quality at 48 kHz";
        double largest = 0.0;
        // The dry signal arrives late by the latency: with 3 samples, out[3] is compared with
        // in[0], and out[0] to out[2] must be zero.
        for (std::size_t n = 0; n < out.size(); ++n)
            largest =
                std::max (largest, std::abs (static_cast<double> (out[n]) - (n >= latency ? in[n - latency] : 0.0)));
        // Exact equality is meant: even a rounding difference from a gain or a crossfade counts as
        // a failure.
        EXPECT_EQ (largest, 0.0) << "the output is not the dry signal from the first block";
    }
}

/** The objects of (subject, predicate) in the bundle's description, as text. */
std::vector<std::string> objects (const LilvNode* subject, const char* predicate)
{
    auto& w = Lv2World::get();
    LilvNode* p = lilv_new_uri (w.world, predicate);
    // The null graph argument matches statements from any graph. The nodes found and the predicate
    // belong to the caller, so their text is copied into result before both are freed.
    LilvNodes* found = lilv_world_find_nodes (w.world, subject, p, nullptr);
    std::vector<std::string> result;
    LILV_FOREACH (nodes, i, found)
    result.push_back (lilv_node_as_string (lilv_nodes_get (found, i)));
    lilv_nodes_free (found);
    lilv_node_free (p);
    return result;
}

// Applies each preset to two fresh hosts, one through port values and one through the plug-in's
// stored state, and expects the same saved values from both.
TEST (Lv2ControlPorts, EachPresetAppliesByItsPortValuesAlone)
{
    auto& w = Lv2World::get();
    LilvNode* presetClass = lilv_new_uri (w.world, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNodes* presets = lilv_plugin_get_related (w.plugin, presetClass);
    int applied = 0;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        SCOPED_TRACE (lilv_node_as_uri (preset));
        // The preset's own data has to be loaded into the world first; the state built on the next
        // line is read from there.
        lilv_world_load_resource (w.world, preset);
        LilvState* state = lilv_state_new_from_world (w.world, &w.urids.mapFeature, preset);
        ASSERT_NE (state, nullptr);

        // By ports alone, as a host that knows nothing of the plug-in's state.
        auto byPorts = rig();
        ASSERT_TRUE (byPorts->valid());
        EXPECT_EQ (lilv_state_get_num_properties (state), 1u) << "the plug-in's own state";
        // The callback goes to a C function and so cannot capture. The host and the count of ports
        // set travel through its data pointer instead.
        struct Target
        {
            Lv2TestHost* host;
            int set = 0;
        } target { byPorts.get() };
        lilv_state_emit_port_values (
            state,
            [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
            {
                auto& t = *static_cast<Target*> (data);
                auto& urids = t.host->urids;
                float v = 0.0f;
                // The type numbers come from the map the state was created with, so the host's map
                // must give the same ones. A value of another type or size is skipped without
                // being counted, and the count of 24 below then fails.
                if (type == urids.map (LV2_ATOM__Float) && size == sizeof (float))
                    v = *static_cast<const float*> (value);
                else if (type == urids.map (LV2_ATOM__Double) && size == sizeof (double))
                    v = static_cast<float> (*static_cast<const double*> (value));
                else if (type == urids.map (LV2_ATOM__Int) && size == sizeof (std::int32_t))
                    v = static_cast<float> (*static_cast<const std::int32_t*> (value));
                else
                    return;
                t.host->control (symbol) = v;
                ++t.set;
            },
            &target);
        EXPECT_EQ (target.set, 24);
        runBlocks (*byPorts, 2);

        // By the state the preset carries beside them.
        auto byState = rig();
        ASSERT_TRUE (byState->valid());
        runBlocks (*byState, 1);
        // With no callback for port values, the restore passes on just the stored state and leaves
        // this host's ports where they were, which keeps the two routes apart.
        lilv_state_restore (state, byState->instance, nullptr, nullptr, 0, nullptr);
        runBlocks (*byState, 2);

        const auto expected = savedValues (*byState);
        const auto actual = savedValues (*byPorts);
        ASSERT_EQ (actual.size(), 24u);
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (actual.at (id), value, 1.0e-4 * std::max (1.0, std::abs (value))) << id;
        lilv_state_free (state);
        ++applied;
    }
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
    // Also keeps the test from passing with nothing checked, should the search find no presets.
    EXPECT_EQ (applied, 11) << "Default and the ten factory presets";
}

// Checks the bundle's description without running the plug-in: each listed maximum must be the
// same on the port and on its parameter, and "range" and "schpf" need an "Off" label.
TEST (Lv2ControlPorts, SteppedRangesEndAtTheLastRealChoiceAndTheOffEndsAreLabelled)
{
    auto& w = Lv2World::get();
    struct Case
    {
        const char* symbol;
        float maximum;
        const char* offValue; // the scale point labelled "Off", if any
    };
    const Case cases[] = {
        { "mode", 4.0f, nullptr },      { "oversampling", 2.0f, nullptr }, { "duckrate", 3.0f, nullptr },
        { "duckshape", 4.0f, nullptr }, { "range", 60.0f, "60" },          { "schpf", 500.0f, "20" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        LilvNode* symbol = lilv_new_string (w.world, c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (w.plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        LilvNode* maximum = nullptr;
        // The minimum and default are not asked for. The maximum comes back as a new node that has
        // to be freed here.
        lilv_port_get_range (w.plugin, port, nullptr, nullptr, &maximum);
        ASSERT_NE (maximum, nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), c.maximum);
        lilv_node_free (maximum);

        // The parameter the port stands for says the same.
        const std::string parameterUri = std::string (FENMO_LV2_URI) + ":" + c.symbol;
        LilvNode* parameter = lilv_new_uri (w.world, parameterUri.c_str());
        const auto maxima = objects (parameter, "http://lv2plug.in/ns/lv2core#maximum");
        // Exactly one maximum is required, so a parameter described twice with different limits
        // fails too.
        ASSERT_EQ (maxima.size(), 1u);
        EXPECT_FLOAT_EQ (std::stof (maxima[0]), c.maximum);
        lilv_node_free (parameter);

        if (c.offValue == nullptr)
            continue;
        // One matching point is enough, and label and value must match on the same point: "range"
        // is off at 60, its maximum, but "schpf" at 20, far below its maximum of 500.
        bool labelled = false;
        LilvScalePoints* points = lilv_port_get_scale_points (w.plugin, port);
        LILV_FOREACH (scale_points, i, points)
        {
            const auto* point = lilv_scale_points_get (points, i);
            labelled = labelled
                       || (std::string (lilv_node_as_string (lilv_scale_point_get_label (point))) == "Off"
                           && lilv_node_as_float (lilv_scale_point_get_value (point)) == std::stof (c.offValue));
        }
        lilv_scale_points_free (points);
        EXPECT_TRUE (labelled) << "no \"Off\" at " << c.offValue;
    }
}
} // namespace
} // namespace fenmo::lv2test
