/*
 * Defines the plugin's parameters: range, default, display text and the way typed text is read
 * back. Small factories give parameters of one kind the same setup, and createLayout calls them in
 * the order hosts will index the parameters. Text conversion is left to the functions of
 * ValueText, which are handed over as plain function pointers or small lambdas.
 */
#include "params/ParameterLayout.h"

#include "params/ParameterIds.h"
#include "params/ValueText.h"

namespace tamp::params
{
namespace
{
    // Shared by all parameters. JUCE uses the hint to order parameters in Audio Units, so changing
    // it for existing ones can disturb saved automation there.
    constexpr int versionHint = 1;

    using FloatText = juce::String (*) (float);
    using FloatParse = float (*) (const juce::String&);

    juce::NormalisableRange<float> linearRange (float start, float end, float interval)
    {
        // The last value is the skew; 1 means that equal knob travel gives equal change.
        return { start, end, interval, 1.0f };
    }

    juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
    {
        // The centre must lie strictly between start and end, as JUCE derives the skew from its
        // position. For 1 to 100 centred on 8, 7/99 of the span has to land on 0.5, which gives a
        // skew of about 0.26.
        juce::NormalisableRange<float> range (start, end, interval);
        range.setSkewForCentre (centre);
        return range;
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* paramId, const char* name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          FloatText toText, FloatParse fromText = nullptr,
                                                          bool automatable = true)
    {
        // The lambda holds just a function pointer, so it has no lifetime to look after. The
        // unnamed int is the host's maximum text length, which is not applied.
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
                              .withAutomatable (automatable);
        // Without a parser JUCE reads the leading number itself, which is enough for texts such as
        // "-18.0 dB" or "4.0:1".
        if (fromText != nullptr)
            attributes = attributes.withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { paramId, versionHint }, name, range,
                                                            defaultValue, attributes);
    }

    std::unique_ptr<SteppedInt> makeStepped (const char* paramId, const char* name, int maxValue, int defaultValue,
                                             juce::String (*toText) (int), std::function<int (const juce::String&)> fromText,
                                             bool automatable = true)
    {
        auto attributes = juce::AudioParameterIntAttributes()
                              .withStringFromValueFunction ([toText] (int v, int) { return toText (v); })
                              .withValueFromStringFunction (std::move (fromText))
                              .withAutomatable (automatable);
        // The minimum is fixed at 0, so the host sees index / maxValue. Raising or lowering a
        // maximum would therefore move existing automation: mode 1 is 1/7 with a maximum of 7, but
        // would be 1/4 with 4.
        return std::make_unique<SteppedInt> (juce::ParameterID { paramId, versionHint }, name, 0, maxValue, defaultValue,
                                             attributes);
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const char* paramId, const char* name)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { paramId, versionHint }, name, false);
    }

    // Adapter from the float signature that makeFloat expects to the double one of
    // formatMilliseconds.
    juce::String millisecondsText (float v) { return formatMilliseconds (static_cast<double> (v)); }
} // namespace

juce::NormalisableRange<float> logTimeRange (float startMs, float endMs)
{
    // The lambdas are, in order, from normalised, to normalised, and snap to legal value. Start
    // must be above zero because the first two divide by it and take logarithms. For 0.02 to 250
    // ms, the middle is 0.02 × 12500^0.5, about 2.24 ms. The snap only limits to the ends, so
    // there is no step size.
    return { startMs,
             endMs,
             [] (float start, float end, float normalised) { return start * std::pow (end / start, normalised); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value) { return value < start ? start : std::min (value, end); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The calls below must keep the order of allIds, since it becomes the host's parameter index.
    // The maximum of 7 leaves 5 to 7 as reserved positions beyond the named modes; the default 1
    // is "BUS".
    layout.add (makeStepped (id::mode, "Mode", 7, 1, modeText, parseMode));
    layout.add (makeFloat (id::threshold, "Threshold", linearRange (-60.0f, 0.0f, 0.1f), -18.0f, decibelText));
    layout.add (makeFloat (id::ratio, "Ratio", centredRange (1.0f, 100.0f, 0.01f, 8.0f), 4.0f, ratioText));
    layout.add (makeFloat (id::attack, "Attack", logTimeRange (0.02f, 250.0f), 10.0f, millisecondsText, parseMilliseconds));
    layout.add (makeFloat (id::release, "Release", logTimeRange (5.0f, 2500.0f), 120.0f, millisecondsText, parseMilliseconds));
    layout.add (makeFloat (id::knee, "Knee", linearRange (0.0f, 24.0f, 0.1f), 6.0f, decibelText));
    layout.add (makeFloat (id::makeup, "Makeup", linearRange (-12.0f, 24.0f, 0.1f), 0.0f, makeupText));
    layout.add (makeFloat (id::mix, "Mix", linearRange (0.0f, 100.0f, 0.1f), 100.0f, percentText));
    layout.add (makeFloat (id::colour, "Colour", linearRange (0.0f, 100.0f, 0.1f), 50.0f, percentText));
    layout.add (makeFloat (id::schpf, "Sidechain HPF", centredRange (20.0f, 500.0f, 0.1f, 120.0f), 20.0f, hpfText));
    layout.add (makeFloat (id::hold, "Hold", centredRange (0.0f, 500.0f, 0.1f, 50.0f), 0.0f, holdText, parseHold));
    // Needs its own parser because off is the top of this range: JUCE's plain number reading would
    // turn "off" into 0, the opposite end.
    layout.add (makeFloat (id::range, "Range", linearRange (0.0f, 60.0f, 0.1f), 60.0f, rangeText, parseRange));
    // Automation is switched off here and for Quality. The null parser is enough, as a text
    // without a number reads as 0, which is also the off position.
    layout.add (makeFloat (id::lookahead, "Lookahead", linearRange (0.0f, 20.0f, 0.1f), 0.0f, lookaheadText, nullptr, false));
    layout.add (makeBool (id::autoMakeup, "Auto Makeup"));
    layout.add (makeBool (id::autorelease, "Auto Release"));
    layout.add (makeBool (id::rms, "RMS Detector"));
    layout.add (makeBool (id::extkey, "External Sidechain"));
    layout.add (makeStepped (id::oversampling, "Quality", 3, 1, qualityText, parseQuality, false));
    layout.add (makeBool (id::bypass, "Bypass"));
    layout.add (makeBool (id::duck, "Duck"));
    // Rates 0 to 3 have names and 4 to 7 are reserved. The lambda binds the name count and a
    // fallback equal to the default; if either changes here, the lambda has to follow. Duck Shape
    // works alike with five names and fallback 0.
    layout.add (makeStepped (id::duckrate, "Duck Rate", 7, 1, duckRateText,
                             [] (const juce::String& t) { return parseListIndex (t, duckRateText, 4, 1); }));
    layout.add (makeFloat (id::duckdepth, "Duck Depth", linearRange (0.0f, 100.0f, 0.1f), 100.0f, percentText));
    layout.add (makeFloat (id::ducklength, "Duck Length", linearRange (20.0f, 100.0f, 0.1f), 50.0f, percentText));
    layout.add (makeStepped (id::duckshape, "Duck Shape", 7, 0, duckShapeText,
                             [] (const juce::String& t) { return parseListIndex (t, duckShapeText, 5, 0); }));
    return layout;
}
} // namespace tamp::params
