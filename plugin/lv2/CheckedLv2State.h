#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tamp::lv2
{
/** Why the text an LV2 host hands back as the plug-in's stored state (the framework's form:
    the byte count, a dot, then the bytes in the framework's base64 alphabet) cannot be read
    safely, or empty when it can; then state holds the decoded bytes. Checked before any
    decoding: a count that is a plain number within the stored state's limits, exactly the
    characters that count needs, each of the alphabet, and what they hold within the limits
    of StateBounds. text need not end in a null; length counts its bytes (a null ends it
    earlier). Any thread. */
juce::String lv2StateProblem (const char* text, std::size_t length, juce::MemoryBlock& state);
} // namespace tamp::lv2
