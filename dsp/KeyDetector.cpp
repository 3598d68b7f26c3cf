#include "dsp/KeyDetector.h"

#include "dsp/KeyLanes.h"
#include "dsp/Numeric.h"
#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr float keyInputLimit = 64.0f; // keeps the float filter far from overflow
constexpr double keyClipMagnitude = 15.848931925; // +24 dBFS
constexpr double keyFloorMagnitude = 1.0e-6; // -120 dB
constexpr double sqrtTwo = 1.4142135623730951; // a sine's RMS times this reads as its peak
constexpr double peakDecayMs = 3.0;
} // namespace

void KeyDetector::prepare (double sampleRate) noexcept
{
    filterRate = sampleRate;
    decayRate = sampleRate;
    lastCutoffHz = -1.0f;
    clearFilterState();
    rmsCoef = onePoleCoef (0.01, sampleRate);
    decayCoef = decayMs > 0.0 ? std::exp (-1.0 / (decayMs * 0.001 * decayRate)) : 0.0;
    heldPeak = 0.0;
    meanSquare = 0.0;
    blockKeyPeak = 0.0;
}

void KeyDetector::reset()
{
    clearFilterState();
    heldPeak = 0.0;
    meanSquare = 0.0;
    blockKeyPeak = 0.0;
}

void KeyDetector::clearFilterState()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        z1[c] = 0.0f;
        z2[c] = 0.0f;
    }
}

void KeyDetector::setCutoff (float scHpfHz)
{
    const bool wasOn = filterOn;
    filterOn = scHpfHz > 20.5f;

    if (! filterOn)
        return; // the old coefficients stay; they are unused while off

    if (! wasOn)
        clearFilterState();

    if (std::fabs (scHpfHz - lastCutoffHz) >= 0.001f)
    {
        lastCutoffHz = scHpfHz;
        // Butterworth (Q = 1/sqrt 2) second-order high-pass, designed in double.
        const double omega = 6.283185307179586 * static_cast<double> (scHpfHz) / filterRate;
        const double cosW = std::cos (omega);
        const double alpha = std::sin (omega) / 1.41421356;
        const double a0 = 1.0 + alpha;
        b0 = static_cast<float> ((1.0 + cosW) * 0.5 / a0);
        b1 = static_cast<float> (-(1.0 + cosW) / a0);
        b2 = b0;
        a1 = static_cast<float> (-2.0 * cosW / a0);
        a2 = static_cast<float> ((1.0 - alpha) / a0);
    }
}

void KeyDetector::setMode (int mode, bool rmsDetect)
{
    rmsActive = rmsDetect && mode == 0;

    const bool decays = mode == 1 || mode == 3 || mode == 4;
    if (decays)
    {
        if (! (decayMs > 0.0))
            heldPeak = 0.0;
        decayMs = peakDecayMs;
        decayCoef = std::exp (-1.0 / (decayRate * peakDecayMs * 0.001));
    }
    else
    {
        decayMs = 0.0;
        decayCoef = 0.0;
    }
}

void KeyDetector::process (const float* const* key, int numChannels, int start, int numSamples, double* keyDbOut)
{
    const int channels = key != nullptr ? clampValue (numChannels, 0, maxChannels) : 0;

    for (int done = 0; done < numSamples; done += chunkSamples)
    {
        const int n = std::min (chunkSamples, numSamples - done);
        float magnitude[chunkSamples];
        std::fill (magnitude, magnitude + n, 0.0f);
        for (int c = 0; c < channels; ++c)
            if (key[c] != nullptr)
                addChannelMagnitude (c, key[c] + start + done, n, magnitude);
        followLevel (magnitude, n, keyDbOut + done);
    }

    // The conversion to dB has no feedback into the level, so it runs over the sub-block at once.
    vector::magnitudeToDb (keyDbOut, keyDbOut, numSamples, keyFloorMagnitude);
}

void KeyDetector::addChannelMagnitude (int c, const float* in, int n, float* magnitude)
{
    // Nothing here is NaN, so std::max (one instruction) serves where fmax would be a call.
    if (! filterOn)
    {
        // No recursion: the magnitudes go in vector lanes.
        keylanes::raiseToMagnitudes (in, keyInputLimit, magnitude, n);
        return;
    }

    float s1 = z1[c], s2 = z2[c];
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite (in[i]) ? clampValue (in[i], -keyInputLimit, keyInputLimit) : 0.0f;
        // Transposed direct form II.
        const float y = x * b0 + s1;
        s1 = x * b1 - y * a1 + s2;
        s2 = x * b2 - y * a2;
        magnitude[i] = std::max (magnitude[i], std::fabs (y));
    }
    z1[c] = s1;
    z2[c] = s2;
}

void KeyDetector::followLevel (const float* magnitude, int n, double* levelOut)
{
    for (int i = 0; i < n; ++i)
    {
        double v = std::min (static_cast<double> (magnitude[i]), keyClipMagnitude);
        blockKeyPeak = std::max (blockKeyPeak, v);

        // Kept up to date even while RMS is off, so switching it on starts from a settled average.
        meanSquare += (v * v - meanSquare) * rmsCoef;

        if (rmsActive)
        {
            v = std::sqrt (meanSquare) * sqrtTwo;
        }
        else if (decayCoef > 0.0)
        {
            heldPeak = std::max (v, heldPeak * decayCoef);
            v = heldPeak;
        }

        levelOut[i] = v;
    }
}

double KeyDetector::takeBlockKeyPeak()
{
    const double p = blockKeyPeak;
    blockKeyPeak = 0.0;
    return p;
}
} // namespace tamp
