#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tamp::compare
{
/** How two audio files differ, sample by sample. */
struct AudioDifference
{
    bool comparable = false; // same channel count, length and sample rate, both readable
    juce::String problem; // why not comparable
    juce::int64 samplesCompared = 0; // over all channels
    juce::int64 samplesDiffering = 0; // over all channels, bit for bit
    int nonFinite = 0; // NaN or infinite samples in either file
    double largestDifference = 0.0; // absolute, full scale 1.0
    juce::int64 largestAt = 0;
    int largestChannel = 0;

    bool identical() const noexcept { return comparable && samplesDiffering == 0 && nonFinite == 0; }

    /** The largest difference in dBFS; -infinity when there is none. */
    double largestDifferenceDb() const noexcept;
};

/** Reads two WAV or AIFF files and compares them sample by sample (float samples exactly). With
    silentTail, b may be longer than a when the rest of b is exact silence (a render's tail after
    its input); any other sample there counts as a difference. */
AudioDifference compareAudioFiles (const juce::File& a, const juce::File& b, bool silentTail = false);

/** One line for a report: identical, or the largest difference in dBFS and where it is. */
juce::String describe (const AudioDifference& difference);
} // namespace tamp::compare
