#include "plugin/StateBounds.h"

#include <cmath>
#include <cstring>

namespace tamp
{
namespace
{
/** Skips a comment, processing instruction, CDATA section or declaration that starts at
        text[i] ("<!" or "<?"); returns the index after its end, or end when it is unterminated. */
std::size_t skipMarkup (const char* text, std::size_t i, std::size_t end)
{
    const auto skipPast = [&] (const char* terminator)
    {
        const auto length = std::strlen (terminator);
        for (std::size_t j = i + 2; j + length <= end; ++j)
            if (std::memcmp (text + j, terminator, length) == 0)
                return j + length;
        return end;
    };
    if (end - i >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
        return skipPast ("-->");
    if (end - i >= 9 && std::memcmp (text + i, "<![CDATA[", 9) == 0)
        return skipPast ("]]>");
    return skipPast (">");
}

/** The deepest element nesting of XML text, counted conservatively (quotes inside tags are
        respected, so a "/>" in an attribute value closes nothing); stops early past limit. */
int nestingDepth (const char* text, std::size_t length, int limit)
{
    int depth = 0, deepest = 0;
    std::size_t i = 0;
    while (i < length && deepest <= limit)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        const char next = i + 1 < length ? text[i + 1] : '\0';
        if (next == '!' || next == '?')
        {
            i = skipMarkup (text, i, length);
            continue;
        }
        const bool closing = next == '/';
        depth += closing ? -1 : 1;
        deepest = juce::jmax (deepest, depth);
        char quote = 0;
        for (++i; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                if (! closing && text[i - 1] == '/')
                    --depth;
                ++i;
                break;
            }
        }
    }
    return deepest;
}

/** True when "<!DOCTYPE" (any case) occurs anywhere in the text. Anywhere, not only where
        a parser would take it for markup: that keeps the check independent of how a parser
        reads comments and headers. */
bool mentionsDocumentType (const char* text, std::size_t length)
{
    constexpr const char keyword[] = "<!DOCTYPE";
    constexpr auto keywordLength = sizeof (keyword) - 1;
    const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? static_cast<char> (c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i + keywordLength <= length; ++i)
    {
        std::size_t k = 0;
        while (k < keywordLength && upper (text[i + k]) == keyword[k])
            ++k;
        if (k == keywordLength)
            return true;
    }
    return false;
}

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

juce::String sizeProblem() { return "it is larger than " + juce::String (StateLimits::maxBytes >> 20) + " MiB"; }
} // namespace

juce::String stateTextProblem (const char* text, std::size_t length)
{
    // The framework's XML reader can run past the end of text that is not valid UTF-8 (a lead
    // byte whose continuation bytes are missing) and recurses once per nesting level. It also
    // expands the entities a document type declares, and some of those it expands without
    // end (a few hundred bytes hold the host until it runs out of memory). A saved state
    // never declares a document type.
    if (length > StateLimits::maxBytes)
        return sizeProblem();
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
        return "it is not complete UTF-8 text";
    if (nestingDepth (text, length, StateLimits::maxDepth) > StateLimits::maxDepth)
        return "its elements nest deeper than " + juce::String (StateLimits::maxDepth) + " levels";
    if (mentionsDocumentType (text, length))
        return "it declares a document type";
    return {};
}

juce::String wrappedStateProblem (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    if (static_cast<std::size_t> (sizeInBytes) > StateLimits::maxBytes)
        return sizeProblem();
    // The text is where the framework's reader takes it from: after an eight-byte header whose
    // second word is its length.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};
    return stateTextProblem (bytes + 8, static_cast<std::size_t> (juce::jmin (sizeInBytes - 8, length)));
}

bool isStateWithinLimits (const void* data, int sizeInBytes)
{
    return wrappedStateProblem (data, sizeInBytes).isEmpty();
}

bool isDecimalNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    for (; isDigit (*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (! isDigit (*p))
            return false;
        while (isDigit (*p))
            ++p;
    }
    return p.isEmpty() && std::isfinite (trimmed.getDoubleValue());
}
} // namespace tamp
