// The stages of one control sub-block of DynamicsEngine, each run over the whole sub-block in
// turn. Per host sample the meaning is the engine's order of operations (detector, model, linear
// gain, ramps, colour glide, alignment, colour, mix, fade, ducking); only recurrences run sample
// by sample, everything else goes over arrays, the transcendental functions in vector lanes. The
// colour stages are in EngineColour.cpp.
#include "dsp/DynamicsEngine.h"

#include "dsp/InputLanes.h"
#include "dsp/Numeric.h"
#include "dsp/OutputLanes.h"
#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double outputLimit = 3.0000000054977558e38; // single-precision 3e38

/** Moves cur toward target by coef, snapping within 1e-6 so ramps end exactly. */
inline void ramp (double& cur, double target, double coef) noexcept
{
    cur += (target - cur) * coef;
    if (std::abs (target - cur) < 1e-6)
        cur = target;
}
} // namespace

void DynamicsEngine::processSubBlock (float* const* channels, int nCh, const float* const* keyChannels, int nKey,
                                      int pos, int n, BlockPeaks& peaks) noexcept
{
    auto& sub = *work;
    detectAndModel (channels, nCh, keyChannels, nKey, pos, n, peaks);
    bool finite = std::isfinite (sub.gainDb[n - 1]);

    linearGains (n, peaks);
    rampControls (n);
    glideColour (n);
    sub.ringStart = ringIndex;
    if (activeOversampling > 1)
        alignGains (n); // at the host rate no path reads the aligned gains; Reconfigure refills the ring
    readInput (channels, nCh, pos, n, peaks);

    if (activeOversampling == 1)
        colourAtHostRate (nCh, n);
    else
        colourOversampled (nCh, n);
    ringIndex = (ringIndex + n) & 7;

    if (! writeOutput (channels, nCh, pos, n, peaks))
        finite = false;

    if (! duckActive)
        duck.advanceIdle (n);

    if (! finite)
        recover (channels, nCh, pos, n);
}

void DynamicsEngine::detectAndModel (const float* const* channels, int nCh, const float* const* keyChannels, int nKey,
                                     int pos, int n, BlockPeaks& peaks) noexcept
{
    auto& sub = *work;
    // The key is read before this sub-block of the main channels is overwritten.
    const bool useExternalKey = appliedSettings.externalKey && nKey >= 1;
    const float* const* keySource = useExternalKey ? keyChannels : channels;
    detector.process (keySource, useExternalKey ? nKey : nCh, pos, n, sub.keyDb);

    const double blockKeyPeak = detector.takeBlockKeyPeak();
    peaks.key = std::max (peaks.key, blockKeyPeak);
    pushKeyHistory (blockKeyPeak, n);

    const int windowLength = holdSamples + lookaheadSamples;
    window.stepAll (sub.keyDb, n, windowLength, rangeLimitDb);

    activeModel().process (sub.keyDb, sub.gainDb, n);
}

void DynamicsEngine::pushKeyHistory (double blockKeyPeak, int n) noexcept
{
    historyPeak = std::max (historyPeak, blockKeyPeak);
    historySampleCount += n;
    if (historySampleCount >= samplesPerHistoryPoint)
    {
        if (keyHistory != nullptr)
            keyHistory->push (static_cast<float> (magnitudeToDb (historyPeak, 1e-5)));
        historySampleCount -= samplesPerHistoryPoint;
        historyPeak = 0.0;
    }
}

void DynamicsEngine::linearGains (int n, BlockPeaks& peaks) noexcept
{
    auto& sub = *work;
    for (int j = 0; j < n; ++j)
    {
        const double g = sub.gainDb[j];
        peaks.minGainDb = std::min (peaks.minGainDb, g);
    }
    vector::dbToGain (sub.gainDb, sub.linearGain, n);
    lastLinearGain = sub.linearGain[n - 1];
}

void DynamicsEngine::rampControls (int n) noexcept
{
    auto& sub = *work;
    // A settled ramp stays exactly on its target, so settled ones fill their arrays directly.
    if (makeupGain == makeupTarget && mixGain == mixTarget && osPathWeight == osPathTarget && fadeGain == fadeTarget)
    {
        std::fill (sub.makeup, sub.makeup + n, makeupGain);
        std::fill (sub.mix, sub.mix + n, mixGain);
        if (activeOversampling > 1) // only the resampled path is weighed against the plain one
            std::fill (sub.pathWeight, sub.pathWeight + n, osPathWeight);
        std::fill (sub.fade, sub.fade + n, fadeGain);
    }
    else
    {
        // Locals, so the stores into the arrays do not make the compiler reload the members.
        double makeup = makeupGain, mix = mixGain, weight = osPathWeight, fade = fadeGain;
        const double makeupTo = makeupTarget, mixTo = mixTarget, weightTo = osPathTarget, fadeTo = fadeTarget;
        for (int j = 0; j < n; ++j)
        {
            ramp (makeup, makeupTo, coef20ms);
            ramp (mix, mixTo, coef20ms);
            ramp (weight, weightTo, coef1p5ms);
            ramp (fade, fadeTo, coef1ms);
            sub.makeup[j] = makeup;
            sub.mix[j] = mix;
            sub.pathWeight[j] = weight;
            sub.fade[j] = fade;
        }
        makeupGain = makeup;
        mixGain = mix;
        osPathWeight = weight;
        fadeGain = fade;
    }

    if (duckActive)
        for (int j = 0; j < n; ++j)
            sub.duck[j] = duck.nextGain();
}

void DynamicsEngine::alignGains (int n) noexcept
{
    auto& sub = *work;
    const int factor = activeOversampling;
    const double factorValue = factor;
    for (int j = 0; j < n; ++j)
    {
        const int index = (sub.ringStart + j) & 7;
        gainRing[static_cast<size_t> (index)] = sub.linearGain[j];
        const double g0 = gainRing[static_cast<size_t> ((index + 8 - gainDelaySamples) & 7)];
        const double g1 = gainRing[static_cast<size_t> ((index + 7 - gainDelaySamples) & 7)];
        const double alignedGain = g0 + (g1 - g0) * gainDelayFraction;
        sub.dryGain[j] = gainRing[static_cast<size_t> ((index + 8 - dryDelaySamples) & 7)];

        // The gain moves linearly across the sub-samples of one host sample, alike in both channels.
        if (factor > 1)
            for (int l = 0; l < factor; ++l)
                sub.phaseGain[j * factor + l] =
                    previousAlignedGain + (alignedGain - previousAlignedGain) * (l + 1) / factorValue;
        previousAlignedGain = alignedGain;
    }
}

void DynamicsEngine::readInput (const float* const* channels, int nCh, int pos, int n, BlockPeaks& peaks) noexcept
{
    auto& sub = *work;
    const int ringSize = static_cast<int> (lookaheadRing[0].size());
    for (int c = 0; c < nCh; ++c)
    {
        const auto ch = static_cast<size_t> (c);
        double* const input = sub.input[ch];
        const double peak = inputlanes::readFinite (channels[c] + pos, input, n, peaks.input[ch]);
        peaks.input[ch] = peak;
        peaks.inputAll = std::max (peaks.inputAll, peak);

        if (ringSize > 0)
            delayThroughRing (lookaheadRing[ch].data(), ringSize, input, n);
    }
    if (ringSize > 0)
        lookaheadWriteIndex = (lookaheadWriteIndex + n) % ringSize;
}

void DynamicsEngine::delayThroughRing (double* ring, int ringSize, double* values, int n) const noexcept
{
    int writeIndex = lookaheadWriteIndex;
    if (lookaheadSamples < 1 && n <= ringSize)
    {
        // Only the history is kept, for when a lookahead is switched on: at most two copies.
        const int first = std::min (n, ringSize - writeIndex);
        std::copy (values, values + first, ring + writeIndex);
        std::copy (values + first, values + n, ring);
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        ring[writeIndex] = values[j];
        int readIndex = writeIndex - lookaheadSamples;
        if (readIndex < 0)
            readIndex += ringSize;
        values[j] = ring[readIndex];
        if (++writeIndex >= ringSize)
            writeIndex = 0;
    }
}

bool DynamicsEngine::writeOutput (float* const* channels, int nCh, int pos, int n, BlockPeaks& peaks) noexcept
{
    auto& sub = *work;
    const double* duckGains = duckActive ? sub.duck : nullptr;
    bool finite = true;
    for (int c = 0; c < nCh; ++c)
    {
        // The finished doubles stay in sub.output, their floats go to the host's channel.
        const auto ch = static_cast<size_t> (c);
        const auto written = outputlanes::finish (sub.output[ch], sub.fade, duckGains, outputLimit, channels[c] + pos,
                                                  n, peaks.output[ch]);
        peaks.output[ch] = written.peak;
        finite = finite && written.finite;
    }
    peaks.outputAll = std::max (std::max (peaks.outputAll, peaks.output[0]), peaks.output[1]);
    return finite;
}
} // namespace tamp
