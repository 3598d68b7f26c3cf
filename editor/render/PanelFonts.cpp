/*
 * Supplies the panel's fonts and draws text by an anchor point. The typeface name is looked up on
 * first use and kept; panelFont builds on it, and drawAnchoredText aligns the text inside a box
 * worked out from the anchor.
 */
#include "editor/render/PanelFonts.h"

#include "editor/JuceCompat.h"

namespace tamp
{
juce::String choosePanelTypeface (const juce::StringArray& installedTypefaces)
{
    // The list order is the order of preference, and case is ignored in the match.
    for (const auto* preferred : { "Arial", "Liberation Sans" })
        if (installedTypefaces.contains (preferred, true))
            return preferred;

    return juce::Font::getDefaultSansSerifFontName();
}

const juce::String& panelTypefaceName()
{
    // Asking the font system for every installed family is slow, so it is asked once per process.
    static const juce::String name = choosePanelTypeface (juce::Font::findAllTypefaceNames());
    return name;
}

juce::Font panelFont (float nominalSize, bool bold, float kerning)
{
    auto font = compat::makeFont (panelTypefaceName(), nominalSize * panelTextScale,
                                  bold ? juce::Font::bold : juce::Font::plain);
    return kerning != 0.0f ? font.withExtraKerningFactor (kerning) : font;
}

float panelTextWidth (const juce::Font& font, const juce::String& text) { return compat::stringWidth (font, text); }

juce::Rectangle<float> anchoredTextBox (float x, float y, juce::Justification justification)
{
    // Right-aligned at x 274 and y 233, the box spans -26 to 274 across and 221 to 245 down. With
    // neither flag set it starts at x.
    constexpr float width = 300.0f, height = 24.0f;
    auto left = x;

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = x - width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        left = x - width;

    return { left, y - height * 0.5f, width, height };
}

void drawAnchoredText (juce::Graphics& g, const juce::String& text, float x, float y, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, anchoredTextBox (x, y, justification), justification, false);
}
} // namespace tamp
