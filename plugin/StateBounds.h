#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tamp
{
/** What a stored state may hold before any parser reads it. A saved state is about 2 KB with
    a nesting depth of 2; these limits leave room for anything a later version might add. */
struct StateLimits
{
    static constexpr std::size_t maxBytes = 1u << 20;
    static constexpr int maxDepth = 8;
};

/** True when data, the framework's binary XML wrapper, stays within StateLimits: its size, its
    text (complete UTF-8), the nesting depth of the elements in it, and no document type
    declaration. Data that is not such a wrapper passes (the framework refuses it on its own).
    Any thread. */
bool isStateWithinLimits (const void* data, int sizeInBytes);

/** True when text is a plain finite decimal number ("-18", "0.5", "1e-05"): an optional sign,
    digits with an optional fraction and an optional exponent, nothing else. Any thread. */
bool isDecimalNumber (const juce::String& text);
} // namespace tamp
