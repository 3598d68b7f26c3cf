#pragma once

// Helpers for the tests that hold vector-lane code to its one-value form bit for bit.
#include "dsp/VectorMaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace tamp::testing
{
/** The bits of a double, so that -0 and 0, and different NaNs, compare unequal. */
inline uint64_t bitsOf (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

/** The bits of a float. */
inline uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

/** Runs check on the widest instruction set and then on the baseline one, where the build has
    both, each under a trace naming it. */
template <typename Check>
void onEveryInstructionSet (Check check)
{
    for (bool baseline : { false, true })
    {
        if (baseline && ! vector::useBaselineOnly (true))
            continue; // the build has the baseline instruction set only
        {
            SCOPED_TRACE (vector::targetName());
            check();
        }
        vector::useBaselineOnly (false);
    }
}
} // namespace tamp::testing
