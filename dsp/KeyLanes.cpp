// The key detector's magnitudes with Google Highway when no filter runs before them: every
// sample's magnitude goes in a lane of its own. The file is compiled once per instruction set and
// each call goes to the widest one the CPU has.
#include "dsp/KeyLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/KeyLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::keylanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;

/** The new magnitudes of one vector of key samples; clamping and the larger of two values by
    comparison, as clampValue and std::max do. */
inline hn::Vec<D> raised (D d, hn::Vec<D> x, hn::Vec<D> magnitude, float limit)
{
    const auto high = hn::Set (d, limit), low = hn::Set (d, -limit);
    auto clamped = hn::IfThenElse (hn::Lt (x, low), low, hn::IfThenElse (hn::Gt (x, high), high, x));
    clamped = hn::IfThenElseZero (hn::IsFinite (x), clamped);
    const auto size = hn::Abs (clamped);
    return hn::IfThenElse (hn::Lt (magnitude, size), size, magnitude);
}

void RaiseToMagnitudes (const float* key, float limit, float* magnitudes, int count)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU (raised (d, hn::LoadU (d, key + i), hn::LoadU (d, magnitudes + i), limit), d, magnitudes + i);

    if (i < count)
    {
        HWY_ALIGN float samples[HWY_MAX_BYTES / sizeof (float)] = {};
        HWY_ALIGN float values[HWY_MAX_BYTES / sizeof (float)] = {};
        const int rest = count - i;
        for (int k = 0; k < rest; ++k)
        {
            samples[k] = key[i + k];
            values[k] = magnitudes[i + k];
        }
        hn::Store (raised (d, hn::Load (d, samples), hn::Load (d, values), limit), d, values);
        for (int k = 0; k < rest; ++k)
            magnitudes[i + k] = values[k];
    }
}
} // namespace tamp::keylanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::keylanes
{
HWY_EXPORT (RaiseToMagnitudes);

void raiseToMagnitudes (const float* key, float limit, float* magnitudes, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (RaiseToMagnitudes) (key, limit, magnitudes, count);
}
} // namespace tamp::keylanes
#endif
