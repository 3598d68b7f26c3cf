/*
 * Puts one table of values through both factor functions and the Oversampler setter, so that the
 * class is held to the same limits as the request function.
 */
#include "dsp/OversamplingFactor.h"
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

namespace tamp
{
TEST (OversamplingFactor, OneRuleForRequestsAndQualityChoices)
{
    struct Case
    {
        int value, factorForRequest, factorForQuality;
    };
    const Case cases[] = {
        { -5, 1, 1 }, { 0, 1, 1 }, { 1, 1, 2 }, { 2, 2, 4 }, { 3, 2, 4 }, { 4, 4, 4 }, { 99, 4, 4 }
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (supportedOversamplingFactor (c.value), c.factorForRequest) << c.value;
        EXPECT_EQ (oversamplingFactorForQuality (c.value), c.factorForQuality) << c.value;

        Oversampler oversampler;
        // The setter gets the raw value: 3 must read back as 2.
        oversampler.setFactor (c.value);
        EXPECT_EQ (oversampler.getFactor(), c.factorForRequest) << c.value;
    }
}
} // namespace tamp
