/*
 * Converts parameter values to display text and typed text back to values. Formatters choose their
 * precision and off limits so that rounding never shows an odd value at a boundary. Parsers try
 * the exact display names first and only then looser readings, so a named choice survives the
 * round trip through text. None of them reports an error: unreadable input ends in a default or in
 * zero.
 */
#include "params/ValueText.h"

namespace tamp::params
{
namespace
{
// UTF-8 literals, not juce::String objects: a parameter text may still be asked for while
// the module's statics are destroyed at exit.
constexpr const char* microSignUtf8 = "\xc2\xb5";
// Greek mu and the micro sign look alike but are different characters. Texts are written with the
// micro sign, and typed ones may contain either.
constexpr const char* greekMuUtf8 = "\xce\xbc";

// The explicit pointer type is needed because juce::String expects plain ASCII from a bare char
// pointer.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

bool startsWithOff (const juce::String& text) { return text.trim().startsWithIgnoreCase ("off"); }

// Signs, inner spaces and the empty text fail, so a caller that passes this test gets a value of
// zero or more from leadingInteger.
bool isAllDigits (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

/** The leading integer of the text as getIntValue reads it, but saturating instead of
        overflowing on long digit strings. */
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    // Only a minus is a sign, as in getIntValue: "+3" has no leading integer.
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        // The cap is applied after every digit, so the product stays near 10^10 at most, well
        // inside 64 bits, and the result fits an int with either sign.
        value = std::min<juce::int64> (value * 10 + (*p - '0'), 1000000000);
        ++p;
    }
    return static_cast<int> (negative ? -value : value);
}
} // namespace

juce::String formatMilliseconds (double v)
{
    // The limits sit where rounding would add a digit: 0.02 gives "20 µs", 0.996 gives "1.00 ms",
    // 9.996 gives "10.0 ms" and not "10.00 ms", and 99.96 gives "100 ms".
    if (v < 0.995)
        return juce::String (juce::roundToInt (v * 1000.0)) + " " + utf8 (microSignUtf8) + "s";
    if (v < 9.995)
        return juce::String (v, 2) + " ms";
    if (v < 99.95)
        return juce::String (v, 1) + " ms";
    return juce::String (juce::roundToInt (v)) + " ms";
}

float parseMilliseconds (const juce::String& text)
{
    const float x = text.getFloatValue();
    // The number is read first and the unit only scales it: "20 us" gives 0.02. A text with no
    // unit counts as milliseconds.
    if (text.containsIgnoreCase ("us") || text.contains (utf8 (microSignUtf8)) || text.contains (utf8 (greekMuUtf8)))
        return x * 0.001f;
    return x;
}

juce::String decibelText (float valueDb) { return juce::String (valueDb, 1) + " dB"; }

juce::String ratioText (float ratio) { return juce::String (ratio, 1) + ":1"; }

// Zero counts as positive and prints as "+0.0 dB", the same form as the sample text that places
// the MAKEUP label.
juce::String makeupText (float valueDb) { return (valueDb >= 0.0f ? "+" : "") + juce::String (valueDb, 1) + " dB"; }

juce::String percentText (float percent) { return juce::String (juce::roundToInt (percent)) + "%"; }

juce::String hpfText (float hz)
{
    return hz <= 20.5f ? juce::String (offText) : juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String holdText (float milliseconds)
{
    // Below 0.05 the value is nearer to 0 than to the first step of 0.1, so it shows as off.
    return milliseconds < 0.05f ? juce::String (offText) : formatMilliseconds (static_cast<double> (milliseconds));
}

float parseHold (const juce::String& text) { return startsWithOff (text) ? 0.0f : parseMilliseconds (text); }

// From 59.95 up, one decimal would print 60.0, the top of the range, which stands for off;
// parseRange maps it back to 60.
juce::String rangeText (float valueDb) { return valueDb >= 59.95f ? juce::String (offText) : decibelText (valueDb); }

float parseRange (const juce::String& text) { return startsWithOff (text) ? 60.0f : text.getFloatValue(); }

juce::String lookaheadText (float milliseconds)
{
    return milliseconds < 0.05f ? juce::String (offText) : juce::String (milliseconds, 1) + " ms";
}

juce::String modeText (int index)
{
    if (index > 4)
        return "(reserved)";
    switch (index)
    {
        case 1:
            return "BUS";
        case 2:
            return "FET";
        case 3:
            return "OPTO";
        case 4:
            return "VARI-MU";
        default:
            return "CLEAN";
    }
}

int parseMode (const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int i = 0; i <= 4; ++i)
        if (trimmed.equalsIgnoreCase (modeText (i)))
            return i;
    // Reached when no name matches: "3" gives 3, "7" is limited to 4, and text without a leading
    // number gives 0.
    return juce::jlimit (0, 4, leadingInteger (text));
}

juce::String qualityText (int index)
{
    if (index <= 0)
        return "Performance";
    if (index == 1)
        return "High Quality";
    if (index == 2)
        return "High Quality 4x";
    return "High Quality 4x (reserved)";
}

int parseQuality (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Includes the reserved name, so index 3 comes back as 3.
    for (int i = 0; i <= 3; ++i)
        if (trimmed.equalsIgnoreCase (qualityText (i)))
            return i;
    // "1x" has to be caught here, because the last line would turn it into 1.
    if (trimmed.containsIgnoreCase ("perf") || trimmed == "0" || trimmed.equalsIgnoreCase ("1x")
        || trimmed.equalsIgnoreCase ("off"))
        return 0;
    if (isAllDigits (trimmed))
        return juce::jlimit (0, 3, leadingInteger (trimmed));
    // Loose reading of what is left: "4x" gives 2, while "2x" or an unknown word gives 1, the
    // default.
    return trimmed.containsChar ('4') ? 2 : 1;
}

juce::String duckRateText (int index)
{
    static const char* const texts[] = { "1/8", "1/4", "1/2", "1/1" };
    return index >= 0 && index < 4 ? juce::String (texts[index]) : juce::String ("(reserved)");
}

juce::String duckShapeText (int index)
{
    static const char* const texts[] = { "SMOOTH", "FAST", "LATE", "HOLD", "SOFT" };
    return index >= 0 && index < 5 ? juce::String (texts[index]) : juce::String ("(reserved)");
}

int parseListIndex (const juce::String& text, juce::String (*textOf) (int), int count, int fallback)
{
    const auto trimmed = text.trim();
    for (int i = 0; i < count; ++i)
        if (trimmed.equalsIgnoreCase (textOf (i)))
            return i;
    // All reserved indices share one text, so it can only return as the first of them: duck rate 6
    // prints "(reserved)" and reads back as 4.
    if (trimmed.equalsIgnoreCase (textOf (count)))
        return count;
    // Insisting on digits alone stops a fraction from passing as an index: "1/16" would otherwise
    // read as 1 because of its leading digit.
    if (! isAllDigits (trimmed))
        return fallback;
    // The limit of 7 matches the maximum of both duck lists in createLayout, so "9" gives 7.
    return juce::jlimit (0, 7, leadingInteger (trimmed));
}
} // namespace tamp::params
