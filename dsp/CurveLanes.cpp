// The models' static curves over a chunk of key values with Google Highway: they have no
// feedback, so every key's value can go in a lane of its own, every branch worked out and the
// right one selected. The file is compiled once per instruction set and each call goes to the
// widest one the CPU has.

// Each lane must give the bits of the model's own curve, which rounds every product and sum on its
// own: Mul and Add must never be fused into a multiply-add.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/CurveLanes.h"
#include "dsp/FeedbackCurve.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/CurveLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/LaneLoop-inl.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::curvelanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;

using ::tamp::lanes::HWY_NAMESPACE::forEachLane;

void StaticGainsDb (const FeedbackCurve& curve, const double* keyDb, double* gainsDb, int count)
{
    // solveGain's constants for no smoothing and no previous gain, worked out as it does.
    const double smoothing = 0.0, previousGainDb = 0.0;
    const double d = (1.0 - smoothing) * curve.slope;
    const double base = smoothing * previousGainDb;
    if (d <= 0.0)
    {
        for (int i = 0; i < count; ++i)
            gainsDb[i] = base;
        return;
    }

    const double halfKnee = curve.kneeDb * 0.5;
    const double kneeTop = (d + 1.0) * halfKnee;
    const double k = d / (2.0 * curve.kneeDb);
    const double fourK = 4.0 * k;
    const double thresholdDb = curve.thresholdDb;

    forEachLane (keyDb, gainsDb, count,
                 [=] (D dd, hn::Vec<D> key)
                 {
                     const auto over = hn::Sub (key, hn::Set (dd, thresholdDb));
                     const auto u = hn::Add (over, hn::Set (dd, base));
                     const auto above =
                         hn::Div (hn::Sub (hn::Set (dd, base), hn::Mul (over, hn::Set (dd, d))), hn::Set (dd, d + 1.0));

                     // Inside the knee (its width 0 never gets there: the lane is not selected).
                     const auto w = hn::Add (u, hn::Set (dd, halfKnee));
                     const auto root = hn::Sqrt (hn::Add (hn::Set (dd, 1.0), hn::Mul (hn::Set (dd, fourK), w)));
                     const auto v = hn::Div (hn::Mul (hn::Set (dd, 2.0), w), hn::Add (hn::Set (dd, 1.0), root));
                     const auto knee = hn::Sub (hn::Set (dd, base), hn::Mul (hn::Mul (hn::Set (dd, k), v), v));

                     return hn::IfThenElse (hn::Le (u, hn::Set (dd, -halfKnee)), hn::Set (dd, base),
                                            hn::IfThenElse (hn::Ge (u, hn::Set (dd, kneeTop)), above, knee));
                 });
}

void CleanReductionsDb (float thresholdDb, float slope, float kneeDb, const double* keyDb, double* reductionsDb,
                        int count)
{
    const hn::Rebind<float, D> df;
    const bool hasKnee = kneeDb > 0.01f;
    forEachLane (keyDb, reductionsDb, count,
                 [=] (D d, hn::Vec<D> key)
                 {
                     const auto x = hn::Sub (hn::DemoteTo (df, key), hn::Set (df, thresholdDb));
                     auto gain = hn::IfThenElseZero (hn::Gt (x, hn::Zero (df)), hn::Mul (x, hn::Set (df, slope)));
                     if (hasKnee)
                     {
                         const auto k = hn::Add (x, hn::Set (df, kneeDb * 0.5f));
                         const auto kneeGain =
                             hn::Div (hn::Mul (hn::Mul (k, k), hn::Set (df, slope)), hn::Set (df, 2.0f * kneeDb));
                         const auto inKnee = hn::Ge (hn::Set (df, kneeDb), hn::Mul (hn::Set (df, 2.0f), hn::Abs (x)));
                         gain = hn::IfThenElse (inKnee, kneeGain, gain);
                     }
                     return hn::Neg (hn::PromoteTo (d, gain));
                 });
}
} // namespace tamp::curvelanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::curvelanes
{
HWY_EXPORT (StaticGainsDb);
HWY_EXPORT (CleanReductionsDb);

void staticGainsDb (const FeedbackCurve& curve, const double* keyDb, double* gainsDb, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (StaticGainsDb) (curve, keyDb, gainsDb, count);
}

void cleanReductionsDb (float thresholdDb, float slope, float kneeDb, const double* keyDb, double* reductionsDb,
                        int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (CleanReductionsDb) (thresholdDb, slope, kneeDb, keyDb, reductionsDb, count);
}
} // namespace tamp::curvelanes
#endif
