#include "dsp/FeedbackCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tamp
{
namespace
{
constexpr double maxKneeDb = 36.0;
constexpr double maxSlope = 99.0;
constexpr double hardKneeDb = 1.0e-6;

struct Breakpoint
{
    double ratio;
    double offsetDb;
    double kneeFactor;
};

constexpr Breakpoint busBreakpoints[] = { { 2.0, -4.0, 12.0 }, { 4.0, -2.0, 6.0 }, { 10.0, 0.0, 2.5 } };
constexpr Breakpoint fetBreakpoints[] = { { 4.0, 0.0, 2.5 },
                                          { 8.0, 4.0, 2.0 },
                                          { 12.0, 5.0, 1.4 },
                                          { 20.0, 6.0, 0.8 } };

// Threshold offset and knee factor at a ratio, interpolated in log ratio between breakpoints and
// held constant outside them.
template <size_t N>
Breakpoint interpolate (const Breakpoint (&points)[N], double ratio)
{
    if (! (ratio > points[0].ratio))
        return points[0];

    for (size_t i = 1; i < N; ++i)
    {
        if (ratio <= points[i].ratio)
        {
            const auto& lo = points[i - 1];
            const auto& hi = points[i];
            const double t = std::log (ratio / lo.ratio) / std::log (hi.ratio / lo.ratio);
            return { ratio, lo.offsetDb + (hi.offsetDb - lo.offsetDb) * t,
                     lo.kneeFactor + (hi.kneeFactor - lo.kneeFactor) * t };
        }
    }

    return points[N - 1];
}

// The knee parameter is scaled relative to its 6 dB default.
double scaledKnee (double kneeDb, double factor) { return std::min (maxKneeDb, kneeDb / 6.0 * factor); }
} // namespace

EffectiveCurve effectiveCurve (int mode, double thresholdDb, double ratio, double kneeDb)
{
    switch (mode)
    {
        case 1:
        {
            const auto p = interpolate (busBreakpoints, ratio);
            return { thresholdDb + p.offsetDb, ratio, scaledKnee (kneeDb, p.kneeFactor) };
        }
        case 2:
        {
            const auto p = interpolate (fetBreakpoints, ratio);
            return { thresholdDb + p.offsetDb, ratio, scaledKnee (kneeDb, p.kneeFactor) };
        }
        case 3:
            return { thresholdDb, ratio, scaledKnee (kneeDb, 10.0) };
        case 4:
            return { thresholdDb, ratio, scaledKnee (kneeDb, 24.0) };
        default:
            return { thresholdDb, ratio, kneeDb };
    }
}

FeedbackCurve makeFeedbackCurve (int mode, double thresholdDb, double ratio, double kneeDb)
{
    const auto e = effectiveCurve (mode, thresholdDb, ratio, kneeDb);

    FeedbackCurve curve;
    curve.thresholdDb = e.thresholdDb;
    curve.slope = ratio < 1.0 ? 0.0 : (ratio > 100.0 ? maxSlope : ratio - 1.0);
    // On the output the knee is narrower by the loop gain at its middle; this keeps its width on the
    // key equal to the effective knee.
    curve.kneeDb = e.kneeDb <= hardKneeDb ? 0.0 : e.kneeDb / (curve.slope / 2.0 + 1.0);
    return curve;
}
} // namespace tamp
