#include "dsp/Numeric.h"
#include "dsp/Oversampler.h"
#include "plugin/TampProcessor.h"

namespace
{
constexpr float lookaheadChangeMs = 0.0001f;
} // namespace

void TampProcessor::updateLatency (bool force)
{
    const int factor = tamp::params::factorForQuality (parameterHandles.oversampling->load());
    float lookaheadMs = parameterHandles.lookahead->load();

    if (force)
    {
        lastLookaheadMs = lookaheadMs;
        lookaheadStableTicks = lookaheadSettledTicks;
    }
    else if (std::abs (lookaheadMs - lastLookaheadMs) > lookaheadChangeMs)
    {
        // A change waits until the value has stood still for a while, so that dragging the
        // lookahead does not make the host re-align its delay compensation on every step.
        lastLookaheadMs = lookaheadMs;
        lookaheadStableTicks = 0;
        lookaheadMs = appliedLookaheadMs.load();
    }
    else if (lookaheadStableTicks < lookaheadSettledTicks)
    {
        if (++lookaheadStableTicks < lookaheadSettledTicks)
            lookaheadMs = appliedLookaheadMs.load();
    }

    const double sampleRate = preparedSampleRate.load();
    tamp::Oversampler oversampler;
    oversampler.prepare (sampleRate);
    oversampler.setFactor (factor);
    const int oversamplerLatency = oversampler.latencySamples();

    const float clampedMs = juce::jlimit (0.0f, 20.0f, lookaheadMs);
    const int lookaheadSamples = tamp::nearest (static_cast<double> (clampedMs) * 0.001 * sampleRate);

    const int latency = oversamplerLatency + lookaheadSamples;
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    oversamplingFactor.store (factor);
    appliedLookaheadMs.store (lookaheadMs);
}
