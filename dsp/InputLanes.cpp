// The engine's input samples with Google Highway: each converted and checked in a lane of its
// own, the peak as a running maximum per lane (a maximum does not depend on the order). The file
// is compiled once per instruction set and each call goes to the widest one the CPU has.
#include "dsp/InputLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/InputLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace tamp::inputlanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;

/** The larger of two values by comparison, as std::max does: b only where a < b. */
inline hn::Vec<D> larger (hn::Vec<D> a, hn::Vec<D> b) { return hn::IfThenElse (hn::Lt (a, b), b, a); }

double ReadFinite (const float* in, double* out, int count, double peak)
{
    const D d;
    const hn::Rebind<float, D> df;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    auto peaks = hn::Set (d, peak);
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const auto x = hn::PromoteTo (d, hn::LoadU (df, in + i));
        const auto value = hn::IfThenElseZero (hn::IsFinite (x), x);
        hn::StoreU (value, d, out + i);
        peaks = larger (peaks, hn::Abs (value));
    }

    HWY_ALIGN double lanePeaks[HWY_MAX_BYTES / sizeof (double)];
    hn::Store (peaks, d, lanePeaks);
    double result = peak;
    for (int k = 0; k < lanes; ++k)
        result = std::max (result, lanePeaks[k]);

    for (; i < count; ++i)
    {
        const double x = in[i];
        const double value = std::isfinite (x) ? x : 0.0;
        out[i] = value;
        result = std::max (result, std::fabs (value));
    }
    return result;
}
} // namespace tamp::inputlanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::inputlanes
{
HWY_EXPORT (ReadFinite);

double readFinite (const float* in, double* out, int count, double peak) noexcept
{
    return HWY_DYNAMIC_DISPATCH (ReadFinite) (in, out, count, peak);
}
} // namespace tamp::inputlanes
#endif
