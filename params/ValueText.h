#pragma once

#include <juce_core/juce_core.h>

namespace tamp::params
{
// Value-to-text and text-to-value functions of the parameters. All are pure and thread-safe;
// the maximum-length argument hosts pass is ignored by the parameter callbacks that use these.

/** Time text in µs below 0.995 ms, else ms with 2, 1 or 0 decimals (milliseconds in). */
juce::String formatMilliseconds (double milliseconds);

/** The text of a setting that is switched off ("schpf", "hold", "range", "lookahead"); the
    panel tells such settings apart by it. */
inline constexpr const char* offText = "Off";

/** Leading number of the text in ms; a "us", "µ" or "μ" anywhere makes it microseconds. */
float parseMilliseconds (const juce::String& text);

/** "-18.0 dB": one decimal and " dB" (threshold, knee). */
juce::String decibelText (float valueDb);

/** "4.0:1". */
juce::String ratioText (float ratio);

/** "+0.0 dB", "-3.5 dB": a plus sign from 0 up. */
juce::String makeupText (float valueDb);

/** "100%": the value rounded to an integer (mix, colour, duck depth and length, in percent). */
juce::String percentText (float percent);

/** "Off" at 20.5 Hz and below, else "120 Hz". */
juce::String hpfText (float hz);

/** "Off" below 0.05 ms, else formatMilliseconds. */
juce::String holdText (float milliseconds);

/** Text starting with "off" (trimmed, any case) reads 0 ms, else parseMilliseconds. */
float parseHold (const juce::String& text);

/** "Off" at 59.95 dB and above, else "12.0 dB". */
juce::String rangeText (float valueDb);

/** Text starting with "off" (trimmed, any case) reads 60 dB, else its leading number. */
float parseRange (const juce::String& text);

/** "Off" below 0.05 ms, else "5.0 ms". */
juce::String lookaheadText (float milliseconds);

/** "CLEAN", "BUS", "FET", "OPTO", "VARI-MU"; above 4 "(reserved)". */
juce::String modeText (int index);

/** A mode name (any case) or the leading integer clamped to 0..4. */
int parseMode (const juce::String& text);

/** "Performance", "High Quality", "High Quality 4x", "High Quality 4x (reserved)". */
juce::String qualityText (int index);

/** Quality name, "perf"/"0"/"1x"/"off", a number clamped to 0..3, else 2 when it has a "4", else 1. */
int parseQuality (const juce::String& text);

/** "1/8", "1/4", "1/2", "1/1", else "(reserved)". */
juce::String duckRateText (int index);

/** "SMOOTH", "FAST", "LATE", "HOLD", "SOFT", else "(reserved)". */
juce::String duckShapeText (int index);

/** Index of a list text (any case); textOf (count) reads count; digits clamp to 0..7; else fallback. */
int parseListIndex (const juce::String& text, juce::String (*textOf) (int), int count, int fallback);
} // namespace tamp::params
