/*
 * Turns key levels in dB into compressor gains in dB, zero or negative. The static curve gives the
 * wanted reductions a chunk at a time, then follow passes them sample by sample through peak hold,
 * attack and release. The reduction, hold windows and shaper carry over between calls, so blocks
 * must come in signal order, after prepare has set the rate.
 */
#include "dsp/CleanModel.h"

#include "dsp/CurveLanes.h"

#include "dsp/Numeric.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double holdWindowS = 0.0025;
constexpr double silentGrDb = 1.0e-9; // below this the reduction is exactly 0, so tails end cleanly
constexpr double minAttackS = 1.0e-7;
} // namespace

void CleanModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 44100 Hz this is 110.25 + 0.5, cut to 110 samples.
    windowLength = std::max<int32_t> (1, static_cast<int32_t> (sampleRate * holdWindowS + 0.5));
    // The coefficients depend on the sample rate, so the stored settings are applied again.
    setParams (params);
    reset();
}

void CleanModel::reset()
{
    grDb = 0.0;
    windowMax = 0.0;
    previousWindowMax = 0.0;
    windowCounter = 0;
    shaper.clearFollowers();
}

void CleanModel::setParams (const ModelParams& newParams)
{
    params = newParams;
    thresholdDb = static_cast<float> (params.thresholdDb);
    // Ratio 4 gives 0.25 - 1 = -0.75 dB of gain per dB over the threshold; ratios below 1 count as
    // 1.
    slope = static_cast<float> (1.0 / std::max (1.0, params.ratio) - 1.0);
    kneeDb = static_cast<float> (std::max (0.0, params.kneeDb));

    attackCoef = onePoleCoef (std::max (minAttackS, params.attackMs * 0.001), sampleRate);

    const double releaseS = params.releaseMs * 0.001;
    if (params.autoRelease)
        shaper.setup (sampleRate, releaseS, 0.5 * releaseS, 2.0 * releaseS, 0.0, 0.0);
    else
        shaper.setup (sampleRate, releaseS, 0.0, 0.0, 0.0, 0.0);
}

void CleanModel::process (const double* keyDb, double* gainsDb, int count)
{
    for (int done = 0; done < count; done += chunkSamples)
    {
        const int n = std::min (chunkSamples, count - done);
        double wanted[chunkSamples];
        // The curve has no feedback, so it runs over the chunk at once, in vector lanes.
        curvelanes::cleanReductionsDb (thresholdDb, slope, kneeDb, keyDb + done, wanted, n);
        follow (wanted, gainsDb + done, n);
    }
}

void CleanModel::follow (const double* wantedDb, double* gainsDb, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const double wanted = wantedDb[i];

        // Two back-to-back windows: the current one's running maximum and the last complete one's.
        windowMax = std::max (windowMax, wanted);
        // Read before the rollover below clears it. With 110-sample windows a peak holds for 111
        // to 220 samples, depending on where in its window it falls.
        const double running = windowMax;
        const double previous = previousWindowMax;
        if (++windowCounter >= windowLength)
        {
            previousWindowMax = windowMax;
            windowMax = 0.0;
            windowCounter = 0;
        }
        const double target = std::max (running, previous);

        if (target > grDb)
        {
            grDb += (target - grDb) * attackCoef;
            shaper.follow (grDb);
        }
        else
        {
            // The release stops at the held target instead of falling past it.
            grDb = std::max (shaper.release (grDb), target);
        }

        if (grDb < silentGrDb)
            grDb = 0.0;

        gainsDb[i] = -grDb;
    }
}

double CleanModel::staticGainDb (double keyDb) const { return curveDb (keyDb); }

ModelState CleanModel::getState() const { return { grDb, std::min (shaper.maxFollower(), grDb) }; }

void CleanModel::setState (const ModelState& state)
{
    grDb = state.grDb;
    windowMax = 0.0;
    previousWindowMax = 0.0;
    windowCounter = 0;
    // Keeps the restored slow part between 0 and the total reduction, as getState reports it.
    shaper.seedFollowers (std::max (0.0, std::min (state.slowGrDb, grDb)));
}
} // namespace tamp
