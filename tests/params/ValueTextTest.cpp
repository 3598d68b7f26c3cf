/*
 * Tests the functions that turn parameter values into text and text into values, without any
 * processor or parameter. Formatters are checked around the values where the unit, the number of
 * decimals or the word "Off" changes, and parsers with odd spellings, unknown words and numbers
 * out of range. parseMilliseconds applies no parameter range, so "2 s" gives 2 here although the
 * release parameter would raise it to 5.
 */
#include "params/ValueText.h"

#include <gtest/gtest.h>

namespace
{
using namespace tamp::params;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

TEST (ValueText, MillisecondTextsSwitchUnitAndPrecisionAtTheRoundingEdges)
{
    // Each edge lies where the finer format would round up to the next power of ten. 9.994 still
    // reads "9.99 ms", but 9.995 would become 10.00 and so drops to one decimal. In the same way
    // 0.9951 leaves microseconds and 99.95 loses its decimal.
    const std::pair<double, const char*> cases[] = {
        { 0.02, "20 \xc2\xb5s" }, { 0.25, "250 \xc2\xb5s" }, { 0.994, "994 \xc2\xb5s" }, { 0.9951, "1.00 ms" },
        { 1.5, "1.50 ms" },       { 9.994, "9.99 ms" },      { 9.995, "10.0 ms" },      { 10.0, "10.0 ms" },
        { 99.94, "99.9 ms" },     { 99.95, "100 ms" },       { 120.0, "120 ms" },       { 2500.0, "2500 ms" },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ (formatMilliseconds (ms), utf8 (text)) << ms;
}

TEST (ValueText, MillisecondParsingReadsMicrosecondsInAnySpelling)
{
    EXPECT_FLOAT_EQ (parseMilliseconds ("500us"), 0.5f);
    EXPECT_FLOAT_EQ (parseMilliseconds ("500 US"), 0.5f);
    EXPECT_FLOAT_EQ (parseMilliseconds (utf8 ("500 \xc2\xb5s")), 0.5f);
    // This is the Greek letter mu, the one above is the micro sign. They look alike but are
    // different characters, and both have to be read.
    EXPECT_FLOAT_EQ (parseMilliseconds (utf8 ("500 \xce\xbcs")), 0.5f);
    EXPECT_FLOAT_EQ (parseMilliseconds ("12.5 ms"), 12.5f);
    // Seconds are not converted: the number is taken as milliseconds.
    EXPECT_FLOAT_EQ (parseMilliseconds ("2 s"), 2.0f);
    EXPECT_FLOAT_EQ (parseMilliseconds ("abc"), 0.0f);
}

TEST (ValueText, NumberTexts)
{
    EXPECT_EQ (decibelText (-18.0f), "-18.0 dB");
    EXPECT_EQ (ratioText (4.0f), "4.0:1");
    EXPECT_EQ (makeupText (0.0f), "+0.0 dB");
    EXPECT_EQ (makeupText (-3.5f), "-3.5 dB");
    EXPECT_EQ (makeupText (24.0f), "+24.0 dB");
    EXPECT_EQ (percentText (49.6f), "50%");
    EXPECT_EQ (hpfText (20.0f), "Off");
    // "Off" covers a small zone and not just the end value: 20.5 Hz still reads "Off" and 21 does
    // not. Hold and range behave alike near 0 and 60.
    EXPECT_EQ (hpfText (20.5f), "Off");
    EXPECT_EQ (hpfText (21.0f), "21 Hz");
    EXPECT_EQ (holdText (0.04f), "Off");
    EXPECT_EQ (holdText (0.05f), utf8 ("50 \xc2\xb5s"));
    EXPECT_EQ (rangeText (59.95f), "Off");
    EXPECT_EQ (rangeText (12.0f), "12.0 dB");
    EXPECT_EQ (lookaheadText (0.04f), "Off");
    EXPECT_EQ (lookaheadText (5.0f), "5.0 ms");
    // "Off" stands for a different number in each parser: 60 for range, 0 for hold. Spaces around
    // it and its case do not matter.
    EXPECT_FLOAT_EQ (parseRange ("  Off  "), 60.0f);
    EXPECT_FLOAT_EQ (parseRange ("6 dB"), 6.0f);
    EXPECT_FLOAT_EQ (parseHold ("OFF"), 0.0f);
    EXPECT_FLOAT_EQ (parseHold ("100"), 100.0f);
}

TEST (ValueText, ChoiceTextsCoverTheReservedIndices)
{
    const char* modes[] = { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU", "(reserved)", "(reserved)", "(reserved)" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (modeText (i), modes[i]);
    // A negative index gives the first mode here, whereas duckRateText answers -1 with
    // "(reserved)".
    EXPECT_EQ (modeText (-1), "CLEAN");

    EXPECT_EQ (qualityText (-1), "Performance");
    EXPECT_EQ (qualityText (2), "High Quality 4x");
    EXPECT_EQ (qualityText (3), "High Quality 4x (reserved)");

    EXPECT_EQ (duckRateText (3), "1/1");
    EXPECT_EQ (duckRateText (4), "(reserved)");
    EXPECT_EQ (duckRateText (-1), "(reserved)");
    EXPECT_EQ (duckShapeText (4), "SOFT");
    EXPECT_EQ (duckShapeText (5), "(reserved)");
}

TEST (ValueText, ChoiceParsing)
{
    struct Case
    {
        const char* text;
        int mode, quality, rate, shape;
    };
    // Expected per parser: mode, quality, duck rate (4 texts, fallback 1), duck shape (5 texts, fallback 0).
    const Case cases[] = {
        { "opto", 3, 1, 1, 0 },
        { " Vari-Mu ", 4, 1, 1, 0 },
        { "9", 4, 3, 7, 7 },
        { "-2", 0, 1, 1, 0 },
        { "+3", 0, 1, 1, 0 }, // getIntValue reads no "+" sign
        { "(reserved)", 0, 1, 4, 5 },
        { "", 0, 1, 1, 0 },
        { "0", 0, 0, 0, 0 },
        { "1x", 1, 0, 1, 0 },
        { "off", 0, 0, 1, 0 },
        { "4x", 4, 2, 1, 0 },
        { "2x", 2, 1, 1, 0 },
        { "HQ", 0, 1, 1, 0 },
        { "high quality 4X", 0, 2, 1, 0 },
        { "1/2", 1, 1, 2, 0 },
        { "soft", 0, 1, 1, 4 },
        { "99999999999", 4, 3, 7, 7 },
    };
    // Each text goes through all four parsers, so a row shows where they differ. "9" ends at 4, 3,
    // 7 and 7, and a number too large for an int ends at the same limits.
    for (const auto& c : cases)
    {
        EXPECT_EQ (parseMode (c.text), c.mode) << c.text;
        EXPECT_EQ (parseQuality (c.text), c.quality) << c.text;
        // "(reserved)" gives rate 4 and shape 5, the first index at which each text function
        // returns that word.
        EXPECT_EQ (parseListIndex (c.text, duckRateText, 4, 1), c.rate) << c.text;
        EXPECT_EQ (parseListIndex (c.text, duckShapeText, 5, 0), c.shape) << c.text;
    }
}
} // namespace
