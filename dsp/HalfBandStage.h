#pragma once

namespace tamp
{
/** One 2x polyphase half-band stage: two parallel chains of first-order all-pass sections
    (c + z^-1) / (1 + c z^-1) at the lower rate, with separate states for up- and down-sampling. */
class HalfBandStage
{
public:
    static constexpr int maxSectionsPerChain = 4;

    /** Loads up to 8 coefficients: even positions to chain A, odd to chain B. Clears nothing. */
    void setCoefficients (const double* coefs, int count);

    /** Clears all four state blocks. Audio thread. */
    void clear();

    /** One low-rate sample in, two high-rate samples out (chain A first, chain B second). */
    void upsample (double x, double& first, double& second)
    {
        first = runChain (coefsA, countA, upA, x);
        second = runChain (coefsB, countB, upB, x);
    }

    /** Two high-rate samples in, one low-rate sample out. */
    double downsample (double p0, double p1)
    {
        return (runChain (coefsB, countB, downB, p0) + runChain (coefsA, countA, downA, p1)) * 0.5;
    }

    /** Delay figure of the stage in low-rate samples: the sum of (1 - c) / (1 + c) over all
        coefficients (up and down together delay a low-rate signal by this much). */
    double groupDelay() const;

    int sectionsA() const { return countA; }
    int sectionsB() const { return countB; }

    /** The last input and output of each section of one chain. */
    struct ChainState
    {
        double x1[maxSectionsPerChain] = {};
        double y1[maxSectionsPerChain] = {};
    };

    /** For code that runs the chains of several stages in vector lanes: chain A's (0) or chain
        B's (1) coefficients, and the state that chain keeps for up- or for down-sampling. */
    const double* coefficients (int chain) const { return chain == 0 ? coefsA : coefsB; }
    ChainState& upState (int chain) { return chain == 0 ? upA : upB; }
    ChainState& downState (int chain) { return chain == 0 ? downA : downB; }

private:
    // Runs every sample at up to four times the host rate: each section count gets its own
    // fully unrolled loop, the sections themselves run in order as always.
    template <int Sections>
    static double runSections (const double* coefs, ChainState& state, double x)
    {
        for (int i = 0; i < Sections; ++i)
        {
            const double y = (x - state.y1[i]) * coefs[i] + state.x1[i];
            state.x1[i] = x;
            state.y1[i] = y;
            x = y;
        }
        return x;
    }

    static double runChain (const double* coefs, int count, ChainState& state, double x)
    {
        switch (count)
        {
            case 1:
                return runSections<1> (coefs, state, x);
            case 2:
                return runSections<2> (coefs, state, x);
            case 3:
                return runSections<3> (coefs, state, x);
            case 4:
                return runSections<4> (coefs, state, x);
            default:
                return x; // no sections loaded
        }
    }

    double coefsA[maxSectionsPerChain] = {};
    int countA = 0;
    double coefsB[maxSectionsPerChain] = {};
    int countB = 0;
    ChainState upA, upB, downA, downB;
};
} // namespace tamp
