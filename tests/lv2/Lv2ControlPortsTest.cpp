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
std::map<std::string, double> savedValues (Lv2TestHost& host)
{
    const auto xml = xmlOfStateText (host.savedStateText());
    EXPECT_TRUE (xml.has_value()) << "the saved state does not decode";
    return xml ? storedValues (*xml) : std::map<std::string, double> {};
}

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
    ASSERT_EQ (stored.size(), std::size (everyParameter));
    for (const auto& p : everyParameter)
    {
        ASSERT_EQ (stored.count (p.symbol), 1u) << p.symbol;
        EXPECT_NEAR (stored.at (p.symbol), p.value, 1.0e-4 * std::max (1.0f, std::abs (p.value))) << p.symbol;
    }
}
} // namespace
} // namespace fenmo::lv2test
