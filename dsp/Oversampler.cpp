#include "dsp/Oversampler.h"

#include "dsp/Numeric.h"
#include "dsp/OversamplingFactor.h"

#include <cmath>

namespace tamp
{
namespace
{
// Steeper stage for host rates below 80 kHz, where the transition band lies in the audible range.
constexpr double coefficients8[8] = { 0.037358376062309746, 0.13933870119659977, 0.28130536543865164,
                                      0.43620995090558884,  0.584407547588238,   0.7170190883784872,
                                      0.8345501081768916,   0.9442921184231069 };

constexpr double coefficients4[4] = { 0.04189399199765617, 0.168903482439952, 0.39056077292116603, 0.7438957482684793 };

constexpr double highRateThresholdHz = 80000.0;
} // namespace

void Oversampler::prepare (double sampleRate)
{
    if (sampleRate < highRateThresholdHz)
        stage1.setCoefficients (coefficients8, 8);
    else
        stage1.setCoefficients (coefficients4, 4);

    stage2.setCoefficients (coefficients4, 4);
    latency = workOutLatency();
    clear();
}

void Oversampler::setFactor (int newFactor)
{
    const int f = supportedOversamplingFactor (newFactor);
    if (f != factor)
    {
        factor = f;
        latency = workOutLatency();
        clear();
    }
}

void Oversampler::clear()
{
    stage1.clear();
    stage2.clear();
}

int Oversampler::workOutLatency() const
{
    if (factor == 2)
        return nearest (stage1GroupDelay());
    if (factor == 4)
        return nearest (stage1GroupDelay() + 0.5 * stage2GroupDelay());
    return 0;
}

Oversampler::Alignment Oversampler::alignment() const
{
    Alignment a;
    a.dryDelaySamples = latencySamples();

    if (factor > 1)
    {
        // The gain meets the signal after the up-sampling filters, whose delay at DC is (G + 0.5)
        // samples of their higher rate; interpolating the gain across the sub-samples already
        // lags it by (F - 1) / F host samples.
        const double f = static_cast<double> (factor);
        double t = (stage1GroupDelay() + 0.5) * 0.5;
        if (factor == 4)
            t += (stage2GroupDelay() + 0.5) * 0.25;
        t -= (f - 1.0) / f;
        t = t > 0.0 ? t : 0.0;

        const double whole = std::floor (t);
        a.gainDelaySamples = static_cast<int> (whole);
        a.gainDelayFraction = t - whole;
    }

    return a;
}
} // namespace tamp
