#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tamp
{
/** A dB value as shown by the panel: "-inf" at or below −99 dB, else one decimal. */
juce::String formatDb (float db);

/** A ratio text without a whole number's ".0" ("4.0:1" becomes "4:1"). */
juce::String shortRatioText (const juce::String& ratioText);

/** The gain-reduction readout number for g dB (positive): "0.0" below 0.05, else "-" and one decimal. */
juce::String gainReductionText (float gainReductionDb);

/** Draws a value text with its unit: the number (up to the first space) large and plain in the
    colour at nominal height, " " + the unit small in the dim grey. */
void drawValueWithUnit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float nominalHeight,
                        juce::Colour colour, juce::Justification justification);

/** One printed label under a small knob (or the ratio readout), with the sample value text that
    fixes its position. */
struct KnobLabel
{
    const char* text;
    int slot;
    float centreX;
    const char* sampleText;
};

/** The printed labels, in the order RATIO, ATTACK, RELEASE, MAKEUP, MIX. */
const std::array<KnobLabel, 5>& knobLabels();

/** Design x of the label's right edge, chosen so that label, a 4.5 gap and a value of the sample
    text's width are centred on the label's centre x. Message thread. */
float labelRightEdge (const KnobLabel& label);
} // namespace tamp
