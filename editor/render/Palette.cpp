/*
 * Mixes the panel's live colours in two stages: the key fade moves the accents from orange to
 * violet, then the mix moves the screen graphics from grey to those accents. The accents must
 * therefore be set before the display colours.
 */
#include "editor/render/Palette.h"

namespace tamp
{
PanelColours PanelColours::derive (float keyFade, float mixValue, bool active)
{
    PanelColours c;
    const auto fade = juce::jlimit (0.0f, 1.0f, keyFade);
    // Eased after the clamp: a fade of 0.25 gives a tint of about 0.156.
    c.keyTint = static_cast<float> (smoothstep (static_cast<double> (fade)));
    c.mixTint = juce::jlimit (0.0f, 1.0f, mixValue);

    c.accent = palette::accentOrange.interpolatedWith (palette::accentViolet, c.keyTint);
    c.accentLight = palette::accentOrange.interpolatedWith (palette::accentVioletLight, c.keyTint);

    const juce::Colour neutral (0xffc6c6ca);
    c.displayLine = neutral.interpolatedWith (c.accentLight, c.mixTint);
    c.displayFill = neutral.interpolatedWith (c.accent, c.mixTint);
    c.altStatus = juce::Colour (0xff77777a)
                      .interpolatedWith (palette::altTan.interpolatedWith (palette::altPurple, c.keyTint), c.mixTint);

    c.a = active ? 1.0f : 0.35f;
    c.a2 = active ? 1.0f : 0.5f;
    return c;
}

juce::Colour screenLabelColour() { return palette::labelGrey.brighter (0.35f); }
} // namespace tamp
