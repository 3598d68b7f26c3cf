#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamp::render
{
/** Length of the built-in demo: four bars of 4/4 at 120 BPM. */
inline constexpr double demoSeconds = 8.0;
inline constexpr double demoBpm = 120.0;

/** The built-in demo, stereo, at sampleRate (Hz): kick on every beat, snare on 2 and 4, hats on
    the eighths and a sustained bass line, one note a bar. Made in code from fixed seeds, so every
    call at the same rate gives the same samples. Peaks at about -3 dBFS. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
} // namespace tamp::render
