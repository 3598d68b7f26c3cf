// The engine's elementwise products and mixes at the host rate with Google Highway, every value in
// a lane of its own. The file is compiled once per instruction set and each call goes to the widest
// one the CPU has.

// Each lane must give the bits of the one-value expression, which rounds every product and sum on
// its own: Mul and Add must never be fused into a multiply-add.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/MixLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/MixLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::mixlanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;

void Scale (const double* in, const double* gain, double* out, int count)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU (hn::Mul (hn::LoadU (d, in + i), hn::LoadU (d, gain + i)), d, out + i);
    for (; i < count; ++i)
        out[i] = in[i] * gain[i];
}

void Mix (const double* dry, const double* wet, const double* makeup, const double* mix, double* out, int count)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const auto x = hn::LoadU (d, dry + i);
        const auto shaped = hn::Sub (hn::Mul (hn::LoadU (d, wet + i), hn::LoadU (d, makeup + i)), x);
        hn::StoreU (hn::Add (x, hn::Mul (shaped, hn::LoadU (d, mix + i))), d, out + i);
    }
    for (; i < count; ++i)
        out[i] = dry[i] + (wet[i] * makeup[i] - dry[i]) * mix[i];
}
} // namespace tamp::mixlanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::mixlanes
{
HWY_EXPORT (Scale);
HWY_EXPORT (Mix);

void scale (const double* in, const double* gain, double* out, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (Scale) (in, gain, out, count);
}

void mix (const double* dry, const double* wet, const double* makeup, const double* mix, double* out,
          int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (Mix) (dry, wet, makeup, mix, out, count);
}
} // namespace tamp::mixlanes
#endif
