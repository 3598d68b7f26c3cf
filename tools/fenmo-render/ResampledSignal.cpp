/*
 * Converts a whole signal to another sample rate in memory, so that a sidechain can run in step
 * with the input. It reads the source with padding after its end, interpolates each channel, then
 * cuts off the interpolator's delay so that sample 0 still matches sample 0. The result is set
 * only on success.
 */
#include "fenmo-render/ResampledSignal.h"

#include <cmath>
#include <limits>

namespace tamp::render
{
juce::Result resampleSignal (InputSignal& source, double targetRate, std::unique_ptr<InputSignal>& result)
{
    const double ratio = source.getSampleRate() / targetRate; // source samples per resampled sample
    using Interpolator = juce::Interpolators::WindowedSinc;
    // The interpolator's delay in resampled samples, and enough silence after the end to flush it.
    const int delay = static_cast<int> (std::lround (Interpolator::getBaseLatency() / ratio));
    // Rounded up so the last part-sample is kept: at a ratio of 2, 5 source samples give 3.
    const auto length =
        static_cast<juce::int64> (std::ceil (static_cast<double> (source.getLengthInSamples()) / ratio));
    const auto padded = source.getLengthInSamples()
                        + static_cast<juce::int64> (std::ceil ((delay + 4) * ratio + Interpolator::getBaseLatency()));
    // Checked in 64 bits before the casts to int below, which would otherwise overflow.
    constexpr auto limit = static_cast<juce::int64> (std::numeric_limits<int>::max() / 2);
    if (length + delay > limit || padded > limit)
        return juce::Result::fail ("the sidechain " + source.getName() + " is too long to resample");

    juce::AudioBuffer<float> original (source.getNumChannels(), static_cast<int> (padded));
    if (! source.read (original, 0, original.getNumSamples(), 0))
        return juce::Result::fail ("cannot read the sidechain " + source.getName());

    juce::AudioBuffer<float> resampled (source.getNumChannels(), static_cast<int> (length + delay));
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        // An interpolator remembers past samples, so each channel gets a fresh one.
        Interpolator interpolator;
        interpolator.process (ratio, original.getReadPointer (c), resampled.getWritePointer (c),
                              resampled.getNumSamples(), original.getNumSamples(), 0);
    }
    juce::AudioBuffer<float> aligned (source.getNumChannels(), static_cast<int> (length));
    for (int c = 0; c < source.getNumChannels(); ++c)
        aligned.copyFrom (c, 0, resampled, c, delay, aligned.getNumSamples());
    result = InputSignal::fromBuffer (std::move (aligned), targetRate, source.getName());
    return juce::Result::ok();
}
} // namespace tamp::render
