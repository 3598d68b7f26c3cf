// The engine's output samples with Google Highway: each scaled, checked, clamped and converted in a
// lane of its own, the peak as a running maximum per lane (a maximum does not depend on the
// order). The file is compiled once per instruction set and each call goes to the widest one the
// CPU has.

// Each lane must give the bits of the one-sample form, which rounds every product on its own.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/OutputLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/OutputLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace tamp::outputlanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;

/** The larger of two values by comparison, as std::max does: b only where a < b. */
inline hn::Vec<D> larger (hn::Vec<D> a, hn::Vec<D> b) { return hn::IfThenElse (hn::Lt (a, b), b, a); }

/** One value's last step as the scalar engine takes it; the vector loop's tail. */
inline double finishOne (double w, bool& finite, double limit)
{
    if (! std::isfinite (w))
        finite = false;
    return w < -limit ? -limit : (w > limit ? limit : w);
}

template <bool Ducked>
Written FinishRun (double* values, const double* fade, const double* duck, double limit, float* out, int count,
                   double peak)
{
    const D d;
    const hn::Rebind<float, D> df;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    const auto high = hn::Set (d, limit), low = hn::Set (d, -limit);
    auto peaks = hn::Set (d, peak);
    auto notFinite = hn::Lt (hn::Zero (d), hn::Zero (d)); // no lane yet
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        auto w = hn::Mul (hn::LoadU (d, values + i), hn::LoadU (d, fade + i));
        if constexpr (Ducked)
            w = hn::Mul (w, hn::LoadU (d, duck + i));
        notFinite = hn::Or (notFinite, hn::Not (hn::IsFinite (w)));
        w = hn::IfThenElse (hn::Lt (w, low), low, hn::IfThenElse (hn::Gt (w, high), high, w));
        hn::StoreU (w, d, values + i);
        hn::StoreU (hn::DemoteTo (df, w), df, out + i);
        peaks = larger (peaks, hn::Abs (w));
    }

    HWY_ALIGN double lanePeaks[HWY_MAX_BYTES / sizeof (double)];
    hn::Store (peaks, d, lanePeaks);
    Written result { peak, hn::AllFalse (d, notFinite) };
    for (int k = 0; k < lanes; ++k)
        result.peak = std::max (result.peak, lanePeaks[k]);

    for (; i < count; ++i)
    {
        double w = values[i] * fade[i];
        if constexpr (Ducked)
            w *= duck[i];
        w = finishOne (w, result.finite, limit);
        values[i] = w;
        out[i] = static_cast<float> (w);
        result.peak = std::max (result.peak, std::abs (w));
    }
    return result;
}

Written Finish (double* values, const double* fade, const double* duck, double limit, float* out, int count,
                double peak)
{
    return duck != nullptr ? FinishRun<true> (values, fade, duck, limit, out, count, peak)
                           : FinishRun<false> (values, fade, duck, limit, out, count, peak);
}
} // namespace tamp::outputlanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::outputlanes
{
HWY_EXPORT (Finish);

Written finish (double* values, const double* fade, const double* duck, double limit, float* out, int count,
                double peak) noexcept
{
    return HWY_DYNAMIC_DISPATCH (Finish) (values, fade, duck, limit, out, count, peak);
}
} // namespace tamp::outputlanes
#endif
