#include "dsp/VectorMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tamp
{
namespace
{
/** Values spread over [lo, hi], count of them, so every lane and tail position gets some. */
std::vector<double> spread (double lo, double hi, int count)
{
    std::vector<double> v (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t> (i)] = lo + (hi - lo) * i / (count - 1);
    return v;
}

double relativeError (double value, double reference)
{
    return reference == 0.0 ? std::abs (value) : std::abs (value - reference) / std::abs (reference);
}

/** Runs the check once on the widest instruction set, once on the baseline (where the build can
        switch), so both paths are held to the same reference. */
template <typename Check>
void onEveryTarget (Check check)
{
    check();
    if (vector::useBaselineOnly (true))
    {
        SCOPED_TRACE (vector::targetName());
        check();
        vector::useBaselineOnly (false);
    }
}
} // namespace

TEST (VectorMaths, FunctionsAgreeWithTheLibraryToAFewUlpOnEveryTarget)
{
    onEveryTarget (
        []
        {
            SCOPED_TRACE (vector::targetName());
            const auto db = spread (-200.0, 60.0, 4001);
            std::vector<double> gain (db.size());
            vector::dbToGain (db.data(), gain.data(), static_cast<int> (db.size()));
            for (size_t i = 0; i < db.size(); ++i)
                ASSERT_LE (relativeError (gain[i], std::pow (10.0, db[i] / 20.0)), 1e-14) << db[i];

            const auto x = spread (-25.0, 25.0, 4001);
            std::vector<double> t (x.size());
            vector::tanhOf (x.data(), t.data(), static_cast<int> (x.size()));
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_LE (std::abs (t[i] - std::tanh (x[i])), 4e-16 * std::max (1e-3, std::abs (std::tanh (x[i]))))
                    << x[i];

            const auto b = spread (0.0, 0.45, 901); // the saturator's bias range
            std::vector<double> a (b.size());
            vector::atanhOf (b.data(), a.data(), static_cast<int> (b.size()));
            for (size_t i = 0; i < b.size(); ++i)
                ASSERT_LE (relativeError (a[i], std::atanh (b[i])), 1e-15) << b[i];

            // Linear excess and back, over the reductions the compressor models reach and beyond.
            constexpr double nepersPerDb = 0.11512925464970229; // ln(10) / 20, as the models convert
            const auto reduction = spread (0.0, 300.0, 3001);
            std::vector<double> excess (reduction.size()), back (reduction.size());
            vector::excessOfReduction (reduction.data(), excess.data(), static_cast<int> (reduction.size()));
            vector::reductionOfExcess (excess.data(), back.data(), static_cast<int> (excess.size()));
            for (size_t i = 0; i < reduction.size(); ++i)
            {
                ASSERT_LE (relativeError (excess[i], std::expm1 (reduction[i] * nepersPerDb)), 2e-15) << reduction[i];
                ASSERT_LE (relativeError (back[i], std::log1p (excess[i]) / nepersPerDb), 1e-15) << excess[i];
            }
            const double tiny[] = { 1e-300, 1e-20, 1e-9 }; // expm1 and log1p stay exact near 0: x + x^2 / 2 there
            double tinyExcess[3], tinyBack[3];
            vector::excessOfReduction (tiny, tinyExcess, 3);
            vector::reductionOfExcess (tinyExcess, tinyBack, 3);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_LE (relativeError (tinyExcess[i], tiny[i] * nepersPerDb * (1.0 + tiny[i] * nepersPerDb / 2.0)),
                           1e-15)
                    << tiny[i];
                EXPECT_LE (relativeError (tinyBack[i], tiny[i]), 1e-15) << tiny[i];
            }
        });
}

TEST (VectorMaths, EdgeValuesKeepTheLibraryMeaning)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    onEveryTarget (
        [&]
        {
            SCOPED_TRACE (vector::targetName());
            // A NaN gain must stay NaN (the engine recovers from it), a huge one overflow.
            const double db[] = { nan, -inf, -1e10, 0.0, 6000.0, 7000.0, 1e10, inf };
            double gain[8];
            vector::dbToGain (db, gain, 8);
            EXPECT_TRUE (std::isnan (gain[0]));
            EXPECT_EQ (gain[1], 0.0);
            EXPECT_EQ (gain[2], 0.0);
            EXPECT_EQ (gain[3], 1.0);
            EXPECT_LE (relativeError (gain[4], 1e300), 1e-13);
            EXPECT_EQ (gain[5], inf);
            EXPECT_EQ (gain[6], inf);
            EXPECT_EQ (gain[7], inf);

            // Excess: NaN stays NaN, a reduction beyond the double range overflows.
            const double reduction[] = { nan, 0.0, 6000.0, 7000.0, 1e10, inf };
            double excess[6];
            vector::excessOfReduction (reduction, excess, 6);
            EXPECT_TRUE (std::isnan (excess[0]));
            EXPECT_EQ (excess[1], 0.0);
            EXPECT_LE (relativeError (excess[2], 1e300), 1e-13);
            for (int i = 3; i < 6; ++i)
                EXPECT_EQ (excess[i], inf) << reduction[i];
            const double excessIn[] = { nan, 0.0, 1e300 };
            double reductionOut[3];
            vector::reductionOfExcess (excessIn, reductionOut, 3);
            EXPECT_TRUE (std::isnan (reductionOut[0]));
            EXPECT_EQ (reductionOut[1], 0.0);
            EXPECT_LE (relativeError (reductionOut[2], 6000.0), 1e-13);

            const double x[] = { nan, -inf, -1e300, -40.0, 40.0, 3e38, 1e300, inf };
            double t[8];
            vector::tanhOf (x, t, 8);
            EXPECT_TRUE (std::isnan (t[0]));
            for (int i = 1; i < 8; ++i)
                EXPECT_EQ (t[i], x[i] < 0.0 ? -1.0 : 1.0) << x[i];
        });
}

TEST (VectorMaths, EveryCountAndTailPositionGivesTheSameValues)
{
    // A value must not depend on where in the array it sits or how long the array is.
    const auto x = spread (-3.0, 3.0, 37);
    std::vector<double> whole (x.size());
    vector::tanhOf (x.data(), whole.data(), static_cast<int> (x.size()));
    for (int count = 0; count <= 37; ++count)
    {
        std::vector<double> part (x.begin(), x.begin() + count);
        part.push_back (123.0); // must stay untouched
        vector::tanhOf (part.data(), part.data(), count); // in place
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (part[static_cast<size_t> (i)], whole[static_cast<size_t> (i)]) << count << " " << i;
        ASSERT_EQ (part.back(), 123.0);
    }
}

TEST (VectorMaths, NamesTheInstructionSet)
{
    const std::string name = vector::targetName();
    EXPECT_FALSE (name.empty());
    if (vector::useBaselineOnly (true))
    {
        const std::string baseline = vector::targetName();
        vector::useBaselineOnly (false);
        EXPECT_EQ (vector::targetName(), name);
        EXPECT_FALSE (baseline.empty());
    }
}
} // namespace tamp
