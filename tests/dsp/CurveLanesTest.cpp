// The models' static curves in vector lanes must give, bit for bit, what the one-value curves
// give, on the widest instruction set and on the baseline one, wherever a value sits in the array.
#include "dsp/CurveLanes.h"
#include "dsp/FeedbackCurve.h"
#include "dsp/VectorMaths.h"
#include "support/LaneChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tamp
{
using testing::bitsOf;
using testing::onEveryInstructionSet;

namespace
{
/** Key values (dB) across the whole range, plus each given edge and its two neighbouring doubles. */
std::vector<double> keysAround (std::initializer_list<double> edges)
{
    std::vector<double> keys;
    for (double k = -130.0; k <= 30.0; k += 0.37)
        keys.push_back (k);
    for (double edge : edges)
        for (double k : { std::nextafter (edge, -1e9), edge, std::nextafter (edge, 1e9) })
            keys.push_back (k);
    keys.push_back (0.0);
    keys.push_back (-0.0);
    return keys;
}

/** The "CLEAN" curve's reduction as the model states it: in float, the knee only when wider than
    0.01 dB. */
double cleanReduction (float thresholdDb, float slope, float kneeDb, double keyDb)
{
    const float x = static_cast<float> (keyDb) - thresholdDb;
    float gain = 0.0f;
    if (kneeDb > 0.01f && kneeDb >= 2.0f * std::fabs (x))
        gain = (x + kneeDb * 0.5f) * (x + kneeDb * 0.5f) * slope / (2.0f * kneeDb);
    else if (x > 0.0f)
        gain = x * slope;
    return -static_cast<double> (gain);
}

/** Calls lanes on every run of up to 37 keys from every start, so each value lands in every lane
    and in the tail, and counts the values whose bits differ from one (key). */
template <typename Lanes, typename One>
int mismatchesOf (const std::vector<double>& keys, Lanes lanes, One one)
{
    int mismatches = 0;
    std::vector<double> out (keys.size());
    for (size_t start = 0; start < 8; ++start)
        for (size_t at = start; at < keys.size(); at += 37)
        {
            const int n = static_cast<int> (std::min<size_t> (37 - start, keys.size() - at));
            lanes (keys.data() + at, out.data() + at, n);
            for (int i = 0; i < n; ++i)
                if (bitsOf (out[at + static_cast<size_t> (i)]) != bitsOf (one (keys[at + static_cast<size_t> (i)])))
                    ++mismatches;
        }
    return mismatches;
}
} // namespace

TEST (CurveLanes, StaticGainsAreSolveGainsBitForBit)
{
    struct Case
    {
        const char* name;
        FeedbackCurve curve;
    };
    const Case cases[] = {
        { "soft knee", { -18.0, 3.0, 2.4 } },  { "hard knee", { -24.0, 5.0, 0.0 } },
        { "tiny knee", { -10.0, 1.0, 1e-9 } }, { "widest knee, steepest", { -60.0, 99.0, 36.0 } },
        { "flat curve", { -18.0, 0.0, 6.0 } }, { "threshold at 0 dB", { 0.0, 0.5, 12.0 } },
    };
    onEveryInstructionSet (
        [&]
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const double d = c.curve.slope, halfKnee = c.curve.kneeDb * 0.5;
                const double t = c.curve.thresholdDb;
                const auto keys = keysAround ({ t - halfKnee, t + (d + 1.0) * halfKnee, t });
                const int mismatches = mismatchesOf (
                    keys,
                    [&] (const double* in, double* out, int n) { curvelanes::staticGainsDb (c.curve, in, out, n); },
                    [&] (double key) { return solveGain (c.curve, 0.0, 0.0, key); });
                EXPECT_EQ (mismatches, 0);
            }
        });
}

TEST (CurveLanes, CleanReductionsAreTheFloatCurvesBitForBit)
{
    struct Case
    {
        const char* name;
        float thresholdDb, slope, kneeDb;
    };
    const Case cases[] = {
        { "ratio 4, knee 6", -18.0f, -0.75f, 6.0f },   { "hard knee", -30.0f, -0.9f, 0.0f },
        { "knee at its limit", -12.0f, -0.5f, 0.01f }, { "knee just above it", -12.0f, -0.5f, 0.011f },
        { "widest knee", -60.0f, -0.99f, 24.0f },      { "ratio 1", -18.0f, 0.0f, 6.0f },
    };
    onEveryInstructionSet (
        [&]
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const double t = c.thresholdDb, halfKnee = c.kneeDb * 0.5;
                const auto keys = keysAround ({ t - halfKnee, t + halfKnee, t });
                const int mismatches = mismatchesOf (
                    keys,
                    [&] (const double* in, double* out, int n)
                    { curvelanes::cleanReductionsDb (c.thresholdDb, c.slope, c.kneeDb, in, out, n); },
                    [&] (double key) { return cleanReduction (c.thresholdDb, c.slope, c.kneeDb, key); });
                EXPECT_EQ (mismatches, 0);
            }
        });
}

TEST (CurveLanes, WorkInPlace)
{
    const FeedbackCurve curve { -20.0, 4.0, 3.0 };
    std::vector<double> keys = keysAround ({ -21.5, -12.5 });
    std::vector<double> values = keys;
    curvelanes::staticGainsDb (curve, values.data(), values.data(), static_cast<int> (values.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ (bitsOf (values[i]), bitsOf (solveGain (curve, 0.0, 0.0, keys[i]))) << keys[i];

    values = keys;
    curvelanes::cleanReductionsDb (-20.0f, -0.75f, 6.0f, values.data(), values.data(),
                                   static_cast<int> (values.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ (bitsOf (values[i]), bitsOf (cleanReduction (-20.0f, -0.75f, 6.0f, keys[i]))) << keys[i];
}
} // namespace tamp
