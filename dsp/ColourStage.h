#pragma once

#include <algorithm>
#include <cmath>

namespace tamp
{
/** Mode-dependent saturation of the wet signal: a biased tanh normalised to unity small-signal
    gain, optionally inside a low-shelf pre-emphasis and its exact inverse, then a 5 Hz DC blocker.
    One per channel, run at the host rate times the oversampling factor. */
class ColourStage
{
public:
    /** Saturator drive and bias (both dimensionless). */
    struct Targets
    {
        double drive = 0.0;
        double bias = 0.0;
    };

    /** What the targets take from the settings alone, worked out once per settings change: the
        colour 0..1, the mode 0..4 and the "BUS" bias, which depends on the colour only. */
    struct TargetSettings
    {
        double colour = 0.0;
        int mode = 0;
        double busBias = 0.0;
    };

    /** The settings part of the targets for colour 0..1 and mode 0..4. Control rate. */
    static TargetSettings targetSettings (double colour, int mode);

    /** Drive and bias targets for the settings, gain reduction in dB (>= 0) and the threshold drive. */
    static Targets targets (const TargetSettings& settings, double gainReductionDb, double thresholdDrive)
    {
        const double reductionGain =
            settings.mode == 3 ? std::pow (10.0, -std::max (0.0, gainReductionDb) / 20.0) : 1.0;
        return targets (settings, gainReductionDb, thresholdDrive, reductionGain);
    }

    /** The same with the reduction's linear gain 10^(-reduction / 20) worked out by the caller
        (only "OPTO" reads it). Audio thread, once per host sample. */
    static Targets targets (const TargetSettings& settings, double gainReductionDb, double thresholdDrive,
                            double reductionGain)
    {
        Targets t;
        if (! (settings.colour >= colourOffBelow))
            return t;

        const double c = settings.colour;
        const double gr = std::max (0.0, gainReductionDb);
        const double d = thresholdDrive;

        switch (settings.mode)
        {
            case 1: // BUS: fixed drive, colour moves the asymmetry
                t.drive = 0.25;
                t.bias = settings.busBias;
                break;
            case 2: // FET: harder with more reduction
                t.drive = 2.0 * c * (0.068 * d * std::min (gr, 20.0) + 0.39);
                t.bias = 0.025;
                break;
            case 3: // OPTO: follows the cell; drive rises and asymmetry falls as the reduction deepens
            {
                const double u = reductionGain;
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

    /** Whether the targets depend on the gain reduction ("FET", "OPTO", "VARI-MU" with colour on). */
    static bool followsReduction (const TargetSettings& settings)
    {
        return settings.colour >= colourOffBelow && settings.mode >= 2 && settings.mode <= 4;
    }

    /** The same for colour 0..1 and mode 0..4 given directly. */
    static Targets targets (double colour, int mode, double gainReductionDb, double thresholdDrive)
    {
        return targets (targetSettings (colour, mode), gainReductionDb, thresholdDrive);
    }

    /** Emphasis gain in dB at DC (4 in FET, 6 in VARI-MU, else 0); ignored within 1e-9 dB. */
    void setTilt (double gainDb);

    /** The rate in Hz the stage runs at (host rate times factor); recomputes the filters and clears
        the states. */
    void setRate (double rateHz);

    /** Clears the six filter states. Audio thread. */
    void clear();

    /** The saturator setting of one host sample, shared by both channels and every sub-sample: the
        engine's smoothed drive and bias, atanh(bias) (0 when the drive is below 0.001) and the two
        quotients saturate takes from them. */
    struct Drive
    {
        double drive = 0.0;
        double bias = 0.0;
        double atanhBias = 0.0;
        double slopeNorm = 0.0; // drive * (1 - bias^2): makes the slope at zero 1
        double blend = 0.0; // (drive - 0.001) / 0.009: the fade-in share, complete from 1 on
        double shift = 0.0; // tanh (atanhBias) as the tanh in use rounds it (the bias itself by default),
            // so that 0 maps to exactly 0
    };

    /** The setting for a drive and bias (dimensionless) and atanh(bias). Once per host sample. */
    static Drive makeDrive (double drive, double bias, double atanhBias)
    {
        Drive d { drive, bias, atanhBias };
        d.shift = bias;
        if (! (drive < minDrive)) // below it saturate passes samples through and needs neither quotient
        {
            d.slopeNorm = drive * (1.0 - bias * bias);
            d.blend = (drive - minDrive) / fadeInWidth;
        }
        return d;
    }

    /** One sample at the stage's rate, with the engine's smoothed drive and bias and atanh(bias)
        (0 when the drive is below 0.001). Drives below 0.001 pass x through unchanged. */
    double saturate (double x, double drive, double bias, double atanhBias)
    {
        return saturate (x, makeDrive (drive, bias, atanhBias));
    }

    /** The same with the host sample's setting worked out already. */
    double saturate (double x, const Drive& setting)
    {
        double argument = 0.0;
        if (! emphasise (x, setting, argument))
        {
            settle (x, 0.0, setting);
            return x;
        }
        return settle (x, std::tanh (argument), setting);
    }

    /** Whether a drive (dimensionless) shapes the signal; below 0.001 saturate passes it through. */
    static bool shapes (double drive) { return ! (drive < minDrive); }

    /** What saturate does to a run of values whose drives all pass them through: restarts the
        filters if they were running, leaves the values alone. Audio thread. */
    void passThrough()
    {
        double unused = 0.0;
        const Drive off;
        emphasise (0.0, off, unused);
        settle (0.0, 0.0, off);
    }

    /** First half of the saturator over count values at the stage's rate, value k using
        drives[k >> subSampleShift]: the pre-emphasis, and the tanh argument of each value (0 where
        the drive passes the value through). Audio thread. */
    void tanhArguments (const double* in, const Drive* drives, int subSampleShift, int count,
                        double* argumentsOut) noexcept;

    /** Second half for the same values: with tanhValues[k] = tanh (arguments[k]) it writes what
        saturate would have returned for each. Audio thread. */
    void finish (const double* in, const double* tanhValues, const Drive* drives, int subSampleShift, int count,
                 double* out) noexcept;

    double getRate() const { return rate; }
    double getTiltDb() const { return tiltDb; }
    bool isEmphasisOn() const { return emphasisOn; }
    double getDcPole() const { return dcPole; }

    static constexpr double minDrive = 0.001; // below this the saturator is bypassed
    static constexpr double fadeInWidth = 0.009; // the saturator fades in between drives 0.001 and 0.01

private:
    static constexpr double colourOffBelow = 0.002;

    void updateTiltCoefficients();

    /** Pre-emphasis of x and the tanh argument; false (and no state touched but the restart) when
        the drive passes x through. */
    bool emphasise (double x, const Drive& setting, double& argument)
    {
        if (setting.drive < minDrive)
        {
            if (preActive)
            {
                preX1 = preY1 = 0.0; // restart from zero when colour comes back
                preActive = false;
            }
            return false;
        }

        preActive = true;
        double y = x;
        if (emphasisOn)
        {
            y = preB0 * x + preB1 * preX1 - preA1 * preY1;
            preX1 = x;
            preY1 = y;
        }
        argument = setting.atanhBias + setting.drive * y;
        return true;
    }

    /** The rest after the tanh t: shift and scale (0 maps to 0 with slope 1), de-emphasis, DC
        blocker and fade-in. Returns x when the drive passes it through. */
    double settle (double x, double t, const Drive& setting)
    {
        if (setting.drive < minDrive)
        {
            if (postActive)
            {
                deX1 = deY1 = dcX1 = dcY1 = 0.0;
                postActive = false;
            }
            return x;
        }

        postActive = true;
        double s = (t - setting.shift) / setting.slopeNorm;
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

        const double k = setting.blend;
        return k >= 1.0 ? o : x + k * (o - x);
    }

    double rate = 44100.0;
    double tiltDb = 0.0;
    bool emphasisOn = false; // stays on once used: a 0 dB tilt makes the pair transparent
    bool preActive = false, postActive = false; // the two halves restart together
    double preB0 = 1.0, preB1 = 0.0, preA1 = 0.0;
    double deB0 = 1.0, deB1 = 0.0, deA1 = 0.0;
    double preX1 = 0.0, preY1 = 0.0, deX1 = 0.0, deY1 = 0.0, dcX1 = 0.0, dcY1 = 0.0;
    double dcPole = 0.999;
};
} // namespace tamp
