/*
 * Compares the plug-in's parameter layout with tables of literal values, through a bare processor
 * that owns nothing but the parameter tree. Each test builds its own LayoutHolder, looks
 * parameters up by ID or by host index, and checks names, ranges, skews, defaults and texts. Texts
 * are checked in both directions: textAtDefault goes from a normalised value to display text,
 * while typed goes from text through the parser and the range back to a plain value. Because the
 * expected numbers are written out here, a deliberate change of the layout has to be made in these
 * tables too.
 */
#include "params/ParameterIds.h"
#include "params/ParameterLayout.h"
#include "params/ValueText.h"

#include <gtest/gtest.h>

namespace
{
using namespace tamp::params;

/** A processor that only holds the parameter tree, so the layout can be inspected. */
struct LayoutHolder : juce::AudioProcessor
{
    // Building the tree registers each parameter of the layout with this processor, which is why
    // getParameters() later returns them in layout order. The null argument means that there is no
    // undo manager.
    LayoutHolder() : state (*this, nullptr, "STATE", createLayout()) {}
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The ID must be in the layout: getParameter returns null for an unknown one, and the result
    // is dereferenced here.
    juce::RangedAudioParameter& param (const char* paramId) { return *state.getParameter (paramId); }

    juce::AudioProcessorValueTreeState state;
};

// getDefaultValue and getText both work on the normalised 0 to 1 value, so nothing is converted in
// between. 64 is the maximum length of the text.
juce::String textAtDefault (juce::RangedAudioParameter& p) { return p.getText (p.getDefaultValue(), 64); }

// getValueForText gives a normalised value and convertFrom0to1 turns it into the parameter's own
// unit, so the result has already been limited to the range. For release, "2 s" parses as 2 and
// comes back as 5, the start of the range.
float typed (juce::RangedAudioParameter& p, const juce::String& text)
{
    return p.convertFrom0to1 (p.getValueForText (text));
}

TEST (ParameterLayout, HasTheTwentyFourParametersInHostOrder)
{
    LayoutHolder holder;
    const auto& params = holder.getParameters();
    // Fatal on a mismatch, because the loop below takes numParameters as the common length of
    // params, allIds and names.
    ASSERT_EQ (params.size(), numParameters);
    const char* names[] = { "Mode",         "Threshold",   "Ratio",        "Attack",       "Release",
                            "Knee",         "Makeup",      "Mix",          "Colour",       "Sidechain HPF",
                            "Hold",         "Range",       "Lookahead",    "Auto Makeup",  "Auto Release",
                            "RMS Detector", "External Sidechain", "Quality", "Bypass",      "Duck",
                            "Duck Rate",    "Duck Depth",  "Duck Length",  "Duck Shape" };
    for (int i = 0; i < numParameters; ++i)
    {
        // The position in this array is the index a host uses for the parameter, so ID and name
        // are compared position by position and not looked up.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, juce::String (allIds[i]));
        EXPECT_EQ (ranged->getName (64), juce::String (names[i]));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // The unit is already part of the value text, as in "-18.0 dB", so a host that appends the
        // label would show a filled one twice.
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_FALSE (ranged->isMetaParameter());
        // These two change the latency that the processor reports, and they are the only ones
        // expected to refuse automation.
        const bool latencyParameter = juce::String (allIds[i]) == "lookahead" || juce::String (allIds[i]) == "oversampling";
        EXPECT_EQ (ranged->isAutomatable(), ! latencyParameter) << allIds[i];
    }
}

TEST (ParameterLayout, DefaultTextsReadAsTheFaceplateShowsThem)
{
    LayoutHolder holder;
    // Four of these defaults sit at the end of the range that reads as "Off": schpf at 20, hold at
    // 0, range at 60 and lookahead at 0.
    const std::pair<const char*, const char*> expected[] = {
        { "mode", "BUS" },     { "threshold", "-18.0 dB" },   { "ratio", "4.0:1" },   { "attack", "10.0 ms" },
        { "release", "120 ms" }, { "knee", "6.0 dB" },        { "makeup", "+0.0 dB" }, { "mix", "100%" },
        { "colour", "50%" },   { "schpf", "Off" },            { "hold", "Off" },      { "range", "Off" },
        { "lookahead", "Off" }, { "oversampling", "High Quality" }, { "duckrate", "1/4" }, { "duckdepth", "100%" },
        { "ducklength", "50%" }, { "duckshape", "SMOOTH" },
    };
    for (const auto& [paramId, text] : expected)
        EXPECT_EQ (textAtDefault (holder.param (paramId)), juce::String (juce::CharPointer_UTF8 (text))) << paramId;
}

TEST (ParameterLayout, RangesDefaultsAndSkews)
{
    LayoutHolder holder;
    struct Case
    {
        const char* paramId;
        float start, end, defaultValue;
    };
    // Start, end and default are in plain units. The range parameter has its default at the upper
    // end, 60, unlike hold and lookahead, which rest at 0.
    const Case cases[] = { { "mode", 0, 7, 1 },          { "threshold", -60, 0, -18 }, { "ratio", 1, 100, 4 },
                           { "attack", 0.02f, 250, 10 }, { "release", 5, 2500, 120 }, { "knee", 0, 24, 6 },
                           { "makeup", -12, 24, 0 },     { "mix", 0, 100, 100 },      { "colour", 0, 100, 50 },
                           { "schpf", 20, 500, 20 },     { "hold", 0, 500, 0 },       { "range", 0, 60, 60 },
                           { "lookahead", 0, 20, 0 },    { "oversampling", 0, 3, 1 }, { "duckrate", 0, 7, 1 },
                           { "duckdepth", 0, 100, 100 }, { "ducklength", 20, 100, 50 }, { "duckshape", 0, 7, 0 } };
    for (const auto& c : cases)
    {
        // The default is stored normalised, so reading it back through convertFrom0to1 tests the
        // skewed mapping along with the number itself.
        auto& p = holder.param (c.paramId);
        EXPECT_FLOAT_EQ (p.getNormalisableRange().start, c.start) << c.paramId;
        EXPECT_FLOAT_EQ (p.getNormalisableRange().end, c.end) << c.paramId;
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), c.defaultValue) << c.paramId;
    }

    // Skew for a centre x: ln 0.5 / ln((x - start) / (end - start)).
    EXPECT_NEAR (holder.param ("ratio").getNormalisableRange().skew, std::log (0.5) / std::log (7.0 / 99.0), 1e-6);
    // The centre is 120 Hz: (120 - 20) / (500 - 20) = 100 / 480.
    EXPECT_NEAR (holder.param ("schpf").getNormalisableRange().skew, std::log (0.5) / std::log (100.0 / 480.0), 1e-6);
    // The centre is 50 ms: 50 / 500 = 0.1.
    EXPECT_NEAR (holder.param ("hold").getNormalisableRange().skew, std::log (0.5) / std::log (0.1), 1e-6);
    // The ratio's skew seen from outside: the middle of the control is 8, since (8 - 1) / (100 -
    // 1) = 7 / 99.
    EXPECT_NEAR (holder.param ("ratio").convertFrom0to1 (0.5f), 8.0f, 0.01f);

    // The log time ranges put the geometric mean in the middle and do not snap to steps.
    EXPECT_NEAR (holder.param ("attack").convertFrom0to1 (0.5f), std::sqrt (0.02 * 250.0), 1e-4);
    // The root of 5 x 2500 is about 111.8 ms. The next line feeds that value back in and expects
    // 0.5, so the two conversions have to be inverse to each other.
    EXPECT_NEAR (holder.param ("release").convertFrom0to1 (0.5f), std::sqrt (5.0 * 2500.0), 1e-3);
    EXPECT_NEAR (holder.param ("release").convertTo0to1 (111.80339887f), 0.5f, 1e-6);
    // Snapping only limits to the range: 0.01 rises to 0.02, 1.234 stays as it is, and 900 falls
    // to 250.
    EXPECT_FLOAT_EQ (holder.param ("attack").getNormalisableRange().snapToLegalValue (0.01f), 0.02f);
    EXPECT_FLOAT_EQ (holder.param ("attack").getNormalisableRange().snapToLegalValue (1.234f), 1.234f);
    EXPECT_FLOAT_EQ (holder.param ("attack").getNormalisableRange().snapToLegalValue (900.0f), 250.0f);
}

TEST (ParameterLayout, SteppedParametersReportDiscreteUnlikeThePlainIntParameter)
{
    LayoutHolder holder;
    for (const char* paramId : { "mode", "oversampling", "duckrate", "duckshape" })
    {
        // The cast fails if the layout built one of these with another parameter class, even if
        // its range and texts were right.
        EXPECT_NE (dynamic_cast<SteppedInt*> (&holder.param (paramId)), nullptr) << paramId;
        EXPECT_TRUE (holder.param (paramId).isDiscrete()) << paramId;
    }
    // The stock class with the same ID, range and default is the counter-example: it reports
    // itself as not discrete, so the layout could not use it and still pass the loop above.
    juce::AudioParameterInt plain (juce::ParameterID { "mode", 1 }, "Mode", 0, 7, 1);
    EXPECT_FALSE (plain.isDiscrete());
    // 0 to 7 with both ends included makes eight steps.
    EXPECT_EQ (holder.param ("mode").getNumSteps(), 8);
}

TEST (ParameterLayout, TypedTextsGoThroughTheParsersAndTheRange)
{
    LayoutHolder holder;
    struct Case
    {
        const char* paramId;
        // UTF-8 bytes, since some texts contain a micro sign. They are wrapped in CharPointer_UTF8
        // below because juce::String expects ASCII from a plain char pointer.
        const char* text;
        float expected;
    };
    // Parser and range both limit values, at different points. Mode "9" gives 4, the last named
    // mode, although the range goes on to 7, while duckrate "9" gives 7. Names are matched before
    // numbers are read, so duckrate "1/2" is index 2 and not 1. For oversampling, "2x" is index 1
    // and "4x" index 2, while a bare "3" is taken as the index itself.
    const Case cases[] = {
        { "attack", "500us", 0.5f },      { "attack", "500 \xc2\xb5s", 0.5f }, { "attack", "0.5", 0.5f },
        { "release", "2 s", 5.0f },        { "schpf", "Off", 20.0f },            { "range", "OFF", 60.0f },
        { "range", "12", 12.0f },          { "hold", " off ", 0.0f },            { "hold", "300 us", 0.3f },
        { "mode", "opto", 3 },             { "mode", "vari-mu", 4 },             { "mode", "9", 4 },
        { "mode", "-2", 0 },               { "mode", "(reserved)", 0 },          { "oversampling", "performance mode", 0 },
        { "oversampling", "4x", 2 },       { "oversampling", "3", 3 },           { "oversampling", "7", 3 },
        { "oversampling", "2x", 1 },       { "duckrate", "1/2", 2 },             { "duckrate", "(reserved)", 4 },
        { "duckrate", "9", 7 },            { "duckrate", "half", 1 },            { "duckshape", "soft", 4 },
        { "duckshape", "x", 0 },           { "threshold", "-24", -24.0f },       { "threshold", "-99", -60.0f },
    };
    // The tolerance covers the float rounding of the trip through the normalised value and back.
    for (const auto& c : cases)
        EXPECT_NEAR (typed (holder.param (c.paramId), juce::CharPointer_UTF8 (c.text)), c.expected, 1e-4)
            << c.paramId << " <- " << c.text;
}
} // namespace
