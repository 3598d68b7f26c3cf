#include "plugin/StateBounds.h"

#include <cmath>
#include <cstring>

namespace tamp
{
namespace
{
bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Names as the plug-in writes them: ASCII only, so no reader's locale can read them differently.
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool startsWith (const char* text, std::size_t i, std::size_t end, const char* prefix, bool ignoreCase = false)
{
    const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? static_cast<char> (c - 'a' + 'A') : c; };
    for (std::size_t k = 0; prefix[k] != 0; ++k)
        if (i + k >= end || (ignoreCase ? upper (text[i + k]) != upper (prefix[k]) : text[i + k] != prefix[k]))
            return false;
    return true;
}

/** Reads the plain XML a saved state is: an optional "<?xml ... ?>" header, then elements with
    quoted attribute values (and, inside elements, text), references only to the five predefined
    entities and to characters. Anything else is refused before any parser sees it, so that the
    depth counted here is the depth the framework's reader recurses to: it skips comments and
    processing instructions wherever it looks for white space (inside tags too), closes a tag at
    the first '>' whatever quotes stand before it, and re-reads what a declared entity expands to
    as markup. */
class PlainXmlReader
{
public:
    PlainXmlReader (const char* textToRead, std::size_t length, int maxDepth)
        : text (textToRead), end (findEnd (textToRead, length)), depthLimit (maxDepth)
    {
    }

    /** Why the text is no plain XML document within the depth limit, or empty. */
    juce::String problem()
    {
        skipSpace();
        if (startsWith (text, i, end, "<?xml"))
            if (! skipHeader())
                return brokenOff();
        for (;;)
        {
            if (const auto found = readContent(); found.isNotEmpty())
                return found;
            if (i == end)
                return depth == 0 && rootName.isNotEmpty() ? juce::String() : brokenOff();
            if (depth == 0 && rootName.isNotEmpty())
                return "it has more than one root element";
            if (const auto found = readMarkup(); found.isNotEmpty())
                return found;
        }
    }

    /** The tag name of the root element, once problem() found none. */
    const juce::String& rootTag() const noexcept { return rootName; }

private:
    static std::size_t findEnd (const char* text, std::size_t length)
    {
        // The framework's reader stops at the first terminator.
        const auto* terminator = static_cast<const char*> (std::memchr (text, 0, length));
        return terminator != nullptr ? static_cast<std::size_t> (terminator - text) : length;
    }

    static juce::String brokenOff() { return "it breaks off before its end"; }

    void skipSpace()
    {
        while (i < end && isSpace (text[i]))
            ++i;
    }

    bool skipHeader()
    {
        for (std::size_t j = i + 2; j + 1 < end; ++j)
            if (text[j] == '?' && text[j + 1] == '>')
            {
                i = j + 2;
                return true;
            }
        return false;
    }

    std::size_t readName()
    {
        const auto start = i;
        while (i < end && isNameChar (text[i]))
            ++i;
        return i - start;
    }

    /** Steps over the reference at text[i] ('&'); false when it is none of those allowed. */
    bool readReference()
    {
        for (const char* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (text, i, end, entity))
            {
                i += std::strlen (entity);
                return true;
            }
        std::size_t j = i + 1;
        if (j >= end || text[j] != '#')
            return false;
        const bool hex = ++j < end && (text[j] == 'x' || text[j] == 'X');
        j += hex ? 1 : 0;
        long code = 0;
        int digits = 0;
        for (; j < end && text[j] != ';'; ++j, ++digits)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (text[j]));
            if (digit < 0 || (! hex && digit > 9) || digits >= 7)
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        if (j >= end || digits == 0 || code < 1 || code > 0x10ffff)
            return false;
        i = j + 1;
        return true;
    }

    static juce::String referenceProblem()
    {
        return "it refers to an entity other than the predefined ones and character references";
    }

    /** Text up to the next '<' or the end; outside the root element only white space. */
    juce::String readContent()
    {
        while (i < end && text[i] != '<')
        {
            if (depth == 0 && ! isSpace (text[i]))
                return "it has text outside its root element";
            if (text[i] != '&')
                ++i;
            else if (! readReference())
                return referenceProblem();
        }
        return {};
    }

    /** The tag or other markup at text[i] ('<'). */
    juce::String readMarkup()
    {
        if (i + 1 >= end)
            return brokenOff();
        const char next = text[i + 1];
        if (next == '!')
            return startsWith (text, i, end, "<!DOCTYPE", true) ? "it declares a document type"
                                                                : "it holds a comment, CDATA section or declaration";
        if (next == '?')
            return "it holds a processing instruction after its header";
        return next == '/' ? readClosingTag() : readOpeningTag();
    }

    juce::String readClosingTag()
    {
        i += 2;
        if (readName() == 0 && i < end)
            return "it has a tag that is not plain XML";
        skipSpace();
        if (i >= end)
            return brokenOff();
        if (text[i] != '>')
            return text[i] == '<' ? "it has a '<' inside a tag" : "it has a closing tag that holds more than a name";
        if (depth == 0)
            return "it closes an element it never opened";
        ++i;
        --depth;
        return {};
    }

    juce::String readOpeningTag()
    {
        const auto nameStart = ++i;
        const auto nameLength = readName();
        if (i >= end)
            return brokenOff();
        if (nameLength == 0)
            return "it has a tag that is not plain XML";
        if (depth == 0)
            rootName = juce::String (text + nameStart, nameLength);
        if (++depth > depthLimit)
            return "its elements nest deeper than " + juce::String (depthLimit) + " levels";
        for (;;)
        {
            skipSpace();
            if (i >= end)
                return brokenOff();
            if (text[i] == '>')
            {
                ++i;
                return {};
            }
            if (text[i] == '/')
            {
                if (i + 1 >= end)
                    return brokenOff();
                if (text[i + 1] != '>')
                    return "it has a tag that is not plain XML";
                i += 2;
                --depth;
                return {};
            }
            if (const auto found = readAttribute(); found.isNotEmpty())
                return found;
        }
    }

    juce::String readAttribute()
    {
        if (text[i] == '<')
            return "it has a '<' inside a tag";
        if (readName() == 0)
            return "it has a tag that is not plain XML";
        skipSpace();
        if (i < end && text[i] == '=')
        {
            ++i;
            skipSpace();
        }
        else if (i < end)
            return "it has a tag that is not plain XML";
        if (i >= end)
            return brokenOff();
        const char quote = text[i];
        if (quote != '"' && quote != '\'')
            return "it has a tag that is not plain XML";
        for (++i; i < end && text[i] != quote;)
        {
            if (text[i] == '<')
                return "it has a '<' inside a tag";
            if (text[i] != '&')
                ++i;
            else if (! readReference())
                return referenceProblem();
        }
        if (i >= end)
            return brokenOff();
        ++i;
        return {};
    }

    const char* text;
    const std::size_t end;
    const int depthLimit;
    std::size_t i = 0;
    int depth = 0;
    juce::String rootName;
};

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

juce::String sizeProblem() { return "it is larger than " + juce::String (StateLimits::maxBytes >> 20) + " MiB"; }

/** stateTextProblem, and the root element's tag name into rootTag when there is none. */
juce::String textProblem (const char* text, std::size_t length, juce::String& rootTag)
{
    // The framework's XML reader can run past the end of text that is not valid UTF-8 (a lead
    // byte whose continuation bytes are missing) and recurses once per nesting level. It also
    // expands the entities a document type declares, and some of those it expands without
    // end (a few hundred bytes hold the host until it runs out of memory). A saved state
    // never declares a document type, and is plain enough for its depth to be counted exactly.
    if (length > StateLimits::maxBytes)
        return sizeProblem();
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
        return "it is not complete UTF-8 text";
    PlainXmlReader reader (text, length, StateLimits::maxDepth);
    const auto problem = reader.problem();
    if (problem.isEmpty())
        rootTag = reader.rootTag();
    return problem;
}

/** The problem of a binary XML wrapper's text, whose root element's tag name goes into rootTag;
    none for data that is no wrapper (wrapped false). */
juce::String wrapperProblem (const void* data, int sizeInBytes, bool& wrapped, juce::String& rootTag)
{
    wrapped = false;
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
    wrapped = true;
    // The reader would take what there is; a state cut short is damaged even where that parses.
    if (length > sizeInBytes - 8)
        return "it is shorter than its header says";
    return textProblem (bytes + 8, static_cast<std::size_t> (length), rootTag);
}
} // namespace

juce::String stateTextProblem (const char* text, std::size_t length)
{
    juce::String rootTag;
    return textProblem (text, length, rootTag);
}

juce::String wrappedStateProblem (const void* data, int sizeInBytes)
{
    bool wrapped = false;
    juce::String rootTag;
    return wrapperProblem (data, sizeInBytes, wrapped, rootTag);
}

bool isStateWithinLimits (const void* data, int sizeInBytes)
{
    return wrappedStateProblem (data, sizeInBytes).isEmpty();
}

juce::String storedStateProblem (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 wrapperMagic = 0x21324356; // the framework's binary XML marker
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != wrapperMagic)
        return "it is not the framework's binary XML data";
    bool wrapped = false;
    juce::String rootTag;
    if (const auto problem = wrapperProblem (data, sizeInBytes, wrapped, rootTag); problem.isNotEmpty())
        return problem;
    if (! wrapped)
        return "it is not the framework's binary XML data";
    if (rootTag != StateLimits::rootTag)
        return juce::String ("its root element is not ") + StateLimits::rootTag;
    return {};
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
