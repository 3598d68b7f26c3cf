#include "fenmo-render/PlotStyle.h"

#include "editor/render/Palette.h"
#include "fenmo-render/AudioFiles.h"

namespace tamp::render::plot
{
namespace
{
bool installed (const char* family)
{
    static const auto families = juce::Font::findAllTypefaceNames();
    return families.contains (family);
}

/** True when the face of f has a glyph of its own for c, not the box of a missing one. */
bool drawsCharacter (const juce::Font& f, juce::juce_wchar c)
{
    auto typeface = f.getTypefacePtr();
    juce::Path glyph, missing;
    typeface->getOutlineForGlyph (static_cast<int> (c), glyph);
    typeface->getOutlineForGlyph (0x10fffd, missing); // a private code point no face draws
    return glyph.toString() != missing.toString();
}

/** The faces tried in turn for a character the text face lacks. */
const char* const otherFaces[] = { "DejaVu Sans", "Droid Sans Fallback", "Noto Sans CJK SC", "Noto Sans" };
} // namespace

juce::Font font (float height, bool bold)
{
    // Where Arial is missing (Linux), its metric twin; the framework would otherwise draw every
    // character from its fallback face.
    const char* family = installed ("Arial") || ! installed ("Liberation Sans") ? "Arial" : "Liberation Sans";
    return juce::Font (family, height * 0.935f, bold ? juce::Font::bold : juce::Font::plain);
}

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& textFont,
               juce::Colour colour)
{
    // The framework draws a missing character as a box; each run of characters goes in the first
    // face that has them (Cyrillic and Greek in the text face; Hebrew, Arabic, Chinese, Japanese
    // and Korean in others, where installed).
    juce::AttributedString line;
    line.setJustification (juce::Justification::centredLeft);
    line.setWordWrap (juce::AttributedString::none);
    juce::String run;
    auto runFont = textFont;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto face = textFont;
        if (! drawsCharacter (textFont, c))
            for (const auto* other : otherFaces)
                if (installed (other))
                {
                    // Bold where the face has it, else its regular style.
                    auto candidate = textFont;
                    candidate.setTypefaceName (other);
                    if (! juce::Font::findAllTypefaceStyles (other).contains (textFont.getTypefaceStyle()))
                        candidate.setTypefaceStyle (juce::Font::findAllTypefaceStyles (other)[0]);
                    if (drawsCharacter (candidate, c))
                    {
                        face = candidate;
                        break;
                    }
                }
        if (face.getTypefaceName() != runFont.getTypefaceName() && run.isNotEmpty())
        {
            line.append (run, runFont, colour);
            run.clear();
        }
        runFont = face;
        run << juce::String::charToString (c);
    }
    if (run.isNotEmpty())
        line.append (run, runFont, colour);
    line.draw (g, area);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title, const juce::String& subtitle)
{
    g.setGradientFill (
        juce::ColourGradient::vertical (plateTop, 0.0f, plateBottom, static_cast<float> (bounds.getHeight())));
    g.fillAll();
    const auto width = static_cast<float> (bounds.getWidth()) - 60.0f;
    drawLine (g, title, juce::Rectangle<float> (30.0f, 12.0f, width, 24.0f), font (19.0f, true), palette::inkDark);
    drawLine (g, subtitle, juce::Rectangle<float> (30.0f, 36.0f, width, 20.0f), font (13.5f), palette::inkMid);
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
    g.fillRoundedRectangle (x, y - 2.0f, 18.0f, 4.0f, 2.0f);
    g.setFont (font (12.0f, true));
    g.drawText (text, juce::Rectangle<float> (x + 24.0f, y - 8.0f, 400.0f, 16.0f), juce::Justification::centredLeft,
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
