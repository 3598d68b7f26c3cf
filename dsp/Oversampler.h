#pragma once

#include "dsp/HalfBandStage.h"

namespace tamp
{
/** 1x, 2x or 4x resampling of one channel with cascaded half-band stages. Holds no heap memory,
    so it can also be built on the stack just to read the latency figures. */
class Oversampler
{
public:
    /** Delays the engine needs to align the plain path and the model gain with the resampled path. */
    struct Alignment
    {
        int dryDelaySamples = 0; // host-rate samples
        int gainDelaySamples = 0; // whole host-rate samples
        double gainDelayFraction = 0.0; // 0 <= fraction < 1
    };

    /** Loads the coefficient sets for the host rate (Hz) and clears the state; the factor stays. */
    void prepare (double sampleRate);

    /** 4 for factor >= 4, 2 for >= 2, else 1; the state is cleared only when the factor changes. */
    void setFactor (int factor);

    int getFactor() const { return factor; }

    /** Clears every all-pass state of both stages, both directions. Audio thread. */
    void clear();

    /** One host-rate sample in; writes getFactor() sub-samples to phasesOut and returns how many. */
    int upsample (double x, double* phasesOut)
    {
        if (factor == 2)
        {
            stage1.upsample (x, phasesOut[0], phasesOut[1]);
            return 2;
        }

        if (factor == 4)
        {
            double p = 0.0, q = 0.0;
            stage1.upsample (x, p, q);
            stage2.upsample (p, phasesOut[0], phasesOut[1]);
            stage2.upsample (q, phasesOut[2], phasesOut[3]);
            return 4;
        }

        phasesOut[0] = x;
        return 1;
    }

    /** getFactor() sub-samples in, one host-rate sample out. */
    double downsample (const double* phases)
    {
        if (factor == 2)
            return stage1.downsample (phases[0], phases[1]);

        if (factor == 4)
        {
            // Two statements: both calls share stage 2's state, and C++ leaves argument order open.
            const double first = stage2.downsample (phases[0], phases[1]);
            const double second = stage2.downsample (phases[2], phases[3]);
            return stage1.downsample (first, second);
        }

        return phases[0];
    }

    /** Stage 1 (host rate <-> 2x) or 2 (2x <-> 4x), for the resampling of both channels in lanes. */
    HalfBandStage& stage (int number) { return number == 1 ? stage1 : stage2; }

    /** Delay figures of the stages, in samples of each stage's lower rate. */
    double stage1GroupDelay() const { return stage1.groupDelay(); }
    double stage2GroupDelay() const { return stage2.groupDelay(); }

    /** Round-trip latency in host-rate samples at the current factor; worked out when the
        factor or the rate changes, since the engine asks for it in every block. */
    int latencySamples() const { return latency; }

    /** Alignment delays for the current factor. */
    Alignment alignment() const;

private:
    int workOutLatency() const;

    HalfBandStage stage1; // host rate <-> 2x
    HalfBandStage stage2; // 2x <-> 4x, used only at factor 4
    int factor = 1;
    int latency = 0;
};
} // namespace tamp
