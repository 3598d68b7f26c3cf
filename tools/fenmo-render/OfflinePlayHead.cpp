/*
 * Converts a sample position into beats, bars and seconds at a fixed tempo. A query answers for
 * the position last stored, so the caller moves the transport before it processes each block.
 */
#include "fenmo-render/OfflinePlayHead.h"

#include <cmath>

namespace tamp::render
{
OfflinePlayHead::OfflinePlayHead (double tempoBpm, int barBeats, int barUnit, double firstBeat, double rateHz)
    : bpm (tempoBpm), beatsPerBar (barBeats), beatUnit (barUnit), startBeat (firstBeat), sampleRate (rateHz)
{
}

double OfflinePlayHead::beatAt (juce::int64 samplePosition) const noexcept
{
    return startBeat + static_cast<double> (samplePosition) * bpm / (60.0 * sampleRate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    const double ppq = beatAt (position);
    const double quarterNotesPerBar = beatsPerBar * 4.0 / beatUnit;
    // Bars count from 0, and floor also places beats before the timeline's start: with 4 quarter
    // notes per bar, beat 9 lies in bar 2, which starts at 8, and beat -1 in bar -1, which starts
    // at -4.
    const double bar = std::floor (ppq / quarterNotesPerBar);

    // The timeline starts at beat 0, so the input's first sample lies startBeat into it.
    const double seconds = ppq * 60.0 / bpm;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { beatsPerBar, beatUnit });
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (bar * quarterNotesPerBar);
    info.setBarCount (static_cast<juce::int64> (bar));
    info.setTimeInSeconds (seconds);
    info.setTimeInSamples (static_cast<juce::int64> (std::llround (seconds * sampleRate)));
    return info;
}
} // namespace tamp::render
