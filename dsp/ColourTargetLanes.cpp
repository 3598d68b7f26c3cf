// The colour's drive and bias targets of one control sub-block with Google Highway: they follow
// the gain reduction but not their own glide, so every host sample's targets can go in a lane of
// its own ahead of the glide's recursion. The file is compiled once per instruction set and each
// call goes to the widest one the CPU has.

// Each lane must give the bits of ColourStage::targets, which rounds every product and sum on its
// own: Mul and Add must never be fused into a multiply-add.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/ColourTargetLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/ColourTargetLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::colourlanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

/** std::max (low, x) as <algorithm> has it, NaN included: x only where low < x. */
inline V atLeast (D d, double low, V x) { return hn::IfThenElse (hn::Lt (hn::Set (d, low), x), x, hn::Set (d, low)); }

/** std::min (x, high) as <algorithm> has it: high only where high < x. */
inline V atMost (D d, V x, double high) { return hn::IfThenElse (hn::Lt (hn::Set (d, high), x), hn::Set (d, high), x); }

/** op (d, gain dB, linear gain, drive, bias) on every lane; the tail goes through one zero-padded
    vector per array. */
template <typename Op>
inline void eachVector (const double* gainDb, const double* linearGain, double* driveOut, double* biasOut, int count,
                        Op op)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    V drive, bias;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        op (d, hn::LoadU (d, gainDb + i), hn::LoadU (d, linearGain + i), drive, bias);
        hn::StoreU (drive, d, driveOut + i);
        hn::StoreU (bias, d, biasOut + i);
    }

    if (i < count)
    {
        HWY_ALIGN double gains[HWY_MAX_BYTES / sizeof (double)] = {};
        HWY_ALIGN double linear[HWY_MAX_BYTES / sizeof (double)] = {};
        const int rest = count - i;
        for (int k = 0; k < rest; ++k)
        {
            gains[k] = gainDb[i + k];
            linear[k] = linearGain[i + k];
        }
        op (d, hn::Load (d, gains), hn::Load (d, linear), drive, bias);
        hn::Store (drive, d, gains);
        hn::Store (bias, d, linear);
        for (int k = 0; k < rest; ++k)
        {
            driveOut[i + k] = gains[k];
            biasOut[i + k] = linear[k];
        }
    }
}

void Targets (const ColourStage::TargetSettings& settings, double thresholdDrive, const double* gainDb,
              const double* linearGain, double* driveOut, double* biasOut, int count)
{
    if (! ColourStage::followsReduction (settings))
    {
        // Colour off, "CLEAN" and "BUS": the same targets for every sample.
        const auto t = ColourStage::targets (settings, 0.0, thresholdDrive, 1.0);
        for (int i = 0; i < count; ++i)
        {
            driveOut[i] = t.drive;
            biasOut[i] = t.bias;
        }
        return;
    }

    const double twiceColour = 2.0 * settings.colour;
    const double d = thresholdDrive;
    // The reduction in dB as the caller hands it to ColourStage::targets, and as it clamps it again.
    const auto reductionOf = [] (D dd, V g) { return atLeast (dd, 0.0, atLeast (dd, 0.0, hn::Neg (g))); };

    switch (settings.mode)
    {
        case 2:
        {
            const double perDb = 0.068 * d;
            eachVector (gainDb, linearGain, driveOut, biasOut, count,
                        [=] (D dd, V g, V, V& drive, V& bias)
                        {
                            const auto gr = atMost (dd, reductionOf (dd, g), 20.0);
                            drive = hn::Mul (hn::Set (dd, twiceColour),
                                             hn::Add (hn::Mul (hn::Set (dd, perDb), gr), hn::Set (dd, 0.39)));
                            bias = hn::Set (dd, 0.025);
                        });
            break;
        }
        case 3:
        {
            const double kScale = 0.75 * d;
            eachVector (gainDb, linearGain, driveOut, biasOut, count,
                        [=] (D dd, V, V linear, V& drive, V& bias)
                        {
                            const auto u = atMost (dd, linear, 1.0);
                            const auto inner = hn::Add (hn::Mul (hn::Sub (hn::Set (dd, 1.0), u), hn::Set (dd, 18.6)),
                                                        hn::Set (dd, 0.25));
                            const auto k =
                                hn::Add (hn::Mul (hn::Sub (hn::Sqrt (inner), hn::Set (dd, 0.5)), hn::Set (dd, kScale)),
                                         hn::Set (dd, 0.5));
                            drive = hn::Mul (hn::Set (dd, twiceColour), k);
                            bias = hn::Div (hn::Set (dd, 0.0315), k);
                        });
            break;
        }
        default: // 4
            eachVector (gainDb, linearGain, driveOut, biasOut, count,
                        [=] (D dd, V g, V, V& drive, V& bias)
                        {
                            const auto gr = atMost (dd, reductionOf (dd, g), 20.0);
                            const auto perSample =
                                hn::Add (hn::Mul (hn::Mul (gr, hn::Set (dd, 0.1)), hn::Set (dd, d)), hn::Set (dd, 0.2));
                            drive = hn::Mul (hn::Set (dd, twiceColour), perSample);
                            bias = hn::Set (dd, 0.02);
                        });
            break;
    }
}
} // namespace tamp::colourlanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::colourlanes
{
HWY_EXPORT (Targets);

void targets (const ColourStage::TargetSettings& settings, double thresholdDrive, const double* gainDb,
              const double* linearGain, double* driveOut, double* biasOut, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (Targets) (settings, thresholdDrive, gainDb, linearGain, driveOut, biasOut, count);
}
} // namespace tamp::colourlanes
#endif
