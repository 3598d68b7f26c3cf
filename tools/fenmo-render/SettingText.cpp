/*
 * Turns what a user typed for one parameter into a SettingReading: text to hand to the plug-in, or
 * the reason it cannot be used. readSetting trims the text and picks readOnOff, readChoice or
 * readNumber by entry.kind. Numbers pass through splitNumber, are scaled by a factor from the
 * unitsOf table, clamped to the entry's range and printed by plainNumber. rangeText draws on the
 * same table, so ranges and values carry the same units.
 */
#include "fenmo-render/SettingText.h"

#include <cmath>

namespace tamp::render
{
namespace
{
// The number typed times factor gives the raw value. A factor must not be 0, because readNumber
// takes 0 to mean that no unit matched.
struct Unit
{
    const char* text; // compared ignoring case
    double factor; // to the parameter's unit
};

// The micro sign and the Greek letter look alike but are different characters, so both are needed
// to recognise a typed microsecond.
const juce::String microSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x00B5));
const juce::String greekMu = juce::String::charToString (static_cast<juce::juce_wchar> (0x03BC));
const juce::String timesSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x00D7));

/** What a continuous kind takes: its own unit (also meant by a bare number) and others. */
struct KindUnits
{
    ValueKind kind;
    const char* name; // the unit of the raw value, for messages
    const char* expected; // how the texts it takes are described
    std::vector<Unit> units; // µ and μ are compared as u
};

// Returns null for kinds without a unit (on/off, choice and quality). The table is static, so the
// pointer stays valid after the call.
const KindUnits* unitsOf (ValueKind kind)
{
    static const KindUnits table[] = {
        { ValueKind::decibels, "dB", "in dB", { { "dB", 1.0 } } },
        { ValueKind::ratio, "", "N or N:1", { { ":1", 1.0 } } },
        { ValueKind::percent, "%", "in %", { { "%", 1.0 } } },
        { ValueKind::milliseconds,
          "ms",
          "in ms, s or \xc2\xb5s (us)",
          { { "ms", 1.0 }, { "s", 1000.0 }, { "us", 0.001 } } },
        { ValueKind::hertz, "Hz", "in Hz or kHz", { { "Hz", 1.0 }, { "kHz", 1000.0 }, { "k", 1000.0 } } },
    };
    for (const auto& entry : table)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

/** Splits " -2.5 ms" into the number and what follows it ("ms"); false unless the text starts
    with a finite number. */
bool splitNumber (const juce::String& text, double& number, juce::String& rest)
{
    const auto t = text.trim();
    const int n = t.length();
    int i = 0;
    auto skipDigits = [&]
    {
        const int start = i;
        while (i < n && juce::CharacterFunctions::isDigit (t[i]))
            ++i;
        return i - start;
    };
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "-" are not.
    int digits = skipDigits();
    if (i < n && t[i] == '.')
    {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E'))
    {
        // An "e" without digits after it belongs to the rest: "2e3" is 2000, but "2em" goes back
        // to the mantissa and gives 2 and "em".
        const int mantissaEnd = i++;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (skipDigits() == 0)
            i = mantissaEnd;
    }
    number = t.substring (0, i).getDoubleValue();
    rest = t.substring (i).trim();
    return std::isfinite (number);
}

/** µ and μ as the ASCII u, so that one table entry takes all three spellings. */
juce::String asciiMicro (const juce::String& unit) { return unit.replace (microSign, "u").replace (greekMu, "u"); }

/** A number in the parameter's unit, plain and exact enough for the plug-in's float parser. */
juce::String plainNumber (double value)
{
    // Six decimals, then trailing zeros and a bare point go: 20.000000 becomes "20" and 0.500000
    // becomes "0.5". A tiny negative value prints as "-0.000000", shrinks to "-0" and is returned
    // as "0".
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

// match receives the spelling of the list, not the user's, so callers can pass on exactly what the
// plug-in shows. It is left alone when nothing matches.
bool isWordIn (const juce::StringArray& texts, const juce::String& text, juce::String& match)
{
    for (const auto& t : texts)
        if (t.equalsIgnoreCase (text))
        {
            match = t;
            return true;
        }
    return false;
}

SettingReading failure (const juce::String& reason) { return { reason, {}, false, {} }; }

SettingReading byText (const juce::String& text) { return { {}, text, false, {} }; }

/** "20 Hz", "100%", "4:1": a number with the unit of kind. */
juce::String withUnit (const juce::String& number, const KindUnits& kind)
{
    // A ratio has an empty name in the table, so its ":1" is added here; the percent sign follows
    // the number without a space.
    const juce::String unit = kind.name;
    if (kind.kind == ValueKind::ratio)
        return number + ":1";
    return number + (unit.isEmpty() || unit == "%" ? unit : " " + unit);
}

SettingReading readOnOff (const juce::String& text, const juce::StringArray& shown)
{
    // shown must hold exactly two texts, off first and on second; anything else fails. The word
    // lists only recognise the input, and the plug-in gets its own shown text.
    static const juce::StringArray onWords { "on", "yes", "true", "1" }, offWords { "off", "no", "false", "0" };
    juce::String match;
    if (shown.size() == 2 && (isWordIn (onWords, text, match) || text.equalsIgnoreCase (shown[1])))
        return byText (shown[1]);
    if (shown.size() == 2 && (isWordIn (offWords, text, match) || text.equalsIgnoreCase (shown[0])))
        return byText (shown[0]);
    return failure ("expected on or off");
}

/** "2x", "2 x", "2×" as the quality with that oversampling factor: 1 none, 2 and 4. */
int qualityIndexForFactor (const juce::String& text)
{
    double factor = 0.0;
    juce::String rest;
    if (! splitNumber (text, factor, rest) || ! (rest.equalsIgnoreCase ("x") || rest == timesSign))
        return -1;
    // The factor becomes a position in the quality list: "4x" gives 2, while "3x" gives -1 and is
    // refused.
    return factor == 1.0 ? 0 : factor == 2.0 ? 1 : factor == 4.0 ? 2 : -1;
}

SettingReading readChoice (const ParameterEntry& entry, const juce::String& text, const juce::StringArray& shown)
{
    juce::String match;
    // Shown texts are tried before the factor, so a choice whose own text looks like a number can
    // still be picked.
    if (isWordIn (shown, text, match))
        return byText (match);
    const bool quality = entry.kind == ValueKind::quality;
    if (const int index = quality ? qualityIndexForFactor (text) : -1; index >= 0 && index < shown.size())
        return byText (shown[index]);

    const auto choices =
        "expected one of " + shown.joinIntoString (", ") + (quality ? " or the factor 1x, 2x, 4x" : juce::String());
    // A bare number such as "2" gets an extra hint that positions in the list are not accepted.
    double number = 0.0;
    juce::String rest;
    if (splitNumber (text, number, rest) && rest.isEmpty())
        return failure (choices + " (by name: a number is not a choice)");
    return failure (choices);
}

SettingReading readNumber (const ParameterEntry& entry, const juce::String& text, const juce::StringArray& shown)
{
    // Texts such as "Off" that the parameter shows at an end of its range.
    juce::StringArray words;
    // A shown text that does not start with a number, such as "Off", counts as a word and is
    // passed on as it is, without unit or clamping.
    for (const auto& t : shown)
    {
        double n = 0.0;
        juce::String after;
        if (! splitNumber (t, n, after))
            words.add (t);
    }
    juce::String match;
    if (isWordIn (words, text, match))
        return byText (match);

    // Only kinds listed in unitsOf may get here; readSetting sends the others elsewhere first.
    const auto* kind = unitsOf (entry.kind);
    jassert (kind != nullptr);
    // expected can hold a µ in UTF-8, which the plain String constructor does not take, hence
    // fromUTF8.
    const auto expected = "expected a number " + juce::String::fromUTF8 (kind->expected)
                          + (words.isEmpty() ? juce::String() : " or " + words.joinIntoString (", "));
    double number = 0.0;
    juce::String rest;
    if (! splitNumber (text, number, rest))
        return failure (expected);

    // A bare number is already in the parameter's unit. Otherwise 0 stands until a unit matches:
    // "2 s" finds 1000 and becomes 2000 ms, and "4:1" leaves ":1", with factor 1.
    double factor = rest.isEmpty() ? 1.0 : 0.0;
    for (const auto& unit : kind->units)
        if (asciiMicro (rest).equalsIgnoreCase (unit.text))
            factor = unit.factor;
    if (factor == 0.0)
        return failure ("\"" + rest + "\" is not a unit of " + entry.id + "; " + expected);

    const double value = number * factor;
    const double clamped = juce::jlimit (entry.minimum, entry.maximum, value);
    // The tolerance grows with the value, so rounding in the unit conversion is not reported as
    // out of range. With a maximum of 20000, "25 kHz" becomes 25000, is clamped to 20000 and is
    // flagged.
    const double tolerance = 1.0e-9 * std::max (1.0, std::abs (value));
    return {
        {}, plainNumber (clamped), std::abs (clamped - value) > tolerance, withUnit (plainNumber (clamped), *kind)
    };
}
} // namespace

SettingReading readSetting (const ParameterEntry& entry, const juce::String& text, const juce::StringArray& shown)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return failure ("no value given");
    if (entry.kind == ValueKind::onOff)
        return readOnOff (trimmed, shown);
    if (entry.kind == ValueKind::choice || entry.kind == ValueKind::quality)
        return readChoice (entry, trimmed, shown);
    return readNumber (entry, trimmed, shown);
}

juce::String rangeText (const ParameterEntry& entry)
{
    // Parameters without a unit have no range to show and give an empty text.
    const auto* kind = unitsOf (entry.kind);
    if (kind == nullptr)
        return {};
    return plainNumber (entry.minimum) + " to " + withUnit (plainNumber (entry.maximum), *kind);
}
} // namespace tamp::render
