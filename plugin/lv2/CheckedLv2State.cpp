/*
 * Tests the text of a stored state from the cheapest check to the costliest: the count and its
 * dot, the count's limit, the number of characters, the alphabet, and only then the decoding and
 * the decoded bytes. The first failure returns its reason, so each later step can rely on what the
 * earlier ones established.
 */
#include "plugin/lv2/CheckedLv2State.h"

#include "plugin/StateBounds.h"

#include <cstring>

namespace tamp::lv2
{
namespace
{
// The framework's alphabet: each character stands for its index, six bits.
constexpr const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// The plug-in's data and the framework's wrapper and trailer around it.
constexpr std::size_t maxStateBytes = StateLimits::maxBytes + 4096;

// strchr also finds the null that ends alphabet, so a null character has to be ruled out first.
bool inAlphabet (char c) noexcept { return c != '\0' && std::strchr (alphabet, c) != nullptr; }
} // namespace

juce::String lv2StateProblem (const char* text, std::size_t length, juce::MemoryBlock& state)
{
    state.reset();
    if (text == nullptr)
        return "there is no text";
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, length));
    const std::size_t used = nul != nullptr ? static_cast<std::size_t> (nul - text) : length;

    // Nine digits at most keep count below 1,000,000,000, so it cannot overflow; a tenth digit
    // would stand where the dot must be and fail the text.
    std::size_t digits = 0, count = 0;
    while (digits < used && text[digits] >= '0' && text[digits] <= '9' && digits < 9)
        count = count * 10 + static_cast<std::size_t> (text[digits++] - '0');
    if (digits == 0 || digits >= used || text[digits] != '.')
        return "it does not start with a byte count and a dot";
    if (count > maxStateBytes)
        return "it counts more bytes than a stored state holds";

    const std::size_t characters = used - digits - 1;
    // Six bits a character, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6 characters.
    if (characters != (count * 8 + 5) / 6)
        return "it holds " + juce::String (static_cast<juce::int64> (characters)) + " characters where "
               + juce::String (static_cast<juce::int64> (count)) + " bytes need "
               + juce::String (static_cast<juce::int64> ((count * 8 + 5) / 6));
    for (std::size_t i = digits + 1; i < used; ++i)
        if (! inAlphabet (text[i]))
            return "it holds a character outside its alphabet";

    if (! state.fromBase64Encoding (juce::String::fromUTF8 (text, static_cast<int> (used))) || state.getSize() != count)
        return "it does not decode";
    if (const auto problem = wrappedStateProblem (state.getData(), static_cast<int> (state.getSize()));
        problem.isNotEmpty())
        return problem;
    return {};
}
} // namespace tamp::lv2
