#include "dsp/FetModel.h"
#include "dsp/LinearExcess.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr int fetMode = 2;
constexpr double silentGainDb = -1.0e-9; // above this the gain is exactly 0, so tails end cleanly
constexpr double minAttackS = 1.0e-7;
} // namespace

void FetModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setParams (params);
    reset();
}

void FetModel::reset()
{
    gainDb = 0.0;
    shaper.clearFollowers();
}

void FetModel::setParams (const ModelParams& newParams)
{
    const bool autoReleaseChanged = newParams.autoRelease != params.autoRelease;
    const double heldExcess = std::max (0.0, std::min (shaper.maxFollower(), excessOf (-gainDb)));

    params = newParams;
    curve = makeFeedbackCurve (fetMode, params.thresholdDb, params.ratio, params.kneeDb);

    // 0.02 ms gives 80 us, 10 ms about 3.3 ms; the loop then shortens it by the ratio.
    const double attackS = std::pow (params.attackMs / 0.02, 0.6) * 0.02 * 0.001 * 4.0;
    const double h = std::exp (-(curve.slope + 1.0) / (std::max (minAttackS, attackS) * sampleRate));
    attackCoef = 1.0 - (1.0 - h) / (h * curve.slope + 1.0);

    const double rel = params.releaseMs * 0.001;
    if (params.autoRelease)
        shaper.setup (sampleRate, 1.4 * rel, 1.4 * rel, std::min (0.4, 8.0 * rel), 0.0, 0.0);
    else
        shaper.setup (sampleRate, 1.05 * rel, 2.1 * rel, std::min (0.35, 7.0 * rel), 0.0, 0.0);

    // A follower above the reduction now applied would hold the new release setting back, so a
    // switch starts the followers from at most the current reduction.
    if (autoReleaseChanged)
        shaper.seedFollowers (heldExcess);
}

void FetModel::process (const double* keyDb, double* gainsDb, int count)
{
    followStaticTargets (curve, keyDb, gainsDb, count,
                         [this] (const double* k, const double* t, double* g, int n) { follow (k, t, g, n); });
}

void FetModel::follow (const double* keyDb, const double* targets, double* gainsDb, int count)
{
    // The linear excess of g is carried along with it: a release step then goes from excess to
    // excess, and the conversion back to dB of one sample runs beside the next sample's step
    // instead of ahead of it. Where the target or an attack sets g, its excess is worked out anew.
    double g = gainDb;
    double e = excessOf (-g);

    for (int i = 0; i < count; ++i)
    {
        const double key = keyDb[i];
        const double target = targets[i];

        if (g > target)
        {
            g = solveGain (curve, attackCoef, g, key);
            e = excessOf (-g);
            shaper.follow (e);
        }
        else
        {
            const double released = shaper.release (e);
            const double releasedDb = -reductionOf (released);
            if (releasedDb > target)
            {
                g = target;
                e = excessOf (-target);
            }
            else
            {
                g = releasedDb;
                e = released;
            }
        }

        if (g > silentGainDb)
        {
            g = 0.0;
            e = 0.0;
        }

        gainsDb[i] = g;
    }

    gainDb = g;
}

double FetModel::staticGainDb (double keyDb) const { return solveGain (curve, 0.0, 0.0, keyDb); }

ModelState FetModel::getState() const { return { -gainDb, std::min (reductionOf (shaper.maxFollower()), -gainDb) }; }

void FetModel::setState (const ModelState& state)
{
    gainDb = -state.grDb;
    shaper.seedFollowers (std::max (0.0, std::min (excessOf (state.slowGrDb), excessOf (state.grDb))));
}
} // namespace tamp
