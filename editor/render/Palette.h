#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp::palette
{
// Named colours of the faceplate and its screens; every other colour is written where it is used.
inline const juce::Colour accentOrange { 0xffff9a2e }; // accent while the internal key is in use
inline const juce::Colour accentVioletLight { 0xffc8a0ff }; // light accent with the external key
inline const juce::Colour accentViolet { 0xffa274ff }; // accent with the external key
inline const juce::Colour altTan { 0xff997b5a }; // secondary status colour, internal key
inline const juce::Colour altPurple { 0xff8a72c4 }; // secondary status colour, external key
inline const juce::Colour labelGrey { 0xff4b4b50 }; // base of the screen labels
inline const juce::Colour dimText { 0xff7d7d82 }; // scale labels, units, inactive texts
inline const juce::Colour inkDark { 0xff3c3c3c }; // print on the plate
inline const juce::Colour inkMid { 0xff5a5a5a }; // secondary print on the plate
} // namespace tamp::palette

namespace tamp
{
/** x² (3 − 2x) for x in 0..1 (callers clamp). */
constexpr double smoothstep (double x) noexcept { return x * x * (3.0 - 2.0 * x); }

/** The colours and alphas that follow the panel state, derived once per paint. */
struct PanelColours
{
    float keyTint = 0.0f; // 0 internal key .. 1 external key, eased
    float mixTint = 1.0f; // the mix slot's value, 0..1
    juce::Colour accent, accentLight;
    juce::Colour displayLine, displayFill; // screen graphics: grey at 0 % mix, accent at 100 %
    juce::Colour altStatus; // warnings such as a missing sidechain key
    float a = 1.0f; // activity alpha of most live texts and lines
    float a2 = 1.0f; // the milder activity alpha of some lines

    /** keyFade 0..1 (external-key fade), mixValue the normalised mix slot, active = not bypassed. */
    static PanelColours derive (float keyFade, float mixValue, bool active);
};

/** The screen label colour: labelGrey brightened by 0.35. */
juce::Colour screenLabelColour();
} // namespace tamp
