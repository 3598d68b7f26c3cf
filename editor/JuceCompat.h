#pragma once

// The few JUCE 8 calls the editor uses, mapped onto JUCE 7 where they do not exist yet.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tamp::compat
{
/** A font of the given typeface name, height (px) and style flags. */
inline juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, height, styleFlags));
#else
    return juce::Font (typefaceName, height, styleFlags);
#endif
}

/** Width (px) of a single line of text in a font. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}

/** Draws an attributed string into an area with its justification. JUCE 7's layout puts each
    run's top, not its baseline, on the line, so a smaller run after a larger one floats up; here
    every run of a line sits on the line's common baseline, as JUCE 8 lays it out. */
inline void drawAttributedString (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area)
{
#if JUCE_MAJOR_VERSION >= 8
    text.draw (g, area);
#else
    if (text.getText().isEmpty())
        return;

    juce::TextLayout layout;
    layout.createLayout (text, area.getWidth());

    float lineTop = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        auto& line = layout.getLine (i);
        for (auto* run : line.runs)
            for (auto& glyph : run->glyphs)
                glyph.anchor.y = 0.0f;

        line.lineOrigin.y = lineTop + line.ascent;
        lineTop += line.ascent + line.descent + line.leading;
    }

    layout.recalculateSize();
    layout.draw (g, area);
#endif
}

/** A vertical-blank attachment whose callback receives the blank's timestamp in seconds.
    JUCE 7 gives no timestamp, so the high-resolution clock at the callback stands in. */
inline std::unique_ptr<juce::VBlankAttachment> makeVBlankAttachment (juce::Component* component,
                                                                     std::function<void (double)> callback)
{
#if JUCE_MAJOR_VERSION >= 8
    return std::make_unique<juce::VBlankAttachment> (component, std::move (callback));
#else
    return std::make_unique<juce::VBlankAttachment> (component, [cb = std::move (callback)]
                                                     { cb (juce::Time::getMillisecondCounterHiRes() * 0.001); });
#endif
}
} // namespace tamp::compat
