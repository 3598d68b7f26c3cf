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

    // The new figures reach the audio thread only after the host has been told; when an
    // activation on another thread is reporting right now, the next run does both.
    if (! reportLatency (oversamplerLatency + lookaheadSamples))
        return;

    oversamplingFactor.store (factor);
    appliedLookaheadMs.store (lookaheadMs);
}

bool TampProcessor::reportLatency (int samples)
{
    if (latencyReporting.exchange (true, std::memory_order_acquire))
        return false;
    const juce::ScopeGuard release { [this] { latencyReporting.store (false, std::memory_order_release); } };
    if (samples != getLatencySamples())
        setLatencySamples (samples);
    return true;
}
