/*
 * Turns key levels into gains in dB, at or below zero, with one running gain carried between
 * blocks. Each sample's static target picks the direction: a gain above it attacks through the
 * loop solver, otherwise it releases through the shaper or the solver. The shaper also follows the
 * reduction during attack, so its later release depends on how long the reduction lasted.
 * setParams leaves the running gain alone.
 */
#include "dsp/LoopModel.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr int variMuVariant = 4;
constexpr double silentGainDb = -1.0e-9; // above this the gain is exactly 0, so tails end cleanly
constexpr double minAttackS = 1.0e-7;
} // namespace

LoopModel::LoopModel (int variantMode) : variant (variantMode) {}

void LoopModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setParams (params);
    reset();
}

void LoopModel::reset()
{
    gainDb = 0.0;
    shaper.clearFollowers();
}

void LoopModel::setParams (const ModelParams& newParams)
{
    params = newParams;
    curve = makeFeedbackCurve (variant, params.thresholdDb, params.ratio, params.kneeDb);

    // Chosen so that above the knee the loop's deviation from its target shrinks by h per sample.
    const double loopRatio = curve.slope + 1.0;
    const double attackS = params.attackMs * 0.001;
    // With a loop ratio of 4 and a 10 ms attack, the time is 2 * 2 * 10 = 40 ms; dividing by the
    // ratio leaves h a 10 ms time constant.
    const double h =
        std::exp (-loopRatio / (std::max (minAttackS, 2.0 * std::sqrt (loopRatio) * attackS) * sampleRate));
    // For h = 0.5 and slope 3 this gives 1 - 0.5 / 2.5 = 0.8; slope 0 gives h itself.
    attackCoef = 1.0 - (1.0 - h) / (h * curve.slope + 1.0);

    const double rel = params.releaseMs * 0.001;
    releaseCoef = std::exp (-1.0 / (sampleRate * rel));

    if (variant == variMuVariant)
    {
        useShaper = true;
        if (params.autoRelease)
            shaper.setup (sampleRate, rel, 0.4545 * rel, 1.818 * rel, 0.4545 * rel, std::min (4.0, 4.545 * rel));
        else
            shaper.setup (sampleRate, rel, 0.4545 * rel, 0.909 * rel, 0.0, 0.0);
    }
    else if (params.autoRelease)
    {
        // The bus character's auto release has its own fixed times; "release" does not act on it.
        useShaper = true;
        shaper.setup (sampleRate, 0.3525, 0.0428, 0.619, 0.0, 0.0);
    }
    else
    {
        useShaper = false;
        shaper.setup (sampleRate, rel, 0.0, 0.0, 0.0, 0.0);
    }
}

void LoopModel::process (const double* keyDb, double* gainsDb, int count)
{
    followStaticTargets (curve, keyDb, gainsDb, count,
                         [this] (const double* k, const double* t, double* g, int n) { follow (k, t, g, n); });
}

void LoopModel::follow (const double* keyDb, const double* targets, double* gainsDb, int count)
{
    double g = gainDb;

    for (int i = 0; i < count; ++i)
    {
        const double key = keyDb[i];
        const double target = targets[i];

        if (g > target)
        {
            g = solveGain (curve, attackCoef, g, key);
            shaper.follow (-g);
        }
        else if (useShaper)
        {
            // The shaper works on positive reductions, hence both sign changes; min stops the
            // release at the target instead of passing it.
            g = std::min (-shaper.release (-g), target);
        }
        else
        {
            g = solveGain (curve, releaseCoef, g, key);
        }

        if (g > silentGainDb)
            g = 0.0;

        gainsDb[i] = g;
    }

    gainDb = g;
}

double LoopModel::staticGainDb (double keyDb) const { return solveGain (curve, 0.0, 0.0, keyDb); }

ModelState LoopModel::getState() const { return { -gainDb, std::min (shaper.maxFollower(), -gainDb) }; }

void LoopModel::setState (const ModelState& state)
{
    gainDb = -state.grDb;
    // A follower above the reduction would make the shaper's gap negative and slow the release, so
    // the seed is capped.
    shaper.seedFollowers (std::max (0.0, std::min (state.slowGrDb, state.grDb)));
}
} // namespace tamp
