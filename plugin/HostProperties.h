#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp
{
/** The channel layouts the plug-in accepts: mono or stereo main buses, in equal to out, and a
    key bus that is absent, disabled, mono or stereo. Any thread. */
bool isLayoutAccepted (const juce::AudioProcessor::BusesLayout& layout);

/** Tail in seconds (1..30) from the raw "release" (ms), "mode" and "autorelease" values. */
double tailLengthSeconds (float releaseMs, float mode, float autoRelease);
} // namespace tamp
