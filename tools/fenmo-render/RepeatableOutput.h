#pragma once

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** Gives every logical stream of an Ogg file a serial number derived from the file's audio pages
    instead of the random one its encoder drew, and rewrites each page's checksum, so that
    identical renders give identical files. False when the file is not a whole Ogg stream or
    cannot be rewritten; the file is then left as it was. */
bool makeOggSerialsRepeatable (const juce::File& file);

/** Sets the time stamp of a WAV, RF64, W64 or AIFF file's PEAK chunk, which the library fills
    with the time of writing even when asked for no such chunk (RF64), to 0. False when the file
    cannot be rewritten; a file without a PEAK chunk near its start is left alone. */
bool clearPeakChunkTime (const juce::File& file);
} // namespace tamp::render
