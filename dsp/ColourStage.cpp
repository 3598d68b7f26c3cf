#include "dsp/ColourStage.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double dcCornerRadiansPerSecond = 31.41592653589793; // 2 pi x 5 Hz
constexpr double tiltCornerTimesPi = 282.7433388230814; // pi x 90 Hz
constexpr double emphasisOnAboveDb = 0.05;
} // namespace

ColourStage::TargetSettings ColourStage::targetSettings (double colour, int mode)
{
    TargetSettings t;
    t.colour = colour;
    t.mode = mode;
    if (mode == 1 && colour >= colourOffBelow)
        t.busBias = std::min (0.4, 2.0 * std::pow (10.0, (40.0 * colour - 85.0) / 20.0) / 0.031475);
    return t;
}

void ColourStage::setTilt (double gainDb)
{
    if (std::fabs (gainDb - tiltDb) < 1.0e-9)
        return;

    tiltDb = gainDb;
    if (gainDb > emphasisOnAboveDb)
        emphasisOn = true;
    updateTiltCoefficients();
}

void ColourStage::setRate (double rateHz)
{
    rate = rateHz;
    dcPole = std::exp (-dcCornerRadiansPerSecond / rate);
    updateTiltCoefficients();
    clear();
}

void ColourStage::clear()
{
    preX1 = preY1 = 0.0;
    deX1 = deY1 = 0.0;
    dcX1 = dcY1 = 0.0;
}

void ColourStage::tanhArguments (const double* in, const Drive* drives, int subSampleShift, int count,
                                 double* argumentsOut) noexcept
{
    // A local copy of the stage: its filter state can then live in registers, which stores into
    // the arrays could otherwise overwrite as far as the compiler knows.
    ColourStage local = *this;
    for (int k = 0; k < count; ++k)
    {
        double argument = 0.0;
        local.emphasise (in[k], drives[k >> subSampleShift], argument);
        argumentsOut[k] = argument;
    }
    *this = local;
}

void ColourStage::finish (const double* in, const double* tanhValues, const Drive* drives, int subSampleShift,
                          int count, double* out) noexcept
{
    ColourStage local = *this; // as above
    for (int k = 0; k < count; ++k)
        out[k] = local.settle (in[k], tanhValues[k], drives[k >> subSampleShift]);
    *this = local;
}

void ColourStage::updateTiltCoefficients()
{
    // Bilinear first-order low shelf with a 90 Hz corner: +G dB at DC, 0 dB at Nyquist; the
    // de-emphasis swaps numerator and denominator, so it is the exact inverse.
    const double a = std::tan (tiltCornerTimesPi / rate);
    const double d = std::pow (10.0, std::max (tiltDb, 0.0) / 20.0) * a;
    preB0 = (d + 1.0) / (a + 1.0);
    preB1 = (d - 1.0) / (a + 1.0);
    preA1 = (a - 1.0) / (a + 1.0);
    deB0 = (a + 1.0) / (d + 1.0);
    deB1 = (a - 1.0) / (d + 1.0);
    deA1 = (d - 1.0) / (d + 1.0);
}
} // namespace tamp
