/*
 * Splits a stage's coefficients between its two all-pass chains, clears their states and sums
 * their delay.
 */
#include "dsp/HalfBandStage.h"

namespace tamp
{
void HalfBandStage::setCoefficients (const double* coefs, int count)
{
    countA = 0;
    countB = 0;

    // Null coefs leave both counts at zero, so both chains pass samples through unchanged.
    for (int i = 0; coefs != nullptr && i < count && i < 2 * maxSectionsPerChain; ++i)
    {
        if (i % 2 == 0)
            coefsA[countA++] = coefs[i];
        else
            coefsB[countB++] = coefs[i];
    }
}

void HalfBandStage::clear()
{
    upA = {};
    upB = {};
    downA = {};
    downB = {};
}

double HalfBandStage::groupDelay() const
{
    double g = 0.0;
    // A coefficient of 0.5 adds 0.5 / 1.5, a third of a sample.
    for (int i = 0; i < countA; ++i)
        g += (1.0 - coefsA[i]) / (1.0 + coefsA[i]);
    for (int i = 0; i < countB; ++i)
        g += (1.0 - coefsB[i]) / (1.0 + coefsB[i]);
    return g;
}
} // namespace tamp
