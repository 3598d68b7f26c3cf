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
