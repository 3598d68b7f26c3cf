#include "bench/FloorKernels.h"

#include "dsp/Numeric.h"

#include <algorithm>
#include <cmath>

namespace tamp::bench
{
namespace
{
// The engine's half-band coefficient sets, so the floor's all-pass sections settle alike.
constexpr double coefficients8[8] = { 0.037358376062309746, 0.13933870119659977, 0.28130536543865164,
                                      0.43620995090558884,  0.584407547588238,   0.7170190883784872,
                                      0.8345501081768916,   0.9442921184231069 };
constexpr double coefficients4[4] = { 0.04189399199765617, 0.168903482439952, 0.39056077292116603, 0.7438957482684793 };

constexpr double thresholdDb = -18.0;
constexpr double slope = 0.75; // ratio 4: the output rises 1 dB per 4 dB above the threshold
constexpr double smoothing = 0.002; // one multiply-add of envelope, about 10 ms at 48 kHz
constexpr double dbToNeper = 0.11512925464970229; // ln(10) / 20
constexpr double releaseDecay = 0.9998; // per sample, on the linear excess
constexpr double followCoef = 0.0001;
constexpr double cellRate = 0.004; // the "OPTO" cell's attack rate per sample
constexpr double cellRelease = 0.0005;
constexpr double midAttack = 0.0007, midRelease = 0.0002, slowAttack = 0.00001, slowRelease = 0.0000014;
} // namespace

FloorKernel::FloorKernel (int oversamplingFactor, double sampleRate, Extras extraWork)
    : factor (oversamplingFactor >= 4 ? 4 : (oversamplingFactor >= 2 ? 2 : 1)),
      extras (extraWork),
      highRate (sampleRate >= 80000.0)
{
    for (size_t c = 0; c < 2; ++c)
    {
        stageOneLow[c].load (coefficients8);
        stageOneHigh[c].load (coefficients4);
        stageTwo[c].load (coefficients4);
    }
}

/** The stereo-linked key in dB through a hard-knee static curve and a one-pole glide, as a linear
    gain. The glide keeps the gain off exactly 0 dB between peaks, as any compressor's is: 10^(x/20)
    takes a shortcut for x = 0 that the engine's gains never see. */
inline double FloorKernel::gainForFrame (float left, float right) noexcept
{
    const double peak = std::max (std::fabs (static_cast<double> (left)), std::fabs (static_cast<double> (right)));
    const double keyDb = 20.0 * std::log10 (std::max (peak, 1.0e-6));
    const double targetDb = std::min (0.0, (thresholdDb - keyDb) * slope);

    switch (extras)
    {
        case Extras::fet:
            // Attack follows the excess with one expm1 off the gain's path. Release steps the
            // excess carried from the last sample; its log1p back to dB, and the expm1 of a
            // target that holds the gain, depend on that step but no later step depends on them.
            if (gainDb > targetDb)
            {
                gainDb += (targetDb - gainDb) * smoothing;
                excess = std::expm1 (-gainDb * dbToNeper);
                follower += (excess - follower) * followCoef;
            }
            else
            {
                const double released = excess * releaseDecay;
                const double releasedDb = -std::log1p (released) / dbToNeper;
                if (releasedDb > targetDb)
                {
                    gainDb = targetDb;
                    excess = std::expm1 (-targetDb * dbToNeper);
                }
                else
                {
                    gainDb = releasedDb;
                    excess = released;
                }
            }
            break;

        case Extras::opto:
        {
            // The cell moves on the target's excess; its attack factor is an exponential of the depth.
            const double b = std::expm1 (std::min (40.0, -targetDb) * dbToNeper);
            if (b > cell)
                cell += (b - cell) * -std::expm1 (-(1.0 + std::min (b, 1.0)) * cellRate);
            else
                cell += (b - cell) * cellRelease;
            gainDb = -std::log1p (cell) / dbToNeper;

            // The drive target follows the cell, and so the bias and its atanh move every sample.
            const double u = std::pow (10.0, gainDb / 20.0);
            const double k = std::sqrt ((1.0 - u) * 18.6 + 0.25);
            atanhBias = std::atanh (0.0315 / k);
            break;
        }

        case Extras::none:
        case Extras::colour:
        case Extras::optoCells: // processCells
        default:
            gainDb += (targetDb - gainDb) * smoothing;
            break;
    }

    return std::pow (10.0, gainDb / 20.0);
}

inline double FloorKernel::shape (double x) const noexcept { return std::tanh (atanhBias + x); }

/** gainForFrame with the glide replaced by the "OPTO" model's three cells. The cells follow the
    target's depth in dB in place of the model's linear excess, one sample at a time as the model's
    do; the deeper the target, the faster the fast cell. */
inline double FloorKernel::cellsGainForFrame (float left, float right) noexcept
{
    const double peak = std::max (std::fabs (static_cast<double> (left)), std::fabs (static_cast<double> (right)));
    const double keyDb = 20.0 * std::log10 (std::max (peak, 1.0e-6));
    const double b = -std::min (0.0, (thresholdDb - keyDb) * slope);
    if (b > cell)
        cell += (b - cell) * -std::expm1 (-(1.0 + std::min (b, 1.0)) * cellRate);
    else
        cell += (b - cell) * cellRelease;
    midCell += (b - midCell) * (b > midCell ? midAttack : midRelease);
    slowCell += (b - slowCell) * (b > slowCell ? slowAttack : slowRelease);
    double depth = 0.8 * cell + 0.15 * midCell + 0.05 * slowCell;
    if (depth < 1.0e-10 && b <= 0.0)
        cell = midCell = slowCell = depth = 0.0;
    gainDb = -depth;
    return std::pow (10.0, gainDb / 20.0);
}

double FloorKernel::processCells (float* const* channels, int numSamples) noexcept
{
    double gain = 1.0;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = cellsGainForFrame (channels[0][i], channels[1][i]);
        for (size_t c = 0; c < 2; ++c)
            channels[c][i] = static_cast<float> (shape (channels[c][i] * gain));
    }
    return gain;
}

double FloorKernel::process (float* const* channels, int numSamples) noexcept
{
    const ScopedFlushDenormals flushDenormals;

    if (extras == Extras::optoCells)
        return processCells (channels, numSamples);
    if (factor > 1)
        return highRate ? processOversampled<2> (channels, numSamples) : processOversampled<4> (channels, numSamples);

    const bool saturates = extras != Extras::none;
    double gain = 1.0;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = gainForFrame (channels[0][i], channels[1][i]);
        for (size_t c = 0; c < 2; ++c)
        {
            const double x = channels[c][i] * gain;
            channels[c][i] = static_cast<float> (saturates ? shape (x) : x);
        }
    }
    return gain;
}

template <int StageOneSections>
double FloorKernel::processOversampled (float* const* channels, int numSamples) noexcept
{
    double gain = 1.0;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = gainForFrame (channels[0][i], channels[1][i]);

        for (size_t c = 0; c < 2; ++c)
        {
            auto& one = [this, c]() -> HalfBandPair<StageOneSections>&
            {
                if constexpr (StageOneSections == 4)
                    return stageOneLow[c];
                else
                    return stageOneHigh[c];
            }();

            const double x = channels[c][i];
            double p = 0.0, q = 0.0;
            one.up (x, p, q);

            double y;
            if (factor == 2)
            {
                y = one.down (shape (p * gain), shape (q * gain));
            }
            else
            {
                auto& two = stageTwo[c];
                double a = 0.0, b = 0.0, d = 0.0, e = 0.0;
                two.up (p, a, b);
                two.up (q, d, e);
                const double first = two.down (shape (a * gain), shape (b * gain));
                const double second = two.down (shape (d * gain), shape (e * gain));
                y = one.down (first, second);
            }

            channels[c][i] = static_cast<float> (y);
        }
    }
    return gain;
}
} // namespace tamp::bench
