#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp::render::plot
{
// The panel's plate and screen colours that are not in the shared palette.
inline const juce::Colour plateTop { 0xffe2e2e2 }, plateBottom { 0xffc6c6c6 };
inline const juce::Colour wellTop { 0xff0e0e11 }, wellBottom { 0xff08080a };
inline const juce::Colour hairline { 0xff26262b }, divider { 0xff34343a };
inline const juce::Colour neutral { 0xffc6c6ca }; // screen graphics at 0 % mix: the dry signal

/** The panel's text face at a nominal height. */
juce::Font font (float height, bool bold = false);

/** One line of text, left-aligned in area; characters textFont's face lacks (names in other
    scripts) come from an installed face that has them. */
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& textFont,
               juce::Colour colour);

/** The plate background over the whole image, with a title and a subtitle at the top. */
void drawPlate (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                const juce::String& subtitle);

/** A recessed dark screen on the plate. */
void drawWell (juce::Graphics& g, juce::Rectangle<float> r);

/** A short coloured bar and its label. */
void drawLegend (juce::Graphics& g, float x, float y, const juce::String& text, juce::Colour colour);

/** Encodes image as PNG and writes it to target through a temporary file. */
juce::Result writePng (const juce::File& target, const juce::Image& image);
} // namespace tamp::render::plot
