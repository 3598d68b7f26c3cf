#pragma once

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** Reads the header of a WAV (RIFF, RF64, Wave64) or AIFF file itself and compares the audio it promises
    with what the file holds, whatever library decodes it later. Empty when the file is whole or
    is not one of these formats; otherwise why it is damaged, e.g. "its header promises 3.00 s of
    audio but the file holds 0.35 s" or "its header is cut short". */
juce::String findHeaderDamage (const juce::File& file);

/** True when the file starts like an audio container (RIFF, RF64, FORM, fLaC, OggS, ID3, an MPEG
    frame), so that a file no library opens is damaged rather than of an unknown kind. */
bool looksLikeAudioFile (const juce::File& file);
} // namespace tamp::render
