/*
 * Turns key levels in dB into gains in dB by way of a linear excess that three one-pole cells
 * follow in parallel. Parameter changes fix the coefficients, a slower tick derives the weights
 * and the mid cell's release from the slow cell, and the sample loop only reads these results. The
 * rate must be known before the parameters are applied, and the parameters before a reset, which
 * snaps to their weight target.
 */
#include "dsp/OptoModel.h"
#include "dsp/ControlRate.h"
#include "dsp/CurveLanes.h"
#include "dsp/LinearExcess.h"

#include "dsp/Numeric.h"
#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr int optoMode = 3;
constexpr double maxReductionDb = 40.0;
constexpr double minTimeS = 1.0e-7;
constexpr double silentExcess = 1.0e-10;
} // namespace

void OptoModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setParams (params);
    reset();
}

void OptoModel::reset()
{
    fastCell = 0.0;
    midCell = 0.0;
    slowCell = 0.0;
    slowWeight = slowWeightTarget;
    tick();
}

// The cells keep their charge, so a parameter change carries on from the present reduction.
void OptoModel::setParams (const ModelParams& newParams)
{
    params = newParams;
    curve = makeFeedbackCurve (optoMode, params.thresholdDb, params.ratio, params.kneeDb);

    // Times scale with the square root of the setting: 10 ms gives 0.01 s here, 40 ms gives 0.02
    // s.
    const double attackS = std::max (minTimeS, 0.01 * std::sqrt (params.attackMs / 10.0));
    const double releaseScale = std::sqrt (params.releaseMs / 120.0);

    attackRate = 1.0 / (sampleRate * attackS);
    fastReleaseCoef = onePoleCoef (std::max (minTimeS, std::max (0.03, 0.048 * releaseScale)), sampleRate);
    midAttackCoef = onePoleCoef (std::max (minTimeS, std::max (0.03, 4.0 * attackS)), sampleRate);
    releaseBase = 0.96 * releaseScale;
    slowAttackCoef = onePoleCoef (2.0, sampleRate);
    slowReleaseCoef = onePoleCoef (15.0, sampleRate);
    slowWeightTarget = params.autoRelease ? 0.08 : 0.05;
    // This weight moves once per tick, so its coefficient is worked out at the tick rate.
    slowWeightCoef = onePoleCoef (0.1, sampleRate * controlTicksPerSample);
    memory = params.autoRelease ? 4.0 : 1.5;
    tick();
}

void OptoModel::tick()
{
    slowWeight += (slowWeightTarget - slowWeight) * slowWeightCoef;
    if (std::fabs (slowWeightTarget - slowWeight) < 1.0e-6)
        slowWeight = slowWeightTarget;

    // Keeps the three weights summing to one: 0.8 beside 0.15 and 0.05.
    fastWeight = 1.0 - midWeight - slowWeight;

    // The fraction runs from 0 towards 1 as the slow cell charges. With a memory of 1.5 and a base
    // of 0.96 s, a slow cell at 1 gives 1.75 * 0.96 = 1.68 s.
    const double releaseS = (slowCell / (slowCell + 1.0) * memory + 1.0) * releaseBase;
    midReleaseCoef = onePoleCoef (std::max (minTimeS, releaseS), sampleRate);
}

void OptoModel::process (const double* keyDb, double* gainsDb, int count)
{
    // Only the cells recur: the target excess before them and the dB value after them have no
    // feedback, so their transcendental functions run ahead of and behind the recursion.
    for (int done = 0; done < count; done += chunkSamples)
    {
        const int n = std::min (chunkSamples, count - done);
        double excess[chunkSamples];
        curvelanes::staticGainsDb (curve, keyDb + done, excess, n);
        // Flips gain to reduction and caps it: -6 dB becomes 6, -55 dB becomes 40.
        for (int i = 0; i < n; ++i)
            excess[i] = std::min (maxReductionDb, -std::max (-maxReductionDb, excess[i]));
        // The conversions have no feedback, so they run in vector lanes around the cells.
        vector::excessOfReduction (excess, excess, n);
        followCells (excess, n);
        vector::reductionOfExcess (excess, gainsDb + done, n);
        for (int i = 0; i < n; ++i)
            gainsDb[done + i] = -gainsDb[done + i];
    }
}

void OptoModel::followCells (double* excess, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double b = excess[i];

        // Deeper targets attack up to twice as fast.
        if (b > fastCell)
            fastCell += (b - fastCell) * -std::expm1 (-(1.0 + std::min (b, 1.0)) * attackRate);
        else
            fastCell += (b - fastCell) * fastReleaseCoef;

        midCell += (b - midCell) * (b > midCell ? midAttackCoef : midReleaseCoef);
        slowCell += (b - slowCell) * (b > slowCell ? slowAttackCoef : slowReleaseCoef);

        double s = mixedExcess();
        // Ends the endless exponential decay at exact zero, but only without a target, so a faint
        // onset can still charge the cells.
        if (s < silentExcess && b <= 0.0)
        {
            fastCell = 0.0;
            midCell = 0.0;
            slowCell = 0.0;
            s = 0.0;
        }

        excess[i] = s;
    }
}

double OptoModel::staticGainDb (double keyDb) const
{
    return std::max (-maxReductionDb, solveGain (curve, 0.0, 0.0, keyDb));
}

ModelState OptoModel::getState() const
{
    const double s = mixedExcess();
    const double grDb = reductionOf (s);
    // Splits the dB figure by the mid and slow cells' share of the mixed excess; the test avoids
    // dividing by zero.
    const double slowGrDb = s > 0.0 ? grDb * (slowWeight * slowCell + midWeight * midCell) / s : 0.0;
    return { grDb, slowGrDb };
}

void OptoModel::setState (const ModelState& state)
{
    // The whole reduction goes to the fast cell, which releases first.
    slowCell = 0.0;
    midCell = 0.0;
    // Dividing by the weight undoes the mixing: an excess of 0.4 at weight 0.8 needs a cell of
    // 0.5.
    fastCell = excessOf (state.grDb) / fastWeight;
    tick();
}
} // namespace tamp
