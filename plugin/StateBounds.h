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
    /** The tag name of a stored state's root element. */
    static constexpr const char* rootTag = "STATE";
};

/** Why XML text could not be a stored state, as a clause ("it declares a document type"), or
    empty when it stays within StateLimits: its size, complete UTF-8, one complete root element
    nested no deeper than the limit, and nothing a saved state never holds (comments, CDATA,
    declarations, processing instructions after the header, a '<' inside a tag, references to
    entities other than the five predefined ones and characters). Any thread. */
juce::String stateTextProblem (const char* text, std::size_t length);

/** stateTextProblem of the text in data, the framework's binary XML wrapper, with its size and
    a text that ends inside data. Data that is not such a wrapper has none (the framework refuses
    it on its own). Any thread. */
juce::String wrappedStateProblem (const void* data, int sizeInBytes);

/** Why data is not a stored state the plug-in loads, or empty: it must be the framework's binary
    XML wrapper, without a wrappedStateProblem, around the root element StateLimits::rootTag.
    Bytes after the wrapper's text are not examined. Any thread. */
juce::String storedStateProblem (const void* data, int sizeInBytes);

/** True when data has no wrappedStateProblem. Any thread. */
bool isStateWithinLimits (const void* data, int sizeInBytes);

/** True when text is a plain finite decimal number ("-18", "0.5", "1e-05"): an optional sign,
    digits with an optional fraction and an optional exponent, nothing else. Any thread. */
bool isDecimalNumber (const juce::String& text);
} // namespace tamp
