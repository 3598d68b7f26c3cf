#include "dsp/ColourStage.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double colourOffBelow = 0.002;
constexpr double minDrive = 0.001; // below this the saturator is bypassed
constexpr double fadeInWidth = 0.009; // the saturator fades in between drives 0.001 and 0.01
constexpr double dcCornerRadiansPerSecond = 31.41592653589793; // 2 pi x 5 Hz
constexpr double tiltCornerTimesPi = 282.7433388230814; // pi x 90 Hz
constexpr double emphasisOnAboveDb = 0.05;
} // namespace

ColourStage::Targets ColourStage::targets (double colour, int mode, double gainReductionDb, double thresholdDrive)
{
    Targets t;
    if (! (colour >= colourOffBelow))
        return t;

    const double c = colour;
    const double gr = std::max (0.0, gainReductionDb);
    const double d = thresholdDrive;

    switch (mode)
    {
        case 1: // BUS: fixed drive, colour moves the asymmetry
            t.drive = 0.25;
            t.bias = std::min (0.4, 2.0 * std::pow (10.0, (40.0 * c - 85.0) / 20.0) / 0.031475);
            break;
        case 2: // FET: harder with more reduction
            t.drive = 2.0 * c * (0.068 * d * std::min (gr, 20.0) + 0.39);
            t.bias = 0.025;
            break;
        case 3: // OPTO: follows the cell; drive rises and asymmetry falls as the reduction deepens
        {
            const double u = std::pow (10.0, -gr / 20.0);
            const double k = (std::sqrt ((1.0 - u) * 18.6 + 0.25) - 0.5) * (0.75 * d) + 0.5;
            t.drive = 2.0 * c * k;
            t.bias = 0.0315 / k;
            break;
        }
        case 4: // VARI-MU
            t.drive = 2.0 * c * (std::min (gr, 20.0) * 0.1 * d + 0.2);
            t.bias = 0.02;
            break;
        default: // CLEAN stays clean
            break;
    }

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

double ColourStage::saturate (double x, double drive, double bias, double atanhBias)
{
    if (drive < minDrive)
    {
        if (active)
        {
            clear(); // restart from zero when colour comes back
            active = false;
        }
        return x;
    }

    active = true;
    double y = x;

    if (emphasisOn)
    {
        y = preB0 * x + preB1 * preX1 - preA1 * preY1;
        preX1 = x;
        preY1 = y;
    }

    // Shifted so that 0 maps to 0, scaled so that the slope at 0 is 1.
    double s = (std::tanh (atanhBias + drive * y) - bias) / (drive * (1.0 - bias * bias));

    if (emphasisOn)
    {
        const double de = deB0 * s + deB1 * deX1 - deA1 * deY1;
        deX1 = s;
        deY1 = de;
        s = de;
    }

    const double o = dcPole * dcY1 + (s - dcX1);
    dcX1 = s;
    dcY1 = o;

    const double k = (drive - minDrive) / fadeInWidth;
    return k >= 1.0 ? o : x + k * (o - x);
}
} // namespace tamp
