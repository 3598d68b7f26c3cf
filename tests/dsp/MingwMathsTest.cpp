// expm1 and log1p as the program links them (on Windows the faster versions of
// dsp/MingwMaths.cpp, elsewhere the C library's): within a few ulp of the long-double functions
// over the ranges the compressor models use, and the C library's meaning at the edges.
#include <gtest/gtest.h>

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
} // namespace

TEST (LinkedMaths, Expm1AndLog1pAreWithinFourUlpOfTheLongDoubleFunctions)
{
    for (double x : { -700.0, -40.0, -3.0, -1.0, -0.3, -1e-3, -1e-10, 1e-300, 1e-10, 1e-3, 0.2, 0.34, 0.35, 0.5, 1.0,
                      2.5, 10.0, 100.0, 700.0 })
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
}

TEST (LinkedMaths, Expm1AndLog1pKeepTheirMeaningAtTheEdges)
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
}
