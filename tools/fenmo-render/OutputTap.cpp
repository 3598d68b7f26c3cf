/*
 * Passes rendered audio to a meter and a writer while tracking the peak, the clipped samples and
 * the number written. OutputTap::add() splits each block at tailStart: what comes before goes
 * straight through emit(), and the rest follows it or, when a tail is held, waits in the buffer.
 * finish() must come after the last add(), since only it sends the held tail on.
 */
#include "fenmo-render/OutputTap.h"

#include "fenmo-render/AudioIo.h"

namespace tamp::render
{
OutputTap::OutputTap (int numChannels, int integerBits, juce::int64 tailBegins, int heldTail, Sink meterSink,
                      Sink writeSink)
    : channels (numChannels),
      bits (integerBits),
      tailStart (tailBegins),
      held (numChannels, std::max (0, heldTail)),
      meter (std::move (meterSink)),
      write (std::move (writeSink))
{
}

bool OutputTap::add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    // Samples before the tail go straight on; a held tail waits in its buffer.
    const auto direct = static_cast<int> (std::clamp<juce::int64> (tailStart - position, 0, numSamples));
    position += numSamples;
    if (direct > 0 && ! emit (audio, start, direct))
        return false;
    const int rest = numSamples - direct;
    if (rest <= 0)
        return true;
    if (held.getNumSamples() == 0)
        return emit (audio, start + direct, rest);
    // Once the buffer is full, room is 0 and further tail samples are not kept.
    const int room = std::min (rest, held.getNumSamples() - heldSamples);
    for (int c = 0; c < channels; ++c)
    {
        held.copyFrom (c, heldSamples, audio, c, start + direct, room);
        const float* samples = held.getReadPointer (c);
        // heldAudible is one past the last audible sample, so it doubles as a length. With 100
        // held, 50 added and the last loud one at index 120, it becomes 121, leaving 29 quiet
        // samples.
        for (int i = heldSamples; i < heldSamples + room; ++i)
            if (std::abs (samples[i]) > tailSilence)
                heldAudible = std::max (heldAudible, i + 1);
    }
    heldSamples += room;
    return true;
}

bool OutputTap::finish()
{
    // The counters are cleared before emitting, so a second call writes nothing.
    const int end = heldAudible;
    heldSamples = heldAudible = 0;
    return end == 0 || emit (held, 0, end);
}

bool OutputTap::emit (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* samples = audio.getReadPointer (c, start);
        for (int i = 0; i < numSamples; ++i)
            renderedPeak = std::max (renderedPeak, static_cast<double> (std::abs (samples[i])));
    }
    written += numSamples;
    if (bits == 0)
        return (! meter || meter (audio, start, numSamples)) && write (audio, start, numSamples);

    // The samples as the file holds them: the rounding and clipping of quantiseSample.
    asWritten.setSize (channels, numSamples, false, false, true);
    const double fullScale = std::ldexp (1.0, bits - 1);
    for (int c = 0; c < channels; ++c)
    {
        const float* from = audio.getReadPointer (c, start);
        float* to = asWritten.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            // The shift leaves whole steps of the file's depth; at 16 bits, 16384 steps over 32768
            // become 0.5.
            const auto steps = static_cast<double> (quantiseSample (from[i], bits) >> (32 - bits));
            to[i] = static_cast<float> (steps / fullScale);
            const double wanted = std::nearbyint (static_cast<double> (from[i]) * fullScale);
            // The positive end is one step shorter: at 16 bits, 1.0 wants 32768 and counts as
            // clipped, while -1.0 fits.
            clipped += wanted > fullScale - 1.0 || wanted < -fullScale ? 1 : 0;
        }
    }
    return (! meter || meter (asWritten, 0, numSamples)) && write (audio, start, numSamples);
}
} // namespace tamp::render
