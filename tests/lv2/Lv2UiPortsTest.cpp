// The plug-in's own UI keeps a plain host's control ports true: what the plug-in holds apart from
// a port (here set by patch:Set or a restored state, the ways a property control and a project
// take; the editor's knobs set the same parameters) is written to that port through the host's
// write function, in the port's units, once; the value written back applies nothing new, and a
// port the host moved is not written over.

#include "lv2/Lv2StateText.h"
#include "lv2/Lv2TestHost.h"
#include "lv2/Lv2TestUi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fenmo::lv2test
{
namespace
{
std::unique_ptr<Lv2TestHost> rig()
{
    HostSetup setup;
    setup.bufferFrames = 512;
    auto host = std::make_unique<Lv2TestHost> (setup);
    EXPECT_TRUE (host->valid());
    if (host->valid())
    {
        host->connectAll();
        host->activate();
    }
    return host;
}

std::map<std::string, double> savedValues (Lv2TestHost& host)
{
    const auto xml = xmlOfStateText (host.savedStateText());
    EXPECT_TRUE (xml.has_value()) << "the saved state does not decode";
    return xml ? storedValues (*xml) : std::map<std::string, double> {};
}

/** What the host does with the UI's writes, as a host's own control would: the port takes the
    value, and the UI is told. */
void applyWrites (Lv2TestHost& host, Lv2TestUi& ui, const std::vector<std::string>& symbols)
{
    for (const auto& w : ui.writes)
        for (const auto& symbol : symbols)
            if (host.port (symbol) == w.port)
            {
                host.control (symbol) = w.value;
                ui.portEvent (symbol, w.value);
            }
}

/** Blocks, each followed by one idle call of the UI, as a host's UI thread runs beside its audio. */
void runAndIdle (Lv2TestHost& host, Lv2TestUi& ui, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        host.run (512);
        ASSERT_EQ (ui.idle(), 0);
    }
}

std::size_t writesTo (const Lv2TestUi& ui, std::uint32_t port)
{
    std::size_t count = 0;
    for (const auto& w : ui.writes)
        count += w.port == port;
    return count;
}

struct Setting
{
    const char* symbol;
    float value; // in the port's units, as the description declares them
};

// Away from the defaults: a dB value, a ratio and an attack on logarithmic scales, a list (Mode
// 3, OPTO) and a switch.
const Setting settings[] = {
    { "threshold", -30.0f }, { "ratio", 8.0f }, { "attack", 1.0f }, { "mode", 3.0f }, { "autorelease", 1.0f },
};

const std::vector<std::string> allSymbols { "threshold", "ratio", "attack", "mode", "autorelease" };

/** A host that has run a block, with the plug-in's UI open and told what the ports hold, as a
    host tells a UI it opens; then a few blocks with idle calls. */
struct Lv2UiPorts : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (host->valid());
        host->run (512);
        openUi = std::make_unique<Lv2TestUi> (*host);
        ASSERT_TRUE (openUi->valid()) << "the UI did not open (is there an X display?)";
        for (const auto& symbol : allSymbols)
            openUi->portEvent (symbol, host->control (symbol));
        runAndIdle (*host, *openUi, 2);
    }

    std::unique_ptr<Lv2TestHost> host = rig();
    std::unique_ptr<Lv2TestUi> openUi;
};

TEST_F (Lv2UiPorts, WhatThePluginHoldsApartFromAPortIsWrittenToThePortOnceInThePortsUnits)
{
    auto& ui = *openUi;
    runAndIdle (*host, ui, 3);
    EXPECT_TRUE (ui.writes.empty()) << "the ports hold what the plug-in holds";

    for (const auto& s : settings)
        host->addPatchSet (s.symbol, s.value);
    runAndIdle (*host, ui, 1);
    ASSERT_EQ (ui.writes.size(), std::size (settings));
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.symbol);
        const auto port = host->port (s.symbol);
        ASSERT_EQ (writesTo (ui, port), 1u);
        for (const auto& w : ui.writes)
            if (w.port == port)
            {
                EXPECT_EQ (w.size, sizeof (float));
                EXPECT_EQ (w.protocol, 0u);
                EXPECT_NEAR (w.value, s.value, 1.0e-4f * std::max (1.0f, std::abs (s.value)));
            }
    }

    // The host takes the writes: nothing more is written, and the plug-in keeps exactly what it took.
    const auto before = savedValues (*host);
    applyWrites (*host, ui, allSymbols);
    ui.writes.clear();
    runAndIdle (*host, ui, 20);
    EXPECT_TRUE (ui.writes.empty()) << ui.writes.size() << " writes after the host took them";
    const auto after = savedValues (*host);
    for (const auto& symbol : allSymbols)
        EXPECT_EQ (after.at (symbol), before.at (symbol)) << symbol << " moved when its port came back";
}

TEST_F (Lv2UiPorts, APortWrittenBackDoesNotPullThePluginBackAndAPortTheHostMovedIsNotWrittenOver)
{
    auto& ui = *openUi;

    // The UI writes -30; before the host's port brings it to a block, the plug-in moves on to -40
    // (a restored state here, an editor drag in a real host). The port arriving later is older
    // than the plug-in and must not pull it back; the next idle writes the newer value.
    host->addPatchSet ("threshold", -30.0f);
    runAndIdle (*host, ui, 1);
    ASSERT_EQ (writesTo (ui, host->port ("threshold")), 1u);
    const std::string state = "<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-40.0\"/></STATE>";
    ASSERT_EQ (host->restoreStateText (stateTextOfXml (state)), LV2_STATE_SUCCESS);
    applyWrites (*host, ui, { "threshold" });
    ui.writes.clear();
    runAndIdle (*host, ui, 3);
    EXPECT_DOUBLE_EQ (savedValues (*host).at ("threshold"), -40.0) << "the port written back pulled the plug-in back";
    ASSERT_EQ (ui.writes.size(), 1u);
    EXPECT_EQ (ui.writes[0].port, host->port ("threshold"));
    EXPECT_NEAR (ui.writes[0].value, -40.0f, 1.0e-4f);
    applyWrites (*host, ui, { "threshold" });
    ui.writes.clear();

    // The host moves a port and tells the UI before any block has applied it: the UI leaves it,
    // and the plug-in takes it at the next block.
    host->control ("ratio") = 10.0f;
    ui.portEvent ("ratio", 10.0f);
    ASSERT_EQ (ui.idle(), 0);
    runAndIdle (*host, ui, 3);
    EXPECT_TRUE (ui.writes.empty()) << "the UI wrote over the host's port";
    EXPECT_NEAR (savedValues (*host).at ("ratio"), 10.0, 1.0e-4);

    // A port value the plug-in cannot hold comes back as what it holds: Mode between two choices
    // (2.4: FET), Threshold above its maximum (0 dB).
    host->control ("mode") = 2.4f;
    ui.portEvent ("mode", 2.4f);
    host->control ("threshold") = 5.0f;
    ui.portEvent ("threshold", 5.0f);
    runAndIdle (*host, ui, 2);
    ASSERT_EQ (ui.writes.size(), 2u);
    for (const auto& w : ui.writes)
        EXPECT_NEAR (w.value, w.port == host->port ("mode") ? 2.0f : 0.0f, 1.0e-4f) << "port " << w.port;
    applyWrites (*host, ui, allSymbols);
    ui.writes.clear();
    runAndIdle (*host, ui, 10);
    EXPECT_TRUE (ui.writes.empty());
    const auto stored = savedValues (*host);
    EXPECT_DOUBLE_EQ (stored.at ("mode"), 2.0);
    EXPECT_NEAR (stored.at ("threshold"), 0.0, 1.0e-4);
}
} // namespace
} // namespace fenmo::lv2test
