#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** Every panel text height is its nominal size times this factor. */
constexpr float panelTextScale = 0.935f;

/** The typeface for panel text among the installed names: "Arial", else "Liberation Sans" (same
    metrics), else the platform's default sans-serif. */
juce::String choosePanelTypeface (const juce::StringArray& installedTypefaces);

/** The panel typeface of this system, looked up once. Message thread. */
const juce::String& panelTypefaceName();

/** The panel font at a nominal size (height = nominal × 0.935), bold or plain, with extra kerning. */
juce::Font panelFont (float nominalSize, bool bold, float kerning = 0.0f);

/** Width of one line of text in a font, in the font's units. */
float panelTextWidth (const juce::Font& font, const juce::String& text);

/** The 300 × 24 box of an anchored text whose vertical centre is y: starting at x (left), ending
    at x (right) or centred on x, by the horizontal flags of the justification. */
juce::Rectangle<float> anchoredTextBox (float x, float y, juce::Justification justification);

/** Draws a single-line text anchored at (x, y) in its 300 × 24 box, without ellipsis. */
void drawAnchoredText (juce::Graphics& g, const juce::String& text, float x, float y, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification);
} // namespace tamp
