#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tamp::testing
{
/** XML text in the framework's binary wrapper (magic, length, text with its terminator), as a
    host hands a stored state back: unparsed, so comments, odd nesting and broken text stay. */
inline juce::MemoryBlock wrappedXmlText (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (xmlText.size() + 1));
    out.write (xmlText.c_str(), xmlText.size() + 1);
    out.flush();
    return block;
}
} // namespace tamp::testing
