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

/** Why XML text could not be a stored state, as a clause ("it declares a document type"), or
    empty when it stays within StateLimits: its size, complete UTF-8, the nesting depth of its
    elements, and no document type declaration. Any thread. */
juce::String stateTextProblem (const char* text, std::size_t length);

/** stateTextProblem of the text in data, the framework's binary XML wrapper, with its size.
    Data that is not such a wrapper has none (the framework refuses it on its own). Any thread. */
juce::String wrappedStateProblem (const void* data, int sizeInBytes);

/** True when data has no wrappedStateProblem. Any thread. */
bool isStateWithinLimits (const void* data, int sizeInBytes);

/** True when text is a plain finite decimal number ("-18", "0.5", "1e-05"): an optional sign,
    digits with an optional fraction and an optional exponent, nothing else. Any thread. */
bool isDecimalNumber (const juce::String& text);
} // namespace tamp
