#include "dsp/HalfBandStage.h"

namespace tamp
{
void HalfBandStage::setCoefficients (const double* coefs, int count)
{
    countA = 0;
    countB = 0;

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

double HalfBandStage::runChain (const double* coefs, int count, ChainState& state, double x)
{
    for (int i = 0; i < count; ++i)
    {
        const double y = (x - state.y1[i]) * coefs[i] + state.x1[i];
        state.x1[i] = x;
        state.y1[i] = y;
        x = y;
    }
    return x;
}

void HalfBandStage::upsample (double x, double& first, double& second)
{
    first = runChain (coefsA, countA, upA, x);
    second = runChain (coefsB, countB, upB, x);
}

double HalfBandStage::downsample (double p0, double p1)
{
    return (runChain (coefsB, countB, downB, p0) + runChain (coefsA, countA, downA, p1)) * 0.5;
}

double HalfBandStage::groupDelay() const
{
    double g = 0.0;
    for (int i = 0; i < countA; ++i)
        g += (1.0 - coefsA[i]) / (1.0 + coefsA[i]);
    for (int i = 0; i < countB; ++i)
        g += (1.0 - coefsB[i]) / (1.0 + coefsB[i]);
    return g;
}
} // namespace tamp
