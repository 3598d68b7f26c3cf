#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** Design y of a dB value in the key graph: −60 dB on the bottom edge (436), 0 dB on the top (316). */
float keyGraphY (float db);

/** The envelope illustration's line from x 622 to 794: attack rise to the ratio-dependent top, hold,
    exponential release. attack, hold, release are the slots' normalised values. */
juce::Path buildEnvelopePath (float curveRatio, float attack, float hold, float release);
} // namespace tamp
