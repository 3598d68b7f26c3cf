// expm1 and log1p as the program links them (on Windows the faster versions of
// dsp/MingwMaths.cpp, elsewhere the C library's): within a few ulp of the long-double functions
// over the ranges the compressor models use, and the C library's meaning at the edges, on the
// widest instruction set the CPU has and on the baseline one.
#include "dsp/VectorMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
int64_t orderedBits (double d)
{
    int64_t i;
    std::memcpy (&i, &d, sizeof (i));
    return i >= 0 ? i : -(i & std::numeric_limits<int64_t>::max());
}

int64_t ulpsApart (double a, double b) { return std::abs (orderedBits (a) - orderedBits (b)); }

// A value that cannot be folded at compile time, so the linked function is the one called.
double opaque (double x)
{
    volatile double v = x;
    return v;
}

/** Runs check on the widest instruction set, then (where the build has more than one) on the
    baseline, with the set's name in the trace. */
template <typename Check>
void onEachInstructionSet (Check check)
{
    for (bool baseline : { false, true })
    {
        if (baseline && ! tamp::vector::useBaselineOnly (true))
            break;
        SCOPED_TRACE (tamp::vector::targetName());
        check();
        tamp::vector::useBaselineOnly (false);
    }
}
} // namespace

TEST (LinkedMaths, Expm1AndLog1pAreWithinFourUlpOfTheLongDoubleFunctions)
{
    onEachInstructionSet (
        []
        {
            for (double x : { -700.0, -40.0, -3.0, -1.0, -0.3, -1e-3, -1e-10, 1e-300, 1e-10, 1e-3, 0.2, 0.34, 0.35, 0.5,
                              1.0, 2.5, 10.0, 100.0, 700.0 })
            {
                SCOPED_TRACE (x);
                EXPECT_LE (ulpsApart (std::expm1 (opaque (x)), static_cast<double> (expm1l (x))), 4);
            }
            for (double x : { 1e-300, 1e-12, 1e-3, 0.1, 0.5, 1.0, 1.5, 10.0, 1e3, 1e6, 1e100, 1e300 })
            {
                SCOPED_TRACE (x);
                EXPECT_LE (ulpsApart (std::log1p (opaque (x)), static_cast<double> (log1pl (x))), 4);
            }
            // Below zero (gain reduction is never negative, other callers may pass it).
            for (double x : { -0.999, -0.5, -1e-9 })
            {
                SCOPED_TRACE (x);
                EXPECT_LE (ulpsApart (std::log1p (opaque (x)), static_cast<double> (log1pl (x))), 4);
            }
            // Densely over what the models pass: the cells' attack steps (tiny negative arguments), the
            // reductions as excesses (up to some 60 dB) and back.
            int64_t worstExpm1 = 0, worstLog1p = 0;
            for (double x = 1e-9; x < 8.0; x *= 1.01)
            {
                worstExpm1 =
                    std::max (worstExpm1, ulpsApart (std::expm1 (opaque (-x)), static_cast<double> (expm1l (-x))));
                worstExpm1 =
                    std::max (worstExpm1, ulpsApart (std::expm1 (opaque (x)), static_cast<double> (expm1l (x))));
                const double excess = std::expm1 (x);
                worstLog1p = std::max (worstLog1p,
                                       ulpsApart (std::log1p (opaque (excess)), static_cast<double> (log1pl (excess))));
            }
            EXPECT_LE (worstExpm1, 4);
            EXPECT_LE (worstLog1p, 4);
        });
}

TEST (LinkedMaths, Expm1AndLog1pKeepTheirMeaningAtTheEdges)
{
    onEachInstructionSet (
        []
        {
            const double inf = std::numeric_limits<double>::infinity();
            const double nan = std::numeric_limits<double>::quiet_NaN();

            EXPECT_EQ (std::expm1 (opaque (0.0)), 0.0);
            EXPECT_TRUE (std::signbit (std::expm1 (opaque (-0.0))));
            EXPECT_EQ (std::expm1 (opaque (-inf)), -1.0);
            EXPECT_EQ (std::expm1 (opaque (-1e308)), -1.0);
            EXPECT_EQ (std::expm1 (opaque (inf)), inf);
            EXPECT_EQ (std::expm1 (opaque (710.0)), inf);
            EXPECT_TRUE (std::isnan (std::expm1 (opaque (nan))));

            EXPECT_EQ (std::log1p (opaque (0.0)), 0.0);
            EXPECT_TRUE (std::signbit (std::log1p (opaque (-0.0))));
            EXPECT_EQ (std::log1p (opaque (-1.0)), -inf);
            EXPECT_TRUE (std::isnan (std::log1p (opaque (-2.0))));
            EXPECT_EQ (std::log1p (opaque (inf)), inf);
            EXPECT_EQ (std::log1p (opaque (1.7e308)), std::log (1.7e308));
            EXPECT_TRUE (std::isnan (std::log1p (opaque (nan))));
        });
}
