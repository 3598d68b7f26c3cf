#pragma once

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

    /** Drive and bias targets for colour 0..1, mode 0..4, gain reduction in dB (>= 0) and the
        threshold drive. Audio thread, once per host sample. */
    static Targets targets (double colour, int mode, double gainReductionDb, double thresholdDrive);

    /** Emphasis gain in dB at DC (4 in FET, 6 in VARI-MU, else 0); ignored within 1e-9 dB. */
    void setTilt (double gainDb);

    /** The rate in Hz the stage runs at (host rate times factor); recomputes the filters and clears
        the states. */
    void setRate (double rateHz);

    /** Clears the six filter states. Audio thread. */
    void clear();

    /** One sample at the stage's rate, with the engine's smoothed drive and bias and atanh(bias)
        (0 when the drive is below 0.001). Drives below 0.001 pass x through unchanged. */
    double saturate (double x, double drive, double bias, double atanhBias);

    double getRate() const { return rate; }
    double getTiltDb() const { return tiltDb; }
    bool isEmphasisOn() const { return emphasisOn; }
    double getDcPole() const { return dcPole; }

private:
    void updateTiltCoefficients();

    double rate = 44100.0;
    double tiltDb = 0.0;
    bool emphasisOn = false; // stays on once used: a 0 dB tilt makes the pair transparent
    bool active = false;
    double preB0 = 1.0, preB1 = 0.0, preA1 = 0.0;
    double deB0 = 1.0, deB1 = 0.0, deA1 = 0.0;
    double preX1 = 0.0, preY1 = 0.0, deX1 = 0.0, deY1 = 0.0, dcX1 = 0.0, dcY1 = 0.0;
    double dcPole = 0.999;
};
} // namespace tamp
