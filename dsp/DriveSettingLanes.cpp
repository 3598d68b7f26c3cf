// The saturator's per-sample settings of one control sub-block with Google Highway: each host
// sample's quotients and selections in a lane of its own; only the gathering into the settings
// records is one sample at a time. The file is compiled once per instruction set and each call
// goes to the widest one the CPU has.

// Each lane must give the bits of ColourStage::makeDrive, which rounds every product and
// difference on its own: Mul and Sub must never be fused into a multiply-add.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/DriveSettingLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/DriveSettingLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::drivelanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;

/** One sample's setting as the engine makes it one sample at a time; the vector loop's tail. */
inline ColourStage::Drive settingOf (double drive, double bias, double atanhBias, double restTanh, bool& any)
{
    const bool shaping = ColourStage::shapes (drive);
    any = any || shaping;
    auto setting = ColourStage::makeDrive (drive, bias, drive >= 0.001 ? atanhBias : 0.0);
    if (shaping)
        setting.shift = restTanh;
    return setting;
}

bool Settings (const double* drive, const double* bias, const double* atanhBias, const double* restTanh,
               ColourStage::Drive* settingsOut, int count)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    const auto minDrive = hn::Set (d, ColourStage::minDrive), atanhFrom = hn::Set (d, 0.001);
    const auto width = hn::Set (d, ColourStage::fadeInWidth), one = hn::Set (d, 1.0);
    auto anyShaping = hn::Lt (one, one); // no lane yet
    HWY_ALIGN double atanhs[HWY_MAX_BYTES / sizeof (double)], slopes[HWY_MAX_BYTES / sizeof (double)];
    HWY_ALIGN double blends[HWY_MAX_BYTES / sizeof (double)], shifts[HWY_MAX_BYTES / sizeof (double)];
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const auto x = hn::LoadU (d, drive + i), b = hn::LoadU (d, bias + i);
        // makeDrive works out both quotients only where the drive shapes (NaN included), else 0.
        const auto shaping = hn::Not (hn::Lt (x, minDrive));
        anyShaping = hn::Or (anyShaping, shaping);
        hn::Store (hn::IfThenElseZero (hn::Ge (x, atanhFrom), hn::LoadU (d, atanhBias + i)), d, atanhs);
        hn::Store (hn::IfThenElseZero (shaping, hn::Mul (x, hn::Sub (one, hn::Mul (b, b)))), d, slopes);
        hn::Store (hn::IfThenElseZero (shaping, hn::Div (hn::Sub (x, minDrive), width)), d, blends);
        hn::Store (hn::IfThenElse (shaping, hn::LoadU (d, restTanh + i), b), d, shifts);
        for (int k = 0; k < lanes; ++k)
            settingsOut[i + k] = { drive[i + k], bias[i + k], atanhs[k], slopes[k], blends[k], shifts[k] };
    }

    bool any = ! hn::AllFalse (d, anyShaping);
    for (; i < count; ++i)
        settingsOut[i] = settingOf (drive[i], bias[i], atanhBias[i], restTanh[i], any);
    return any;
}
} // namespace tamp::drivelanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::drivelanes
{
HWY_EXPORT (Settings);

bool settings (const double* drive, const double* bias, const double* atanhBias, const double* restTanh,
               ColourStage::Drive* settingsOut, int count) noexcept
{
    return HWY_DYNAMIC_DISPATCH (Settings) (drive, bias, atanhBias, restTanh, settingsOut, count);
}
} // namespace tamp::drivelanes
#endif
