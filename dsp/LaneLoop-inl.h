// The loop that runs a vector operation over an array, for the files that are compiled once per
// instruction set (included after hwy/foreach_target.h, once per target, hence no include guard
// of the usual kind).
#if defined(TAMP_DSP_LANE_LOOP_INL_H_) == defined(HWY_TARGET_TOGGLE)
    #ifdef TAMP_DSP_LANE_LOOP_INL_H_
        #undef TAMP_DSP_LANE_LOOP_INL_H_
    #else
        #define TAMP_DSP_LANE_LOOP_INL_H_
    #endif

    #include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::lanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** Applies op (tag, vector) to every lane of count values from in to out (which may be the same
    array); the tail goes through one zero-padded vector, so every value is computed by the same
    instructions wherever it sits in the array. */
template <typename Op>
inline void forEachLane (const double* in, double* out, int count, Op op)
{
    const hn::ScalableTag<double> d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU (op (d, hn::LoadU (d, in + i)), d, out + i);

    if (i < count)
    {
        HWY_ALIGN double tail[HWY_MAX_BYTES / sizeof (double)] = {};
        const int rest = count - i;
        for (int k = 0; k < rest; ++k)
            tail[k] = in[i + k];
        hn::Store (op (d, hn::Load (d, tail)), d, tail);
        for (int k = 0; k < rest; ++k)
            out[i + k] = tail[k];
    }
}
} // namespace tamp::lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
