/*
 * Draws the shared parts of the plots, from background and title to dark screen and legend, and
 * saves the finished image. The drawing functions change the fill of the graphics context, some
 * its font too, and do not restore them, so a caller sets its own afterwards.
 */
#include "fenmo-render/PlotStyle.h"

#include "editor/render/Palette.h"
#include "fenmo-render/AudioFiles.h"

namespace tamp::render::plot
{
juce::Font font (float height, bool bold)
{
    return juce::Font ("Arial", height * 0.935f, bold ? juce::Font::bold : juce::Font::plain);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title, const juce::String& subtitle)
{
    // fillAll covers the whole clip region, while the gradient runs from 0 to the height of
    // bounds; the position of bounds is not used.
    g.setGradientFill (
        juce::ColourGradient::vertical (plateTop, 0.0f, plateBottom, static_cast<float> (bounds.getHeight())));
    g.fillAll();
    const auto width = static_cast<float> (bounds.getWidth()) - 60.0f;
    g.setColour (palette::inkDark);
    g.setFont (font (19.0f, true));
    g.drawText (title, juce::Rectangle<float> (30.0f, 12.0f, width, 24.0f), juce::Justification::centredLeft, true);
    g.setColour (palette::inkMid);
    g.setFont (font (13.5f));
    g.drawText (subtitle, juce::Rectangle<float> (30.0f, 36.0f, width, 20.0f), juce::Justification::centredLeft, true);
}

void drawWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The light copy goes first, one unit lower, so that only its lower rim stays visible beneath
    // the screen.
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillRoundedRectangle (r.translated (0.0f, 1.0f), 11.0f);
    g.setGradientFill (juce::ColourGradient::vertical (wellTop, r.getY(), wellBottom, r.getBottom()));
    g.fillRoundedRectangle (r, 11.0f);
}

void drawLegend (juce::Graphics& g, float x, float y, const juce::String& text, juce::Colour colour)
{
    g.setColour (colour);
    // Bar and text are both centred on y: the bar reaches 2 above and below it, the text box 8.
    g.fillRoundedRectangle (x, y - 2.0f, 18.0f, 4.0f, 2.0f);
    g.setFont (font (12.0f, true));
    g.drawText (text, juce::Rectangle<float> (x + 24.0f, y - 8.0f, 200.0f, 16.0f), juce::Justification::centredLeft,
                false);
}

juce::Result writePng (const juce::File& target, const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    // Encoding into memory first means a failed encoding leaves the target file untouched.
    if (! format.writeImageToStream (image, png))
        return juce::Result::fail ("cannot encode the picture " + target.getFullPathName());
    return writeFileAtomically (target, png.getMemoryBlock());
}
} // namespace tamp::render::plot
