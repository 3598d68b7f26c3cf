#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** The threshold knob's body: shadows, skirt, cap, sheen and rim (drawn into the static layer). */
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius);

/** A small knob's body: skirt, cap and sheen, darker while pressed. */
void drawSmallKnob (juce::Graphics& g, juce::Point<float> centre, float radius, bool pressed);

/** A ring of n dots over ±A degrees, lit up to the value v (0..1), holes beyond it. */
void drawDotScale (juce::Graphics& g, juce::Point<float> centre, float ringRadius, int dotCount, float value,
                   float halfSweepDegrees, float dotRadius);

/** A knob pointer from radius r1 to r2 at angle θ (degrees clockwise from up), with a dark outline. */
void drawPointer (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                  float angleDegrees, float width, juce::Colour colour);

/** The mode selector's arrow at design x, in the accent while pressed. */
void drawModeArrow (juce::Graphics& g, float x, bool pointingRight, bool pressed, juce::Colour accent);

/** Design x of the ratio thumb for a ratio: on a tick for a preset, logarithmic between ticks. */
float ratioThumbX (float ratio);

/** The ratio strip's thumb centred at c. */
void drawRatioThumb (juce::Graphics& g, juce::Point<float> centre, bool pressed);

/** A push button in its recess rectangle: lit (glowing, key-tinted by keyTint 0..1) or dark,
    its face lowered while pressed. */
void drawButton (juce::Graphics& g, juce::Rectangle<float> button, const juce::String& label, bool lit, bool pressed,
                 float keyTint);

/** The gloss over a button face: white at alpha fading out at 55 % of the height. */
void drawButtonGloss (juce::Graphics& g, juce::Rectangle<float> face, float alpha);

/** A capsule button: light when on, else dark with an outline. */
void drawPill (juce::Graphics& g, juce::Rectangle<float> r, bool on, bool pressed);

/** A two-way switch with a thumb on the selected half; alpha dims thumb and unselected text. */
void drawSegmentSwitch (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& leftText,
                        const juce::String& rightText, bool rightSelected, float alpha, juce::Colour thumb);

/** A row of equal cells with the selected one on a thumb; remembered (or -1) is drawn lighter. */
void drawSegmentedSelector (juce::Graphics& g, juce::Rectangle<float> r, const juce::StringArray& texts, int selected,
                            juce::Colour thumb, int remembered, float alpha);
} // namespace tamp
